#include "engine/markup/NodePool.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

// Sanitizer builds allocate every node on its own, so that the sanitizer
// sees each use after release.
#if defined(__SANITIZE_ADDRESS__)
#define TESSALY_NODE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALY_NODE_HEAP 1
#endif
#endif

namespace tessaly {

namespace {

// Nodes come from blocks of slots. Each thread keeps its own list of free
// slots, so making and releasing a node takes no lock and no heap call; a
// thread that ends hands its free slots (and its count) to the shared pool,
// which the next thread that runs short takes them from. Blocks are kept for
// the life of the process.
//
// A block is one aligned 2 MB region that the kernel is asked to back with a
// huge page: a large page makes hundreds of thousands of nodes, and taking
// their memory 4 KB at a time cost more time in page faults than parsing it.
union Slot {
    Slot* NextFree;
    alignas(TNode) unsigned char Storage[sizeof(TNode)];
};

constexpr std::size_t blockBytes = std::size_t{2} << 20;
constexpr std::size_t slotsPerBlock = blockBytes / sizeof(Slot);

struct FreeBlock {
    void operator()(Slot* Block) const { std::free(Block); }
};
using BlockPtr = std::unique_ptr<Slot, FreeBlock>;

BlockPtr newBlock() {
    BlockPtr block(static_cast<Slot*>(std::aligned_alloc(blockBytes, blockBytes)));
    if (!block)
        throw std::bad_alloc();
    // Only advice: without huge pages the block works the same.
    madvise(block.get(), blockBytes, MADV_HUGEPAGE);
    return block;
}

struct LocalPool;

struct SharedPool {
    std::mutex Lock;
    std::vector<BlockPtr> Blocks;
    // The free lists of ended threads, each taken whole by one thread (a
    // list is never walked to join it to another: after a large page it
    // holds hundreds of thousands of slots).
    std::vector<Slot*> FreeLists;
    // Nodes counted by threads that have ended, and the threads that run.
    std::int64_t EndedCount = 0;
    std::vector<const LocalPool*> Threads;
};

SharedPool& shared() {
    // Never destroyed: nodes may be released during the program's exit.
    static SharedPool* pool = new SharedPool;
    return *pool;
}

struct LocalPool {
    Slot* Free = nullptr;
    // Nodes this thread made less the nodes it released; only this thread
    // writes it, LiveNodeCount reads it.
    std::atomic<std::int64_t> Count{0};

    LocalPool() {
        SharedPool& pool = shared();
        std::lock_guard lock(pool.Lock);
        pool.Threads.push_back(this);
    }
    ~LocalPool() {
        SharedPool& pool = shared();
        std::lock_guard lock(pool.Lock);
        std::erase(pool.Threads, this);
        pool.EndedCount += Count.load(std::memory_order_relaxed);
        if (Free != nullptr)
            pool.FreeLists.push_back(Free);
    }
    LocalPool(const LocalPool&) = delete;
    LocalPool& operator=(const LocalPool&) = delete;

    void Add(std::int64_t N) {
        Count.store(Count.load(std::memory_order_relaxed) + N, std::memory_order_relaxed);
    }

    // Takes the slots of ended threads, or a new block.
    void Refill() {
        SharedPool& pool = shared();
        std::lock_guard lock(pool.Lock);
        if (!pool.FreeLists.empty()) {
            Free = pool.FreeLists.back();
            pool.FreeLists.pop_back();
            return;
        }
        // The slots are not cleared: each is linked in below and constructed
        // by NewNode.
        BlockPtr block = newBlock();
        Slot* slots = block.get();
        for (std::size_t i = 0; i + 1 < slotsPerBlock; ++i)
            slots[i].NextFree = &slots[i + 1];
        slots[slotsPerBlock - 1].NextFree = nullptr;
        Free = slots;
        pool.Blocks.push_back(std::move(block));
    }
};

thread_local LocalPool localPool;
// The thread's pool once it has been used. A thread_local with a constructor
// is reached through a call that checks its initialisation on every use; this
// plain pointer is not.
constinit thread_local LocalPool* usedPool = nullptr;

LocalPool& threadPool() {
    if (usedPool == nullptr)
        usedPool = &localPool;
    return *usedPool;
}

// Makes a node with Build (which constructs it at the storage it is given)
// and counts it; a node that cannot be built leaves the pool as it was.
template <class Builder> TNode* makeNode(Builder Build) {
    LocalPool& local = threadPool();
#ifdef TESSALY_NODE_HEAP
    void* storage = ::operator new(sizeof(TNode));
    TNode* node;
    try {
        node = Build(storage);
    } catch (...) {
        ::operator delete(storage);
        throw;
    }
#else
    if (local.Free == nullptr)
        local.Refill();
    Slot* slot = local.Free;
    Slot* next = slot->NextFree;
    TNode* node;
    try {
        node = Build(slot->Storage);
    } catch (...) {
        slot->NextFree = next;
        throw;
    }
    local.Free = next;
#endif
    local.Add(1);
    return node;
}

} // namespace

TNode* NewNode() {
    return makeNode([](void* At) { return new (At) TNode(); });
}

TNode* NewNode(TNodeType Type, std::string_view Name, std::string_view Value) {
    return makeNode(
        [&](void* At) { return new (At) TNode(Type, TNodeText(Name), TNodeText(Value)); });
}

TNode* NewNode(TNodeType Type, TNodeText&& Name, TNodeText&& Value) {
    return makeNode(
        [&](void* At) { return new (At) TNode(Type, std::move(Name), std::move(Value)); });
}

void FreeNode(TNode*& Node) {
    if (Node == nullptr)
        return;
    LocalPool& local = threadPool();
#ifdef TESSALY_NODE_HEAP
    delete Node;
#else
    Node->~TNode();
    Slot* slot = reinterpret_cast<Slot*>(Node);
    slot->NextFree = local.Free;
    local.Free = slot;
#endif
    Node = nullptr;
    local.Add(-1);
}

void ReserveNodeSlots() {
#ifndef TESSALY_NODE_HEAP
    LocalPool& local = threadPool();
    if (local.Free == nullptr)
        local.Refill();
#endif
}

std::int64_t LiveNodeCount() {
    SharedPool& pool = shared();
    std::lock_guard lock(pool.Lock);
    std::int64_t count = pool.EndedCount;
    for (const LocalPool* thread : pool.Threads)
        count += thread->Count.load(std::memory_order_relaxed);
    return count;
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
