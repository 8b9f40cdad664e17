// The compressor's writer: turns the node list back into text.
//
// Tags are written as "<", the name, the attributes (" name" or
// " name=value" with the value exactly as stored) and ">", with "/" before
// the ">" for tags read as "/>"; comments as "<!--body-->"; text and custom
// nodes as they are. The content of a verbatim element (PackString 2) is
// written as it stands up to the element's closing tag. A tag whose option
// names an OnOutputTag handler is written by that handler. A "/" never
// follows an unquoted attribute value directly, since it would become part
// of the value, and a processing instruction ("<?xml ...?>") keeps its "?>".
#include "engine/compress/Compressor.h"

namespace tessaly {

namespace {

// Ends the tag Tag after Node (the tag itself or one of its attributes)
// unless an attribute follows. A "/" right after an unquoted value would
// become part of that value, so a space separates them.
// True for the nodes that continue a tag: its attributes, and custom nodes
// that stand inside it.
bool continuesTag(const TNode* Node) {
    return Node != nullptr && (Node->NodeType() == ntAttribute ||
                               (Node->NodeType() == ntCustom && Node->IsInsideTag()));
}

void closeTagAfter(TStringWriter& W, const TNode* Node, const TNode* Tag) {
    if (continuesTag(Node->Next))
        return;
    // A processing instruction ends with "?>" (XML needs it; HTML reads
    // "<?...>" alike either way); the parser passed that "?" over.
    if (Tag != nullptr && !Tag->Name.empty() && Tag->Name[0] == '?') {
        const TNodeText& last =
            Node->NodeType() == ntAttribute && !Node->Value.empty() ? Node->Value : Node->Name;
        if (last.empty() || last.back() != '?')
            W.WriteChar('?');
    }
    if (Tag != nullptr && Tag->IsEmptyElement()) {
        const TNodeText& value = Node->Value;
        if (Node->NodeType() == ntAttribute && !value.empty() && value[0] != '"' &&
            value[0] != '\'')
            W.WriteChar(' ');
        W.WriteChar('/');
    }
    W.WriteChar('>');
}

void writeTag(TStringWriter& W, const TNode* Tag) {
    W.WriteChar('<');
    W.WriteString(Tag->Name);
    closeTagAfter(W, Tag, Tag);
}

void writeAttribute(TStringWriter& W, const TNode* Attribute, const TNode* Tag) {
    W.WriteChar(' ');
    W.WriteString(Attribute->Name);
    if (!Attribute->Value.empty()) {
        W.WriteChar('=');
        W.WriteString(Attribute->Value);
    }
    closeTagAfter(W, Attribute, Tag);
}

} // namespace

void TCompressor::WriteNodes(TStringWriter& W) {
    const TNode* lastTag = nullptr;
    const TNode* preTag = nullptr;
    const TTagOption* opt = nullptr;
    TNode* n = FirstNode;
    endsAsItStands = false;
    while (n != nullptr) {
        if (outputFile != nullptr && W.Position >= outputChunk)
            FlushWriter(W);
        endsAsItStands = false;
        switch (n->NodeType()) {
        case ntTag:
            opt = n->Option();
            // The handler writes the tag and moves CurrentNode to the last
            // node it consumed; writing goes on after that node. A tag whose
            // handler cannot run (unbound, or the script ran away) or fails
            // is written as any other, without what the handler wrote.
            if (opt != nullptr && !opt->OnOutputTag.empty() &&
                opt->OnOutputTagSlot.Kind == hkScript && ScriptCanRun()) {
                const std::int32_t mark = W.Position;
                CurrentNode = n;
                scriptCallFailed = false;
                RunProcedure(opt->OnOutputTagSlot.Procedure, true);
                TNode* resume = nullptr;
                if (!scriptCallFailed && NodeAfterOutputHandler(n, resume)) {
                    lastTag = n;
                    n = resume;
                    continue;
                }
                W.Position = mark;
            }
            if (opt != nullptr && opt->PackString == 2)
                preTag = n;
            writeTag(W, n);
            lastTag = n;
            break;
        case ntAttribute:
            writeAttribute(W, n, lastTag);
            break;
        case ntText:
            if (opt != nullptr && opt->PackString == 2 && preTag != nullptr) {
                n = WriteVerbatim(W, n, preTag);
                endsAsItStands = n == nullptr;
                continue;
            }
            W.WriteString(n->Name);
            break;
        case ntCustom:
            if (n->IsInsideTag()) {
                W.WriteChar(' ');
                W.WriteString(n->Name);
                closeTagAfter(W, n, lastTag);
                break;
            }
            W.WriteString(n->Name);
            // Content a pre-tag function kept (server code open to the end
            // of a page) is kept to its last byte; so is a routine's output
            // after a tag, while the output of a whole-file routine is not.
            endsAsItStands = lastTag != nullptr || (n->Flags() & RoutineOutput) == 0;
            break;
        case ntComment:
            W.WriteString("<!--");
            W.WriteString(n->Name);
            W.WriteString("-->");
            break;
        default:
            break;
        }
        n = n->Next;
    }
}

TNode* TCompressor::WriteVerbatim(TStringWriter& W, TNode* Node, const TNode* PreTag) {
    // Tags inside are written as everywhere else, so that a "/>" and the ">"
    // of a tag that ends the list are kept; comments are left out.
    const TNode* lastTag = nullptr;
    int depth = 0;
    while (Node != nullptr && depth >= 0) {
        switch (Node->NodeType()) {
        case ntTag:
            writeTag(W, Node);
            lastTag = Node;
            break;
        case ntAttribute:
            writeAttribute(W, Node, lastTag);
            break;
        case ntText:
        case ntCustom:
            W.WriteString(Node->Name);
            break;
        default:
            break;
        }
        Node = StepVerbatim(Node, PreTag, depth);
    }
    return Node;
}

} // namespace tessaly
