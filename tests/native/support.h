#pragma once
// Shared pieces of the native tests: a throwaway application folder pair, and workers that run
// "blocking" work the way the shell does, but under the test's control.
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app.h"
#include "bridge/bridge.h"
#include "procs/procs.h"

namespace ovrel::testing {

// A fresh data folder and resource folder (with bin/), removed when the test ends.
struct TempApp {
    std::filesystem::path base;
    std::filesystem::path data;
    std::filesystem::path resources;
    App app;

    TempApp() : TempApp(make_base()) {}

    ~TempApp() {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }

    // Writes an executable script into the resource folder's bin/.
    std::filesystem::path install(const std::string& name, const std::string& script) const {
        auto p = resources / "bin" / name;
        std::ofstream(p) << script;
        std::filesystem::permissions(p, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                            std::filesystem::perms::group_exec);
        return p;
    }

    std::filesystem::path log(const std::string& name) const { return data / "logs" / (name + ".log"); }

private:
    static std::filesystem::path make_base() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ovrel-test-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        return made ? std::filesystem::path(made) : std::filesystem::path(tmpl);
    }
    explicit TempApp(std::filesystem::path b)
        : base(b), data(b / "data" / kAppId), resources(b / "res"), app(data, resources) {
        std::filesystem::create_directories(resources / "bin");
    }
};

// Runs the work at once on the calling thread, then its main-thread step: for commands whose
// blocking part the test does not care about.
class InlineWorker final : public Worker {
public:
    void run(std::function<MainThreadStep()> work) override {
        if (auto step = work()) step();
    }
};

// Runs the work on a real thread; the main-thread steps wait in a queue until the test calls
// drain(), as the GTK main loop would pick them up between other events.
class ThreadWorker final : public Worker {
public:
    ~ThreadWorker() {
        for (auto& t : threads_) t.join();
    }
    void run(std::function<MainThreadStep()> work) override {
        threads_.emplace_back([this, work = std::move(work)] {
            auto step = work();
            std::lock_guard lock(m_);
            steps_.push_back(std::move(step));
            cv_.notify_all();
        });
    }
    // Waits for `count` finished jobs (in finishing order) and runs their main-thread steps.
    void drain(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return !steps_.empty(); });
            auto step = std::move(steps_.front());
            steps_.pop_front();
            lock.unlock();
            if (step) step();
        }
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<MainThreadStep> steps_;
    std::vector<std::thread> threads_;
};

// Collects the one answer a command gives.
struct Captured {
    bool called = false;
    Answer answer{false, nullptr, {}};
    Reply reply() {
        return [this](Answer a) {
            called = true;
            answer = std::move(a);
        };
    }
};

}  // namespace ovrel::testing
