// TNodeText: the string type of a node's Name and Value.
//
// A page of a few megabytes makes hundreds of thousands of nodes, so the two
// strings of a node decide most of the engine's memory and much of its time.
// TNodeText holds a text in 8 bytes, in one of three forms:
// - texts of up to 7 characters inside the object (tag and attribute names,
//   "#tag", short values);
// - a view of a longer text that someone else keeps unchanged while the view
//   lives (the parser lends the page text it is parsing, see Borrowed);
// - a copy on the heap.
// Every change of a view first makes it a copy, so a view is never written
// through. It offers the part of the std::string interface the engine uses
// and converts to std::string_view; str() makes a std::string.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaly {

// The inline form puts the size in the lowest byte of a 64-bit word.
static_assert(std::endian::native == std::endian::little);

class TNodeText {
  public:
    using size_type = std::size_t;
    static constexpr size_type npos = std::string_view::npos;
    // The longest text kept inside the object.
    static constexpr size_type inlineCapacity = 7;

    TNodeText() noexcept = default;
    TNodeText(std::string_view Text) {
        if (Text.size() <= inlineCapacity)
            setInline(Text);
        else
            setHeap(Text, Text.size());
    }
    TNodeText(const std::string& Text) : TNodeText(std::string_view(Text)) {}
    TNodeText(const char* Text) : TNodeText(std::string_view(Text)) {}
    // A copy is always a text of its own, never a view.
    TNodeText(const TNodeText& Other) : TNodeText(Other.view()) {}
    TNodeText(TNodeText&& Other) noexcept : word(Other.word) { Other.word = emptyWord; }
    ~TNodeText() { release(word); }

    // A view of Text, which must stay unchanged at its place for as long as
    // the view lives; a text too short or too long to be worth a view (or
    // one the view cannot address) is copied.
    static TNodeText Borrowed(std::string_view Text) {
        const auto address = reinterpret_cast<std::uintptr_t>(Text.data());
        if (Text.size() <= inlineCapacity || Text.size() >= maxBorrowed || address > addressMask)
            return TNodeText(Text);
        TNodeText t;
        t.word = (static_cast<std::uint64_t>(Text.size()) << borrowedSizeShift) |
                 (static_cast<std::uint64_t>(address) << 2) | borrowedTag;
        return t;
    }

    TNodeText& operator=(const TNodeText& Other) {
        if (this != &Other)
            assign(Other.view());
        return *this;
    }
    TNodeText& operator=(TNodeText&& Other) noexcept {
        if (this != &Other) {
            release(word);
            word = Other.word;
            Other.word = emptyWord;
        }
        return *this;
    }
    TNodeText& operator=(std::string_view Text) { return assign(Text); }
    TNodeText& operator=(const std::string& Text) { return assign(std::string_view(Text)); }
    TNodeText& operator=(const char* Text) { return assign(std::string_view(Text)); }

    // Text may lie inside this text.
    TNodeText& assign(std::string_view Text);
    TNodeText& append(std::string_view Text);
    TNodeText& operator+=(std::string_view Text) { return append(Text); }
    TNodeText& operator+=(char C) { return append(std::string_view(&C, 1)); }
    void clear() noexcept { resize(0); }
    // Cuts the text to Count characters (a view stays a view), or pads it
    // with Fill up to Count.
    void resize(size_type Count, char Fill = '\0');
    // Keeps Count characters from Pos on (fewer at the end); a view stays a
    // view.
    void Narrow(size_type Pos, size_type Count);
    // Gives a view a copy of its own; other texts stay as they are.
    void MakeOwned() {
        if (isBorrowed())
            *this = TNodeText(view());
    }
    bool IsBorrowed() const noexcept { return isBorrowed(); }

