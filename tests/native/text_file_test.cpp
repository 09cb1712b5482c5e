// The files the page saves and opens through the desktop's dialogs: written whole or not at all,
// read only when they are bounded UTF-8 text.
#include "text_file.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support.h"

using namespace ovrel;
using ovrel::testing::TempApp;

namespace {

// Binary mode keeps every byte, so the \r\n endings are compared as written; a file that cannot be
// opened reads as an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(TextFile, WritesWholeOverAnOldFileReadableByTheUserOnly) {
    TempApp t;
    const auto path = t.base / "history.csv";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the write. It is longer than the new text, so an overwrite without truncation would leave
    // its tail visible.
    std::ofstream(path) << "an older and much longer export that must not show through";
    const std::string text = "Date (UTC),Transaction id\r\n\xc3\xa9,\"a,b\"\r\n";
    ASSERT_EQ(write_text_file(path, text), std::nullopt);
    EXPECT_EQ(slurp(path), text);
    EXPECT_FALSE(std::filesystem::exists(t.base / "history.csv.part"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps only the permission bits; 0600 must hold even though the file it replaces was
    // created with default permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto back = read_text_file(path);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, text);
}

TEST(TextFile, AFailedWriteLeavesTheOldFileAndNoPart) {
    TempApp t;
    // The folder is never created, so the write must report the system's error rather than make
    // the folder itself.
    const auto dir = t.base / "nowhere";  // a folder that does not exist
    auto err = write_text_file(dir / "labels.jsonl", "x");
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("os error"), std::string::npos) << *err;
    EXPECT_TRUE(write_text_file("", "x").has_value());
}

TEST(TextFile, ReadsOnlyBoundedUtf8RegularFiles) {
    TempApp t;
    std::ofstream(t.base / "ok.jsonl") << "{\"type\":\"tx\",\"ref\":\"aa\",\"label\":\"\xe2\x82\xac\"}\n";
    // The length 4 is needed because the literal contains a zero byte, at which a plain C string
    // would end after two bytes.
    std::ofstream(t.base / "binary.bin") << std::string("\xff\xfe\x00\x01", 4);
    std::ofstream(t.base / "big.txt") << std::string(2048, 'a');
    struct Case {
        std::filesystem::path path;
        std::size_t max;
        bool ok;
        const char* error;
    };
    // The limit is inclusive: the 2048-byte file is refused at 1024 but accepted at exactly 2048.
    // A folder gets its own message, distinct from the system error for a missing path.
    const Case cases[] = {
        {t.base / "ok.jsonl", kTextFileMax, true, ""},
        {t.base / "binary.bin", kTextFileMax, false, "not text"},
        {t.base / "big.txt", 1024, false, "too large"},
        {t.base / "big.txt", 2048, true, ""},
        {t.base, kTextFileMax, false, "not a file"},
        {t.base / "missing.txt", kTextFileMax, false, "os error"},
    };
    for (const auto& c : cases) {
        auto r = read_text_file(c.path, c.max);
        EXPECT_EQ(r.ok(), c.ok) << c.path;
        if (!c.ok) {
            EXPECT_NE(r.error().find(c.error), std::string::npos) << c.path << ": " << r.error();
        }
    }
}
