/*
 * Checks the way from a command's name and JSON arguments to its answer, and which link clicks
 * leave the webview. Most bridge tests go through a Harness, whose call() sends the request
 * through dispatch and hands back the captured answer. The argument cases skip dispatch and give a
 * table entry straight to extract_args, so that whole error texts can be compared without running
 * a command. One test swaps the inline worker for a threaded one, since only then can a later call
 * overtake an earlier one.
 */
#include "bridge/bridge.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "command_table.h"
#include "links.h"
#include "support.h"

using namespace ovrel;
using ovrel::testing::Captured;
using ovrel::testing::TempApp;
using ovrel::testing::ThreadWorker;

namespace {

struct Harness {
    TempApp t;
    Procs procs;
    ovrel::testing::InlineWorker worker;
    Settings settings;
    // Built from the members above. Members are initialised in the order they are declared, so
    // this one has to stay last.
    Env env{t.app, procs, worker, settings};

    // Looks for the answer as soon as dispatch returns and does not wait for it, so it suits only
    // a worker that has finished by then. A missing answer is recorded as a failure, but the test
    // goes on with whatever c.answer holds.
    Answer call(const std::string& name, const json& args = json::object()) {
        Captured c;
        dispatch(env, name, args, c.reply());
        EXPECT_TRUE(c.called) << name << " never answered";
        return c.answer;
    }
};

// The reference points into the table, so command_table() has to hand out one that outlives this
// call.
const CommandDef& def(const std::string& name) {
    for (const auto& d : command_table())
        if (name == d.name) return d;
    // A misspelt name in a test ends that test here instead of checking some other command.
    throw std::runtime_error("no command " + name);
}

}  // namespace

TEST(Bridge, TableHoldsTheSeventeenCommands) {
    std::vector<std::string> names;
    for (const auto& d : command_table()) names.push_back(d.name);
    // Positions are compared as well as names. The fuzz test picks commands by index from the same
    // table, so a new or moved entry also changes what its fixed seed calls.
    EXPECT_EQ(names, (std::vector<std::string>{"start_node", "start_network_node", "stop_node", "node_status",
                                                "node_peers", "disk_free_gb", "lan_ip", "public_ip",
                                                "start_solo_miner", "stop_miner", "start_stratum", "stop_stratum",
                                                "mining_status", "start_pool_miner", "stop_pool_miner",
                                                "program_end", "local_http"}));
}

TEST(Bridge, UnknownNamesAreNotFound) {
    Harness h;
    // Near misses only: the lookup neither folds case nor trims blanks. The name is repeated
    // unchanged in the error, so the empty one gives "Command  not found" with two spaces.
    for (const char* name : {"start_nodes", "Stop_Miner", "STOP_MINER", "", "stop_miner "}) {
        auto a = h.call(name);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error, std::string("Command ") + name + " not found");
    }
}

struct ArgCase {
    const char* command;
    const char* args;
    const char* error;  // "" when the arguments are accepted
};

// googletest finds this by argument type and uses it to describe a failing case; without it the
// struct would be shown as raw bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.command << " " << c.args; }

class ArgExtraction : public ::testing::TestWithParam<ArgCase> {};

