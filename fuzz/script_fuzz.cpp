// Fuzz target: the script language as engine files use it. An arbitrary
// script is compiled with the declarations the engine offers (its main block
// runs, as it does when the host keeps a script log); when it compiles, its
// procedures run as the handlers of an option set while a page is compressed.
// Every call runs under the executor's step budget.
//
// The first byte chooses which handlers are script procedures (one bit each:
// pre-file, pre-tag with InTagOnPreTag, post-tag, post-parse, post-optimize,
// post-file, OnParseTag of "b", OnParseContent and OnOutputTag of "p"); each
// gets the first procedure whose heading fits it. The rest of the input is
// the script, followed by the page after a NUL byte (the sample page when
// there is none; at most longestPage bytes are used). Every node must be
// released after the input.
#include "engine/compress/Compressor.h"
#include "fuzz/FuzzSupport.h"

#include <string>
#include <vector>

namespace {

using namespace tessaly;

// Statements one call may run; a runaway handler ends there. The budget is
// per call and handlers run per tag, so the page is kept short as well: an
// input stays well within the second of CPU time it may take.
constexpr std::int64_t stepBudget = 10'000;
constexpr std::size_t longestPage = 2048;

// The first procedure whose heading (in the script engine's export form) is
// Declaration, or an empty name.
std::string procedureWith(const THandlerDeclarations& Declarations, std::string_view Declaration) {
    for (std::int32_t i = 0; i < Declarations.Count(); ++i) {
        const std::string entry = Declarations.Strings(i);
        const std::size_t eq = entry.find('=');
        if (std::string_view(entry).substr(eq + 1) == Declaration)
            return entry.substr(0, eq);
    }
    return {};
}

void addSet(TCompressor& Compressor, std::uint8_t Choice) {
    const auto pick = [&](int Bit, std::string_view Declaration) {
        return (Choice & (1 << Bit)) != 0
                   ? procedureWith(Compressor.HandlerDeclarations, Declaration)
                   : std::string();
    };
    Compressor.FileOptions = std::make_unique<TFileOptionList>();
    TTagOptionList& set = *Compressor.FileOptions->AddOptionSet();
    set.Wildcard = "*";
    set.IgnoreUnknownTags = true;
    set.PreFileHandler = pick(0, "0 !STRING !LONGINT");
    set.PreTagHandler = pick(1, "BOOLEAN @STRING !LONGINT");
    set.InTagOnPreTag = true;
    set.PostTagHandler = pick(2, "0 @STRING !LONGINT");
    set.PostParseHandler = pick(3, "0");
    set.PostOptimizeHandler = pick(4, "0");
    set.PostFileHandler = pick(5, "0");
    const auto add = [&](const char* Name, std::int32_t PackString) -> TTagOption& {
        TTagOption option;
        option.Name = Name;
        option.PackString = PackString;
        option.RemoveQuote = 1;
        return *set.Add(std::move(option));
    };
    add("b", 1).OnParseTag = pick(6, "0 @STRING !LONGINT");
    TTagOption& p = add("p", 1);
    p.OnParseContent = pick(7, "0 @STRING !LONGINT");
    p.OnOutputTag = pick(7, "0");
    add("script", 0).OnParseContent = "_JScript";
    add("/b", 1);
    add("pre", 2);
    add("/pre", 1);
    add("__default", 1);
    Compressor.BindHandlers();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::TCpuBudget budget(size);
    if (size == 0)
        return 0;
    std::string_view input = fuzz::AsText(data + 1, size - 1);
    std::string_view page = fuzz::SamplePage;
    if (const std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
        page = input.substr(nul + 1, longestPage);
        input = input.substr(0, nul);
    }
    {
        std::vector<std::string> log;
        TCompressor compressor;
        compressor.SetScriptLog(&log);
        compressor.ScriptStepLimit = stepBudget;
        if (compressor.CompileScript(std::string(input))) {
            addSet(compressor, data[0]);
            compressor.ParseSource(std::string(page), 0);
            std::string output;
            compressor.WriteOutput(output);
        }
    }
    fuzz::ExpectNoLiveNodes();
    return 0;
}
