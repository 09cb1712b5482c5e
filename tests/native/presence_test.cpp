// Which idle source counts, how the page is told, and whose full screen pauses mining.
#include "presence/readings.h"

#include <gtest/gtest.h>

using namespace ovrel;

namespace {

struct IdleCase {
    const char* name;
    // In order: X11 milliseconds, the compositor's milliseconds, the screen saver's seconds, and
    // whether the session is locked; nullopt means no answer.
    IdleAnswers answers;
    IdleReading reading;
};

std::ostream& operator<<(std::ostream& os, const IdleCase& c) { return os << c.name; }

class IdleChoice : public ::testing::TestWithParam<IdleCase> {};

}  // namespace

TEST_P(IdleChoice, FirstSourceThatAnsweredCounts) { EXPECT_EQ(choose_idle(GetParam().answers), GetParam().reading); }

// A reading of 0 is still an answer, so X11 at 0 wins over 9000 from the compositor. Screen saver
// seconds are scaled, 61 becoming 61000. The lock is reported apart from idle time: it survives
// with no idle source and beside a 5 ms reading, and an unanswered lock reads as false.
INSTANTIATE_TEST_SUITE_P(
    Sources, IdleChoice,
    ::testing::Values(IdleCase{"NoneAnswered", {}, {"none", std::nullopt, false}},
                      IdleCase{"X11FirstEvenAtZero", {0, 9000, 60, std::nullopt}, {"x11", 0, false}},
                      IdleCase{"CompositorNext", {std::nullopt, 4200, 60, false}, {"mutter", 4200, false}},
                      IdleCase{"ScreenSaverSecondsInMilliseconds", {std::nullopt, std::nullopt, 61, std::nullopt},
                               {"screensaver", 61000, false}},
                      IdleCase{"LockedWithoutIdleSource", {std::nullopt, std::nullopt, std::nullopt, true},
                               {"none", std::nullopt, true}},
                      IdleCase{"LockedWhileJustTouched", {5, std::nullopt, std::nullopt, true}, {"x11", 5, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Presence, IdleAnswerForThePage) {
    EXPECT_EQ(idle_json({"mutter", 1500, false}), (nlohmann::json{{"source", "mutter"}, {"idle_ms", 1500}, {"locked", false}}));
    // A missing reading goes out as null, since 0 would mean the user was active just now.
    EXPECT_EQ(idle_json({"none", std::nullopt, true}), (nlohmann::json{{"source", "none"}, {"idle_ms", nullptr}, {"locked", true}}));
}

TEST(Presence, OnlyAnotherProgramsFullScreenCounts) {
    const unsigned long fs = 300, above = 301;
    // The arguments are the active window, our own windows, the active window's states and the
    // full-screen atom, which may stand anywhere among the states.
    EXPECT_TRUE(other_window_fullscreen(42, {7}, {above, fs}, fs));
    EXPECT_FALSE(other_window_fullscreen(7, {9, 7}, {fs}, fs)) << "our own window in full screen";
    EXPECT_FALSE(other_window_fullscreen(42, {7}, {above}, fs)) << "active but not full screen";
    EXPECT_FALSE(other_window_fullscreen(0, {7}, {fs}, fs)) << "no active window";
    EXPECT_FALSE(other_window_fullscreen(42, {7}, {}, 0)) << "the server knows no full-screen atom";
}
