// Fuzz target: the compressor, loaded with each engine data file of data/
// (Normal.tse, and the others such as Strong.tse when they are there), on
// arbitrary pages. The first byte picks the engine file and the option set (or
// no set at all); the rest is the page. Each engine file is loaded once, as a
// host does, and compresses one page after another. Once the compressor lets go
// of a page, every node must have been released.
#include "engine/compress/Compressor.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace tessaly;

std::vector<std::unique_ptr<TCompressor>> loadEngines() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TESSALY_DATA_DIR))
        if (entry.path().extension() == ".tse")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::unique_ptr<TCompressor>> loaded;
    for (const auto& file : files) {
        auto compressor = std::make_unique<TCompressor>();
        if (!compressor->LoadDataFile(file.string())) {
            std::fprintf(stderr, "%s does not load: %s\n%s", file.c_str(),
                         compressor->LoadFailure.c_str(), compressor->Errors.Text().c_str());
            fuzz::Fail("an engine data file of data/ does not load");
        }
        compressor->ClearErrors();
        loaded.push_back(std::move(compressor));
    }
    if (loaded.empty())
        fuzz::Fail("no engine data file in data/");
    return loaded;
}

const std::vector<std::unique_ptr<TCompressor>>& engines() {
    static const std::vector<std::unique_ptr<TCompressor>> loaded = loadEngines();
    return loaded;
}

} // namespace

// The engine files are loaded before the first input, so that their loading
// does not count as time spent on it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engines();
    return 0;
}

// The engine files' scripts run at every tag: the server pages' pre-tag
// function alone takes about 7,500 instructions on a bare "<p>", many times
// as long under the fuzzing instrumentation, so a page of nothing but tags
// takes about 0.7 s per 100 KB here while its time still grows in proportion
// to its size. Such inputs get four times the share of the other targets.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::TCpuBudget budget(size, 4.0);
    if (size == 0)
        return 0;
    const std::size_t choice = data[0];
    const auto& loaded = engines();
    TCompressor& compressor = *loaded[choice % loaded.size()];
    const std::int32_t sets = compressor.FileOptions->Count();
    const auto set = static_cast<std::int32_t>(choice / loaded.size() % (sets + 1)) - 1;

    compressor.ParseSource(std::string(fuzz::AsText(data + 1, size - 1)), set);
    std::string output;
    compressor.WriteOutput(output);
    compressor.Clear();
    compressor.ClearErrors();
    fuzz::ExpectNoLiveNodes();
    return 0;
}
