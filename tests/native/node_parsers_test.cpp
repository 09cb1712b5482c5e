// The node's pure readers: sync state from log text, the log window's text, df and the control
// tool's output, and the daemon's command lines.
#include <gtest/gtest.h>

#include "node/daemon_cmdline.h"
#include "node/probe_parsers.h"
#include "node/status_parser.h"
#include "procs/log_tail.h"
#include "text.h"

using namespace ovrel;

namespace {

struct SyncCase {
    const char* name;
    std::string log;
    bool synced;
    // Stays empty both when the node is synced and when no line is recognised, so only the synced
    // flag tells those two apart.
    std::string detail;
};

// GoogleTest uses this to show a failing case by name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const SyncCase& c) { return os << c.name; }

class SyncParse : public ::testing::TestWithParam<SyncCase> {};

}  // namespace

// Lines that match no marker are skipped, so chatter after a stage message does not hide the
// stage. A newer stage also overrides an older "synced", and the other way round.
TEST_P(SyncParse, NewestRecognisedLineDecides) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_sync(c.log), (SyncState{c.synced, c.detail}));
}

// On a single line a synced marker beats the headers figure, which beats the virtual stage. The
// figure is the text from the first "headers (" to the closing parenthesis or the line's end. A
// percent sign at its end is dropped before "% headers" is added, so "(37)" and "(37%)" both give
// "37% headers", while "(37.5 of 100)" gives "37.5 of 100% headers". The text is not checked to be
// a number, so an empty one leaves just "% headers".
INSTANTIATE_TEST_SUITE_P(
    Markers, SyncParse,
    ::testing::Values(
        SyncCase{"ViaRelay", "[INF] New block abc via relay\n", true, ""},
        SyncCase{"IsSynced", "[INF] The node is synced\n", true, ""},
        SyncCase{"AcceptedBlock", "[INF] Accepted block 8f2e1 (1 tx)\n", true, ""},
        SyncCase{"HeadersWithFigure", "[INF] Processed 41000 headers (37) from 3 peers\n", false, "37% headers"},
        SyncCase{"HeadersFigureWithItsOwnPercentSign", "IBD: Processed 1480 block headers (37%)\n", false, "37% headers"},
        SyncCase{"HeadersFullWithPercentSign", "IBD: Processed 4000 block headers (100%)\n", false, "100% headers"},
        SyncCase{"HeadersPercentSignWithoutClosingParen", "IBD: headers (88%", false, "88% headers"},
        SyncCase{"HeadersFigureWithText", "IBD: headers (37.5 of 100)\n", false, "37.5 of 100% headers"},
        SyncCase{"HeadersWithoutClosingParen", "IBD: headers (88", false, "88% headers"},
        SyncCase{"HeadersAtLineEnd", "IBD: headers (", false, "% headers"},
        SyncCase{"HeadersUsesFirstOpening", "headers (12) then headers (13)", false, "12% headers"},
        SyncCase{"ResolvingVirtual", "Resolving virtual 40%\n", false, "resolving virtual"},
        SyncCase{"UtxoChunks", "Received 10 UTXO set chunks\n", false, "downloading state"},
        SyncCase{"PruningProof", "Validating pruning point proof\n", false, "validating proof"},
        SyncCase{"NothingKnown", "starting\nlistening on 22110\n", false, ""},
        SyncCase{"Empty", "", false, ""},
        SyncCase{"MarkersAreCaseSensitive", "IS SYNCED\nresolving virtual\nAccepted Block\n", false, ""},
        SyncCase{"SyncedWinsOnTheSameLine", "is synced; headers (50)\n", true, ""},
        SyncCase{"HeadersBeforeVirtualOnOneLine", "Resolving virtual after headers (99)\n", false, "99% headers"},
        SyncCase{"NewerStageAfterOlderSynced", "The node is synced\nResolving virtual\n", false, "resolving virtual"},
        SyncCase{"NewerSyncedAfterOlderStage", "headers (10)\nResolving virtual\nAccepted block x\n", true, ""},
        SyncCase{"UnknownNewerLinesAreSkipped", "UTXO set chunks\nconnected to peer\n\n\n", false,
                 "downloading state"},
        SyncCase{"CarriageReturnsAreLineEnds", "headers (42)\r\nchatter\r\n", false, "42% headers"},
        SyncCase{"CarriageReturnOnlyAtTheEndOfALine", "headers (7\r\n", false, "7% headers"},
        SyncCase{"FirstFragmentLineCounts", "ders (5)\nis synced\n", true, ""},
        SyncCase{"FragmentAloneMayStillMatch", "ocks via relay", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A UTF-8 character takes at most four bytes, so a cut inside one leaves one to three stray bytes
// at the front. Those alone are removed; otherwise a window that happened to start there would
// read as empty.
TEST(LogWindow, PartialCharacterAtTheCutIsSkipped) {
    const std::string tail_of_e_acute = "\xA9";         // second byte of "é"
    const std::string tail_of_euro = "\x82\xAC";        // last two bytes of "€"
    const std::string tail_of_emoji = "\x9F\x98\x80";   // last three bytes of an emoji
    // The two-byte character inside the body has to survive, so a reader cannot simply strip all
    // bytes outside ASCII.
    const std::string body = " caf\xC3\xA9\nResolving virtual\n";
    // The second argument says that the window starts partway through the file, which is what
    // permits the skipping.
    for (const auto& lead : {tail_of_e_acute, tail_of_euro, tail_of_emoji})
        EXPECT_EQ(window_text(lead + body, true), body);
    EXPECT_EQ(window_text(body, true), body) << "a cut at a character boundary loses nothing";
}

// Apart from a character's tail at a cut, one invalid byte anywhere empties the whole text, even
// if a readable "is synced" line stands beside it.
TEST(LogWindow, OtherBadBytesStillReadAsEmpty) {
    // Four continuation bytes are one more than a cut character can leave.
    EXPECT_EQ(window_text("\x80\x80\x80\x80is synced\n", true), "") << "more than a character's tail";
    EXPECT_EQ(window_text("\xA9is synced\n", false), "") << "a file that starts badly was not cut";
    EXPECT_EQ(window_text("is synced\n\xFF\n", true), "") << "bad bytes later in the window";
    EXPECT_EQ(window_text("is \xC3synced\n", true), "");
    EXPECT_EQ(window_text("", true), "");
}

// The count is a search for the word together with both its quotes, not a JSON parse, so broken
// output still gives a number. The closing quote keeps "addresses" and "address_" out, and the
// letter case has to match.
TEST(PeerCount, CountsAddressKeysOnly) {
    struct Case { std::string out; std::uint32_t want; };
    for (const auto& c : std::vector<Case>{
             {"", 0},
             {"{\"infos\": []}", 0},
             {R"({"address":"a"} {"address":"b"} {"address":"c"})", 3},
             {"junk \"address\"\xFF\xFE \"address\" address 'address' \"Address\" \"address\"", 3},
             {R"("address""address")", 2},
             {R"({"addresses": 1, "address_": 2})", 0},
         })
        EXPECT_EQ(count_peers(c.out), c.want) << c.out;
}

// Free space is printed in 1K blocks and divided by 1e6, so 1500000 becomes 1.5. Failure is -1
// because 0 is a valid answer for a full disk.
TEST(DfParse, FourthFieldOfTheSecondLine) {
    const std::string header = "Filesystem     1K-blocks     Used Available Use% Mounted on\n";
    struct Case { std::string out; double want; };
    // The field is read as an unsigned 64-bit number with at most one plus sign:
    // 18446744073709551615 is the largest accepted, and one more is a failure. With a column
    // missing, the fourth field becomes "35%", which is refused rather than read as 35. The last
    // case has its figures on the first line and fails because there is no second.
    for (const auto& c : std::vector<Case>{
             {header + "/dev/sda1       98304000 50000000  1500000  35% /home\n", 1.5},
             {header + "/dev/sda1 98304000 50000000 +1500000 35% /home", 1.5},
             {header + "\t/dev/sda1\t 1 2   0 0% /\r\n", 0.0},
             {header + "tmpfs 1 2 18446744073709551615 1% /", 18446744073709551615.0 / 1e6},
             {header + "tmpfs 1 2 18446744073709551616 1% /", -1},
             {header + "/dev/sda1 98304000 50000000\n", -1},
             {header + "/dev/sda1 98304000 50000000 35% /home\n", -1},
             {header + "/dev/sda1 1 2 ++15 3% /\n", -1},
             {header + "/dev/sda1 1 2 -15 3% /\n", -1},
             {header + "/dev/sda1 1 2 + 3% /\n", -1},
             {header + "/dev/sda1 1 2 1.5e6 3% /\n", -1},
             {header, -1},
             {"", -1},
             {"/dev/sda1 1 2 1500000 3% /\n", -1},
         })
        EXPECT_DOUBLE_EQ(parse_df_free_gb(c.out), c.want) << c.out;
}

// Spaces inside the text are kept, and text made only of whitespace becomes empty.
TEST(Trim, AsciiWhitespaceAtBothEnds) {
    EXPECT_EQ(trim(" \t203.0.113.7\r\n"), "203.0.113.7");
    EXPECT_EQ(trim("a b"), "a b");
    EXPECT_EQ(trim(" \n "), "");
}

// Four decimal parts from 0 to 255 are required, without leading zeros, signs or hex. Nothing may
// surround them, not even a line break, so an answer has to be trimmed before it is checked.
TEST(DottedQuad, OnlyPlainIpv4Addresses) {
    for (const char* ok : {"0.0.0.0", "203.0.113.7", "255.255.255.255", "10.0.0.1"})
        EXPECT_TRUE(is_dotted_quad(ok)) << ok;
    for (const char* bad : {"", "2001:db8::1", "::ffff:1.2.3.4", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.04",
                            "01.2.3.4", "1.2.3.4 ", " 1.2.3.4", "1.2.3.4\n", "+1.2.3.4", "1..3.4", "1.2.3.",
                            "1.2.3.4/24", "1.2.3.4 --rpclisten=0.0.0.0:1", "1000.2.3.4", "0x1.2.3.4"})
        EXPECT_FALSE(is_dotted_quad(bad)) << bad;
}

namespace {

struct LineCase {
    const char* name;
    // The first flag makes the node public and the second archival, as the mode texts at the end
    // of the file show.
    NodeMode mode;
    // The address only matters to a public node; the local archival case passes one and expects no
    // trace of it.
    std::string address;
    std::vector<std::string> want;
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.name; }

class DaemonLine : public ::testing::TestWithParam<LineCase> {};

}  // namespace

TEST_P(DaemonLine, ArgumentsInOrder) {
    const auto& c = GetParam();
    const std::filesystem::path app_data = "/home/u/.local/share/org.ovrel.desktop";
    // Only the public archival mode gets the node-archival folder. A local node keeps the shared
    // one even with the archival flag set.
    auto dir = data_folder(app_data, c.mode);
    // The vectors are compared element by element, so the order of the arguments is part of the
    // expectation.
    EXPECT_EQ(daemon_args(dir, c.mode, c.address), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DaemonLine,
    ::testing::Values(
        LineCase{"Local", {false, false}, "",
                 {"--appdir=/home/u/.local/share/org.ovrel.desktop/node", "--utxoindex", "--rpclisten=127.0.0.1:22110"}},
        LineCase{"LocalArchivalKeepsTheSharedFolder", {false, true}, "203.0.113.7",
                 {"--appdir=/home/u/.local/share/org.ovrel.desktop/node", "--utxoindex", "--rpclisten=127.0.0.1:22110",
                  "--archival"}},
        LineCase{"PrunedWithAddress", {true, false}, "203.0.113.7",
                 {"--appdir=/home/u/.local/share/org.ovrel.desktop/node", "--utxoindex", "--rpclisten=127.0.0.1:22110",
                  "--listen=0.0.0.0:22111", "--externalip=203.0.113.7"}},
        LineCase{"PrunedWithoutAddress", {true, false}, "",
                 {"--appdir=/home/u/.local/share/org.ovrel.desktop/node", "--utxoindex", "--rpclisten=127.0.0.1:22110",
                  "--listen=0.0.0.0:22111"}},
        LineCase{"PrunedWithIpv6Answer", {true, false}, "2001:db8::7",
                 {"--appdir=/home/u/.local/share/org.ovrel.desktop/node", "--utxoindex", "--rpclisten=127.0.0.1:22110",
                  "--listen=0.0.0.0:22111"}},
        LineCase{"PrunedWithHostileAnswer", {true, false}, "1.2.3.4 --rpclisten=0.0.0.0:22110",
                 {"--appdir=/home/u/.local/share/org.ovrel.desktop/node", "--utxoindex", "--rpclisten=127.0.0.1:22110",
                  "--listen=0.0.0.0:22111"}},
        LineCase{"ArchivalWithAddress", {true, true}, "203.0.113.7",
                 {"--appdir=/home/u/.local/share/org.ovrel.desktop/node-archival", "--utxoindex",
                  "--rpclisten=127.0.0.1:22110", "--listen=0.0.0.0:22111", "--externalip=203.0.113.7", "--archival"}},
        LineCase{"ArchivalWithoutAddress", {true, true}, "",
                 {"--appdir=/home/u/.local/share/org.ovrel.desktop/node-archival", "--utxoindex",
                  "--rpclisten=127.0.0.1:22110", "--listen=0.0.0.0:22111", "--archival"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DaemonLine, ModeTexts) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare their pointers.
    EXPECT_STREQ(mode_text({false, false}), "local");
    EXPECT_STREQ(mode_text({true, false}), "public-pruned");
    EXPECT_STREQ(mode_text({true, true}), "public-archival");
}
