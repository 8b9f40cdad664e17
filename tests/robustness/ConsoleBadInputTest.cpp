// tscmd as a process, given bad input: files that are missing, cannot be read
// or written, disappear while the list is being compressed, a full disk. Each
// case must end with one message naming the file and the reason, the exit
// status the program documents, and no file lost, truncated or left half
// written (no hidden temporary file stays behind).
//
// The tests run as root here and in CI, where permission bits do not stop a
// program; the cases that need them run tscmd as the user "nobody" through
// setpriv. The full-disk case on a small tmpfs needs a mount namespace
// (unshare); the file-size-limit case needs prlimit. A case whose tool is
// missing is skipped with a message that says so.
#include "tests/support/Process.h"
#include "tests/support/TempFolder.h"

#include "engine/compress/FileIO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::RunProcess;

const std::string tscmd = std::string(TESSALY_BINARY_DIR) + "/bin/tscmd";
const std::string normalTse = std::string(TESSALY_BINARY_DIR) + "/bin/Normal.tse";
const std::string setpriv = "/usr/bin/setpriv";
const std::string prlimit = "/usr/bin/prlimit";
const std::string unshare = "/usr/bin/unshare";

const std::regex timingLine(R"(Compressed in [0-9.,]+ seconds\.\r\n)");

// Runs tscmd as the user "nobody" when the tests run as root, so that
// permission bits apply; as any other user, directly.
ProcessResult runUnprivileged(const std::vector<std::string>& Args) {
    if (::geteuid() != 0)
        return RunProcess(tscmd, Args);
    std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", tscmd};
    args.insert(args.end(), Args.begin(), Args.end());
    return RunProcess(setpriv, args);
}

// Why tscmd cannot be run unprivileged here, or empty when it can.
std::string unprivilegedUnavailable() {
    if (::geteuid() != 0)
        return {};
    if (::access(setpriv.c_str(), X_OK) != 0)
        return "setpriv is not installed, so tscmd cannot run as an unprivileged user";
    const ProcessResult r = runUnprivileged({"-h"});
    if (r.Status != 0 || r.Out.find("Usage:") == std::string::npos)
        return "tscmd cannot run as the user nobody (is the build folder readable by all?): " +
               r.Err;
    return {};
}

class BadInput : public ::testing::Test {
  protected:
    // The folder is open to all: some cases run tscmd as the user nobody.
    void SetUp() override {
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }

    std::string path(const std::string& Name) const { return (dir / Name).string(); }
    std::string write(const std::string& Name, const std::string& Text,
                      fs::perms Mode = fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read) {
        const fs::path p = dir / Name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << Text;
        fs::permissions(p, Mode);
        return p.string();
    }
    std::string read(const std::string& Name) const { return ReadWholeFile(path(Name)); }
    // A list file naming the given files of the test folder.
    std::string list(const std::vector<std::string>& Entries, const std::string& Name = "l.ls5") {
        std::string text = "#Tessaly NV List\r\n#BEGIN_COMPRESS_FILES\r\n";
        for (const std::string& e : Entries)
            text += path(e) + "\r\n";
        return write(Name, text + "#END_COMPRESS_FILES\r\n");
    }
    void makeFolder(const std::string& Name, fs::perms Mode) {
        fs::create_directories(dir / Name);
        fs::permissions(dir / Name, Mode);
    }

    // The hidden files (temporary files of the atomic writer) in the folder.
    std::vector<std::string> hiddenFiles() const {
        std::vector<std::string> hidden;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().filename().string()[0] == '.')
                hidden.push_back(e.path().string());
        return hidden;
    }

    tessaly::testing::TempFolder temp{"tessaly-badinput"};
    const fs::path dir = temp.Path();
};

// Standard error holds exactly one line, which names the file and the reason.
void expectOneMessage(const ProcessResult& R, const std::string& File, const std::string& Reason) {
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_NE(R.Err.find(File), std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find(Reason), std::string::npos) << R.Err;
}

const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
const fs::perms openToAll = fs::perms::all;
const fs::perms closedToOthers = fs::perms::owner_all;

