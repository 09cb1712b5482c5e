// The graphics cards' readings: hwmon value files, the vendor tool's CSV answer, the scan of a
// made-up DRM folder and the command's summary of several cards.
#include "gpu/sensors.h"

#include <gtest/gtest.h>

using namespace ovrel;

namespace {

const std::filesystem::path kFixtures = OVREL_FIXTURES;

struct ValueCase {
    // Becomes the last part of the test's name, so it must be unique within its suite and free of
    // blanks and punctuation.
    const char* name;
    std::string text;
    std::optional<long long> value;
};

// Lets googletest print a failing case by its name instead of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const ValueCase& c) { return os << c.name; }

class HwmonValue : public ::testing::TestWithParam<ValueCase> {};

struct CsvCase {
    const char* name;
    std::string text;
    // Compared in order, one entry for each line that yields a card.
    std::vector<GpuReading> cards;
};

std::ostream& operator<<(std::ostream& os, const CsvCase& c) { return os << c.name; }

class SmiCsv : public ::testing::TestWithParam<CsvCase> {};

// Fills in the source these readings share. An empty t or p means the tool did not report that
// figure, which is not the same as zero.
GpuReading smi(std::string card, std::optional<double> t, std::optional<double> p) {
    return {"nvidia-smi", std::move(card), t, p};
}

}  // namespace

// The number comes back unscaled: "67000\n" gives 67000, not 67.0.
TEST_P(HwmonValue, OnlyAWholeNumberIsAValue) { EXPECT_EQ(parse_hwmon_value(GetParam().text), GetParam().value); }

// One closing line feed is allowed, but anything else after the digits spoils the value. A number
// too large for long long is refused rather than cut to the largest one.
INSTANTIATE_TEST_SUITE_P(Files, HwmonValue,
                         ::testing::Values(ValueCase{"Plain", "67000\n", 67000}, ValueCase{"NoLineFeed", "54500", 54500},
                                           ValueCase{"Negative", "-5000\n", -5000}, ValueCase{"Plus", "+1\n", 1},
                                           ValueCase{"Empty", "", std::nullopt}, ValueCase{"LineFeedOnly", "\n", std::nullopt},
                                           ValueCase{"Word", "N/A\n", std::nullopt},
                                           ValueCase{"Fraction", "67.5\n", std::nullopt},
                                           ValueCase{"TrailingText", "67000 mC\n", std::nullopt},
                                           ValueCase{"TwoLines", "1\n2\n", std::nullopt},
                                           ValueCase{"SignAlone", "-", std::nullopt},
                                           ValueCase{"Overflow", "99999999999999999999\n", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the first two commas separate fields; the rest of the line is the name, so "70, 100, Card,
// Rev. B" keeps its third comma.
TEST_P(SmiCsv, EachCardWithWhatItReports) { EXPECT_EQ(parse_smi_csv(GetParam().text), GetParam().cards); }

// A card is kept if at least one of its two figures can be read. "65C, 100W, H" has none, as a
// unit after the digits makes a figure unreadable, so it is dropped just like a line with [N/A]
// twice.
INSTANTIATE_TEST_SUITE_P(
    Answers, SmiCsv,
    ::testing::Values(
        CsvCase{"OneCard", "65, 220.45, Card A\n", {smi("Card A", 65, 220.45)}},
        CsvCase{"NameWithCommas", "70, 100, Card, Rev. B\n", {smi("Card, Rev. B", 70, 100)}},
        CsvCase{"PowerNotReported", "45, [N/A], B\n71, [Not Supported], C\n", {smi("B", 45, {}), smi("C", 71, {})}},
        CsvCase{"TemperatureNotReported", "[N/A], 80.5, D\n", {smi("D", {}, 80.5)}},
        CsvCase{"NothingReportedIsSkipped", "[N/A], [N/A], E\n60, 50, F\n", {smi("F", 60, 50)}},
        CsvCase{"CarriageReturns", "61, 10\t, G\r\n", {smi("G", 61, 10)}},
        CsvCase{"UnnamedCardGetsANumber", "50, 20, \n", {smi("GPU 0", 50, 20)}},
        CsvCase{"ErrorTextIsNoCard", "NVIDIA-SMI has failed because it couldn't communicate with the driver.\n", {}},
        CsvCase{"TooFewFields", "65, 100\n", {}}, CsvCase{"Empty", "", {}},
        CsvCase{"TrailingTextOnAFigure", "65C, 100W, H\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GpuSensors, HwmonScanReadsCardsOnly) {
    // card0: temp1 (not the hotter temp2), the average power before the momentary one; card1:
    // only a momentary power; card2: an unreadable temperature; card0-DP-1 and renderD128 are
    // no cards.
    EXPECT_EQ(read_hwmon(kFixtures / "hwmon"),
              (std::vector<GpuReading>{{"hwmon", "card0", 67.0, 143.25}, {"hwmon", "card1", 54.5, 30.0}}));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(read_hwmon(kFixtures / "no-such-folder").empty());
}

TEST(GpuSensors, ToolIsRunAndItsAnswerRead) {
    EXPECT_EQ(read_smi((kFixtures / "fake-nvidia-smi").string(), std::chrono::seconds(5)),
              (std::vector<GpuReading>{smi("Test Card, Rev. B", 71, 212.34), smi("Second Card", 45, {})}));
    // A tool that is not installed and an empty path both read as no cards, so callers need no
    // separate error path.
    EXPECT_TRUE(read_smi((kFixtures / "no-such-tool").string(), std::chrono::seconds(5)).empty());
    EXPECT_TRUE(read_smi("", std::chrono::seconds(5)).empty());
}

TEST(GpuSensors, SummaryIsTheHottestCardAndThePowerOfAll) {
    // Temperatures of 67 and 88 give 88, and powers of 143.25 and 10 add up to 153.25. A missing
    // figure is left out of both and does not count as zero.
    auto j = sensors_json({{"hwmon", "card0", 67.0, 143.25}, smi("X", 88, {}), smi("Y", {}, 10)});
    EXPECT_EQ(j["temp_c"], 88.0);
    EXPECT_EQ(j["power_w"], 153.25);
    // Cards keep the order they were passed in, and a missing figure stays in the JSON as null
    // instead of its key being dropped.
    EXPECT_EQ(j["gpus"][1], (nlohmann::json{{"source", "nvidia-smi"}, {"card", "X"}, {"temp_c", 88.0}, {"power_w", nullptr}}));
    // Without cards both totals are null, so a reader can tell "nothing measured" from a real 0.
    auto none = sensors_json({});
    EXPECT_EQ(none, (nlohmann::json{{"gpus", nlohmann::json::array()}, {"temp_c", nullptr}, {"power_w", nullptr}}));
}
