// Fuzz target: the markup parser with every hook empty. It must accept any
// byte sequence, keep its list linked and release every node.
#include "engine/markup/BaseParser.h"
#include "fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    const fuzz::TCpuBudget budget(size);
    {
        TBaseParser parser;
        parser.ParseText(std::string(fuzz::AsText(data, size)));
        for (const TNode* n = parser.FirstNode; n != nullptr; n = n->Next) {
            if (n->Next != nullptr && n->Next->Prev != n)
                fuzz::Fail("the node list is not linked both ways");
            if (n->NodeType() > ntCustom)
                fuzz::Fail("a node of no known kind");
        }
    }
    fuzz::ExpectNoLiveNodes();
    return 0;
}
