// The mining programs' log readers: the stratum bridge's statistics table, a pool engine's speed
// line and the solo miner's hash-rate line.
#include <gtest/gtest.h>

#include "mining/status_log.h"

using namespace ovrel;

namespace {

// The "=" line matters to the count: rigs above it belong to an older table. The column titles are
// not counted as a rig.
const std::string kHeader =
    "=====================================================================\n"
    "  worker name   |  avg hashrate  |   acc/stl/inv  |  blocks  |  uptime\n"
    "---------------------------------------------------------------------\n";
// The closing dashed rule lies between the rigs and the totals row, and the count has to pass over
// it to reach them.
const std::string kRigs =
    " rig-a          |   1.25GH/s |      120/0/0 |        2 |       1h2m\n"
    " rig-b          |   1.25GH/s |      118/1/0 |        1 |       1h1m\n"
    "---------------------------------------------------------------------\n";
// A blank first cell is what tells this row from a rig's. The rate is read from the second cell
// and the blocks from the fourth.
const std::string kTotals = "                |  2.50GH/s |      238/1/0 |  3 |       1h2m\n";

struct StratumCase {
    const char* name;
    std::string log;
    // Rate text, rig count and blocks, in that order. Without a totals row the expected value is
    // "0 H/s", 0, 0, even if rig rows are present.
    StratumStats want;
};

// Lets GoogleTest name the case in a failure message instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const StratumCase& c) { return os << c.name; }

class StratumTable : public ::testing::TestWithParam<StratumCase> {};

// Puts the text between the bars exactly as given, without padding, so a case controls the spaces
// too and "" yields an empty cell.
std::string totals_with_blocks(const std::string& blocks) {
    return "                |  2.50GH/s |      238/1/0 |" + blocks + "|       1h2m\n";
}

}  // namespace

TEST_P(StratumTable, TotalsRowAndTheRigsAboveIt) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_stratum_stats(c.log), c.want);
}

