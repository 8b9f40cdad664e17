#include "engine/markup/NodeText.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace tessaly {

namespace {

// Sizes and capacities are counted in 32 bits.
constexpr std::size_t largestText = 0x7FFFFFF0u;

} // namespace

void TNodeText::setHeap(std::string_view Text, size_type Capacity) {
    if (Capacity > largestText)
        throw std::length_error("node text too long");
    auto* block = static_cast<std::uint32_t*>(std::malloc(heapHeader + Capacity + 1));
    if (block == nullptr)
        throw std::bad_alloc();
    block[0] = static_cast<std::uint32_t>(Text.size());
    block[1] = static_cast<std::uint32_t>(Capacity);
    char* chars = reinterpret_cast<char*>(block) + heapHeader;
    if (!Text.empty())
        std::memcpy(chars, Text.data(), Text.size());
    chars[Text.size()] = '\0';
    word = reinterpret_cast<std::uint64_t>(block);
}

void TNodeText::release(std::uint64_t Word) noexcept {
    if ((Word & 3u) == 0)
        std::free(reinterpret_cast<void*>(Word));
}

TNodeText& TNodeText::assign(std::string_view Text) {
    const size_type n = Text.size();
    if (isHeap() && n <= heapCapacity() && n > inlineCapacity) {
        // Text may be part of this block.
        std::memmove(heapData(), Text.data(), n);
        heapBlock()[0] = static_cast<std::uint32_t>(n);
        heapData()[n] = '\0';
        return *this;
    }
    // Text may lie in the old storage: the new one is set up before the old
    // one goes.
    const std::uint64_t old = word;
    if (n <= inlineCapacity)
        setInline(Text);
    else
        setHeap(Text, n);
    release(old);
    return *this;
}

TNodeText& TNodeText::append(std::string_view Text) {
    const size_type old = size();
    const size_type n = old + Text.size();
    if (Text.empty())
        return *this;
    if (isHeap() && n <= heapCapacity()) {
        std::memmove(heapData() + old, Text.data(), Text.size());
        heapBlock()[0] = static_cast<std::uint32_t>(n);
        heapData()[n] = '\0';
        return *this;
    }
    if (n <= inlineCapacity) {
        char chars[inlineCapacity];
        std::memcpy(chars, data(), old);
        std::memcpy(chars + old, Text.data(), Text.size());
        setInline(std::string_view(chars, n));
        return *this;
    }
    // Growing by half again keeps repeated appends linear.
    const size_type capacity =
        std::max(n, std::min(largestText, (isHeap() ? heapCapacity() : old) * 3 / 2));
    const std::uint64_t before = word;
    const std::string_view current = view();
    TNodeText grown;
    grown.setHeap(current, capacity);
    // Text may lie in the old storage, which is still there.
    std::memcpy(grown.heapData() + old, Text.data(), Text.size());
    grown.heapBlock()[0] = static_cast<std::uint32_t>(n);
    grown.heapData()[n] = '\0';
    word = grown.word;
    grown.word = emptyWord;
    release(before);
    return *this;
}

void TNodeText::Narrow(size_type Pos, size_type Count) {
    const std::string_view kept = view().substr(Pos, Count);
    // A part of a view is a view of a part of the same lent text.
    if (isBorrowed())
        *this = Borrowed(kept);
    else
        assign(kept);
}

void TNodeText::resize(size_type Count, char Fill) {
    const size_type old = size();
    if (Count < old)
        Narrow(0, Count);
    else if (Count > old)
        append(std::string(Count - old, Fill));
}

} // namespace tessaly
