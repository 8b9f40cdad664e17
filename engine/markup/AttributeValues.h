// Helpers that inspect and unquote raw attribute values.
//
// Raw values are stored exactly as written, quotes included. These helpers
// decide whether a quoted value could lose its quotes (NeedsQuotes,
// HasWhiteSpace), strip the quotes (Unquote) and split off a first word.
// Positions are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

// True when Value is quoted and some inner character is not a letter, digit,
// "-", ".", ":" or "_".
bool NeedsQuotes(std::string_view Value);
// True when Value is quoted and some inner character is white space.
bool HasWhiteSpace(std::string_view Value);
// First 1-based position at or after Start holding Ch, or -1.
std::int32_t FindChar(char Ch, std::string_view Text, std::int32_t Start);
// The characters between an opening quote and the next same quote (empty when
// it never closes); an unquoted value unchanged.
std::string Unquote(std::string_view Value);
// The same characters, viewed in Value.
std::string_view UnquotedPart(std::string_view Value);
// The characters before the first white space of Value.
std::string FirstWord(std::string_view Value);

} // namespace tessaly
