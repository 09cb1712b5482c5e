#include <memory>

#include "shell/shell.h"

namespace ovrel::shell {

namespace {

struct Job {
    std::function<Worker::MainThreadStep()> work;
    Worker::MainThreadStep then;
};

void in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->then = job->work();
    g_task_return_boolean(task, TRUE);
}

// GTask delivers this on the main context the task was created on: the GTK main thread.
void on_main_thread(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    g_task_propagate_boolean(G_TASK(result), nullptr);
    if (job->then) job->then();
}

}  // namespace

void GTaskWorker::run(std::function<MainThreadStep()> work) {
    auto* job = new Job{std::move(work), {}};
    GTask* task = g_task_new(nullptr, nullptr, on_main_thread, job);
    g_task_set_task_data(task, job, nullptr);
    g_task_run_in_thread(task, in_thread);
    g_object_unref(task);
}

}  // namespace ovrel::shell
