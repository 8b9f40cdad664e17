/*
 * Tests ReadWholeFile, WriteFileAtomically and TCompressor::CompressFile, each test against a
 * fresh temporary folder. Reads return the bytes written. Failures throw EFileError with the
 * message "Cannot open/read/write \"path\"...: reason". A replaced file keeps its permissions, a
 * symbolic link stays and its target changes, and a failed write leaves the old content. The
 * folder listing in files() then shows that no temporary file is left behind. CompressFile picks
 * the set whose wildcard matches the input name. It returns false while any message is recorded
 * and still writes its output, and it lets file errors through as exceptions.
 */
#include "engine/compress/FileIO.h"
#include "engine/compress/Compressor.h"
#include "tests/engine/compress/CompressTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// A fresh empty folder per test, removed afterwards.
class FileFixture : public ::testing::Test {
  protected:
    std::string path(const std::string& Name) const { return (folder / Name).string(); }
    // Test files are created through WriteFileAtomically itself, so setup also runs the code under
    // test.
    void write(const std::string& Name, const std::string& Text) const {
        WriteFileAtomically(path(Name), Text);
    }
    // Names of the files in the folder, hidden ones included.
    std::vector<std::string> files() const {
        // Hidden names are included so that a leftover temporary file would show up, and the list
        // is sorted for a stable comparison.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder temp{"tessaly-fileio"};
    // Initialised after temp because it is declared after it.
    const fs::path folder = temp.Path();
};

// The message of the EFileError that F raises, or "" when it raises none.
template <typename F> std::string fileError(F&& Action) {
    // Only EFileError is caught; any other exception propagates out of the test.
    try {
        Action();
    } catch (const EFileError& e) {
        return e.what();
    }
    return "";
}

using FileIO = FileFixture;

TEST_F(FileIO, ReadsAndWritesBytesUnchanged) {
    // Every byte value from 0 to 255, NUL included, followed by 200,000 more bytes.
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    bytes += std::string(200000, 'x');
    write("a.bin", bytes);
    EXPECT_EQ(ReadWholeFile(path("a.bin")), bytes);
    // Rewriting with shorter text must leave no tail of the longer old content.
    write("a.bin", "short");
    EXPECT_EQ(ReadWholeFile(path("a.bin")), "short");
    write("empty", "");
    EXPECT_EQ(ReadWholeFile(path("empty")), "");
    EXPECT_EQ(files(), (std::vector<std::string>{"a.bin", "empty"}));
}

TEST_F(FileIO, LongestFileNameCanBeWritten) {
    // 255 characters, the common limit for one file name on Linux file systems.
    const std::string name(255, 'n');
    write(name, "x");
    EXPECT_EQ(ReadWholeFile(path(name)), "x");
    EXPECT_EQ(files(), std::vector<std::string>{name});
}

// The reason after the colon is the system's text for the error number: ENOENT for a missing file
// or folder, EISDIR for a directory.
TEST_F(FileIO, ErrorsNameTheFileAndTheReason) {
    const std::string missing = path("missing.htm");
    EXPECT_EQ(fileError([&] { ReadWholeFile(missing); }),
              "Cannot open \"" + missing + "\" for reading: No such file or directory");
    EXPECT_EQ(fileError([&] { ReadWholeFile(folder.string()); }),
              "Cannot read \"" + folder.string() + "\": Is a directory");
    const std::string nowhere = path("no/such/folder/out.htm");
    EXPECT_EQ(fileError([&] { WriteFileAtomically(nowhere, "x"); }),
              "Cannot open \"" + nowhere + "\" for writing: No such file or directory");
    fs::create_directory(path("sub"));
    EXPECT_EQ(fileError([&] { WriteFileAtomically(path("sub"), "x"); }),
              "Cannot write \"" + path("sub") + "\": Is a directory");
    // No temporary file is left behind by either failed write.
    EXPECT_EQ(files(), std::vector<std::string>{"sub"});
}

TEST_F(FileIO, ReplacedFileKeepsItsPermissions) {
    write("page.htm", "old");
    fs::permissions(path("page.htm"), fs::perms(0640));
    write("page.htm", "new");
    // The new content arrives, yet the file keeps the 0640 mode set on the old one.
    EXPECT_EQ(fs::status(path("page.htm")).permissions(), fs::perms(0640));
    EXPECT_EQ(ReadWholeFile(path("page.htm")), "new");
}

TEST_F(FileIO, ReadOnlyFileIsNotReplaced) {
    // Running as root bypasses the permission check, so the refusal cannot be observed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    write("page.htm", "old");
    fs::permissions(path("page.htm"), fs::perms(0444));
    EXPECT_EQ(fileError([&] { write("page.htm", "new"); }),
              "Cannot open \"" + path("page.htm") + "\" for writing: Permission denied");
    EXPECT_EQ(ReadWholeFile(path("page.htm")), "old");
}

TEST_F(FileIO, SymbolicLinkIsFollowed) {
    write("real.htm", "old");
    // The link points to real.htm by a relative name inside the same folder.
    fs::create_symlink("real.htm", path("link.htm"));
    write("link.htm", "new");
    EXPECT_TRUE(fs::is_symlink(path("link.htm")));
    EXPECT_EQ(ReadWholeFile(path("real.htm")), "new");
}

TEST_F(FileIO, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    write("page.htm", "old content");
    // Let writes beyond 4 KB fail (EFBIG) instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit drops to 4096 bytes, and the old limits are restored right after the one
    // write. Without ignoring SIGXFSZ, exceeding the limit would end the test process.
    rlimit small = old;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string message = fileError([&] { write("page.htm", std::string(100000, 'n')); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // "File too large" is the system's text for EFBIG.
    EXPECT_EQ(message, "Cannot write \"" + path("page.htm") + "\": File too large");
    EXPECT_EQ(ReadWholeFile(path("page.htm")), "old content");
    EXPECT_EQ(files(), std::vector<std::string>{"page.htm"});
}

using CompressFileTest = FileFixture;

TEST_F(CompressFileTest, CompressesInPlaceUnderTheSetItsNameChooses) {
    TCompressor c;
    testing::AddSet(c, {TTagOption{.Name = "p", .PackString = 1}, TTagOption{.Name = "/p"}})
        .Wildcard = "*.htm";
    write("page.htm", "<p>a   b</p>\n");
    write("page.txt", "<p>a   b</p>\n");
    // Input and output may be the same path. The trailing newline is dropped from the output.
    EXPECT_TRUE(c.CompressFile(path("page.htm"), path("page.htm")));
    EXPECT_EQ(ReadWholeFile(path("page.htm")), "<p>a b</p>");
    // No set for .txt: unknown tags are reported and the file is written.
    EXPECT_FALSE(c.CompressFile(path("page.txt"), path("out.txt")));
    EXPECT_EQ(ReadWholeFile(path("out.txt")), "<p>a   b</p>");
    EXPECT_EQ(files(), (std::vector<std::string>{"out.txt", "page.htm", "page.txt"}));
}

// One compressor reads each file into the memory of the one before: a long
// file, then a short one, then a long one again leave nothing behind.
TEST_F(CompressFileTest, FilesOfDifferentLengthsInTurn) {
    TCompressor c;
    testing::AddSet(c, {TTagOption{.Name = "p", .PackString = 1}, TTagOption{.Name = "/p"}})
        .Wildcard = "*.htm";
    const std::string longText = "<p>" + std::string(100000, 'x') + "   y</p>";
    write("long.htm", longText);
    write("short.htm", "<p>a   b</p>");
    // Two rounds, so a short file follows a long one and a long one follows a short one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(c.CompressFile(path("long.htm"), path("long.out")));
        EXPECT_EQ(ReadWholeFile(path("long.out")), "<p>" + std::string(100000, 'x') + " y</p>");
        EXPECT_TRUE(c.CompressFile(path("short.htm"), path("short.out")));
        EXPECT_EQ(ReadWholeFile(path("short.out")), "<p>a b</p>");
    }
}

// A large output goes to its file in parts: the file holds the same bytes
// as the output made in memory, also where a part ends in white space and
// where the page's last white space is dropped.
TEST_F(CompressFileTest, LargeOutputWrittenInPartsIsTheWholeOutput) {
    std::string page;
    // The page grows past 1.5 MB so the output has to be written in parts. Each paragraph is
    // followed by 0 to 6 spaces (i % 7), so some parts end in white space.
    for (int i = 0; page.size() < 1500000; ++i)
        page += "<p>" + std::to_string(i) + "   text  </p>" +
                std::string(static_cast<std::size_t>(i % 7), ' ');
    page += "<p>end</p>   \n";
    write("big.htm", page);
    TCompressor c;
    testing::AddSet(c, {TTagOption{.Name = "p", .PackString = 1}, TTagOption{.Name = "/p"}});
    EXPECT_TRUE(c.CompressFile(path("big.htm"), path("big.out")));
    TCompressor inMemory;
    testing::AddSet(inMemory, {TTagOption{.Name = "p", .PackString = 1}, TTagOption{.Name = "/p"}});
    const std::string expected = testing::Compress(inMemory, page);
    EXPECT_EQ(ReadWholeFile(path("big.out")), expected);
    // The page's trailing "   \n" is gone from the output.
    EXPECT_EQ(expected.substr(expected.size() - 10), "<p>end</p>");
    EXPECT_EQ(files(), (std::vector<std::string>{"big.htm", "big.out"}));
}

TEST_F(CompressFileTest, ErrorsAccumulateUntilCleared) {
    TCompressor c;
    testing::AddSet(c, {TTagOption{.Name = "p"}});
    write("bad.htm", "<x>");
    write("good.htm", "<p>");
    // "<x>" is an unknown tag. The next call fails too, because that message is still recorded.
    EXPECT_FALSE(c.CompressFile(path("bad.htm"), path("bad.out")));
    EXPECT_FALSE(c.CompressFile(path("good.htm"), path("good.out")));
    c.ClearErrors();
    EXPECT_TRUE(c.CompressFile(path("good.htm"), path("good.out")));
}

TEST_F(CompressFileTest, FileErrorsReachTheCallerAndNothingIsWritten) {
    TCompressor c;
    // The missing input throws before anything is parsed, so it records no message.
    EXPECT_NE(fileError([&] { c.CompressFile(path("missing.htm"), path("out.htm")); }), "");
    write("in.htm", "<p>");
    // in.htm is read and parsed, and its "<p>" is unknown because no set is added. The write then
    // fails because the output folder does not exist.
    EXPECT_NE(fileError([&] { c.CompressFile(path("in.htm"), path("none/out.htm")); }), "");
    EXPECT_EQ(files(), std::vector<std::string>{"in.htm"});
    // File errors are not recorded as error items; the unknown tag is.
    ASSERT_EQ(c.Errors.Count(), 1);
    EXPECT_EQ(c.Errors.Items(0).Code, ecUnidentifiedTag);
}

} // namespace
} // namespace tessaly
