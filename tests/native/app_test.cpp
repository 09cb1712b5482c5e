/*
 * Checks two decisions taken from plain inputs: which resource folder belongs to an executable's
 * path, and whether the command line is answered before the shell starts. Both run as tables of
 * named cases. The folder cases build real directories under a temporary root, because the answer
 * depends on what exists on disk; the command-line cases need only their arguments.
 */
#include "app.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"

using namespace ovrel;
namespace fs = std::filesystem;

namespace {

// A throwaway root holding the folders a case lays out.
struct TempRoot {
    fs::path base;
    TempRoot() {
        std::string tmpl = (fs::temp_directory_path() / "ovrel-layout-XXXXXX").string();
        // mkdtemp replaces the six X's inside tmpl itself, so it needs a writable string, and each
        // root gets a name of its own.
        base = ::mkdtemp(tmpl.data());
    }
    ~TempRoot() {
        // The error_code overload reports a failed removal instead of throwing, which inside a
        // destructor would end the test program.
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

struct LayoutCase {
    const char* name;
    std::vector<const char*> folders;  // made below the root
    const char* exe;                   // the executable's path below the root
    const char* expected;              // the resource folder below the root
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ResourceDirFor : public ::testing::TestWithParam<LayoutCase> {};

// The root is new for each case, so folders made for one layout can't change another's answer.
// Only folders are created: the executable itself never exists, so the result has to come from its
// path and the folders around it.
TEST_P(ResourceDirFor, FindsTheFolderOfItsLayout) {
    const auto& c = GetParam();
    TempRoot root;
    for (const char* f : c.folders) fs::create_directories(root.base / f);
    EXPECT_EQ(resource_dir_for(root.base / c.exe), root.base / c.expected);
}

// The last two cases have the executable in "build", not "bin". In the final one
// src/lib/ovrel-desktop does exist one level up, yet src/build is expected, so finding that folder
// is not enough by itself. The lambda's names become part of the test names and must be unique,
// with letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ResourceDirFor,
    ::testing::Values(
        LayoutCase{"installed", {"usr/bin", "usr/lib/ovrel-desktop/bin"}, "usr/bin/ovrel-desktop", "usr/lib/ovrel-desktop"},
        LayoutCase{"installed_in_another_prefix", {"opt/x/bin", "opt/x/lib/ovrel-desktop"}, "opt/x/bin/ovrel-desktop",
                   "opt/x/lib/ovrel-desktop"},
        // Copied into a bin folder without its resources: it still runs, with its own folder.
        LayoutCase{"bin_without_resources", {"usr/bin"}, "usr/bin/ovrel-desktop", "usr/bin"},
        LayoutCase{"build_tree", {"src/build/bin"}, "src/build/ovrel-desktop", "src/build"},
        // A build folder beside a lib/ovrel-desktop is still a build folder.
        LayoutCase{"build_tree_beside_lib", {"src/build/bin", "src/lib/ovrel-desktop"}, "src/build/ovrel-desktop",
                   "src/build"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResourceDirFor, AFileInPlaceOfTheFolderIsIgnored) {
    TempRoot root;
    fs::create_directories(root.base / "usr/bin");
    fs::create_directories(root.base / "usr/lib");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // lookup runs.
    std::ofstream(root.base / "usr/lib/ovrel-desktop") << "not a folder";
    EXPECT_EQ(resource_dir_for(root.base / "usr/bin/ovrel-desktop"), root.base / "usr/bin");
}

struct ArgsCase {
    const char* name;
    std::vector<const char*> args;
    const char* answer;  // "help", "version" or "" (the shell starts)
};

void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLine, AnswersHelpAndVersionBeforeTheShell) {
    const auto& c = GetParam();
    auto got = answer_command_line(c.args);
    std::string want = c.answer;
    if (want.empty()) {
        // The streamed text is evaluated only when the expectation fails, which is when got holds
        // a value.
        EXPECT_FALSE(got.has_value()) << got->text;
        return;
    }
    // ASSERT leaves the test here when there is no answer; the lines below dereference got.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->status, 0);
    EXPECT_EQ(got->text, want == "help" ? help_text() : version_text());
}

// Arguments count in order and as whole words: "--version" before "--help" gives the version, "--"
// ends the search, and "--version=2" is no match. A "--help" inside a payment link's label is
// ignored, while an option after the link still counts.
INSTANTIATE_TEST_SUITE_P(
    Args, CommandLine,
    ::testing::Values(ArgsCase{"none", {}, ""}, ArgsCase{"help", {"--help"}, "help"}, ArgsCase{"h", {"-h"}, "help"},
                      ArgsCase{"version", {"--version"}, "version"}, ArgsCase{"V", {"-V"}, "version"},
                      ArgsCase{"after_shell_options", {"--automation", "--display=:5", "--version"}, "version"},
                      ArgsCase{"first_one_decides", {"--version", "--help"}, "version"},
                      ArgsCase{"after_double_dash", {"--", "--help"}, ""},
                      ArgsCase{"shell_options_only", {"--automation"}, ""},
                      ArgsCase{"lookalikes", {"--helpful", "-v", "--version=2"}, ""},
                      ArgsCase{"payment_link", {"ovrel:qq?amount=1.5&label=--help"}, ""},
                      ArgsCase{"option_after_link", {"ovrel:qq?label=x", "--version"}, "version"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, VersionAndHelpTexts) {
    EXPECT_EQ(version_text(), std::string("OVREL Desktop ") + OVREL_VERSION + "\n");
    auto help = help_text();
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(help.rfind("Usage: ovrel-desktop [OPTION...]\n", 0), 0u);
    for (const char* name : {"--help", "--version", "OVREL_API", "OVREL_EXPLORER", "OVREL_COORD", "OVREL_PUBLIC_IP_URL",
                             "OVREL_RESOURCE_DIR", "OVREL_HWMON_DIR", "/sys/class/drm", "OVREL_NVIDIA_SMI", "XDG_DATA_HOME", "lib/ovrel-desktop", "org.ovrel.desktop", "ovrel:ADDRESS"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