TEST_F(BadInput, FilesThatCannotBeReadStopTheRunWithOneMessage) {
    struct Case {
        const char* What;
        std::function<std::vector<std::string>()> Arrange; // the three arguments
        std::string File;                                  // named in the message
        std::string Reason;
        bool Unprivileged;
    };
    write("site/a.htm", "<p>  a  </p>");
    write("site/b.htm", "<p>  b  </p>");
    const std::string out = path("out");
    const Case cases[] = {
        {"missing data file",
         [&] {
             return std::vector<std::string>{path("no.tse"), list({"site/a.htm"}), out};
         },
         path("no.tse"), "No such file or directory", false},
        {"data file is a folder",
         [&] {
             makeFolder("folder.tse", openToAll);
             return std::vector<std::string>{path("folder.tse"), list({"site/a.htm"}), out};
         },
         path("folder.tse"), "Is a directory", false},
        {"data file may not be read",
         [&] {
             write("locked.tse", ReadWholeFile(normalTse), fs::perms::none);
             return std::vector<std::string>{path("locked.tse"), list({"site/a.htm"}), out};
         },
         path("locked.tse"), "Permission denied", true},
        {"list file may not be read",
         [&] {
             const std::string l = list({"site/a.htm"}, "locked.ls5");
             fs::permissions(l, fs::perms::none);
             return std::vector<std::string>{normalTse, l, out};
         },
         path("locked.ls5"), "Permission denied", true},
        {"list file in a folder that may not be searched",
         [&] {
             const std::string l = list({"site/a.htm"}, "closed/l.ls5");
             fs::permissions(dir / "closed", closedToOthers);
             return std::vector<std::string>{normalTse, l, out};
         },
         path("closed/l.ls5"), "Permission denied", true},
        {"list file is a folder",
         [&] {
             makeFolder("folder.ls5", openToAll);
             return std::vector<std::string>{normalTse, path("folder.ls5"), out};
         },
         path("folder.ls5"), "Is a directory", false},
        {"input may not be read",
         [&] {
             write("site/locked.htm", "<p>x</p>", fs::perms::none);
             return std::vector<std::string>{normalTse, list({"site/locked.htm"}), out};
         },
         path("site/locked.htm"), "Permission denied", true},
        {"input is a folder",
         [&] {
             makeFolder("site/folder.htm", openToAll);
             return std::vector<std::string>{normalTse, list({"site/a.htm", "site/folder.htm"}),
                                             out};
         },
         path("site/folder.htm"), "Is a directory", false},
    };
    const std::string unprivileged = unprivilegedUnavailable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Unprivileged && !unprivileged.empty()) {
            ADD_FAILURE() << "not run: " << unprivileged;
            continue;
        }
        fs::remove_all(out);
        makeFolder("out", openToAll);
        const std::vector<std::string> args = c.Arrange();
        const ProcessResult r = c.Unprivileged ? runUnprivileged(args) : RunProcess(tscmd, args);
        EXPECT_EQ(r.Status, 1);
        expectOneMessage(r, c.File, c.Reason);
        EXPECT_TRUE(hiddenFiles().empty());
    }
    EXPECT_EQ(read("site/a.htm"), "<p>  a  </p>");
}

