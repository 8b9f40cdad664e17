// Fuzz target: the JavaScript minifier on arbitrary scripts. The first byte
// chooses whether comments are removed and whether variables are renamed. The
// minifier never raises.
#include "engine/minify/JsMinifier.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    const fuzz::TCpuBudget budget(size);
    if (size == 0)
        return 0;
    TJSC js;
    js.SetRemoveComments((data[0] & 1) != 0);
    js.SetVariableRenaming((data[0] & 2) != 0);
    js.SetSource(fuzz::AsText(data + 1, size - 1));
    std::string output;
    js.GetOutput(output);
    return 0;
}
