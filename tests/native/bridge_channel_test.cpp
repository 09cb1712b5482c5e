// The page's message channel against hostile messages: every shape that is not exactly a call is
// refused, a well-formed call reaches the table, and nothing a message holds can throw.
#include "bridge/channel_message.h"

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "command_table.h"
#include "support.h"

using namespace ovrel;
using ovrel::testing::Captured;
using ovrel::testing::InlineWorker;
using ovrel::testing::TempApp;

namespace {

// An accepted message must carry this token in full. The "wrong token" case sends just its first
// eight characters, so a matching prefix is not enough.
const std::string kToken = "6b1d2c9e-0000-4000-8000-0123456789ab";

// Gives an array nested to exactly the given depth: nested(2) is [[]], nested(3) is [[[]]].
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct MessageCase {
    const char* what;
    std::string text;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

class HostileMessage : public ::testing::TestWithParam<MessageCase> {};

}  // namespace

// All refusals share the one text "refused", so a sender can't tell from it which check failed.
// The assertion must end the test on an accepted call, because error() is meaningful only when
// there is no value.
TEST_P(HostileMessage, IsRefused) {
    auto call = read_call(GetParam().text, kToken);
    ASSERT_FALSE(call) << "accepted as " << call->name;
    EXPECT_EQ(call.error(), "refused");
}

// Each shape breaks one rule of a call. An id key is refused whatever its type, so a call may not
// carry it at all. In the nesting case the message object and the args object add two levels
// around nested(kMaxMessageDepth), which puts it two past the limit. In the size case the filler
// alone already uses up kMaxMessageBytes, and the text around it tips it over.
INSTANTIATE_TEST_SUITE_P(
    Shapes, HostileMessage,
    ::testing::Values(
        MessageCase{"not JSON", "{token"},
        MessageCase{"empty", ""},
        MessageCase{"a string", "\"stop_node\""},
        MessageCase{"an array", "[\"" + kToken + "\",\"stop_node\"]"},
        MessageCase{"null", "null"},
        MessageCase{"number token", R"({"token":1,"name":"stop_node"})"},
        MessageCase{"null token", R"({"token":null,"name":"stop_node"})"},
        MessageCase{"object token", R"({"token":{},"name":"stop_node"})"},
        MessageCase{"missing token", R"({"name":"stop_node"})"},
        MessageCase{"wrong token", R"({"token":"6b1d2c9e","name":"stop_node"})"},
        MessageCase{"missing name", R"({"token":")" + kToken + R"("})"},
        MessageCase{"number name", R"({"token":")" + kToken + R"(","name":7})"},
        MessageCase{"array name", R"({"token":")" + kToken + R"(","name":["stop_node"]})"},
        MessageCase{"string args", R"({"token":")" + kToken + R"(","name":"stop_node","args":"{}"})"},
        MessageCase{"array args", R"({"token":")" + kToken + R"(","name":"stop_node","args":[]})"},
        MessageCase{"number args", R"({"token":")" + kToken + R"(","name":"stop_node","args":0})"},
        MessageCase{"an id of any type", R"({"token":")" + kToken + R"(","name":"stop_node","id":1})"},
        MessageCase{"a string id", R"({"token":")" + kToken + R"(","name":"stop_node","id":"1"})"},
        MessageCase{"deeply nested args",
                    R"({"token":")" + kToken + R"(","name":"stop_node","args":{"a":)" + nested(100000) + "}}"},
        MessageCase{"nesting past the limit", R"({"token":")" + kToken + R"(","name":"stop_node","args":{"a":)" +
                                                  nested(kMaxMessageDepth) + "}}"},
        MessageCase{"over the size limit", R"({"token":")" + kToken + R"(","name":"stop_node","args":{"a":")" +
                                               std::string(kMaxMessageBytes, 'x') + "\"}}"},
        MessageCase{"trailing garbage", R"({"token":")" + kToken + R"(","name":"stop_node"} x)"}));

// Missing args and null args both come out as an empty object, and the order of the keys does not
// matter. The last case sits exactly on the depth limit: kMaxMessageDepth - 2 arrays inside two
// objects.
TEST(Channel, WellFormedCallsAreRead) {
    struct Case { std::string text; std::string name; json args; };
    // Stops right after the name key, so each case goes on with the quoted name and whatever
    // follows it.
    const std::string head = R"({"token":")" + kToken + R"(","name":)";
    for (const auto& c : std::vector<Case>{
             {head + R"("stop_node"})", "stop_node", json::object()},
             {head + R"("stop_node","args":null})", "stop_node", json::object()},
             {head + R"("start_node","args":{"archival":"false"}})", "start_node", {{"archival", "false"}}},
             {head + R"("a\u0000b","args":{}})", std::string("a\0b", 3), json::object()},
             {R"({"args":{"x":[["y"]]},"name":"n","token":")" + kToken + "\"}", "n", {{"x", {{"y"}}}}},
             {head + R"("stop_node","args":{"a":)" + nested(kMaxMessageDepth - 2) + "}}", "stop_node",
              {{"a", json::parse(nested(kMaxMessageDepth - 2))}}},
         }) {
        auto call = read_call(c.text, kToken);
        ASSERT_TRUE(call) << c.text.substr(0, 120);
        EXPECT_EQ(call->name, c.name);
        EXPECT_EQ(call->args, c.args);
    }
}

