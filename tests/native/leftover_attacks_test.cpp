// Records on disk are only claims. A record that names a process the app did not start, a record
// that is a link to a device, and a link planted at the name a record is written through must
// neither make the app kill, read without end, nor overwrite anything.
#include "procs/leftover_record.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "procs/procs.h"
#include "node_fakes.h"
#include "support.h"

extern char** environ;

using namespace ovrel;
using namespace ovrel::testing;

namespace {

bool running(pid_t pid) {
    auto st = read_proc_stat(pid);
    return st && st->state != 'Z' && st->state != 'X';
}

// A process of the same user that the app never started.
pid_t start_foreign(const std::vector<std::string>& argv_text) {
    std::vector<char*> argv;
    std::vector<std::string> store = argv_text;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    EXPECT_TRUE(eventually([&] {
        auto seen = read_proc_cmdline(pid);
        return !seen.empty() && seen.back() == argv_text.back();
    }));
    return pid;
}

void end_foreign(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status;
    ::waitpid(pid, &status, 0);
}

}  // namespace

TEST(LeftoverAttacks, ARecordNamingAForeignProcessIsRefusedAndNothingIsKilled) {
    TempApp t;
    auto daemon = t.install("ovreld", "#!/bin/sh\nwhile :; do sleep 0.2; done\n");
    const pid_t sleeper = start_foreign({"sleep", "60"});
    // The app's own daemon program, but run on somebody else's data folder.
    const pid_t other_node = start_foreign({daemon.string(), "--appdir=" + (t.base / "elsewhere").string()});
    const auto start = [](pid_t pid) { return read_proc_stat(pid)->start_time; };
    struct Case {
        const char* role;
        LeftoverRecord record;
    };
    const Case cases[] = {
        {"miner", {sleeper, start(sleeper), "miner", "/usr/bin/sleep", ""}},
        {"stratum", {sleeper, start(sleeper), "stratum", "/usr/bin/sleep", "", "stratum:00"}},
        {"node", {other_node, start(other_node), "node", daemon.string(), "local"}},
        // The engine's path is the record's own claim; the marker it must carry is not.
        {"pool", {sleeper, start(sleeper), "pool", "/usr/bin/sleep", "", "pool:0123456789abcdef"}},
    };
    for (const auto& c : cases) ASSERT_FALSE(write_record(record_path(t.data, c.role), c.record)) << c.role;

    Procs procs;
    adopt_leftovers(t.app, procs);
    for (Slot* s : {&procs.node, &procs.miner, &procs.stratum, &procs.pool}) EXPECT_FALSE(s->occupied());
    for (const auto& c : cases) EXPECT_FALSE(std::filesystem::exists(record_path(t.data, c.role))) << c.role;
    // Every stop, and the window's clean-up, reaches none of them.
    for (Slot* s : {&procs.node, &procs.miner, &procs.stratum, &procs.pool}) kill(*s);
    kill_all(procs);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(running(sleeper));
    EXPECT_TRUE(running(other_node));
    end_foreign(sleeper);
    end_foreign(other_node);
}

TEST(LeftoverAttacks, ARecordThatIsNoPlainSmallFileIsRefusedWithoutReadingIt) {
    TempApp t;
    const auto dir = t.data / "children";
    std::filesystem::create_directories(dir);
    // A sound record elsewhere, to show that even a link to one is not followed.
    const auto elsewhere = t.base / "elsewhere.json";
    ASSERT_FALSE(write_record(elsewhere, LeftoverRecord{::getpid(), 1, "miner", "/x", ""}));
    ASSERT_TRUE(read_record(elsewhere));
    std::string padded = record_text(LeftoverRecord{::getpid(), 1, "pool", "/x", ""});
    padded += std::string(kMaxRecordBytes, ' ');
    ASSERT_TRUE(parse_record(padded)) << "valid, only too long";

    std::filesystem::create_symlink("/dev/zero", dir / "node.json");
    std::filesystem::create_symlink(elsewhere, dir / "miner.json");
    std::ofstream(dir / "pool.json") << padded;
    ASSERT_EQ(::mkfifo((dir / "stratum.json").c_str(), 0600), 0);  // opening one must not wait for a writer

    for (const char* role : {"node", "miner", "pool", "stratum"})
        EXPECT_FALSE(read_record(record_path(t.data, role))) << role;
    std::filesystem::create_directories(dir / "extra.json");
    EXPECT_FALSE(read_record(dir / "extra.json")) << "a folder";

    Procs procs;
    adopt_leftovers(t.app, procs);
    for (Slot* s : {&procs.node, &procs.miner, &procs.stratum, &procs.pool}) EXPECT_FALSE(s->occupied());
    for (const char* role : {"node", "miner", "pool", "stratum"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(record_path(t.data, role))))
            << role << ": the refused record is dropped";
    EXPECT_TRUE(read_record(elsewhere)) << "what a link pointed to is untouched";
}

TEST(LeftoverAttacks, ALinkPlantedBesideTheRecordIsNeverWrittenThrough) {
    TempApp t;
    const auto dir = t.data / "children";
    std::filesystem::create_directories(dir);
    const auto victim = t.base / "victim";
    std::ofstream(victim) << "precious\n";
    const auto path = record_path(t.data, "pool");
    // The name a fixed-name writer would use, and the record's own name.
    std::filesystem::create_symlink(victim, dir / "pool.json.tmp");
    std::filesystem::create_symlink(victim, record_path(t.data, "miner"));

    ASSERT_FALSE(write_record(path, LeftoverRecord{4242, 7, "pool", "/x/engine", ""}));
    ASSERT_FALSE(write_record(record_path(t.data, "miner"), LeftoverRecord{4343, 8, "miner", "/x/miner", ""}));
    EXPECT_EQ(slurp(victim), "precious\n");
    EXPECT_EQ(read_record(path)->pid, 4242);
    EXPECT_FALSE(std::filesystem::is_symlink(record_path(t.data, "miner"))) << "the link is replaced, not followed";
    EXPECT_EQ(read_record(record_path(t.data, "miner"))->pid, 4343);
    const auto mode = std::filesystem::status(path).permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
