/*
 * Writes that do not fit in place land in writeGrowing, which moves a negative Position to 0,
 * refuses output past the 32-bit limit and enlarges DataString by whole growth steps before
 * copying. Seek moves Position within the capacity, and Text and View read back only the first
 * Position characters.
 */
#include "engine/markup/StringWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tessaly {

std::int32_t TStringWriter::writeGrowing(const char* Buffer, std::int32_t Count) {
    if (Count <= 0)
        return 0;
    // Position may have been set to anything by a script; never write outside
    // the buffer.
    if (Position < 0)
        Position = 0;
    // Positions and the capacity are 32-bit: a writer never holds more.
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    // Position, Count and the spare byte are summed in 64 bits, so a sum past 2^31-1 raises the
    // error instead of wrapping.
    if (std::int64_t{Position} + Count + 1 > largest)
        throw std::length_error("The output would be larger than 2 GB");
    const std::int64_t capacity = Size();
    // Growth is needed unless one byte stays free after the copy, the same condition Write's fast
    // path tests.
    if (capacity - Position - 1 < Count) {
        // Count rounds up to the next multiple of growthStep, or to one step when smaller: with
        // step 8192, Count 100 grows by 8192 and Count 10000 by 16384 (10000 + 8192 - 1808).
        std::int64_t grow = Count < growthStep
                                ? growthStep
                                : std::int64_t{Count} + growthStep - (Count % growthStep);
        std::int64_t newSize = std::min(capacity + grow, largest);
        // When Position lies far past the capacity, the stepped size can still be too small, so it
        // is raised to fit the write plus one byte.
        if (newSize < std::int64_t{Position} + Count + 1)
            newSize = std::int64_t{Position} + Count + 1;
        DataString.resize(static_cast<std::size_t>(newSize));
    }
    std::memcpy(DataString.data() + Position, Buffer, static_cast<std::size_t>(Count));
    Position += Count;
    return Count;
}

std::int32_t TStringWriter::Seek(std::int32_t Offset, std::int32_t Origin) {
    std::int64_t p = Position;
    switch (Origin) {
    case 0:
        p = Offset;
        break;
    case 1:
        p = std::int64_t{Position} + Offset;
        break;
    case 2:
        p = std::int64_t{Size()} - Offset;
        break;
    default:
        break;
    }
    // Every origin, including an unknown one that keeps Position, ends clamped to 0..Size(); e.g.
    // Size 100, origin 2, Offset -5 gives 105, clamped to 100.
    Position = static_cast<std::int32_t>(std::clamp<std::int64_t>(p, 0, Size()));
    return Position;
}

std::string TStringWriter::Text() const {
    return std::string(View());
}

std::string_view TStringWriter::View() const {
    // Position is a public field, so it is clamped again here before it is used as a length.
    const std::int32_t n = std::clamp<std::int32_t>(Position, 0, Size());
    return std::string_view(DataString.data(), static_cast<std::size_t>(n));
}

} // namespace tessaly
