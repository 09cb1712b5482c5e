// Child logs stay bounded while their child writes on: a trim moves the older part to <log>.1,
// the child's appends keep landing at the end, and the status readers see the same newest lines
// right before and right after it.
#include "procs/log_trim.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "node/commands.h"
#include "procs/log_tail.h"
#include "procs/posix_handles.h"
#include "procs/process_identity.h"
#include "procs/procs.h"
#include "node_fakes.h"
#include "support.h"

using namespace ovrel;
using namespace ovrel::testing;

namespace {

constexpr std::uint64_t kLimit = 32 << 10;
constexpr std::uint64_t kKeep = 8 << 10;

// A node that says it is synced on every numbered line: a burst first, then a steady trickle.
const char* kWriter =
    "#!/bin/sh\n"
    "i=0\n"
    "while [ $i -lt 3000 ]; do echo \"line $i is synced\"; i=$((i+1)); done\n"
    "while :; do\n"
    "  j=0; while [ $j -lt 20 ]; do echo \"line $i is synced\"; i=$((i+1)); j=$((j+1)); done\n"
    "  sleep 0.01\n"
    "done\n";

std::uint64_t size_of(const std::filesystem::path& p) {
    std::error_code ec;
    auto n = std::filesystem::file_size(p, ec);
    return ec ? 0 : n;
}

// The number on the newest complete line of a status window.
long newest_line(const std::string& window) {
    auto end = window.rfind('\n');
    if (end == std::string::npos) return -1;
    auto start = window.rfind('\n', end - 1);
    auto line = window.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
    if (line.rfind("line ", 0) != 0) return -1;
    return std::stol(line.substr(5));
}

// The numbers of every complete line, in file order.
std::vector<long> numbers(const std::string& text) {
    std::vector<long> out;
    for (auto& l : lines_of(text))
        if (l.rfind("line ", 0) == 0 && l.size() > 15) out.push_back(std::stol(l.substr(5)));
    return out;
}

bool collapse_offered(const std::filesystem::path& dir) {
    auto probe = dir / "probe";
    posix::Fd fd(::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::string block(8192, 'x');
    bool ok = fd.valid() && ::write(fd.get(), block.data(), block.size()) == 8192 &&
              ::fallocate(fd.get(), FALLOC_FL_COLLAPSE_RANGE, 0, 4096) == 0;
    std::filesystem::remove(probe);
    return ok;
}

struct Status {
    bool running, synced;
    long newest;
};

// The writer held still (SIGSTOP) from before a trim until the test has measured what the trim
// left: on a busy machine its next lines would otherwise land in between and count as what the
// trim kept. It goes on writing as soon as this ends. Only the shell that writes is stopped, not
// its group: the shell starts its `sleep` with vfork, and a child stopped before its exec would
// keep the shell waiting in the vfork, where it never shows as stopped.
class HeldStill {
public:
    explicit HeldStill(pid_t writer) : writer_(writer) {
        if (writer_ <= 0 || ::kill(writer_, SIGSTOP) != 0) return;
        // The signal is only queued when kill returns; a write may still be under way until the
        // writer shows as stopped.
        stopped_ = eventually([&] {
            auto st = read_proc_stat(writer_);
            return st && st->state == 'T';
        });
    }
    ~HeldStill() {
        if (writer_ > 0) ::kill(writer_, SIGCONT);
    }
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;
    bool stopped() const { return stopped_; }

private:
    pid_t writer_;
    bool stopped_ = false;
};

pid_t leader_of(Slot& slot) {
    std::lock_guard lock(slot.m);
    return slot.child ? slot.child->pid() : -1;
}

Status status(Env& env, const TempApp& t) {
    Captured c;
    node_status(env, c.reply());
    return {c.answer.value["running"] == true, c.answer.value["synced"] == true,
            newest_line(read_log_window(t.app, "node", 9000))};
}

}  // namespace

class LogTrim : public ::testing::TestWithParam<TrimWay> {};

TEST_P(LogTrim, KeepsTheLogUnderItsLimitWhileTheChildAppends) {
    TempApp t;
    t.install("ovreld", kWriter);
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    Captured started;
    start_node(env, false, started.reply());
    ASSERT_EQ(started.answer.value, "started");
    const pid_t writer = leader_of(procs.node);
    ASSERT_GT(writer, 0);
    const auto log = t.log("node");
    const bool exact = GetParam() == TrimWay::collapse && collapse_offered(log.parent_path());

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(eventually([&] { return size_of(log) > kLimit; })) << round;
        const Status before = status(env, t);
        {
            HeldStill held(writer);
            ASSERT_TRUE(held.stopped()) << round;
            ASSERT_TRUE(trim_log(log, kLimit, kKeep, GetParam())) << round;
            EXPECT_LE(size_of(log), kLimit) << round;
            EXPECT_GE(size_of(log), kKeep) << "the newest part stays";
        }
        const Status after = status(env, t);
        EXPECT_TRUE(before.running && before.synced) << round;
        EXPECT_TRUE(after.running && after.synced) << "the reader reads right across the trim";
        EXPECT_GE(after.newest, before.newest) << "the newest line is still in the window";

        // The child's next lines land at the end of the shortened log: no hole, no overwrite.
        const long last = after.newest;
        ASSERT_TRUE(eventually([&] { return newest_line(read_log_window(t.app, "node", 9000)) > last + 5; }));
        const std::string text = slurp(log);
        EXPECT_EQ(text.find('\0'), std::string::npos) << "a hole in the log";
        ASSERT_FALSE(numbers(text).empty());
        if (exact) {
            // Nothing lost at the seam: the older part and the log together are one stream.
            auto all = numbers(slurp(older_log(log)) + text);
            for (std::size_t i = 1; i < all.size(); ++i) ASSERT_EQ(all[i], all[i - 1] + 1) << "round " << round;
        }
    }
    Captured stopped;
    stop_node(env, stopped.reply());
    EXPECT_LE(size_of(older_log(log)), kLimit) << "the older part is bounded as well";
}

