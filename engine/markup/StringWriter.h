// TStringWriter: a growable in-memory output buffer.
//
// DataString is the buffer and its length the capacity; only the first
// Position characters are the written text. The compressor keeps one writer
// for its lifetime and resets Position before each output, so the capacity
// reached by the largest output is kept. Growth follows a fixed step rule.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaly {

class TStringWriter {
  public:
    explicit TStringWriter(std::string Initial = {}) : DataString(std::move(Initial)) {}

    // Raises std::length_error when the text would pass 2 GB (the largest
    // 32-bit position).
    std::int32_t Write(const char* Buffer, std::int32_t Count) {
        // Room for the characters and one more: copied in place.
        if (Count > 0 && Position >= 0 &&
            Count < static_cast<std::int64_t>(DataString.size()) - Position) {
            std::memcpy(DataString.data() + Position, Buffer, static_cast<std::size_t>(Count));
            Position += Count;
            return Count;
        }
        return writeGrowing(Buffer, Count);
    }
    void WriteString(std::string_view S) { Write(S.data(), static_cast<std::int32_t>(S.size())); }
    void WriteChar(char C) {
        if (Position >= 0 && 1 < static_cast<std::int64_t>(DataString.size()) - Position)
            DataString[static_cast<std::size_t>(Position++)] = C;
        else
            writeGrowing(&C, 1);
    }
    // Origin 0: from the start; 1: from Position; 2: back from the capacity.
    std::int32_t Seek(std::int32_t Offset, std::int32_t Origin);

    std::int32_t Size() const { return static_cast<std::int32_t>(DataString.size()); }
    void SetSize(std::int32_t NewSize) {
        DataString.resize(static_cast<std::size_t>(NewSize < 0 ? 0 : NewSize));
    }
    std::int32_t GrowthStep() const { return growthStep; }
    void SetGrowthStep(std::int32_t Step) { growthStep = Step < 4 ? 4 : Step; }

    // The written text: a copy of the first Position characters.
    std::string Text() const;
    // A view of the written text; valid until the next write.
    std::string_view View() const;

    std::string DataString;
    std::int32_t Position = 0;

  private:
    // Write when the buffer may have to grow (or Count or Position is odd).
    std::int32_t writeGrowing(const char* Buffer, std::int32_t Count);
    std::int32_t growthStep = 8192;
};

} // namespace tessaly
