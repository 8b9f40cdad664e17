// Shared helpers of the benchmark programs: reading the corpus and timing.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::bench {

struct CorpusFile {
    std::filesystem::path Path;
    std::string Text;
};

// Every regular file below Folder whose name ends with one of Extensions
// (all files when Extensions is empty), sorted by path.
std::vector<CorpusFile> ReadCorpus(const std::filesystem::path& Folder,
                                   const std::vector<std::string>& Extensions = {});

// The corpus folder: the first program argument, or the built-in default.
std::filesystem::path CorpusFolder(int argc, char** argv, const char* Default);

class Stopwatch {
  public:
    Stopwatch() : start(std::chrono::steady_clock::now()) {}
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

  private:
    std::chrono::steady_clock::time_point start;
};

} // namespace tessaly::bench
