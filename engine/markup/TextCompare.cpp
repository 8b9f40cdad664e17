/*
 * Case-folding comparisons (letters a to z only) and byte-exact ones share one template per kind,
 * chosen by the Fold parameter. The positioned forms take 1-based indices: remaining tells how
 * many characters a run may cover, and pairsEqual checks a run through direct pointers, or through
 * at when an index is below 1, which reads such positions as byte 0. The Compare forms return the
 * byte difference at the first mismatch, or else a length difference.
 */
#include "engine/markup/TextCompare.h"

#include <algorithm>
#include <string>

namespace tessaly {

namespace {

// Characters of S from the 1-based position I to its end (0 when I is past it).
std::int32_t remaining(std::string_view S, std::int32_t I) {
    const auto len = static_cast<std::int64_t>(S.size());
    // An index below 1 reports the whole length of the string.
    if (I < 1)
        return static_cast<std::int32_t>(std::max<std::int64_t>(0, len));
    // e.g. size 5: I 3 gives 3, and I 7 gives 0, because max keeps the negative -1 out.
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, len - I + 1));
}

// Byte at the 1-based position I of S; positions before the start read as 0.
unsigned char at(std::string_view S, std::int64_t I) {
    return (I >= 1 && I <= static_cast<std::int64_t>(S.size()))
               ? static_cast<unsigned char>(S[static_cast<std::size_t>(I - 1)])
               : 0;
}

template <bool Fold>
bool pairsEqual(std::string_view S1, std::string_view S2, std::int32_t I1, std::int32_t I2,
                std::int32_t Count) {
    // The pointer loop is used only when neither run starts before its string.
    if (I1 >= 1 && I2 >= 1) {
        // Both runs lie inside their strings (the callers checked the lengths).
        const char* a = S1.data() + (I1 - 1);
        const char* b = S2.data() + (I2 - 1);
        for (std::int32_t k = 0; k < Count; ++k) {
            if (Fold ? UpCaseAscii(a[k]) != UpCaseAscii(b[k]) : a[k] != b[k])
                return false;
        }
        return true;
    }
    // A position before the start reads as 0, so two such positions compare equal.
    for (std::int32_t k = 0; k < Count; ++k) {
        unsigned char a = at(S1, std::int64_t{I1} + k);
        unsigned char b = at(S2, std::int64_t{I2} + k);
        if (Fold) {
            a = static_cast<unsigned char>(UpCaseAscii(static_cast<char>(a)));
            b = static_cast<unsigned char>(UpCaseAscii(static_cast<char>(b)));
        }
        if (a != b)
            return false;
    }
    return true;
}

template <bool Fold>
bool sameLI(std::string_view S1, std::string_view S2, std::int32_t I1, std::int32_t I2,
            std::int32_t MaxLen) {
    const std::int32_t r1 = remaining(S1, I1);
    const std::int32_t r2 = remaining(S2, I2);
    // A MaxLen of 0 or less counts as equal whatever the strings hold.
    if (MaxLen <= 0)
        return true;
    if (r1 >= MaxLen && r2 >= MaxLen)
        return pairsEqual<Fold>(S1, S2, I1, I2, MaxLen);
    // S1 has fewer than MaxLen characters left, so the runs are equal only when S2 has exactly as
    // many; e.g. MaxLen 10 with r1 4 and r2 4 compares 4 characters.
    if (r1 < MaxLen)
        return r1 == r2 && pairsEqual<Fold>(S1, S2, I1, I2, r1);
    // S1 has MaxLen characters left but S2 does not.
    return false;
}

template <bool Fold>
std::int32_t compareLI(std::string_view S1, std::string_view S2, std::int32_t I1, std::int32_t I2,
                       std::int32_t MaxLen) {
    // Each run is capped at MaxLen and at what its string has left, and never goes below 0.
    std::int32_t n1 = std::max(0, std::min(remaining(S1, I1), MaxLen));
    std::int32_t n2 = std::max(0, std::min(remaining(S2, I2), MaxLen));
    std::int64_t p1 = I1, p2 = I2;
    while (n1 > 0 && n2 > 0) {
        char a = static_cast<char>(at(S1, p1));
        char b = static_cast<char>(at(S2, p2));
        if (Fold) {
            a = UpCaseAscii(a);
            b = UpCaseAscii(b);
        }
        if (a != b)
            return static_cast<unsigned char>(a) - static_cast<unsigned char>(b);
        --n1;
        --n2;
        ++p1;
        ++p2;
    }
    // One run ended first, so the result is the length difference; runs of 3 and 5 with equal
    // prefixes give -2.
    return n1 - n2;
}

template <bool Fold> std::int32_t compareWhole(std::string_view S1, std::string_view S2) {
    const std::size_t n = std::min(S1.size(), S2.size());
    for (std::size_t i = 0; i < n; ++i) {
        char a = Fold ? UpCaseAscii(S1[i]) : S1[i];
        char b = Fold ? UpCaseAscii(S2[i]) : S2[i];
        if (a != b)
            return static_cast<unsigned char>(a) - static_cast<unsigned char>(b);
    }
    if (S1.size() == S2.size())
        return 0;
    // Unlike compareLI, a difference in length yields only -1 or 1.
    return S1.size() < S2.size() ? -1 : 1;
}

} // namespace

bool SameTextLI(std::string_view S1, std::string_view S2, std::int32_t I1, std::int32_t I2,
                std::int32_t MaxLen) {
    return sameLI<true>(S1, S2, I1, I2, MaxLen);
}

bool SameStrLI(std::string_view S1, std::string_view S2, std::int32_t I1, std::int32_t I2,
               std::int32_t MaxLen) {
    return sameLI<false>(S1, S2, I1, I2, MaxLen);
}

std::int32_t CompareTextLI(std::string_view S1, std::string_view S2, std::int32_t I1,
                           std::int32_t I2, std::int32_t MaxLen) {
    return compareLI<true>(S1, S2, I1, I2, MaxLen);
}

std::int32_t CompareStrLI(std::string_view S1, std::string_view S2, std::int32_t I1,
                          std::int32_t I2, std::int32_t MaxLen) {
    return compareLI<false>(S1, S2, I1, I2, MaxLen);
}

std::int32_t CompareText(std::string_view S1, std::string_view S2) {
    return compareWhole<true>(S1, S2);
}

std::int32_t CompareStr(std::string_view S1, std::string_view S2) {
    return compareWhole<false>(S1, S2);
}

std::string UpperCaseAscii(std::string_view S) {
    std::string out(S);
    for (char& c : out)
        c = UpCaseAscii(c);
    return out;
}

std::string LowerCaseAscii(std::string_view S) {
    std::string out(S);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

} // namespace tessaly
