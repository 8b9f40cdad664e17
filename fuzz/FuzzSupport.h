// Helpers shared by the fuzz targets: the input as text, a scratch folder of
// the target's own that is removed when the process ends, and the check that a
// target has released every node it made.
//
// The targets are built twice: with libFuzzer (the "fuzz" preset) for fuzzing,
// and with ReplayMain.cpp in the test build, which feeds them the saved
// regression inputs. Both call LLVMFuzzerTestOneInput once per input; a broken
// property ends the process with abort(). An input that takes more than a
// second of the thread's CPU time per 100 KB (at least a second) counts as a
// hang (TCpuBudget): measured in CPU time, a busy machine does not make a
// fast input look slow.
#pragma once

#include "engine/markup/NodePool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <time.h>

namespace tessaly::fuzz {

inline std::string_view AsText(const std::uint8_t* Data, std::size_t Size) {
    return {reinterpret_cast<const char*>(Data), Size};
}

// A page with the constructs engine files and scripts act on: scripts and
// styles in their usual forms, preformatted text, comments and attributes.
constexpr std::string_view SamplePage =
    "<!DOCTYPE html>\n<html><head><title> A  page </title>\n"
    "<style type=\"text/css\"><!--\n p { color : red ; }\n--></style>\n"
    "<script type=\"text/javascript\">\n<!--\nvar total = 1 + 2; // sum\n//-->\n</script>\n"
    "<script language=\"vbscript\">\nDim x ' comment\nx = 1\n</script>\n"
    "<script src=\"a.js\"></script>\n</head>\n"
    "<body bgcolor=\"#ffffff\" onload=\"go()\"><!-- note -->\n"
    "<p class=\"a b\" id='x'>Some   <b>bold</b> and <i>text</i><br/>\n"
    "<pre>  keep\n  this </pre><font size=2 face=\"x\">f</font>\n"
    "<textarea> raw <b> </textarea><a href = 'x.htm' title=\"\">link</a>\n"
    "<% server %><table><tr><td>1</td></tr></table></body></html>\n";

// Stops the run with a message when a property does not hold.
[[noreturn]] inline void Fail(const char* What) {
    std::fprintf(stderr, "fuzz property broken: %s\n", What);
    std::abort();
}

// Seconds of CPU time an input of up to 100 KB may take; a larger input may
// take as much more as it is larger. An unoptimised build (the replay
// programs of the sanitizer test build) runs several times slower and is
// given more.
#ifndef TESSALY_FUZZ_CPU_SECONDS
#define TESSALY_FUZZ_CPU_SECONDS 1
#endif

// Checks, when it goes out of scope, that the input of InputSize bytes took
// at most its share of the calling thread's CPU time, Scale times the share
// above for a target whose work per byte is larger. (libFuzzer's own
// -timeout, in wall-clock time, still stops an input that never ends.)
class TCpuBudget {
  public:
    explicit TCpuBudget(std::size_t InputSize, double Scale = 1.0)
        : limit(Scale * TESSALY_FUZZ_CPU_SECONDS *
                std::max(1.0, static_cast<double>(InputSize) / 100'000.0)),
          start(threadSeconds()) {}
    ~TCpuBudget() {
        if (threadSeconds() - start > limit)
            Fail("the input took more CPU time than an input of its size may take");
    }
    TCpuBudget(const TCpuBudget&) = delete;
    TCpuBudget& operator=(const TCpuBudget&) = delete;

  private:
    static double threadSeconds() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    double limit;
    double start;
};

// Every node made for an input has been released.
inline void ExpectNoLiveNodes() {
    if (LiveNodeCount() != 0)
        Fail("nodes are still alive after the input");
}

// Writes Text as the whole content of Path.
inline void WriteText(const std::filesystem::path& Path, std::string_view Text) {
    std::ofstream file(Path, std::ios::binary | std::ios::trunc);
    file.write(Text.data(), static_cast<std::streamsize>(Text.size()));
    if (!file.flush())
        Fail("cannot write a scratch file");
}

// An empty folder under the system's temporary folder, made on first use
// and removed (with what is in it) when the process ends normally.
class TScratchFolder {
  public:
    explicit TScratchFolder(const char* Prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(Prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            Fail("cannot make a scratch folder");
        path = pattern;
    }
    ~TScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }
    // Removes everything in the folder, keeping the folder.
    void Empty() const {
        for (const auto& entry : std::filesystem::directory_iterator(path))
            std::filesystem::remove_all(entry.path());
    }

  private:
    std::filesystem::path path;
};

} // namespace tessaly::fuzz
