/*
 * Reads benchmark corpus files into memory and chooses the corpus folder from the command line.
 * ReadCorpus walks a folder recursively and keeps each regular file whose extension is listed, or
 * every file when the list is empty. It reads each file whole and returns them sorted by path, so
 * every run sees the files in the same order.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tessaly::bench {

std::vector<CorpusFile> ReadCorpus(const std::filesystem::path& Folder,
                                   const std::vector<std::string>& Extensions) {
    std::vector<CorpusFile> files;
    // A missing folder gives an empty vector; the benchmark programs then report that no pages
    // were found.
    if (!std::filesystem::exists(Folder))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder)) {
        if (!entry.is_regular_file())
            continue;
        // extension() keeps the leading dot, so entries of Extensions must be written as ".js",
        // and a file without an extension yields "".
        const std::string ext = entry.path().extension().string();
        if (!Extensions.empty() &&
            std::find(Extensions.begin(), Extensions.end(), ext) == Extensions.end())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        files.push_back(CorpusFile{entry.path(), ss.str()});
    }
    // Directory iteration order is unspecified, so the files are sorted by path to keep rounds and
    // outputs comparable between runs.
    std::sort(files.begin(), files.end(),
              [](const CorpusFile& a, const CorpusFile& b) { return a.Path < b.Path; });
    return files;
}

std::filesystem::path CorpusFolder(int argc, char** argv, const char* Default) {
    // Only the first argument is looked at; later arguments are left to the caller.
    return argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(Default);
}

} // namespace tessaly::bench
