// Fuzz target: entity decoding never fails, and encoding then decoding gives
// back any text that has no leading or trailing characters 0 to 32.
#include "engine/markup/Entities.h"
#include "fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    const fuzz::TCpuBudget budget(size);
    const std::string text(fuzz::AsText(data, size));
    (void)TranslateEntities(text);
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    const std::string trimmed = text.substr(b, e - b);
    if (TranslateEntities(EncodeEntities(trimmed)) != trimmed)
        fuzz::Fail("encoding and decoding does not give the text back");
    return 0;
}