TEST_F(BadInput, MissingListFileIsReportedAndCompressesNothing) {
    const ProcessResult r = RunProcess(tscmd, {normalTse, path("none.ls5"), path("out")});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(std::regex_match(r.Out, timingLine)) << r.Out;
    expectOneMessage(r, path("none.ls5"), "does not exist");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(BadInput, TargetThatCannotBeWrittenLeavesEveryFileAsItWas) {
    const std::string unprivileged = unprivilegedUnavailable();
    if (!unprivileged.empty())
        GTEST_SKIP() << unprivileged;
    write("site/a.htm", "<p>  a  </p>");
    struct Case {
        const char* What;
        std::function<void()> Arrange;
        std::string Input;
        std::string Target;
        std::string File;
        std::string Reason;
    };
    const Case cases[] = {
        {"target folder cannot be made in a closed folder",
         [&] { makeFolder("closed", readOnly | fs::perms::owner_exec | fs::perms::others_exec); },
         "site/a.htm", path("closed/out"), path("closed/out"), "Permission denied"},
        {"target folder may not be written",
         [&] {
             makeFolder("ro",
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
         },
         "site/a.htm", path("ro"), path("ro/a.htm"), "Permission denied"},
        {"output file may not be replaced",
         [&] {
             makeFolder("keep", openToAll);
             write("keep/a.htm", "old output", readOnly);
         },
         "site/a.htm", path("keep"), path("keep/a.htm"), "Permission denied"},
        {"input compressed in place may not be replaced",
         [&] {
             makeFolder("inplace", openToAll);
             write("inplace/a.htm", "<p>  a  </p>", readOnly);
         },
         "inplace/a.htm", path("inplace"), path("inplace/a.htm"), "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Arrange();
        const ProcessResult r = runUnprivileged({normalTse, list({c.Input}), c.Target});
        EXPECT_EQ(r.Status, 1);
        expectOneMessage(r, c.File, c.Reason);
        EXPECT_TRUE(hiddenFiles().empty());
    }
    EXPECT_FALSE(fs::exists(dir / "closed/out"));
    EXPECT_FALSE(fs::exists(dir / "ro/a.htm"));
    EXPECT_EQ(read("keep/a.htm"), "old output");
    EXPECT_EQ(read("inplace/a.htm"), "<p>  a  </p>");
}

TEST_F(BadInput, OutputThatIsAFolderIsNotReplaced) {
    write("site/a.htm", "<p>  a  </p>");
    write("out/a.htm/inside.txt", "kept");
    const ProcessResult r = RunProcess(tscmd, {normalTse, list({"site/a.htm"}), path("out")});
    EXPECT_EQ(r.Status, 1);
    expectOneMessage(r, path("out/a.htm"), "Is a directory");
    EXPECT_EQ(read("out/a.htm/inside.txt"), "kept");
    EXPECT_TRUE(hiddenFiles().empty());
}

TEST_F(BadInput, OutputThatWouldReplaceAnotherListedInputIsRefused) {
    // The target is the folder "sub" of the site: a.htm would be written over
    // sub/a.htm, which the list also compresses.
    write("site/a.htm", "<p>  outer  </p>");
    write("site/sub/a.htm", "<p>  inner  </p>");
    const ProcessResult r =
        RunProcess(tscmd, {normalTse, list({"site/a.htm", "site/sub/a.htm"}), path("site/sub")});
    EXPECT_EQ(r.Status, 1);
    expectOneMessage(r, path("site/sub/a.htm"), "would overwrite");
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(read("site/a.htm"), "<p>  outer  </p>");
    EXPECT_EQ(read("site/sub/a.htm"), "<p>  inner  </p>");
    EXPECT_FALSE(fs::exists(dir / "site/sub/sub"));

    // Compressing each file in place, even when a file is listed twice, is
    // not refused.
    const ProcessResult again =
        RunProcess(tscmd, {normalTse, list({"site/a.htm", "site/a.htm"}), path("site")});
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(read("site/a.htm"), "<p> outer</p>");
}

TEST_F(BadInput, InputThatDisappearsAfterTheListWasReadStopsTheRun) {
    // The first input is a pipe: tscmd waits on it while the second input is
    // removed, and only then gets the first page.
    write("site/b.htm", "<p>  b  </p>");
    fs::create_directories(dir / "site");
    ASSERT_EQ(::mkfifo(path("site/a.htm").c_str(), 0644), 0);
    std::atomic<bool> finished = false;
    ProcessResult r;
    std::thread run([&] {
        r = RunProcess(tscmd, {normalTse, list({"site/a.htm", "site/b.htm"}), path("out")});
        finished = true;
    });
    int fd = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fd < 0 && !finished && std::chrono::steady_clock::now() < deadline) {
        fd = ::open(path("site/a.htm").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd >= 0) {
        fs::remove(dir / "site/b.htm");
        const std::string page = "<p>  a  </p>";
        EXPECT_EQ(::write(fd, page.data(), page.size()), static_cast<ssize_t>(page.size()));
        ::close(fd);
    }
    run.join();
    ASSERT_GE(fd, 0) << "tscmd never opened its first input: " << r.Err;
    EXPECT_EQ(r.Status, 1);
    expectOneMessage(r, path("site/b.htm"), "No such file or directory");
    EXPECT_EQ(read("out/a.htm"), "<p> a</p>");
    EXPECT_FALSE(fs::exists(dir / "out/b.htm"));
    EXPECT_TRUE(hiddenFiles().empty());
}

// A page whose output is about 120 KB.
std::string largePage() {
    std::string page;
    for (int i = 0; i < 3000; ++i)
        page += "<p>line " + std::to_string(i) + " of a page that fills the disk</p>\n";
    return page;
}

TEST_F(BadInput, FileSizeLimitStopsTheRunAndKeepsTheOldOutput) {
    if (::access(prlimit.c_str(), X_OK) != 0)
        GTEST_SKIP() << "prlimit is not installed, so no file-size limit can be set";
    write("site/a.htm", largePage());
    write("out/a.htm", "old output");
    const ProcessResult r =
        RunProcess(prlimit, {"--fsize=65536", tscmd, normalTse, list({"site/a.htm"}), path("out")});
    EXPECT_EQ(r.Status, 1);
    expectOneMessage(r, path("out/a.htm"), "File too large");
    EXPECT_EQ(read("out/a.htm"), "old output");
    EXPECT_TRUE(hiddenFiles().empty());
}

TEST_F(BadInput, FullDiskStopsTheRunAndKeepsTheOldOutput) {
    if (::access(unshare.c_str(), X_OK) != 0)
        GTEST_SKIP() << "unshare is not installed, so no small disk can be mounted";
    write("site/a.htm", largePage());
    fs::create_directories(dir / "out");
    // In a mount namespace of its own, a 64 KB tmpfs becomes the target folder
    // with an old output in it; after tscmd the folder's listing and the old
    // output are shown, since the tmpfs goes with the namespace.
    const std::string script = "mount -t tmpfs -o size=64k tmpfs \"$4\" || { echo '#nomount'; "
                               "exit 0; }\n"
                               "printf 'old output' > \"$4/a.htm\"\n"
                               "\"$1\" \"$2\" \"$3\" \"$4\"\n"
                               "echo \"#status $?\"\n"
                               "ls -A \"$4\"\n"
                               "echo '#content'\n"
                               "cat \"$4/a.htm\"\n";
    const ProcessResult r = RunProcess(unshare, {"-m", "/bin/sh", "-c", script, "sh", tscmd,
                                                 normalTse, list({"site/a.htm"}), path("out")});
    if (r.Status != 0 || r.Out.find("#nomount") != std::string::npos)
        GTEST_SKIP() << "no tmpfs can be mounted in a mount namespace here: " << r.Err;
    expectOneMessage(r, path("out/a.htm"), "No space left on device");
    const std::size_t status = r.Out.find("#status ");
    ASSERT_NE(status, std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.substr(status), "#status 1\na.htm\n#content\nold output");
}

TEST_F(BadInput, EngineFileThatFailsToLoadIsReported) {
    struct Case {
        const char* Engine;
        const char* Reason;
    };
    const Case cases[] = {
        {"<tsnv version=\"2\"><file wildcard=\"*.htm\"/></tsnv>", "Unknown engine file version"},
        {"<tsnv><file/><attrs name=\"x\"/></tsnv>",
         "An attrs element stands before any tag element"},
        {"<tsnv><file wildcard=\"*.htm\"/><tag name=\"p\" PackString=\"1\"/><tag name=\"P\"/>"
         "</tsnv>",
         "Tag Option List does not allow duplicates"},
    };
    // Plain text: no tag that a missing set would report as unknown.
    write("site/a.htm", "plain  text");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Engine);
        fs::remove_all(dir / "out");
        const std::string engine = write("broken.tse", c.Engine);
        const ProcessResult r = RunProcess(tscmd, {engine, list({"site/a.htm"}), path("out")});
        EXPECT_EQ(r.Status, 0);
        expectOneMessage(r, engine, c.Reason);
        EXPECT_EQ(read("out/a.htm"), "plain  text");
    }
}

} // namespace
} // namespace tessaly
