// Value: one storage cell of the virtual machine, and the heap objects that
// cells can share.
//
// Types are checked when a script is compiled, so a cell carries no tag: the
// compiled code knows which member holds the value. Ordinals (integers,
// Boolean, Char, enumerations) live in I, floats in F, strings in S; records,
// static and dynamic arrays, sets and objects live behind Obj. A by-reference
// parameter is a cell whose Ref points at the caller's cell and whose Obj
// keeps the container of that cell alive for the duration of the call.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tessaly::script {

struct HeapObject {
    virtual ~HeapObject() = default;
};

struct Value {
    union {
        std::int64_t I = 0;
        double F;
        Value* Ref;
        void* Ptr;
    };
    std::string S;
    std::shared_ptr<HeapObject> Obj;
};

// Cells for the arguments of one call, made only for the arguments there
// are: up to eight live on the machine stack, more on the heap.
class ScratchCells {
  public:
    explicit ScratchCells(std::size_t Count) : count(Count) {
        if (Count > inlineCount) {
            heap = std::make_unique<Value[]>(Count);
            cells = heap.get();
        } else {
            cells = std::launder(reinterpret_cast<Value*>(storage));
            std::uninitialized_value_construct_n(cells, Count);
        }
    }
    ~ScratchCells() {
        if (!heap)
            std::destroy_n(cells, count);
    }
    ScratchCells(const ScratchCells&) = delete;
    ScratchCells& operator=(const ScratchCells&) = delete;

    Value* Cells() const { return cells; }

  private:
    static constexpr std::size_t inlineCount = 8;
    alignas(Value) unsigned char storage[inlineCount * sizeof(Value)];
    std::unique_ptr<Value[]> heap;
    Value* cells;
    std::size_t count;
};

// Records (one cell per field) and arrays (one cell per element). Each
// counts its cells in the live-cell counter of the executor that made it, so
// scripts cannot take unbounded memory with arrays and records.
struct Aggregate : HeapObject {
    Aggregate(std::size_t Count, std::int64_t* LiveCells) : Items(Count), liveCells(LiveCells) {
        if (liveCells)
            *liveCells += static_cast<std::int64_t>(Count);
    }
    ~Aggregate() override {
        if (liveCells)
            *liveCells -= static_cast<std::int64_t>(Items.size());
    }
    Aggregate(const Aggregate&) = delete;
    Aggregate& operator=(const Aggregate&) = delete;

    std::vector<Value> Items;

  private:
    std::int64_t* liveCells;
};

// A set of ordinals 0..255.
struct SetValue : HeapObject {
    std::bitset<256> Bits;
};

struct ClassInfo;

// An object reference: a host object, or an object the script created.
// Owned objects are released by Free (or when the last reference goes);
// host objects belong to the host and are never released here.
struct ObjectRef : HeapObject {
    ObjectRef(const ClassInfo* Class, void* Ptr, void (*Deleter)(void*) = nullptr)
        : Class(Class), Ptr(Ptr), Deleter(Deleter) {}
    ~ObjectRef() override { Release(); }
    // Releases an owned object; a host object stays as it is.
    void Release() {
        if (!Deleter)
            return;
        Deleter(Ptr);
        Deleter = nullptr;
        Ptr = nullptr;
        Freed = true;
    }
    const ClassInfo* Class;
    void* Ptr;
    void (*Deleter)(void*);
    bool Freed = false;
};

} // namespace tessaly::script