// The newest row with a blank first cell and at least four cells gives the rate and blocks; rigs
// are counted above it up to a frame line. Without a frame the count runs on through older rows:
// rig-b, rig-a and rig-z make 3, and the older totals row between them is not counted. Empty cells
// keep their place: "|/s ||| 5" splits into "", "/s", "", "" and "5", so the fourth cell is empty
// and blocks is 0, not 5. The rate is copied without checking that it holds a figure.
INSTANTIATE_TEST_SUITE_P(
    Logs, StratumTable,
    ::testing::Values(
        StratumCase{"TwoRigsAndTotals", kHeader + kRigs + kTotals, {"2.50GH/s", 2, 3}},
        StratumCase{"StartupMessagesOnly", "listening on :5555\nconnected to localhost:22110\n", {"0 H/s", 0, 0}},
        StratumCase{"Empty", "", {"0 H/s", 0, 0}},
        StratumCase{"OnlyTheLastTableCounts",
                    kHeader + " old-rig |  9.00GH/s | 1/0/0 | 9 | 1m\n" + "   |  9.00GH/s | 1/0/0 |  9 | 1m\n" +
                        kHeader + kRigs + kTotals + "share accepted from rig-a\n",
                    {"2.50GH/s", 2, 3}},
        StratumCase{"AnEarlierTotalsRowIsPassedOverWithoutAFrame",
                    " rig-z |  1.00GH/s | 1/0/0 | 0 | 1m\n   |  1.00GH/s | 1/0/0 | 0 | 1m\n" + kRigs + kTotals,
                    {"2.50GH/s", 3, 3}},
        StratumCase{"FrameLineStopsTheCount",
                    " rig-z |  1.00GH/s | 1/0/0 | 0 | 1m\n====\n" + kRigs + kTotals, {"2.50GH/s", 2, 3}},
        StratumCase{"FewerThanFourColumnsIsNoTotalsRow",
                    kHeader + kRigs + kTotals + "      |  7.00GH/s | 1\n", {"2.50GH/s", 2, 3}},
        StratumCase{"ARigRowIsNoTotalsRow", kHeader + kRigs, {"0 H/s", 0, 0}},
        StratumCase{"CarriageReturnsAndAnUnfinishedLastLine",
                    "  worker name | x | y | z\r\n rig-a | 1.00GH/s | 1/0/0 | 1\r\n   |  1.00GH/s | 1/0/0 | 1 | 5m",
                    {"1.00GH/s", 1, 1}},
        StratumCase{"OddRateColumnIsTakenAsWritten", "  |   /s | x | 4 |\n", {"/s", 0, 4}},
        StratumCase{"EmptyColumnsCount", "|/s ||| 5\n", {"/s", 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// GoogleTest runs this as StratumTable and the cases above as Logs/StratumTable, so sharing the
// name does not mix them.
TEST(StratumTable, BlocksColumnReadsAsUnsigned32BitDecimalOrZero) {
    struct Case {
        std::string column;
        std::uint32_t want;
    };
    // Spaces around the number and a single plus sign are accepted; anything else that is not a
    // digit makes the whole cell 0. 4294967295 is the largest 32-bit value, and one more reads as
    // 0 rather than wrapping or stopping at the limit.
    for (const auto& c : std::vector<Case>{{"  3 ", 3},
                                           {" +7 ", 7},
                                           {"-1", 0},
                                           {"7a", 0},
                                           {"", 0},
                                           {"   ", 0},
                                           {"+", 0},
                                           {"++7", 0},
                                           {"4294967295", 4294967295u},
                                           {"4294967296", 0},
                                           {"99999999999999999999999", 0},
                                           {"0007", 7},
                                           {"7 7", 0}}) {
        auto s = parse_stratum_stats(kHeader + kRigs + totals_with_blocks(c.column));
        EXPECT_EQ(s.blocks, c.want) << "blocks column '" << c.column << "'";
        // A blocks cell that cannot be read costs only that figure: the row remains the totals row
        // and both rigs above it still count.
        EXPECT_EQ(s.workers, 2u);
    }
}

// The text starts at "speed", found in any letter case and even inside a longer word, and runs for
// up to three words joined by single spaces. What precedes the match on the line, such as
// "Average", is dropped.
TEST(PoolSpeed, ThreeWordsFromTheNewestSpeedLine) {
    struct Case {
        std::string log;
        // No value means that no line has the word at all; a line with nothing after it still
        // gives "speed".
        std::optional<std::string> want;
    };
    // Bytes outside ASCII ahead of the match must not shift where the text starts. One literal is
    // split before "ed" because e and d are hex digits and would otherwise be read as part of the
    // \xA9 escape.
    for (const auto& c : std::vector<Case>{
             {"Average Speed (15s): 95.52 Mh/s\n", "Speed (15s): 95.52 Mh/s"},
             {"Average Speed (15s): 10 Mh/s\nAverage Speed (15s): 95.52 Mh/s\nshare accepted\n",
              "Speed (15s): 95.52 Mh/s"},
             {"Average Speed (15s): 95.52\n", "Speed (15s): 95.52"},
             {"GPU0: total speed\n", "speed"},
             {"SPEED\t  1.5   MH/s   now\r\n", "SPEED 1.5 MH/s"},
             {"speedometer 1 2 3\n", "speedometer 1 2"},
             // The match is taken from the line as written, whatever comes before it.
             {"GPU \xC3\x9F\xE2\x84\xAA Sp\xC3\xA9" "ed  speed 3 H/s x\n", "speed 3 H/s"},
             {"\xE2\x84\xAA" "Speed: 4 H/s\n", "Speed: 4 H/s"},
             {"no report yet\n", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(parse_pool_speed(c.log), c.want) << c.log;
    }
}

// Engines print their rate in many ways; the unit after the figure is kept in each, and nothing
// that is not a rate unit is taken for one.
TEST(PoolSpeed, ARateUnitAfterTheFigureIsKept) {
    struct Case {
        std::string log;
        std::string want;
    };
    // A fourth word is added only if the third is a plain figure and the fourth a rate unit.
    // "Speed (60s): 1.25 GH/s, accepted 4" has 1.25 third and GH/s fourth, so the unit is kept
    // without its comma. In "speed: 95.52Mh/s shares" the third word is no figure, so the three
    // words stand as they are.
    for (const auto& c : std::vector<Case>{
             {"Average Speed (15s): 3.98 Mh/s\n", "Speed (15s): 3.98 Mh/s"},
             {"Average Speed (15s): 3.98 MH/s\n", "Speed (15s): 3.98 MH/s"},
             {"GPU0 speed = 512.0 kH/s\n", "speed = 512.0 kH/s"},
             {"Speed (60s): 1.25 GH/s, accepted 4\n", "Speed (60s): 1.25 GH/s"},
             {"Speed (60s): 1.25 GH/s\n", "Speed (60s): 1.25 GH/s"},
             {"speed 10s/60s: 870 H/s\n", "speed 10s/60s: 870 H/s"},
             {"Speed (5s): 12.5 khash/s\n", "Speed (5s): 12.5 khash/s"},
             {"Speed (5s): 12.5 MHashes/s\n", "Speed (5s): 12.5 MHashes/s"},
             // The unit already in the third word, or none printed at all.
             {"Total speed: 95.52Mh/s shares 4\n", "speed: 95.52Mh/s shares"},
             {"Speed (15s): 95.52 GPUs 2\n", "Speed (15s): 95.52"},
             // A fourth word that only looks like a unit, or one after a word that is no figure.
             {"Speed (15s): 95.52 Xh/s\n", "Speed (15s): 95.52"},
             {"Speed (15s): n/a H/s\n", "Speed (15s): n/a"},
             {"Speed (15s): 9 /s\n", "Speed (15s): 9"},
         }) {
        EXPECT_EQ(parse_pool_speed(c.log), std::optional<std::string>(c.want)) << c.log;
    }
}

// The count is the newest printed total plus the found-block lines after it, or just the number of
// such lines if no total is printed.
TEST(MinerBlocks, FoundBlockLinesCount) {
    struct Case {
        std::string log;
        std::uint32_t want;
    };
    // Totals replace one another, so 57 followed by 58 gives 58, and a line with a total is not
    // counted again as a block. A total of 10 and one plain line after it give 11. A total too
    // large for 32 bits gives 0.
    for (const auto& c : std::vector<Case>{
             {"Found block! Total blocks found: 58\nCurrent hash rate is 1.00 Mhash/s\n", 58},
             {"Found block! Total blocks found: 57\nFound block! Total blocks found: 58\n", 58},
             // A miner without a running total: each found-block line is one block.
             {"[INF] Found block 000af3\nhash rate is 1 H/s\n[INF] Found block 000b21\n", 2},
             {"FOUND BLOCK 1\nfound block 2\n", 2},
             // A total and newer plain lines after it.
             {"Total blocks found: 10\nFound block 000c\n", 11},
             {"Found block! Total blocks found: 99999999999\n", 0},
             {"Found no block yet; current hash rate is 1 H/s\n", 0},
             {"Current hash rate is 1 H/s\n", 0},
             {"", 0},
         }) {
        EXPECT_EQ(parse_miner_blocks(c.log), c.want) << c.log;
    }
}

// Unlike the pool's "speed", this marker is matched with its exact letter case and needs the space
// after "is". The newest line that has it wins, and within that line the first marker does, so a
// second one stays in the text.
TEST(MinerRate, TextAfterTheMarkerTrimmed) {
    struct Case {
        std::string log;
        // An empty string and no value differ: the first means the marker was there with nothing
        // after it, the second that no line had it.
        std::optional<std::string> want;
    };
    for (const auto& c : std::vector<Case>{
             {"[INF] Current hash rate is 12.34 Khash/s  \n", "12.34 Khash/s"},
             {"hash rate is 1 H/s\nhash rate is 2 H/s\nblock template updated\n", "2 H/s"},
             {"hash rate is \n", ""},
             {"hash rate is 3 H/s (hash rate is wrong)\n", "3 H/s (hash rate is wrong)"},
             {"Hash rate is 5 H/s\n", std::nullopt},
             {"hash rate is5 H/s\n", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(parse_miner_rate(c.log), c.want) << c.log;
    }
}
