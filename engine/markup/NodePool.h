// Node list and node pool.
//
// Every parsed markup text becomes one flat, doubly linked list of TNode
// records in source order: attributes follow their tag, a closing tag is a
// node of its own. NewNode and FreeNode are the only way nodes are made and
// released, and LiveNodeCount always holds the number of nodes alive in the
// process (exact, also with several threads). Nodes are carved from blocks
// and released slots are reused by the thread that released them, so making
// and releasing a node costs no heap call. The list operations here are the
// ones every part of the engine uses to edit a list.
#pragma once

#include "engine/markup/NodeText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

struct TTagOption;

enum TNodeType : std::uint8_t {
    ntTag = 0,
    ntText = 1,
    ntAttribute = 2,
    ntComment = 3,
    ntCustom = 4
};

// Marks the start node the parser keeps at the head of the list while it runs.
constexpr TNodeType ntStart = static_cast<TNodeType>(5);

// Bit 0 of TNode::Flags: the tag was written with a closing "/>".
constexpr std::int32_t EmptyElement = 1;
// Bit 1 of TNode::Flags: a custom node that stands inside its tag, among the
// attributes (server code a pre-tag function took from between them).
constexpr std::int32_t InsideTag = 2;
// Bit 2 of TNode::Flags: a custom node a built-in content routine wrote (code
// it minified or handed on); on its own in a file, as the output of a
// whole-file routine, its last white space is not content of the page.
constexpr std::int32_t RoutineOutput = 4;

struct TNode {
    TNodeText Name;
    TNodeText Value;
    TTagOption* Option = nullptr;
    std::int32_t Flags = 0;
    TNodeType NodeType = ntTag;
    TNode* Next = nullptr;
    TNode* Prev = nullptr;

    bool IsEmptyElement() const { return (Flags & EmptyElement) != 0; }
    bool IsInsideTag() const { return (Flags & InsideTag) != 0; }
};

// A fresh node with empty Name and Value; counts one more live node.
TNode* NewNode();
// The same with its kind, Name and Value given (they are copied).
TNode* NewNode(TNodeType Type, std::string_view Name, std::string_view Value);
// The same taking over Name and Value.
TNode* NewNode(TNodeType Type, TNodeText&& Name, TNodeText&& Value);
// Releases the node with its strings, sets Node to nullptr; counts one less.
void FreeNode(TNode*& Node);
// Number of nodes currently allocated in the process.
std::int64_t LiveNodeCount();

// Appends Node after Cursor (Next none, Prev the cursor) and moves the cursor
// to it. With no cursor the node simply becomes the cursor. Inline: the
// parser appends every node it makes.
inline void AppendAfterCursor(TNode*& Cursor, TNode* Node) {
    Node->Next = nullptr;
    Node->Prev = Cursor;
    if (Cursor != nullptr)
        Cursor->Next = Node;
    Cursor = Node;
}
// Links Node in directly after After; with no After, Node becomes Cursor.
void InsertAfter(TNode* After, TNode* Node, TNode*& Cursor);
// Takes Node out of its list, joining its neighbours; Node keeps its links.
void Unlink(TNode* Node);
// Unlinks and releases Node.
void UnlinkAndFree(TNode*& Node);
// Releases First and every node after it along Next.
void ReleaseAll(TNode* First);

} // namespace tessaly
