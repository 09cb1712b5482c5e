/*
 * Checks the `notify` command from its JSON arguments to the notification handed to the desktop.
 * Each Harness builds a command table around a recording notifier, and `call` dispatches through
 * it and returns the captured answer, so a test can compare that answer with what landed in
 * `shown`. Bad arguments must be answered with an error before the notifier runs, while accepted
 * text arrives cleaned and cut to length. The cutting rule is also tested directly on the text
 * function with small limits.
 */
#include "notify/commands.h"

#include <vector>

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "command_table.h"
#include "support.h"

using namespace ovrel;
using ovrel::testing::Captured;
using ovrel::testing::InlineWorker;
using ovrel::testing::TempApp;

namespace {

// The desktop's table over a notifier that records what it was handed and answers `answer`.
struct Harness {
    TempApp t;
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    std::vector<Notification> shown;
    Delivery answer = Delivery::Sent;
    // The lambda holds `this`, so the table of a copied Harness would still record into the old
    // object. It reads `answer` at call time, which lets a test change it after construction.
    CommandTable table = command_table_with({}, [this](const Notification& n) {
        shown.push_back(n);
        return answer;
    });

    Answer call(const json& args) {
        Captured c;
        dispatch(table, env, "notify", args, c.reply());
        // The answer must have arrived by the time dispatch returns; without one this check fails
        // and the caller gets the default answer.
        EXPECT_TRUE(c.called) << "notify never answered";
        return c.answer;
    }
};

const std::string kEllipsis = "\xE2\x80\xA6";

}  // namespace

TEST(Notify, JoinsTheDesktopTableAfterTheCommonRows) {
    Harness h;
    std::vector<std::string> names;
    for (const auto& d : h.table) names.push_back(d.name);
    const auto common = command_table().size();
    // Must stop here on a mismatch, because the indexes below would read past the end of a shorter
    // list.
    ASSERT_EQ(names.size(), common + 2);
    EXPECT_EQ(names[common], "notify");
    EXPECT_EQ(names[common + 1], "gpu_sensors");
    // The common table alone (what bare dispatch uses) has no notifier to send through.
    for (const auto& d : command_table()) EXPECT_NE(std::string(d.name), "notify");
}

struct NotifyCase {
    const char* args;
    const char* error;  // "" when the notification is handed on
    const char* title;  // what the notifier receives
    const char* body;
};

void PrintTo(const NotifyCase& c, std::ostream* os) { *os << c.args; }

class NotifyArgs : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(NotifyArgs, RefusedBeforeTheDesktopSeesThem) {
    const auto& c = GetParam();
    Harness h;
    auto a = h.call(json::parse(c.args));
    if (*c.error != '\0') {
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error, c.error);
        EXPECT_TRUE(h.shown.empty()) << "a refused notification reached the desktop";
        return;
    }
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, "sent");
    ASSERT_EQ(h.shown.size(), 1u);
    EXPECT_EQ(h.shown[0].title, c.title);
    EXPECT_EQ(h.shown[0].body, c.body);
}

