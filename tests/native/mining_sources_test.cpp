// Each mining program's own figures: the rig rows of the bridge's statistics table, and the
// sources record that the status answers beside its one hash-rate text.
#include <gtest/gtest.h>

#include "mining/rig_table.h"
#include "mining/sources.h"

using namespace ovrel;

namespace {

// The table as the devnet's bridge stand-in prints it: fixed-width cells, the rate right-aligned
// and followed by " |", the worker name shortened, a totals row with an empty last cell.
std::string cell(const std::string& s, size_t width, bool right) {
    // Text as wide as the cell or wider comes back whole, never shortened. The early return also
    // keeps width - s.size() from wrapping, since both are unsigned. The rig names below are
    // longer than 28, so their bars stand further right than the header's, and a reader has to
    // split at the bars, not at fixed positions.
    if (s.size() >= width) return s;
    return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}
// An empty worker becomes 28 blanks, which makes the row a totals row. The last cell is not
// padded, so the caller supplies its leading space, and an empty one leaves the line ending in "
// |".
std::string standin_row(const std::string& worker, const std::string& rate, const std::string& shares,
                        const std::string& blocks, const std::string& last) {
    return "  " + cell(worker, 28, false) + "|" + cell(rate, 13, true) + " |" + cell(shares, 12, true) + " |" +
           cell(blocks, 7, true) + " |" + last + "\n";
}
// These strings are built at start-up in the order they are written. kFrame and kRule have to stay
// above kStandInTable, or it would join them before they are constructed.
const std::string kFrame = std::string(84, '=') + "\n";
const std::string kRule = std::string(84, '-') + "\n";
const std::string kStandInTable =
    kFrame + "  " + cell("worker name", 28, false) + "|" + cell("avg hashrate", 13, true) + " |" +
    cell("acc/stl/inv", 12, true) + " |" + cell("blocks", 7, true) + " |  uptime\n" + kRule +
    standin_row("ovrel:qqqqqqqqqqqq...wxyz.rig1", "209.30GH/s", "12/0/0", "0", " 0:01:02") +
    standin_row("ovrel:qqqqqqqqqqqq...wxyz.rig2", "209.31GH/s", "12/0/0", "1", " 0:01:00") +
    standin_row("", "418.61GH/s", "24/0/0", "1", "") + kFrame;

// The table as tests/fixtures/fake-ovrel-stratum prints it.
const std::string kHeader =
    "===============================================================================\n"
    "  worker name   |  avg hashrate  |   acc/stl/inv  |    blocks    |    uptime\n"
    "-------------------------------------------------------------------------------\n";
// The dashed rule at the end separates the rigs from the totals row. It must not end the search
// for rigs the way an "=" frame line does.
const std::string kRigs =
    " rig-a          |   1.25GH/s |      120/0/0 |        2 |       1h2m\n"
    " rig-b          |   1.25GH/s |      118/1/0 |        1 |       1h1m\n"
    "-------------------------------------------------------------------------------\n";
const std::string kTotals = "                |  2.50GH/s |      238/1/0 |  3 |       1h2m\n";
const std::string kFixtureTable = kHeader + kRigs + kTotals +
                                  "===============================================================================\n";

// The worker name and the rate have fields of their own in a Rig, so only the header cells from
// the third onward are expected here.
const std::vector<std::string> kNames{"acc/stl/inv", "blocks", "uptime"};
Rig fixture_rig(const std::string& worker, const std::string& shares, const std::string& blocks,
                const std::string& uptime) {
    return {worker, "1.25GH/s", {{"acc/stl/inv", shares}, {"blocks", blocks}, {"uptime", uptime}}};
}
// Rigs are expected in printed order, without the totals row.
const RigTable kFixtureRigs{kNames, {fixture_rig("rig-a", "120/0/0", "2", "1h2m"),
                                     fixture_rig("rig-b", "118/1/0", "1", "1h1m")}};

// One log goes through both readers of the table, so a case shows where the rig rows and the rig
// count agree and where they differ.
struct RigCase {
    const char* name;
    std::string log;
    // True when the text is the tail of a longer log, so that its first line may be a fragment.
    // The rig reader then does not take a rig or column names from that line; with false the same
    // line counts as whole.
    bool cut;
    RigTable want;
    std::uint32_t workers;  // the status's rig count over the same text
};

// GoogleTest prints a failing parameter through this; without it the struct would show up as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const RigCase& c) { return os << c.name; }

class RigRows : public ::testing::TestWithParam<RigCase> {};

}  // namespace

