#include <exception>

#include "procs/procs.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

struct Job {
    std::function<Worker::MainThreadStep()> work;
    Worker::MainThreadStep then;
    const Procs* procs;
};

void warn(const char* where, const std::exception* e) {
    g_warning("worker: %s failed: %s", where, e ? e->what() : "unknown error");
}

void in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    try {
        job->then = job->work();
    } catch (const std::exception& e) {
        warn("a command's work", &e);
    } catch (...) {
        warn("a command's work", nullptr);
    }
    g_task_return_boolean(task, TRUE);
}

void free_job(gpointer data) { delete static_cast<Job*>(data); }

// GTask delivers this on the main context the task was created on: the GTK main thread.
void on_main_thread(GObject*, GAsyncResult* result, gpointer) {
    GTask* task = G_TASK(result);
    auto* job = static_cast<Job*>(g_task_get_task_data(task));
    g_task_propagate_boolean(task, nullptr);
    try {
        // After the window's clean-up nothing comes back: a step might spawn a child that no
        // one would kill.
        if (job->then && !job->procs->closing) job->then();
    } catch (const std::exception& e) {
        warn("a command's answer", &e);
    } catch (...) {
        warn("a command's answer", nullptr);
    }
    // What the job captured (the page's reply among it) is let go here, on the main thread;
    // the task itself may be freed last by its worker thread.
    job->then = nullptr;
    job->work = nullptr;
}

}  // namespace

void GTaskWorker::run(std::function<MainThreadStep()> work) {
    // The task owns the job and frees it with itself; the task holds itself while its thread
    // runs, so this reference is only ours.
    g_autoptr(GTask) task = g_task_new(nullptr, nullptr, on_main_thread, nullptr);
    g_task_set_task_data(task, new Job{std::move(work), {}, &procs_}, free_job);
    g_task_run_in_thread(task, in_thread);
}

}  // namespace ovrel::shell