// The accepted rows show the cleaning: a title loses its outer blanks and its inner control
// characters become spaces, while a body keeps line breaks but turns a tab into a space. In a body
// `<`, `>` and `&` become U+FE64, U+FE65 and U+FF06; a title keeps them. An empty body passes, but
// a title of blanks trims to nothing and is refused. Kinds match by exact case.
INSTANTIATE_TEST_SUITE_P(
    Table, NotifyArgs,
    ::testing::Values(
        NotifyCase{R"({"kind":"payment","title":"Payment received","body":"+1.5 OVL"})", "", "Payment received",
                   "+1.5 OVL"},
        NotifyCase{R"({"kind":"block","title":"Block found","body":""})", "", "Block found", ""},
        NotifyCase{R"({"kind":"ended","title":"  Node stopped \n","body":"line one\nline two\t!"})", "",
                   "Node stopped", "line one\nline two !"},
        NotifyCase{R"({"kind":"payment","title":"a\u0000b\u001bc\u0085d\u007fe","body":"x"})", "", "a b c d e", "x"},
        NotifyCase{R"({"kind":"block","title":"<b>x</b> & y","body":"a <b>bold</b> & y"})", "", "<b>x</b> & y",
                   "a \uFE64" "b\uFE65" "bold\uFE64/b\uFE65 \uFF06 y"},
        NotifyCase{R"({})", "invalid args `kind` for command `notify`: command notify missing required key kind", "",
                   ""},
        NotifyCase{R"({"kind":"payment","body":"x"})",
                   "invalid args `title` for command `notify`: command notify missing required key title", "", ""},
        NotifyCase{R"({"kind":"payment","title":"t"})",
                   "invalid args `body` for command `notify`: command notify missing required key body", "", ""},
        NotifyCase{R"({"kind":1,"title":"t","body":"b"})",
                   "invalid args `kind` for command `notify`: invalid type: integer `1`, expected a string", "", ""},
        NotifyCase{R"({"kind":"payment","title":null,"body":"b"})",
                   "invalid args `title` for command `notify`: invalid type: null, expected a string", "", ""},
        NotifyCase{R"({"kind":"Payment","title":"t","body":"b"})",
                   "unknown notification kind \"Payment\": it is payment, block or ended", "", ""},
        NotifyCase{R"({"kind":"","title":"t","body":"b"})",
                   "unknown notification kind \"\": it is payment, block or ended", "", ""},
        NotifyCase{R"({"kind":"other\nkind","title":"t","body":"b"})",
                   "unknown notification kind \"other kind\": it is payment, block or ended", "", ""},
        NotifyCase{R"({"kind":"block","title":" \n\t ","body":"b"})", "a notification needs a title", "", ""}));

TEST(Notify, LongTextsAreCutAtACharacterWithAnEllipsis) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string want;
    };
    std::string wide;
    // 70 characters are 210 bytes; at a limit of 64 the result keeps 63 of them plus the ellipsis,
    // so the limit counts characters, not bytes.
    for (int i = 0; i < 70; ++i) wide += "\xE2\x82\xAC";  // U+20AC, three bytes
    std::string wide63;
    for (int i = 0; i < 63; ++i) wide63 += "\xE2\x82\xAC";
    // The ellipsis counts towards the limit: 65 letters at 64 give 63 and the ellipsis. In the
    // fourth row the cut leaves 62 letters and a blank, which is dropped before the ellipsis is
    // added. A limit of 0 gives an empty text without one.
    for (const auto& c : std::vector<Case>{
             {std::string(64, 'a'), 64, std::string(64, 'a')},
             {std::string(65, 'a'), 64, std::string(63, 'a') + kEllipsis},
             {wide, 64, wide63 + kEllipsis},
             {std::string(62, 'a') + "  bb", 64, std::string(62, 'a') + kEllipsis},
             {"abc", 0, ""},
         }) {
        std::string got = plain_text(c.text, c.max, false);
        EXPECT_EQ(got, c.want) << c.text.size() << " bytes, at most " << c.max;
    }
}

TEST(Notify, CapsHoldThroughTheCommand) {
    Harness h;
    // Both texts must stay longer than their caps, or nothing would be cut and the expectations
    // below would fail.
    auto a = h.call(json{{"kind", "payment"}, {"title", std::string(500, 't')}, {"body", std::string(5000, 'b')}});
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_EQ(h.shown.size(), 1u);
    EXPECT_EQ(h.shown[0].title, std::string(kMaxTitleChars - 1, 't') + kEllipsis);
    EXPECT_EQ(h.shown[0].body, std::string(kMaxBodyChars - 1, 'b') + kEllipsis);
}

TEST(Notify, AnswersWhatTheDesktopDid) {
    for (auto [d, name] : {std::pair{Delivery::Sent, "sent"}, std::pair{Delivery::Held, "held"},
                           std::pair{Delivery::Unavailable, "unavailable"}}) {
        Harness h;
        h.answer = d;
        auto a = h.call(json{{"kind", "ended"}, {"title", "Solo miner stopped"}, {"body", ""}});
        // Held and Unavailable are successful answers too: the outcome travels in the value, not
        // as an error.
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_EQ(a.value, name);
        ASSERT_EQ(h.shown.size(), 1u);
        EXPECT_EQ(h.shown[0].kind, NotificationKind::Ended);
    }
}