// Inputs are checked in the command's own order, not the order of the JSON, and the first bad one
// ends the check. With {"url":7}, local_http complains of the missing method and never gets to the
// number given as url.
TEST_P(ArgExtraction, FirstFailingInputDecides) {
    const auto& c = GetParam();
    auto r = extract_args(def(c.command), json::parse(c.args));
    if (*c.error == '\0') {
        // The message is evaluated only when the check fails, so error() is not asked of a result
        // that holds arguments.
        EXPECT_TRUE(r) << r.error();
    } else {
        // Stops here on success, because the next line may read error() only from a failed result.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

// The rules these cases pin down: unknown keys are ignored; null is a wrong type for a required
// key but counts as left out for the optional auth; a bad element of a list is reported under the
// list's key, so ["--a",2] names `args` and the integer `2`; and an argument record that is not an
// object, such as [], is treated as having no keys.
INSTANTIATE_TEST_SUITE_P(
    Texts, ArgExtraction,
    ::testing::Values(
        ArgCase{"start_node", R"({})",
                "invalid args `archival` for command `start_node`: command start_node missing required key archival"},
        ArgCase{"start_node", R"({"archival":"false"})",
                "invalid args `archival` for command `start_node`: invalid type: string \"false\", expected a boolean"},
        ArgCase{"start_network_node", R"({"archival":1})",
                "invalid args `archival` for command `start_network_node`: invalid type: integer `1`, expected a boolean"},
        ArgCase{"start_node", R"({"archival":null})",
                "invalid args `archival` for command `start_node`: invalid type: null, expected a boolean"},
        ArgCase{"start_node", R"({"archival":true,"extra":5})", ""},
        ArgCase{"start_solo_miner", R"({"address":false})",
                "invalid args `address` for command `start_solo_miner`: invalid type: boolean `false`, expected a string"},
        ArgCase{"start_solo_miner", R"({"address":1.5})",
                "invalid args `address` for command `start_solo_miner`: invalid type: floating point `1.5`, expected a string"},
        ArgCase{"start_pool_miner", R"({})",
                "invalid args `engine` for command `start_pool_miner`: command start_pool_miner missing required key engine"},
        ArgCase{"start_pool_miner", R"({"engine":"lolminer"})",
                "invalid args `args` for command `start_pool_miner`: command start_pool_miner missing required key args"},
        ArgCase{"start_pool_miner", R"({"engine":"x","args":"--a"})",
                "invalid args `args` for command `start_pool_miner`: invalid type: string \"--a\", expected a sequence"},
        ArgCase{"start_pool_miner", R"({"engine":"x","args":["--a",2]})",
                "invalid args `args` for command `start_pool_miner`: invalid type: integer `2`, expected a string"},
        ArgCase{"start_pool_miner", R"({"engine":"x","args":{}})",
                "invalid args `args` for command `start_pool_miner`: invalid type: map, expected a sequence"},
        ArgCase{"start_pool_miner", R"({"engine":"x","args":[]})", ""},
        ArgCase{"local_http", R"({"method":"GET","url":"http://127.0.0.1/"})",
                "invalid args `body` for command `local_http`: command local_http missing required key body"},
        ArgCase{"local_http", R"({"method":"GET","url":"u","body":"","auth":null})", ""},
        ArgCase{"local_http", R"({"method":"GET","url":"u","body":""})", ""},
        ArgCase{"local_http", R"({"method":"GET","url":"u","body":"","auth":[]})",
                "invalid args `auth` for command `local_http`: invalid type: sequence, expected a string"},
        ArgCase{"local_http", R"({"url":7})",
                "invalid args `method` for command `local_http`: command local_http missing required key method"},
        ArgCase{"start_solo_miner", R"({"address":"a\"b\\c\nd"})", ""},
        ArgCase{"start_solo_miner", R"({"address":-3})",
                "invalid args `address` for command `start_solo_miner`: invalid type: integer `-3`, expected a string"},
        ArgCase{"start_solo_miner", R"([])",
                "invalid args `address` for command `start_solo_miner`: command start_solo_miner missing required key address"}));

TEST(Bridge, QuotedStringsInErrorsAreEscaped) {
    json v = "a\"b\\c\nd";
    EXPECT_EQ(extract_args(def("start_node"), json{{"archival", v}}).error(),
              "invalid args `archival` for command `start_node`: invalid type: string \"a\\\"b\\\\c\\nd\", expected a boolean");
}

TEST(Bridge, BadArgumentsNeverRunTheCommand) {
    Harness h;
    auto a = h.call("start_node", json{{"archival", "false"}});
    EXPECT_FALSE(a.ok);
    // An error answer alone would not prove that nothing was started, so the log and the slot are
    // checked too.
    EXPECT_FALSE(std::filesystem::exists(h.t.log("node")));
    EXPECT_FALSE(h.procs.node.occupied());
}

TEST(Bridge, StopCommandsAnswerStoppedOnEmptyAndFullSlots) {
    Harness h;
    for (const char* name : {"stop_miner", "stop_stratum", "stop_pool_miner"}) {
        // Null instead of an object is accepted here, as these commands need no arguments. The
        // slots are still empty at this point.
        auto a = h.call(name, nullptr);
        EXPECT_TRUE(a.ok) << name;
        EXPECT_EQ(a.value, "stopped");
    }
    // exec replaces the shell with sleep, so the process that gets stopped is the sleeper itself
    // and no grandchild stays behind.
    auto sleeper = h.t.install("sleeper", "#!/bin/sh\nexec sleep 60\n");
    // The list's element type comes from the first pair; the second pair of braces is converted to
    // it.
    for (auto [name, slot] : {std::pair{"stop_miner", &h.procs.miner}, {"stop_stratum", &h.procs.stratum}}) {
        auto child = spawn(h.t.app, Command{sleeper, {}, std::nullopt}, "miner");
        ASSERT_TRUE(child);
        // The slot owns the child from here on, and the stop command has to empty it before its
        // answer arrives.
        slot->store(std::move(*child));
        EXPECT_EQ(h.call(name).value, "stopped");
        EXPECT_FALSE(slot->occupied()) << name;
    }
}

// A command that waits must not hold up the ones behind it: its blocking part runs on a worker,
// and only its answer comes back to the main thread.
TEST(Bridge, SlowCommandDoesNotHoldUpLaterCalls) {
    TempApp t;
    Procs procs;
    ThreadWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    // Holds the slow command back until the test lets it go, so the order of answers does not
    // depend on timing.
    std::atomic<bool> release{false};
    std::vector<std::string> order;

    // This command is not in the table, so dispatch could not find it; its run function is called
    // directly below.
    CommandDef slow{"slow", {}, [&](Env& e, const Args&, Reply reply) {
                        e.worker.run([&release, reply]() -> Worker::MainThreadStep {
                            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            // The reply is made in the returned step and not on the thread, so
                            // order is touched by the main thread alone and needs no lock.
                            return [reply] { reply(Answer::success("late")); };
                        });
                    }};
    slow.run(env, json::object(), [&](Answer a) { order.push_back(a.value.get<std::string>()); });
    dispatch(env, "stop_miner", json::object(), [&](Answer a) { order.push_back(a.value.get<std::string>()); });
    // The slow thread is still looping here. An ASSERT would return early on failure and leave it
    // waiting for a release that never comes.
    EXPECT_EQ(order, (std::vector<std::string>{"stopped"}));
    release = true;
    // Needs release to be set first: the step to be drained exists only once the loop has ended.
    worker.drain(1);
    EXPECT_EQ(order, (std::vector<std::string>{"stopped", "late"}));
}

TEST(Links, WhichClicksLeaveForTheSystem) {
    struct Case { LinkClick click; LinkDecision want; };
    using D = LinkDecision;
    // The flags after the address go by position. A web address leaves when one of the first three
    // is set, even if the first is false, but stays when the fourth is set or the number after it
    // is 2. The scheme is matched without regard to case, and file, javascript and the app's own
    // scheme stay even with the first flag set.
    for (const auto& c : {
             Case{{"https://explorer.example.org/tx/1", true}, D::OpenExternally},
             Case{{"HTTP://example.org", true}, D::OpenExternally},
             Case{{"mailto:team@example.org", true}, D::OpenExternally},
             Case{{"tel:+100", true}, D::OpenExternally},
             Case{{"https://example.org", false, true}, D::OpenExternally},
             Case{{"https://example.org", false, false, true}, D::OpenExternally},
             Case{{"https://example.org", false}, D::LeaveToWebview},
             Case{{"https://example.org", true, false, false, true}, D::LeaveToWebview},
             Case{{"https://example.org", true, false, false, false, 2}, D::LeaveToWebview},
             Case{{"file:///etc/passwd", true}, D::LeaveToWebview},
             Case{{"javascript:alert(1)", true}, D::LeaveToWebview},
             Case{{"ovrel://app/index.html", true}, D::LeaveToWebview},
         })
        EXPECT_EQ(decide_link(c.click), c.want) << c.click.uri;
    EXPECT_TRUE(is_app_page("ovrel://app/index.html#wallet"));
    EXPECT_FALSE(is_app_page("ovrel://apps/index.html"));
    EXPECT_FALSE(is_app_page("https://app/"));
}
