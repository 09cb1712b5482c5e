#include <atomic>
#include <exception>

#include "procs/procs.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

struct Job {
    std::function<Worker::MainThreadStep()> work;
    Worker::MainThreadStep then;
    const Procs* procs;
    // GLib passes the job between threads under its own locks, which a race checker cannot see;
    // each hand-over also goes through this counter (release on the giving side, acquire on the
    // taking side), which states the same order in terms it can see. It costs nothing here.
    std::atomic<int> handovers{0};

    void give() { handovers.fetch_add(1, std::memory_order_release); }
    void take() const { (void)handovers.load(std::memory_order_acquire); }
};

void warn(const char* where, const std::exception* e) {
    g_warning("worker: %s failed: %s", where, e ? e->what() : "unknown error");
}

void in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->take();
    try {
        job->then = job->work();
    } catch (const std::exception& e) {
        warn("a command's work", &e);
    } catch (...) {
        warn("a command's work", nullptr);
    }
    job->give();
    g_task_return_boolean(task, TRUE);
}

void free_job(gpointer data) {
    auto* job = static_cast<Job*>(data);
    job->take();
    delete job;
}

// GTask delivers this on the main context the task was created on: the GTK main thread.
void on_main_thread(GObject*, GAsyncResult* result, gpointer) {
    GTask* task = G_TASK(result);
    auto* job = static_cast<Job*>(g_task_get_task_data(task));
    job->take();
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
    job->give();
}

}  // namespace

void GTaskWorker::run(std::function<MainThreadStep()> work) {
    // The task owns the job and frees it with itself; the task holds itself while its thread
    // runs, so this reference is only ours.
    g_autoptr(GTask) task = g_task_new(nullptr, nullptr, on_main_thread, nullptr);
    auto* job = new Job{std::move(work), {}, &procs_};
    job->give();
    g_task_set_task_data(task, job, free_job);
    g_task_run_in_thread(task, in_thread);
}

}  // namespace ovrel::shell
