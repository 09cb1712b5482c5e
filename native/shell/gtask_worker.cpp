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

void free_job(gpointer data) { delete static_cast<Job*>(data); }

// GTask delivers this on the main context the task was created on: the GTK main thread.
void on_main_thread(GObject*, GAsyncResult* result, gpointer) {
    GTask* task = G_TASK(result);
    auto* job = static_cast<Job*>(g_task_get_task_data(task));
    g_task_propagate_boolean(task, nullptr);
    if (job->then) job->then();
}

}  // namespace

void GTaskWorker::run(std::function<MainThreadStep()> work) {
    // The task owns the job and frees it with itself; the task holds itself while its thread
    // runs, so this reference is only ours.
    g_autoptr(GTask) task = g_task_new(nullptr, nullptr, on_main_thread, nullptr);
    g_task_set_task_data(task, new Job{std::move(work), {}}, free_job);
    g_task_run_in_thread(task, in_thread);
}

}  // namespace ovrel::shell