INSTANTIATE_TEST_SUITE_P(Ways, LogTrim, ::testing::Values(TrimWay::collapse, TrimWay::copy),
                         [](const auto& info) { return info.param == TrimWay::collapse ? "Collapse" : "Copy"; });

TEST(LogTrim, ShortLogsOddFilesAndLinksAreLeftAlone) {
    TempApp t;
    std::filesystem::create_directories(t.data / "logs");
    auto log = t.log("miner");
    std::ofstream(log) << std::string(1000, 'x');
    EXPECT_FALSE(trim_log(log, 4096, 1024));
    EXPECT_FALSE(std::filesystem::exists(older_log(log)));
    EXPECT_FALSE(trim_log(t.log("missing"), 4096, 1024));
    auto victim = t.base / "victim";
    std::ofstream(victim) << std::string(10000, 'v');
    std::filesystem::create_symlink(victim, t.log("pool"));
    EXPECT_FALSE(trim_log(t.log("pool"), 4096, 1024)) << "a log is trimmed only as itself, never through a link";
    EXPECT_EQ(size_of(victim), 10000u);
}

TEST(LogTrim, AStartKeepsThePreviousRunsLogAndBeginsAnEmptyOne) {
    TempApp t;
    auto say = [&](const std::string& words) {
        return t.install("sayer", "#!/bin/sh\necho '" + words + "'\n");
    };
    auto run = [&](const std::filesystem::path& program) {
        auto child = spawn(t.app, Command{program, {}, std::nullopt}, "stratum");
        if (!child) return;
        Slot slot;
        slot.store(std::move(*child));
        eventually([&] { return !alive(slot); });
    };
    run(say("first run crashed"));
    EXPECT_EQ(slurp(t.log("stratum")), "first run crashed\n");
    run(say("second run"));
    EXPECT_EQ(slurp(t.log("stratum")), "second run\n");
    EXPECT_EQ(slurp(older_log(t.log("stratum"))), "first run crashed\n");
    // A start that fails at once leaves an empty log; the next start keeps the last real one.
    run(t.resources / "bin" / "missing");
    EXPECT_EQ(slurp(t.log("stratum")), "");
    run(t.resources / "bin" / "missing");
    EXPECT_EQ(slurp(older_log(t.log("stratum"))), "second run\n");
}
