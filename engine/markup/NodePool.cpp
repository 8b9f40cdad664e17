#include "engine/markup/NodePool.h"

#include <atomic>

namespace tessaly {

namespace {
std::atomic<std::int64_t> liveNodes{0};
}

TNode* NewNode() {
    liveNodes.fetch_add(1, std::memory_order_relaxed);
    return new TNode();
}

void FreeNode(TNode*& Node) {
    if (Node == nullptr)
        return;
    delete Node;
    Node = nullptr;
    liveNodes.fetch_sub(1, std::memory_order_relaxed);
}

std::int64_t LiveNodeCount() { return liveNodes.load(std::memory_order_relaxed); }

void AppendAfterCursor(TNode*& Cursor, TNode* Node) {
    Node->Next = nullptr;
    Node->Prev = Cursor;
    if (Cursor != nullptr)
        Cursor->Next = Node;
    Cursor = Node;
}

void InsertAfter(TNode* After, TNode* Node, TNode*& Cursor) {
    if (After == nullptr) {
        Cursor = Node;
        return;
    }
    Node->Next = After->Next;
    Node->Prev = After;
    if (After->Next != nullptr)
        After->Next->Prev = Node;
    After->Next = Node;
}

void Unlink(TNode* Node) {
    if (Node->Prev != nullptr)
        Node->Prev->Next = Node->Next;
    if (Node->Next != nullptr)
        Node->Next->Prev = Node->Prev;
}

void UnlinkAndFree(TNode*& Node) {
    Unlink(Node);
    FreeNode(Node);
}

void ReleaseAll(TNode* First) {
    while (First != nullptr) {
        TNode* next = First->Next;
        FreeNode(First);
        First = next;
    }
}

} // namespace tessaly
