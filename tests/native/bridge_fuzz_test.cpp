// Random calls of every command through the dispatcher, without a window, against tiny fake
// programs in a throwaway resource folder: no call may crash, hang or go unanswered, and every
// answer must be an error text or a value of the command's kind. The seed is fixed, so a failure
// repeats; OVREL_FUZZ_CALLS sets the number of calls (the long run in bench/ uses 100000).
#include <cstdlib>
#include <deque>
#include <random>

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "command_table.h"
#include "node_fakes.h"
#include "support.h"

using namespace ovrel;
using namespace ovrel::testing;

namespace {

// Runs blocking work on real threads and the main-thread steps when the test settles, the way
// the GTK loop would, so that starts, stops and probes interleave.
class FuzzWorker final : public Worker {
public:
    ~FuzzWorker() { settle(); }
    void run(std::function<MainThreadStep()> work) override {
        ++outstanding_;
        threads_.emplace_back([this, work = std::move(work)] {
            auto step = work();
            std::lock_guard lock(m_);
            steps_.push_back(std::move(step));
            cv_.notify_all();
        });
    }
    // Runs main-thread steps until no work is left, including work those steps start.
    void settle() {
        while (outstanding_ > 0) {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return !steps_.empty(); });
            auto step = std::move(steps_.front());
            steps_.pop_front();
            lock.unlock();
            --outstanding_;
            if (step) step();
        }
        for (auto& t : threads_) t.join();
        threads_.clear();
    }
    // Runs the steps that are ready now, without waiting.
    void poll() {
        for (;;) {
            std::unique_lock lock(m_);
            if (steps_.empty()) return;
            auto step = std::move(steps_.front());
            steps_.pop_front();
            lock.unlock();
            --outstanding_;
            if (step) step();
        }
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<MainThreadStep> steps_;
    size_t outstanding_ = 0;
    std::vector<std::thread> threads_;
};

// Strings a command may safely be handed, whatever it does with them (local_http fetches its
// url): each names 127.0.0.1 or cannot be a host name at all, since it holds a space before
// anything a C string would cut off at a NUL.
const std::vector<std::string> kStrings = {
    "", "false x", "http://127.0.0.1:9/", "127.0.0.1", "a b", std::string("a b\0c", 5), "caf\xC3\xA9 x",
    "--help x", "../../etc/passwd x", "\x01\x7f x", std::string(300, ' '),
};
const std::vector<std::string> kKeys = {"archival", "address", "engine", "args", "method",
                                        "url",      "body",    "auth",   "extra"};

json random_value(std::mt19937& rng, int depth = 0) {
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    switch (pick(depth > 2 ? 6 : 8)) {
        case 0: return nullptr;
        case 1: return pick(2) == 0;
        case 2: return static_cast<std::int64_t>(rng()) - (1 << 30);
        case 3: return 1.5 * static_cast<double>(rng() % 1000);
        case 4:
        case 5: return kStrings[pick(kStrings.size())];
        case 6: {
            json a = json::array();
            for (size_t i = pick(4); i > 0; --i) a.push_back(pick(3) ? json(kStrings[pick(kStrings.size())]) : random_value(rng, depth + 1));
            return a;
        }
        default: {
            json o = json::object();
            for (size_t i = pick(3); i > 0; --i) o[kKeys[pick(kKeys.size())]] = random_value(rng, depth + 1);
            return o;
        }
    }
}

json random_record(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0: return nullptr;
        case 1: return random_value(rng);
        default: {
            json o = json::object();
            for (size_t i = rng() % 5; i > 0; --i) o[kKeys[rng() % kKeys.size()]] = random_value(rng);
            return o;
        }
    }
}

bool is_node_status(const json& v) {
    return v.is_object() && v.size() == 5 && v["detail"].is_string() && v["mode"].is_string() &&
           v["running"].is_boolean() && v["synced"].is_boolean() && v["uptimeSecs"].is_number_unsigned();
}

// What a successful answer of `name` may be.
bool fits(const std::string& name, const json& v) {
    if (name.rfind("start_", 0) == 0) return v == "started" || v == "running";
    if (name.rfind("stop_", 0) == 0) return v == "stopped";
    if (name == "node_status") return is_node_status(v);
    if (name == "node_peers") return v.is_number_unsigned();
    if (name == "disk_free_gb") return v.is_number();
    if (name == "mining_status") return v.is_object();
    return v.is_string();  // lan_ip, public_ip, local_http and the shell's own
}

}  // namespace

TEST(BridgeFuzz, RandomCallsAllGetAnAnswerOfTheirKind) {
    const char* env_calls = std::getenv("OVREL_FUZZ_CALLS");
    const long calls = env_calls ? std::atol(env_calls) : 3000;

    TempApp t;
    t.install("ovreld", "#!/bin/sh\nexec sleep 60\n");
    t.install("ovrelctl", "#!/bin/sh\necho '{\"address\":\"a\"}'\n");
    IpService ip;
    Procs procs;
    FuzzWorker worker;
    Settings settings;
    settings.public_ip_url = ip.url;
    settings.lan_probe_address = "127.0.0.1";
    Env env{t.app, procs, worker, settings};

    std::vector<std::string> names;
    for (const auto& d : command_table()) names.push_back(d.name);
    names.insert(names.end(), {"", "start_nodes", std::string("stop_node\0x", 11)});

    std::mt19937 rng(20261215);
    long answered = 0, wrong = 0;
    for (long i = 0; i < calls; ++i) {
        const std::string& name = names[rng() % names.size()];
        auto record = random_record(rng);
        auto shown = record.dump(-1, ' ', false, json::error_handler_t::replace);
        auto count = std::make_shared<int>(0);
        dispatch(env, name, record, [&, name, shown, count](Answer a) {
            ++*count;
            ++answered;
            bool good = a.ok ? fits(name, a.value) : !a.error.empty();
            if (*count > 1 || !good) {
                ++wrong;
                ADD_FAILURE() << name << " " << shown << " answered " << (*count > 1 ? "twice: " : "")
                              << (a.ok ? a.value.dump() : a.error);
            }
        });
        // Now and then let the waiting starts and probes come back, as the main loop would.
        if (rng() % 8 == 0) worker.poll();
        if (rng() % 64 == 0) worker.settle();
        if (wrong > 10) break;
    }
    worker.settle();
    EXPECT_EQ(answered, calls) << "every call gets exactly one answer";
    kill_all(procs);
}
