// Fuzz target: the markup parser with every hook empty. It must accept any
// byte sequence, keep its list linked and release every node.
#include "engine/markup/BaseParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    const std::int64_t before = LiveNodeCount();
    {
        TBaseParser parser;
        parser.ParseText(std::string(reinterpret_cast<const char*>(data), size));
        for (const TNode* n = parser.FirstNode; n != nullptr; n = n->Next) {
            if (n->Next != nullptr && n->Next->Prev != n)
                std::abort();
            if (n->NodeType > ntCustom)
                std::abort();
        }
    }
    if (LiveNodeCount() != before)
        std::abort();
    return 0;
}
