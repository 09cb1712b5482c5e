#include "payment_links.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "support.h"

using namespace ovrel;

namespace {

const std::string kLink = "ovrel:qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0jqrgmu950r?amount=1.5&label=Rig%20parts";

struct ArgCase {
    const char* name;
    std::string arg;
    bool link;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgCase; without it a failing case is not printed by its name.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

class PaymentLinkArg : public ::testing::TestWithParam<ArgCase> {};

TEST_P(PaymentLinkArg, OnlyOurScheme) {
    EXPECT_EQ(is_payment_link_arg(GetParam().arg), GetParam().link);
}

// What the link says beyond its scheme is not looked at here: the page reads it and says what
// is wrong with it.
INSTANTIATE_TEST_SUITE_P(
    Args, PaymentLinkArg,
    ::testing::Values(ArgCase{"full_link", kLink, true}, ArgCase{"upper_case_scheme", "OVREL:QQ", true},
                      ArgCase{"malformed_after_scheme", "ovrel:??amount=-1", true},
                      ArgCase{"longest", "ovrel:" + std::string(kMaxPaymentLinkLength - 6, 'q'), true},
                      // Still ours, so never handed to the toolkit as an argument; the inbox refuses it.
                      ArgCase{"too_long", "ovrel:" + std::string(kMaxPaymentLinkLength - 5, 'q'), true},
                      ArgCase{"scheme_only", "ovrel:", false}, ArgCase{"empty", "", false},
                      ArgCase{"other_scheme", "other:qq", false}, ArgCase{"web_address", "https://ovrel:qq", false},
                      ArgCase{"leading_blank", " ovrel:qq", false}, ArgCase{"option", "--automation", false},
                      ArgCase{"file", "/home/user/ovrel:qq", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaymentLinkArg, PicksTheLinksOutOfACommandLineInOrder) {
    // A null entry is skipped without ending the search, since the link behind it must still be
    // found.
    std::vector<const char*> args{"--display=:5", kLink.c_str(), "other:qq", nullptr, "ovrel:second"};
    EXPECT_EQ(payment_links_in(args), (std::vector<std::string>{kLink, "ovrel:second"}));
    EXPECT_TRUE(payment_links_in({}).empty());
}

TEST(LinkInbox, AnswersEachLinkOnceOldestFirstAndCountsEveryLinkItLost) {
    ovrel::testing::TempApp t;
    Procs procs;
    ovrel::testing::InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    LinkInbox inbox;
    auto table = payment_link_commands(inbox);
    auto take = [&] {
        ovrel::testing::Captured c;
        dispatch(table, env, "take_payment_links", json::object(), c.reply());
        EXPECT_TRUE(c.called && c.answer.ok) << c.answer.error;
        return c.answer.value;
    };
    auto answer = [](json links, size_t too_long, size_t too_many) {
        return json{{"links", std::move(links)}, {"too_long", too_long}, {"too_many", too_many}, {"kept", LinkInbox::kKept}};
    };

    EXPECT_EQ(take(), answer(json::array(), 0, 0));
    inbox.add("ovrel:a");
    inbox.add("ovrel:b");
    EXPECT_EQ(take(), answer({"ovrel:a", "ovrel:b"}, 0, 0));
    EXPECT_EQ(take(), answer(json::array(), 0, 0));

    // Thirty at once: the latest few wait, the rest are counted; a link over the limit is
    // refused and counted, and the longest allowed one is kept.
    const std::string longest = "ovrel:" + std::string(kMaxPaymentLinkLength - 6, 'q');
    inbox.add(longest + "q");
    for (size_t i = 0; i < 30; ++i) inbox.add("ovrel:" + std::to_string(i));
    inbox.add(longest);
    json kept = json::array();
    for (size_t i = 30 - LinkInbox::kKept + 1; i < 30; ++i) kept.push_back("ovrel:" + std::to_string(i));
    kept.push_back(longest);
    EXPECT_EQ(take(), answer(kept, 1, 31 - LinkInbox::kKept));
    EXPECT_EQ(take(), answer(json::array(), 0, 0)) << "each loss is told once";
}

}  // namespace
