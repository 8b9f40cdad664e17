// Error items, the error list and the catalogue of message codes 0 to 30.
//
// Problems in documents and engine files never stop the engine: each becomes a
// TErrorItem with a code, a copy of its arguments, a location and a ready-made
// one-line message, kept in a TErrorList that owns its items. Messages are
// built byte-exactly from the catalogue ("[Error] (line,col): text").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tessaly {

enum TErrorCode : std::uint8_t {
    ecUnidentifiedTag = 0,
    ecUnableToOpenOutput = 1,
    ecUnableToOpenInput = 2,
    ecExpectWhiteSpaceOrEnd = 3,
    ecExpectTagEnd = 4,
    ecUnexpectedEOF = 5,
    ecUnrecognisedFileType = 6,
    ecInfiniteLoopProtection = 7,
    ecCSSFailure = 8,
    ecJScriptFailure = 9,
    ecVBScriptFailure = 10,
    ecUnknownError = 11,
    ecCompilerMessage = 12,
    ecNoPreTagFunction = 13,
    ecNoPostTagProcedure = 14,
    ecNoPreFileProcedure = 15,
    ecNoPostFileProcedure = 16,
    ecNoTagMethod = 17,
    ecNoAttrsMethod = 18,
    ecIncorrectParameters = 19,
    ecIncorrectMethodParameters = 20,
    ecQualifiedName = 21,
    ecFunctionTypeMismatch = 22,
    ecUnrecognisedBuiltIn = 23,
    ecScriptError = 24,
    ecDuplicate = 25,
    ecUnknownFileVersion = 26,
    ecUnknownFileFormat = 27,
    ecUnknownTag = 28,
    ecUnknownAttribute = 29,
    ecDebug = 30,
};

// One argument of a report: a string or a 32-bit integer.
using TErrorArg = std::variant<std::string, std::int32_t>;
using TErrorArgs = std::vector<TErrorArg>;

class TErrorItem {
  public:
    TErrorItem(std::uint8_t Code, TErrorArgs Args) : Code(Code), Args(std::move(Args)) {}

    std::int32_t Column = 0;
    std::int32_t Position = 0;
    std::int32_t Line = 0;
    std::uint8_t Code;
    TErrorArgs Args;

    // The one-line message of the item, built from the catalogue.
    std::string BuildMessage() const;
};

// Ordered list of messages, each with its item attached; owns the items.
class TErrorList {
  public:
    void Add(std::string Message, std::unique_ptr<TErrorItem> Item);
    int Count() const { return static_cast<int>(entries.size()); }
    bool Empty() const { return entries.empty(); }
    const std::string& Strings(int Index) const { return entries[Index].Message; }
    const TErrorItem& Items(int Index) const { return *entries[Index].Item; }
    // All messages joined by line breaks (each followed by CR LF).
    std::string Text() const;
    void Clear() { entries.clear(); }

  private:
    struct Entry {
        std::string Message;
        std::unique_ptr<TErrorItem> Item;
    };
    std::vector<Entry> entries;
};

} // namespace tessaly
