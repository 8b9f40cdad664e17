#include "engine/markup/NodeText.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace tessaly {

void TNodeText::setLong(char* Data, size_type Size, size_type Capacity) noexcept {
    const auto size = static_cast<std::uint32_t>(Size);
    const std::uint32_t capacity = static_cast<std::uint32_t>(Capacity) | longFlag;
    std::memcpy(Bytes, &Data, sizeof Data);
    std::memcpy(Bytes + 8, &size, sizeof size);
    std::memcpy(Bytes + 12, &capacity, sizeof capacity);
}

void TNodeText::setLongSize(size_type Size) noexcept {
    const auto size = static_cast<std::uint32_t>(Size);
    std::memcpy(Bytes + 8, &size, sizeof size);
}

void TNodeText::setSize(size_type Size) noexcept {
    if (isLong()) {
        setLongSize(Size);
        longData()[Size] = '\0';
    } else {
        setShortSize(Size);
    }
}

void TNodeText::release() noexcept {
    if (isLong())
        delete[] longData();
}

void TNodeText::replaceStorage(size_type Capacity, size_type Keep, std::string_view Extra) {
    // Sizes are counted in 32 bits with one bit for the form.
    if (Capacity >= longFlag - 1)
        throw std::length_error("node text too long");
    char* data = new char[Capacity + 1];
    std::memcpy(data, this->data(), Keep);
    // Extra may lie in the old storage, which goes only now.
    std::memcpy(data + Keep, Extra.data(), Extra.size());
    const size_type size = Keep + Extra.size();
    data[size] = '\0';
    release();
    setLong(data, size, Capacity);
}

TNodeText::size_type TNodeText::grownCapacity(size_type Needed) const noexcept {
    // Growing by half again keeps repeated appends linear.
    const size_type old = capacity();
    return std::max(Needed, std::min<size_type>(longFlag - 2, old + old / 2));
}

TNodeText& TNodeText::assign(std::string_view Text) {
    const size_type n = Text.size();
    if (n <= capacity()) {
        std::memmove(data(), Text.data(), n);
        setSize(n);
    } else {
        replaceStorage(n, 0, Text);
    }
    return *this;
}

TNodeText& TNodeText::append(std::string_view Text) {
    const size_type old = size();
    const size_type n = Text.size();
    if (n <= capacity() - old) {
        std::memmove(data() + old, Text.data(), n);
        setSize(old + n);
    } else {
        replaceStorage(grownCapacity(old + n), old, Text);
    }
    return *this;
}

void TNodeText::resize(size_type Count, char Fill) {
    const size_type old = size();
    if (Count > capacity())
        replaceStorage(grownCapacity(Count), old, {});
    if (Count > old)
        std::memset(data() + old, static_cast<unsigned char>(Fill), Count - old);
    setSize(Count);
}

} // namespace tessaly
