// Test helper: a node list written as one compact line, so that table cases
// can state the whole list they expect. Tags are "T:name" ("T:name/" when
// written "/>"), attributes "A:name=value", text "X:text", comments
// "C:body", custom nodes "U:text"; nodes are separated by "|".
#pragma once

#include "engine/markup/NodePool.h"

#include <string>

namespace tessaly::testing {

inline std::string DumpNodes(const TNode* First) {
    std::string out;
    for (const TNode* n = First; n != nullptr; n = n->Next) {
        if (!out.empty())
            out += '|';
        switch (n->NodeType()) {
        case ntTag:
            out += "T:" + n->Name + (n->IsEmptyElement() ? "/" : "");
            break;
        case ntAttribute:
            out += "A:" + n->Name + "=" + n->Value;
            break;
        case ntText:
            out += "X:" + n->Name;
            break;
        case ntComment:
            out += "C:" + n->Name;
            break;
        case ntCustom:
            out += "U:" + n->Name;
            break;
        default:
            out += "?";
        }
    }
    return out;
}

// Checks the Next/Prev links of a list; returns an empty string when sound.
inline std::string CheckLinks(const TNode* First) {
    if (First != nullptr && First->Prev != nullptr)
        return "first node has a Prev";
    for (const TNode* n = First; n != nullptr; n = n->Next)
        if (n->Next != nullptr && n->Next->Prev != n)
            return "broken Prev link after " + n->Name;
    return {};
}

} // namespace tessaly::testing
