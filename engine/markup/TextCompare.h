// Comparisons of text, at given positions or whole.
//
// The "LI" routines compare S1 from position I1 with S2 from position I2
// (1-based) for at most MaxLen characters without copying substrings; the
// Text forms fold only the letters a to z, the Str forms compare bytes.
// CompareText, SameText and friends compare whole strings the same way.
// Engine scripts see all eight under these names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessaly {

// One entry a byte: the letters a to z as A to Z, every other byte as it is.
inline constexpr std::array<char, 256> UpCaseTable = [] {
    std::array<char, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    return table;
}();

// One load from the table: the comparisons without case fold every byte.
inline char UpCaseAscii(char C) {
    return UpCaseTable[static_cast<unsigned char>(C)];
}

bool SameTextLI(std::string_view S1, std::string_view S2, std::int32_t I1, std::int32_t I2,
                std::int32_t MaxLen);
bool SameStrLI(std::string_view S1, std::string_view S2, std::int32_t I1, std::int32_t I2,
               std::int32_t MaxLen);
std::int32_t CompareTextLI(std::string_view S1, std::string_view S2, std::int32_t I1,
                           std::int32_t I2, std::int32_t MaxLen);
std::int32_t CompareStrLI(std::string_view S1, std::string_view S2, std::int32_t I1,
                          std::int32_t I2, std::int32_t MaxLen);

// Whole-string forms: negative, zero or positive by byte order.
std::int32_t CompareText(std::string_view S1, std::string_view S2);
std::int32_t CompareStr(std::string_view S1, std::string_view S2);
// Equal ignoring the case of a to z (inline: names are compared this way
// for every tag and attribute).
inline bool SameText(std::string_view S1, std::string_view S2) {
    if (S1.size() != S2.size())
        return false;
    for (std::size_t i = 0; i < S1.size(); ++i)
        if (S1[i] != S2[i] && UpCaseAscii(S1[i]) != UpCaseAscii(S2[i]))
            return false;
    return true;
}
inline bool SameStr(std::string_view S1, std::string_view S2) {
    return S1 == S2;
}

// Upper-cases the letters a to z only.
std::string UpperCaseAscii(std::string_view S);
// Lower-cases the letters A to Z only.
std::string LowerCaseAscii(std::string_view S);

// One entry a byte: true for the engine's four white-space characters.
inline constexpr std::array<bool, 256> WhiteSpaceTable = [] {
    std::array<bool, 256> table{};
    table[' '] = table['\t'] = table['\n'] = table['\r'] = true;
    return table;
}();

// True for the engine's four white-space characters: TAB, LF, CR and space.
// One load from a table, as the parser and the rule pass ask for every
// character of a text.
inline bool IsWhiteSpace(char C) {
    return WhiteSpaceTable[static_cast<unsigned char>(C)];
}

} // namespace tessaly