    size_type size() const noexcept {
        if (isInline())
            return (word & 0xFFu) >> 1;
        if (isBorrowed())
            return static_cast<size_type>(word >> borrowedSizeShift);
        return heapSize();
    }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept {
        if (isInline())
            return reinterpret_cast<const char*>(&word) + 1;
        if (isBorrowed())
            return reinterpret_cast<const char*>((word >> 2) & addressMask);
        return reinterpret_cast<const char*>(word) + heapHeader;
    }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](size_type Pos) const noexcept { return data()[Pos]; }
    char back() const noexcept { return data()[size() - 1]; }

    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    std::string substr(size_type Pos = 0, size_type Count = npos) const {
        return std::string(view().substr(Pos, Count));
    }
    bool starts_with(std::string_view Text) const noexcept { return view().starts_with(Text); }
    bool starts_with(char C) const noexcept { return view().starts_with(C); }
    bool ends_with(std::string_view Text) const noexcept { return view().ends_with(Text); }
    size_type find(std::string_view Text, size_type Pos = 0) const noexcept {
        return view().find(Text, Pos);
    }
    size_type find(char C, size_type Pos = 0) const noexcept { return view().find(C, Pos); }

    friend bool operator==(const TNodeText& A, const TNodeText& B) noexcept {
        return A.view() == B.view();
    }
    friend bool operator==(const TNodeText& A, std::string_view B) noexcept {
        return A.view() == B;
    }
    friend bool operator==(const TNodeText& A, const std::string& B) noexcept {
        return A.view() == std::string_view(B);
    }
    friend bool operator==(const TNodeText& A, const char* B) noexcept {
        return A.view() == std::string_view(B);
    }
    friend std::string operator+(std::string_view A, const TNodeText& B) {
        std::string result(A);
        result += B.view();
        return result;
    }

  private:
    // The form is told by the two lowest bits of the word:
    // - bit 0 set: inline. The first byte holds the size shifted left by
    //   one, the next seven bytes the characters.
    // - 00: a pointer to a heap block (size and capacity, 32 bits each,
    //   then the characters); allocations are at least 8-aligned.
    // - 10: a view. Bits 2 to 48 hold the address, bits 49 to 63 the size.
    static constexpr std::uint64_t emptyWord = 1;
    static constexpr std::uint64_t borrowedTag = 2;
    static constexpr unsigned borrowedSizeShift = 49;
    static constexpr std::uint64_t addressMask = (std::uint64_t{1} << 47) - 1;
    static constexpr size_type maxBorrowed = size_type{1} << (64 - borrowedSizeShift);
    static constexpr size_type heapHeader = 8;

    std::uint64_t word = emptyWord;

    bool isInline() const noexcept { return (word & 1u) != 0; }
    bool isBorrowed() const noexcept { return (word & 3u) == borrowedTag; }
    bool isHeap() const noexcept { return (word & 3u) == 0; }
    std::uint32_t* heapBlock() const noexcept { return reinterpret_cast<std::uint32_t*>(word); }
    size_type heapSize() const noexcept { return heapBlock()[0]; }
    size_type heapCapacity() const noexcept { return heapBlock()[1]; }
    char* heapData() const noexcept { return reinterpret_cast<char*>(word) + heapHeader; }

    // Sets the inline form; the old storage is the caller's to free.
    void setInline(std::string_view Text) noexcept {
        word = (packedBytes(Text) << 8) | (static_cast<std::uint64_t>(Text.size()) << 1) | 1u;
    }
    // The up to 7 bytes of Text as the low bytes of a word (the first byte
    // lowest), read with at most three loads instead of a copy call: most
    // node texts are this short.
    static std::uint64_t packedBytes(std::string_view Text) noexcept {
        const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
        const std::size_t n = Text.size();
        if (n >= 4) {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, p, 4);
            std::memcpy(&tail, p + n - 4, 4);
            return head | (static_cast<std::uint64_t>(tail) << ((n - 4) * 8));
        }
        if (n == 0)
            return 0;
        return p[0] | (static_cast<std::uint64_t>(p[n / 2]) << (n / 2 * 8)) |
               (static_cast<std::uint64_t>(p[n - 1]) << ((n - 1) * 8));
    }
    // Sets a new heap block of Capacity holding Text; the old storage is the
    // caller's to free.
    void setHeap(std::string_view Text, size_type Capacity);
    // Frees the heap block of a word in the heap form (a word this object
    // held before, or holds no longer).
    static void release(std::uint64_t Word) noexcept;
};

} // namespace tessaly