// Depth is the deepest point reached, not the number of brackets: [[],[[]]] opens four but gives
// 3. An escaped quote does not end a string, so the brackets after it still don't count, while an
// escaped backslash leaves the quote that follows it free to close the string.
TEST(Channel, DepthSkipsBracketsInsideStrings) {
    struct Case { const char* text; int depth; };
    for (auto c : {Case{"{}", 1}, Case{R"({"a":"[[[[{{"})", 1}, Case{R"({"a":"\"[[","b":[[]]})", 3},
                   Case{R"("\\")", 0}, Case{"[[],[[]]]", 3}})
        EXPECT_EQ(nesting_depth(c.text, 100), c.depth) << c.text;
    // A million levels with a limit of 10 give 11, one past the limit. That is enough to refuse
    // the text, without following the rest of it.
    EXPECT_EQ(nesting_depth(nested(1000000), 10), 11) << "stops counting past the limit";
}

// The table and the channel together: a hostile call gets a refusal or its exact error text,
// and the dispatcher keeps answering afterwards.
TEST(Channel, HostileCallsGetTheirExactTextsAndTheTableKeepsAnswering) {
    TempApp t;
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    // Takes the same two steps for each text, read_call and then dispatch, and folds a refusal
    // into an Answer so that both outcomes compare alike. The reply must have arrived by the time
    // dispatch returns, since c is read straight after.
    auto through = [&](const std::string& text) {
        auto call = read_call(text, kToken);
        if (!call) return Answer::failure(call.error());
        Captured c;
        dispatch(env, call->name, call->args, c.reply());
        EXPECT_TRUE(c.called);
        return c.answer;
    };
    const std::string head = R"({"token":")" + kToken + R"(","name":)";
    struct Case { std::string text; std::string error; };
    // The explicit length of 27 keeps the NUL and what follows it in the expected text; without it
    // the string would end after "Command stop". The other cases are well-formed messages with
    // arguments of the wrong type, so they pass the channel and fail in the table.
    for (const auto& c : std::vector<Case>{
             {R"({"token":1,"name":"stop_node"})", "refused"},
             {head + R"("stop\u0000node"})", std::string("Command stop\0node not found", 27)},
             {head + R"("start_node","args":{"archival":{"x":[1,[2]]}}})",
              "invalid args `archival` for command `start_node`: invalid type: map, expected a boolean"},
             {head + R"("start_pool_miner","args":{"engine":"x","args":[[["deep"]]]}})",
              "invalid args `args` for command `start_pool_miner`: invalid type: sequence, expected a string"},
             {head + R"("start_solo_miner","args":{"address":)" + nested(20) + "}}",
              "invalid args `address` for command `start_solo_miner`: invalid type: sequence, expected a string"},
         }) {
        auto a = through(c.text);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error, c.error);
        // A harmless call after each bad one shows that no state was left behind. It answers
        // "stopped" although no miner was ever started here.
        auto after = through(head + R"("stop_miner"})");
        EXPECT_EQ(after.value, "stopped") << "still answering";
    }
    // The filler is 1048576 bytes, so this relies on kMaxMessageBytes being larger than that plus
    // the text around it. The pad key is one the command does not ask for.
    auto big = through(head + R"("stop_miner","args":{"pad":")" + std::string(1 << 20, 'x') + "\"}}");
    EXPECT_EQ(big.value, "stopped") << "a large but allowed record is just ignored";
}

// The encoded form is a JSON string, in which a NUL is written as an escape, so the text survives
// being passed as a C string. Parsing must give back every byte, including quotes, backslashes,
// newlines and two-byte characters.
TEST(Channel, ErrorTextsTravelWholeAndDecodeBack) {
    for (const std::string text : {std::string("Command a\0b not found", 21), std::string("refused"),
                                   std::string("quote \" and \\ and \n"), std::string("caf\xC3\xA9")}) {
        auto encoded = encode_error(text);
        EXPECT_EQ(encoded.find('\0'), std::string::npos) << "nothing in it ends a C string";
        EXPECT_EQ(json::parse(encoded).get<std::string>(), text);
    }
}
