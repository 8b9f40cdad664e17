// TNodeText: the string type of a node's Name and Value.
//
// A page of a few megabytes makes hundreds of thousands of nodes, so the two
// strings of a node decide most of the engine's memory. TNodeText holds the
// same bytes as a std::string in 16 bytes instead of 32: texts of up to 15
// characters are kept inside the object (tag and attribute names, "#tag",
// most attribute values), longer ones on the heap. It offers the part of the
// std::string interface the engine uses and converts to std::string_view;
// std::string(Text) makes a copy.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaly {

class TNodeText {
  public:
    using size_type = std::size_t;
    static constexpr size_type npos = std::string_view::npos;

    TNodeText() noexcept { setShortSize(0); }
    // Inline: the parser makes two texts for every node.
    TNodeText(std::string_view Text) {
        const size_type n = Text.size();
        if (n <= shortCapacity) {
            if (n != 0)
                std::memcpy(Bytes, Text.data(), n);
            setShortSize(n);
        } else {
            setShortSize(0);
            replaceStorage(n, 0, Text);
        }
    }
    TNodeText(const std::string& Text) : TNodeText(std::string_view(Text)) {}
    TNodeText(const char* Text) : TNodeText(std::string_view(Text)) {}
    TNodeText(const TNodeText& Other) : TNodeText(Other.view()) {}
    TNodeText(TNodeText&& Other) noexcept {
        std::memcpy(Bytes, Other.Bytes, sizeof Bytes);
        Other.setShortSize(0);
    }
    ~TNodeText() { release(); }

    TNodeText& operator=(const TNodeText& Other) {
        if (this != &Other)
            assign(Other.view());
        return *this;
    }
    TNodeText& operator=(TNodeText&& Other) noexcept {
        if (this != &Other) {
            release();
            std::memcpy(Bytes, Other.Bytes, sizeof Bytes);
            Other.setShortSize(0);
        }
        return *this;
    }
    TNodeText& operator=(std::string_view Text) { return assign(Text); }
    TNodeText& operator=(const std::string& Text) { return assign(std::string_view(Text)); }
    TNodeText& operator=(const char* Text) { return assign(std::string_view(Text)); }
    TNodeText& operator=(char C) { return assign(std::string_view(&C, 1)); }

    // Text may lie inside this object's own bytes.
    TNodeText& assign(std::string_view Text);
    TNodeText& assign(std::string_view Text, size_type Pos, size_type Count) {
        return assign(Text.substr(Pos, Count));
    }
    TNodeText& append(std::string_view Text);
    TNodeText& operator+=(std::string_view Text) { return append(Text); }
    TNodeText& operator+=(char C) { return append(std::string_view(&C, 1)); }
    void clear() noexcept { resize(0); }
    // Cuts the text to Count characters, or pads it with Fill up to Count.
    void resize(size_type Count, char Fill = '\0');

    size_type size() const noexcept { return isLong() ? longSize() : shortSize(); }
    size_type length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return isLong() ? longData() : Bytes; }
    // The text is always followed by a NUL character.
    const char* c_str() const noexcept { return data(); }
    char* data() noexcept { return isLong() ? longData() : Bytes; }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char* begin() noexcept { return data(); }
    char* end() noexcept { return data() + size(); }
    char operator[](size_type Pos) const noexcept { return data()[Pos]; }
    char& operator[](size_type Pos) noexcept { return data()[Pos]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }

    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    explicit operator std::string() const { return str(); }

    std::string substr(size_type Pos = 0, size_type Count = npos) const {
        return std::string(view().substr(Pos, Count));
    }
    bool starts_with(std::string_view Text) const noexcept { return view().starts_with(Text); }
    bool starts_with(char C) const noexcept { return view().starts_with(C); }
    bool ends_with(std::string_view Text) const noexcept { return view().ends_with(Text); }
    bool ends_with(char C) const noexcept { return view().ends_with(C); }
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
    friend std::strong_ordering operator<=>(const TNodeText& A, std::string_view B) noexcept {
        return A.view() <=> B;
    }
    friend std::string operator+(const TNodeText& A, std::string_view B) {
        std::string result(A.view());
        result += B;
        return result;
    }
    friend std::string operator+(std::string_view A, const TNodeText& B) {
        std::string result(A);
        result += B.view();
        return result;
    }
    friend std::string operator+(const TNodeText& A, char B) {
        std::string result(A.view());
        result += B;
        return result;
    }
    friend std::string operator+(char A, const TNodeText& B) {
        std::string result(1, A);
        result += B.view();
        return result;
    }

  private:
    // Short form: the characters from byte 0, byte 15 holds 15 less the
    // size (so its top bit is clear). Long form: a heap pointer in bytes 0
    // to 7, the size in bytes 8 to 11, the capacity in bytes 12 to 15 with
    // its top bit set.
    static constexpr size_type shortCapacity = 15;
    static constexpr std::uint32_t longFlag = 0x80000000u;

    alignas(8) char Bytes[16];

    bool isLong() const noexcept { return (static_cast<unsigned char>(Bytes[15]) & 0x80u) != 0; }
    size_type shortSize() const noexcept {
        return shortCapacity - static_cast<unsigned char>(Bytes[15]);
    }
    void setShortSize(size_type Size) noexcept {
        Bytes[Size] = '\0';
        Bytes[15] = static_cast<char>(shortCapacity - Size);
    }
    char* longData() const noexcept {
        char* p;
        std::memcpy(&p, Bytes, sizeof p);
        return p;
    }
    size_type longSize() const noexcept {
        std::uint32_t n;
        std::memcpy(&n, Bytes + 8, sizeof n);
        return n;
    }
    size_type longCapacity() const noexcept {
        std::uint32_t n;
        std::memcpy(&n, Bytes + 12, sizeof n);
        return n & ~longFlag;
    }
    void setLong(char* Data, size_type Size, size_type Capacity) noexcept;
    void setLongSize(size_type Size) noexcept;
    size_type capacity() const noexcept { return isLong() ? longCapacity() : shortCapacity; }
    // Moves to new heap storage of Capacity characters holding the first
    // Keep characters followed by Extra.
    void replaceStorage(size_type Capacity, size_type Keep, std::string_view Extra);
    size_type grownCapacity(size_type Needed) const noexcept;
    void setSize(size_type Size) noexcept;
    void release() noexcept;
};

inline std::string& operator+=(std::string& A, const TNodeText& B) {
    return A.append(B.data(), B.size());
}

} // namespace tessaly
