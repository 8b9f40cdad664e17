// Fuzz target: the VBScript minifier on arbitrary scripts. The first byte
// chooses whether comments are removed. A character the scanner cannot
// classify may raise an Exception; nothing else may fail.
#include "engine/markup/Exceptions.h"
#include "engine/minify/VbsMinifier.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    const fuzz::TCpuBudget budget(size);
    if (size == 0)
        return 0;
    TVBSC vbs;
    vbs.SetRemoveComments((data[0] & 1) != 0);
    std::string output;
    try {
        vbs.SetSource(fuzz::AsText(data + 1, size - 1));
        vbs.GetOutput(output);
    } catch (const Exception&) {
    }
    return 0;
}
