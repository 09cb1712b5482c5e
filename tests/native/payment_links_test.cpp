/*
 * Checks that payment links are recognised among program arguments and handed out once. The first
 * tests give single arguments and a whole command line to the matching functions, which judge by
 * scheme and length. The last test adds links to an inbox and collects them through the command
 * table, so adding and taking have to work on the same inbox object.
 */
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

// The scheme "ovrel:" takes 6 characters, so a tail of kMaxPaymentLinkLength - 6 lands exactly on
// the limit and passes, while a tail of - 5 is one character too long.
TEST_P(PaymentLinkArg, OnlyOurSchemeWithinTheLengthLimit) {
    EXPECT_EQ(is_payment_link_arg(GetParam().arg), GetParam().link);
}

// What the link says beyond its scheme is not looked at here: the page reads it and says what
// is wrong with it.
INSTANTIATE_TEST_SUITE_P(
    Args, PaymentLinkArg,
    ::testing::Values(ArgCase{"full_link", kLink, true}, ArgCase{"upper_case_scheme", "OVREL:QQ", true},
                      ArgCase{"malformed_after_scheme", "ovrel:??amount=-1", true},
                      ArgCase{"longest", "ovrel:" + std::string(kMaxPaymentLinkLength - 6, 'q'), true},
                      ArgCase{"too_long", "ovrel:" + std::string(kMaxPaymentLinkLength - 5, 'q'), false},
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

TEST(LinkInbox, AnswersEachLinkOnceOldestFirstAndKeepsTheLatestFew) {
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

    EXPECT_EQ(take(), json::array());
    inbox.add("ovrel:a");
    inbox.add("ovrel:b");
    EXPECT_EQ(take(), json({"ovrel:a", "ovrel:b"}));
    EXPECT_EQ(take(), json::array());

    // Adds the numbers 0 to kKept + 2. The oldest three drop out, so 3 comes first and kKept links
    // remain.
    for (size_t i = 0; i < LinkInbox::kKept + 3; ++i) inbox.add("ovrel:" + std::to_string(i));
    auto kept = take();
    ASSERT_EQ(kept.size(), LinkInbox::kKept);
    EXPECT_EQ(kept.front(), "ovrel:3");
    EXPECT_EQ(kept.back(), "ovrel:" + std::to_string(LinkInbox::kKept + 2));
}

}  // namespace