TEST_P(RigRows, OfTheNewestTable) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_rig_table(c.log, c.cut), c.want);
    // This reader is not told about the cut, so it still counts a row whose name was cut short:
    // TableCutAtTheWindowStart expects two rigs but three workers.
    EXPECT_EQ(parse_stratum_stats(c.log).workers, c.workers);
}

// Column names and cells are paired by position. In CellsBeyondTheHeaderHaveNoName the cells after
// the rate are x, 4, 5 and spare: x stands under an empty name, 5 under a second "blocks" and
// spare under nothing, so only blocks = 4 remains. A short row keeps the cells it has, as
// short-rig does with acc/stl/inv. Without a totals row the whole result is empty, names included.
// The lambda turns each name into part of the test's name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Logs, RigRows,
    ::testing::Values(
        RigCase{"AsTheBridgePrintsIt",
                "listening for rigs\n" + kStandInTable,
                false,
                {kNames,
                 {{"ovrel:qqqqqqqqqqqq...wxyz.rig1", "209.30GH/s",
                   {{"acc/stl/inv", "12/0/0"}, {"blocks", "0"}, {"uptime", "0:01:02"}}},
                  {"ovrel:qqqqqqqqqqqq...wxyz.rig2", "209.31GH/s",
                   {{"acc/stl/inv", "12/0/0"}, {"blocks", "1"}, {"uptime", "0:01:00"}}}}},
                2},
        RigCase{"AsTheFakeBridgePrintsIt", "listening on :5555\n" + kFixtureTable, false, kFixtureRigs, 2},
        RigCase{"TwoTablesInOneWindowGiveTheLastTablesRigs",
                kHeader + " old-rig |  9.00GH/s | 1/0/0 | 9 | 1m\n   |  9.00GH/s | 1/0/0 | 9 | 1m\n" + kFixtureTable +
                    "share accepted from rig-a\n",
                false, kFixtureRigs, 2},
        RigCase{"ATableStillBeingPrintedLeavesTheLastWholeOne",
                kFixtureTable + kHeader + " rig-a          |   1.30GH/s |", false, kFixtureRigs, 2},
        RigCase{"OddSpacing",
                kHeader + "rig-c|2.00GH/s |5/0/0|1|\t3m  \r\n\t rig d \t|  \t 0.5 GH/s |  0/0/0 |0|1s\n" +
                    " | 2.50GH/s |  5/0/0 | 1 |\n",
                false,
                {kNames,
                 {{"rig-c", "2.00GH/s", {{"acc/stl/inv", "5/0/0"}, {"blocks", "1"}, {"uptime", "3m"}}},
                  {"rig d", "0.5 GH/s", {{"acc/stl/inv", "0/0/0"}, {"blocks", "0"}, {"uptime", "1s"}}}}},
                2},
        // The window began inside rig-y's row: its name is cut short, so it is no rig; the header
        // lies before the window, so the other columns have no names.
        RigCase{"TableCutAtTheWindowStart",
                "y          |   1.00GH/s |      1/0/0 |        0 |       1m\n" + kRigs + kTotals, true,
                {{}, {{"rig-a", "1.25GH/s", {}}, {"rig-b", "1.25GH/s", {}}}}, 3},
        RigCase{"AWholeFirstLineOfAnUncutLogIsARig",
                "rig-y |   1.00GH/s | 1/0/0 | 0 | 1m\n" + kRigs + kTotals, false,
                {{}, {{"rig-y", "1.00GH/s", {}}, {"rig-a", "1.25GH/s", {}}, {"rig-b", "1.25GH/s", {}}}}, 3},
        RigCase{"HeaderCutAtTheWindowStartNamesNothing",
                "name   |  avg hashrate  |   acc/stl/inv  |    blocks\n" + kRigs + kTotals, true,
                {{}, {{"rig-a", "1.25GH/s", {}}, {"rig-b", "1.25GH/s", {}}}}, 2},
        RigCase{"NoTableYet", "listening on :5555\nconnected to localhost:22110\n", false, {}, 0},
        RigCase{"Empty", "", true, {}, 0},
        RigCase{"RigRowsWithoutTheirTotalsRowAreNoTable", kHeader + kRigs, false, {}, 0},
        RigCase{"HeaderWithExtraColumns",
                "== \n worker name | avg hashrate | acc/stl/inv | blocks | uptime | Temp C | fan % |\n"
                " gpu-rig | 3.00GH/s | 7/0/0 | 0 | 2m | 61 | 40 |\n"
                " short-rig | 1.00GH/s | 1/0/0\n"
                " | 4.00GH/s | 8/0/0 | 0 | | | |\n",
                false,
                {{"acc/stl/inv", "blocks", "uptime", "Temp C", "fan %"},
                 {{"gpu-rig", "3.00GH/s",
                   {{"acc/stl/inv", "7/0/0"}, {"blocks", "0"}, {"uptime", "2m"}, {"Temp C", "61"}, {"fan %", "40"}}},
                  {"short-rig", "1.00GH/s", {{"acc/stl/inv", "1/0/0"}}}}},
                2},
        RigCase{"CellsBeyondTheHeaderHaveNoName",
                " worker name | avg hashrate | | blocks | blocks\n rig-a | 1.00GH/s | x | 4 | 5 | spare\n"
                "  | 1.00GH/s | x | 4 |\n",
                false, {{"blocks"}, {{"rig-a", "1.00GH/s", {{"blocks", "4"}}}}}, 1},
        RigCase{"AFrameWithoutAHeaderNamesNothing", "====\n" + kRigs + kTotals, false,
                {{}, {{"rig-a", "1.25GH/s", {}}, {"rig-b", "1.25GH/s", {}}}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Default sources are stopped ones. The JSON still carries all three members with "0 H/s", so a
// reader of the status need not test for absent keys.
TEST(Sources, NothingRunsNothingIsRead) {
    const MiningSources none;
    EXPECT_EQ(headline(none), StratumStats{});
    // The dumped text is compared whole, so a key that is added, renamed or moved changes the
    // result.
    EXPECT_EQ(sources_json(none).dump(),
              R"({"miner":{"blocks":0,"hashrate":"0 H/s","running":false},"pool":{"hashrate":"0 H/s","running":false},)"
              R"("stratum":{"hashrate":"0 H/s","headers":[],"rigs":[],"running":false}})");
}

TEST(Sources, EachKeepsItsOwnRateAndTheHeadlineKeepsItsPriority) {
    // "Found no block yet" must not count as a found block, and the spaces after the rate are
    // trimmed.
    const std::string miner_log = "[INF] Found no block yet; current hash rate is 12.34 Khash/s  \n";
    // The GPU0 line has a rate but not the word "speed", so it is passed over for the line below
    // it.
    const std::string pool_log = "other-miner: GPU0 62.10 Mh/s\nAverage Speed (15s): 95.52 Mh/s\n";
    // The members are filled by position: solo miner, pool engine, bridge.
    MiningSources all{miner_source(miner_log), pool_source(pool_log), stratum_source(kFixtureTable, false)};

    // The bridge leads while it runs: its rate, its two rigs, and 3 blocks from its table plus 0
    // from the solo miner.
    EXPECT_EQ(headline(all), (StratumStats{"2.50GH/s", 2, 3}));
    EXPECT_EQ(sources_json(all).dump(),
              R"({"miner":{"blocks":0,"hashrate":"12.34 Khash/s","running":true},)"
              R"("pool":{"hashrate":"Speed (15s): 95.52 Mh/s","running":true},)"
              R"("stratum":{"hashrate":"2.50GH/s","headers":["acc/stl/inv","blocks","uptime"],"rigs":[)"
              R"({"columns":{"acc/stl/inv":"120/0/0","blocks":"2","uptime":"1h2m"},"hashrate":"1.25GH/s","worker":"rig-a"},)"
              R"({"columns":{"acc/stl/inv":"118/1/0","blocks":"1","uptime":"1h1m"},"hashrate":"1.25GH/s","worker":"rig-b"}],)"
              R"("running":true}})");

    // Resetting a source marks it as stopped. The headline then falls to the pool's rate and,
    // after the next reset, to the solo miner's. The rig count drops to 0 with the bridge, the one
    // source that has rigs.
    all.stratum = {};
    EXPECT_EQ(headline(all), (StratumStats{"Speed (15s): 95.52 Mh/s", 0, 0}));
    all.pool = {};
    EXPECT_EQ(headline(all), (StratumStats{"12.34 Khash/s", 0, 0}));
}

// Passing a log to a source function is what makes the source running, even when the log is empty.
// Only the rate stays at its "0 H/s" default.
TEST(Sources, ARunningProgramWithoutAReportYetReadsNoRate) {
    EXPECT_EQ(miner_source("miner starting\n"), (Source{true, "0 H/s"}));
    EXPECT_EQ(pool_source(""), (Source{true, "0 H/s"}));
    auto bridge = stratum_source("listening on :5555\n", false);
    EXPECT_TRUE(bridge.running);
    EXPECT_EQ(bridge.stats, StratumStats{});
    EXPECT_EQ(bridge.table, RigTable{});
    // Running with nothing to show is still running: the page tells it from a stopped program.
    EXPECT_EQ(sources_json({{}, pool_source("")}).at("pool").dump(), R"({"hashrate":"0 H/s","running":true})");
}

// The rate comes from a single source, but the block counts of the bridge and the solo miner are
// added together.
TEST(Sources, BlocksFoundAddUpOverTheBridgeAndTheSoloMiner) {
    // The middle line both reports a block and carries a total. It has to read as 58, not 59.
    const std::string miner_log =
        "Connected to the node at 127.0.0.1:22110, mining\n"
        "Found block! Total blocks found: 58\n"
        "Current hash rate is 1.20 Mhash/s\n";
    MiningSources all{miner_source(miner_log), {}, stratum_source(kFixtureTable, false)};
    EXPECT_EQ(all.miner.blocks, 58u);
    // 3 blocks from the bridge's totals row + 58 from the solo miner = 61, while the rate is the
    // bridge's alone.
    EXPECT_EQ(headline(all), (StratumStats{"2.50GH/s", 2, 61}));
    all.stratum = {};
    EXPECT_EQ(headline(all), (StratumStats{"1.20 Mhash/s", 0, 58}));
    // A pool engine's blocks are the pool's: its rate leads, the solo miner's blocks still count.
    all.pool = pool_source("Average Speed (15s): 3.98 Mh/s\n");
    EXPECT_EQ(headline(all), (StratumStats{"Speed (15s): 3.98 Mh/s", 0, 58}));
    // With the solo miner gone as well, the count falls to 0, which shows that the pool adds no
    // blocks of its own.
    all.miner = {};
    EXPECT_EQ(headline(all), (StratumStats{"Speed (15s): 3.98 Mh/s", 0, 0}));
}
