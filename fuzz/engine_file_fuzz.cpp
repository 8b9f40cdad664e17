// Fuzz target: the engine data file loader on arbitrary engine files, and the
// loaded engine on a small page under each of its option sets.
//
// The input holds up to four files separated by NUL bytes: the engine file
// (main.tse) and the files it may include (inc1.tse, inc2.tse, inc3.tse). They
// are written into a scratch folder of this target and loaded from there. An
// input is passed over unless every src attribute in it names a plain file
// name that does not exist in the current folder, so that every include and
// script file the loader reads lies in the scratch folder. The sets'
// wildcards are matched against a few file names. After each input every node
// must have been released.
#include "engine/compress/Compressor.h"
#include "engine/markup/TextCompare.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

using namespace tessaly;

constexpr std::size_t maxFiles = 4;

// File names the option sets' wildcards are matched against.
const std::vector<std::string>& fileNames() {
    static const std::vector<std::string> names = {"index.html",
                                                   "/site/style.CSS",
                                                   "a",
                                                   "",
                                                   std::string(250, 'a') + ".htm",
                                                   "x." + std::string(200, 'b')};
    return names;
}

std::vector<std::string_view> splitFiles(std::string_view Input) {
    std::vector<std::string_view> files;
    while (files.size() + 1 < maxFiles) {
        const std::size_t nul = Input.find('\0');
        if (nul == std::string_view::npos)
            break;
        files.push_back(Input.substr(0, nul));
        Input.remove_prefix(nul + 1);
    }
    files.push_back(Input);
    return files;
}

// Every src value (as the loader reads it) is a plain name that is not found
// in the current folder.
bool sourcesStayInScratchFolder(std::string_view Text) {
    TBaseParser parser;
    parser.ParseText(std::string(Text));
    for (const TNode* n = parser.FirstNode; n != nullptr; n = n->Next) {
        if (n->NodeType() != ntAttribute || !SameText(n->Name, "src"))
            continue;
        const std::string src = AttributeText(n->Value);
        std::error_code ec;
        if (src.find('/') != std::string::npos || src == "." || src == ".." ||
            std::filesystem::exists(src, ec))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::TCpuBudget budget(size);
    static const fuzz::TScratchFolder folder("tessaly-engine-fuzz");
    const std::vector<std::string_view> files = splitFiles(fuzz::AsText(data, size));
    for (std::string_view file : files)
        if (!sourcesStayInScratchFolder(file))
            return 0;

    folder.Empty();
    for (std::size_t i = 0; i < files.size(); ++i)
        fuzz::WriteText(folder.Path() / (i == 0 ? "main.tse" : "inc" + std::to_string(i) + ".tse"),
                        files[i]);
    {
        TCompressor compressor;
        // A script that loops forever runs each handler call to its step
        // limit; the engine's limit (50 million statements) takes seconds
        // under the fuzzing instrumentation, while the sample page needs a
        // small fraction of this one.
        compressor.ScriptStepLimit = 200'000;
        compressor.LoadDataFile((folder.Path() / "main.tse").string());
        const std::int32_t sets =
            compressor.FileOptions != nullptr ? std::min(compressor.FileOptions->Count(), 8) : 0;
        if (compressor.FileOptions != nullptr)
            for (const std::string& name : fileNames())
                (void)compressor.FileOptions->FindOptionSet(name);
        for (std::int32_t set = -1; set < sets; ++set) {
            compressor.ParseSource(std::string(fuzz::SamplePage), set);
            std::string output;
            compressor.WriteOutput(output);
        }
    }
    fuzz::ExpectNoLiveNodes();
    return 0;
}
