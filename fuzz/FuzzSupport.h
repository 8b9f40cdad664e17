// Helpers shared by the fuzz targets: the input as text, a scratch folder of
// the target's own that is removed when the process ends, and the check that a
// target has released every node it made.
//
// The targets are built twice: with libFuzzer (the "fuzz" preset) for fuzzing,
// and with ReplayMain.cpp in the test build, which feeds them the saved
// regression inputs. Both call LLVMFuzzerTestOneInput once per input; a broken
// property ends the process with abort().
#pragma once

#include "engine/markup/NodePool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tessaly::fuzz {

inline std::string_view AsText(const std::uint8_t* Data, std::size_t Size) {
    return {reinterpret_cast<const char*>(Data), Size};
}

// Stops the run with a message when a property does not hold.
[[noreturn]] inline void Fail(const char* What) {
    std::fprintf(stderr, "fuzz property broken: %s\n", What);
    std::abort();
}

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
