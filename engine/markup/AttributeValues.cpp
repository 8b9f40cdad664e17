/*
 * Inspects raw attribute values, which are stored with their quotes. NeedsQuotes and HasWhiteSpace
 * look only between the first and last character of a value that opens with a quote. UnquotedPart
 * instead stops at the next matching quote, and Unquote copies that view. FindChar takes and
 * returns positions counted from 1.
 */
#include "engine/markup/AttributeValues.h"

#include "engine/markup/TextCompare.h"

namespace tessaly {

namespace {

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

bool isPlainValueChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
}

// The characters after the first and before the last of a quoted value.
std::string_view inner(std::string_view value) {
    // A lone quote has no inner characters, so "'" neither needs quotes nor holds white space.
    if (value.size() < 2)
        return {};
    return value.substr(1, value.size() - 2);
}

} // namespace

bool NeedsQuotes(std::string_view Value) {
    if (Value.empty() || !isQuote(Value.front()))
        return false;
    for (char c : inner(Value))
        if (!isPlainValueChar(c))
            return true;
    return false;
}

bool HasWhiteSpace(std::string_view Value) {
    if (Value.empty() || !isQuote(Value.front()))
        return false;
    for (char c : inner(Value))
        if (IsWhiteSpace(c))
            return true;
    return false;
}

std::int32_t FindChar(char Ch, std::string_view Text, std::int32_t Start) {
    // A Start below 1 counts as 1; finding 'b' in "abc" from 1 returns 2.
    if (Start < 1)
        Start = 1;
    for (std::size_t i = static_cast<std::size_t>(Start - 1); i < Text.size(); ++i)
        if (Text[i] == Ch)
            return static_cast<std::int32_t>(i + 1);
    return -1;
}

std::string_view UnquotedPart(std::string_view Value) {
    if (Value.empty() || !isQuote(Value.front()))
        return Value;
    // The search starts after the opening quote, so for "'a'b'" close is 2 and the result is "a".
    const std::size_t close = Value.find(Value.front(), 1);
    if (close == std::string_view::npos)
        return {};
    return Value.substr(1, close - 1);
}

std::string Unquote(std::string_view Value) {
    return std::string(UnquotedPart(Value));
}

std::string FirstWord(std::string_view Value) {
    for (std::size_t i = 0; i < Value.size(); ++i)
        if (IsWhiteSpace(Value[i]))
            return std::string(Value.substr(0, i));
    // With no white space, the whole value is returned, and an empty value gives an empty string.
    return std::string(Value);
}

} // namespace tessaly
