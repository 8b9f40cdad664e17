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
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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

// A node takes 40 bytes: its option, kind and flags share one word (the
// option's address in the low 48 bits, which is all a user-space address
// uses on this platform, the kind and the flags in a byte each above it).
// A large page makes hundreds of thousands of nodes.
struct TNode {
    TNodeText Name;
    TNodeText Value;
    TNode* Next = nullptr;
    TNode* Prev = nullptr;

    TNode() = default;
    TNode(TNodeType Type, TNodeText&& NameText, TNodeText&& ValueText)
        : Name(std::move(NameText)), Value(std::move(ValueText)),
          word(std::uintptr_t{Type} << typeShift) {}

    TTagOption* Option() const { return reinterpret_cast<TTagOption*>(word & addressBits); }
    // Raises std::length_error for an address above 48 bits.
    void SetOption(TTagOption* Option) {
        const auto address = reinterpret_cast<std::uintptr_t>(Option);
        if ((address & ~addressBits) != 0)
            throw std::length_error("A tag option lies beyond the addresses a node can keep");
        word = (word & ~addressBits) | address;
    }
    TNodeType NodeType() const { return static_cast<TNodeType>((word >> typeShift) & 0xFF); }
    void SetNodeType(TNodeType Type) {
        word = (word & ~(std::uintptr_t{0xFF} << typeShift)) | (std::uintptr_t{Type} << typeShift);
    }
    // Bits 0 to 7 of the flags are kept (EmptyElement, InsideTag, RoutineOutput).
    std::int32_t Flags() const { return static_cast<std::int32_t>(word >> flagShift); }
    void SetFlags(std::int32_t Flags) {
        word = (word & ~(std::uintptr_t{0xFF} << flagShift)) |
               (static_cast<std::uintptr_t>(Flags & 0xFF) << flagShift);
    }

    bool IsEmptyElement() const { return (Flags() & EmptyElement) != 0; }
    bool IsInsideTag() const { return (Flags() & InsideTag) != 0; }

  private:
    static constexpr std::uintptr_t addressBits = (std::uintptr_t{1} << 48) - 1;
    static constexpr int typeShift = 48;
    static constexpr int flagShift = 56;
    static_assert(sizeof(std::uintptr_t) == 8);
    // Option, NodeType (ntTag, 0, for a new node) and Flags.
    std::uintptr_t word = 0;
};
static_assert(sizeof(TNode) == 40);

// A fresh node with empty Name and Value; counts one more live node.
TNode* NewNode();
// The same with its kind, Name and Value given (they are copied).
TNode* NewNode(TNodeType Type, std::string_view Name, std::string_view Value);
// The same taking over Name and Value.
TNode* NewNode(TNodeType Type, TNodeText&& Name, TNodeText&& Value);
// Releases the node with its strings, sets Node to nullptr; counts one less.
void FreeNode(TNode*& Node);
// Gives the calling thread free node slots now, so that a thread about to
// parse does not wait for a block at its first node.
void ReserveNodeSlots();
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
