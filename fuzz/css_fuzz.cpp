// Fuzz target: the CSS minifier on arbitrary style sheets. The first byte
// chooses whether comments are removed and the line-break style. A character
// the scanner cannot classify may raise EUnknownChar; nothing else may fail.
#include "engine/markup/Exceptions.h"
#include "engine/minify/CssMinifier.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    const fuzz::TCpuBudget budget(size);
    if (size == 0)
        return 0;
    TCSSC css;
    css.SetRemoveComments((data[0] & 1) != 0);
    css.SetBreakStyle(static_cast<std::uint8_t>((data[0] >> 1) % 3));
    std::string output;
    try {
        css.SetSource(fuzz::AsText(data + 1, size - 1));
        css.GetOutput(output);
    } catch (const EUnknownChar&) {
    }
    return 0;
}
