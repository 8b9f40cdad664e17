/*
 * Turns an error item's code and arguments into its one-line message, and keeps messages in the
 * order they were added. BuildMessage reads arguments only through argText, so a missing argument
 * becomes an empty string instead of a failure. Compiler messages pass their first argument
 * through unchanged. Script errors with full details get their own prefix. Every other code gets
 * "[Error] (Line,Column): " followed by text chosen by the switch, or by the plainTexts table for
 * codes that only need fixed wording.
 */
#include "engine/markup/ErrorList.h"

namespace tessaly {

namespace {

// An index past the end gives the empty string; an integer argument is written in decimal.
std::string argText(const TErrorArgs& args, std::size_t index) {
    if (index >= args.size())
        return {};
    if (const auto* s = std::get_if<std::string>(&args[index]))
        return *s;
    return std::to_string(std::get<std::int32_t>(args[index]));
}

// Arguments joined by "." in the order of the given (1-based) indexes.
std::string dotted(const TErrorArgs& args, std::initializer_list<std::size_t> order) {
    std::string out;
    bool first = true;
    for (std::size_t i : order) {
        if (!first)
            out += '.';
        // With order {2, 1} and arguments "A", "B", this gives "B" first and then "A", so the
        // result is "B.A".
        out += argText(args, i - 1);
        first = false;
    }
    return out;
}

// Indexed by error code. Each null entry is a code that the switch or the checks before it handle;
// ecDebug (30) lies past the table's 30 entries and has its own case.
const char* const plainTexts[] = {
    nullptr,                           // 0
    "Unable To Open Output",           // 1
    "Unable To Open Input",            // 2
    "Expect White Space Or End",       // 3
    "Expect Tag End",                  // 4
    "Unexpected EOF",                  // 5
    "Unrecognised File Type",          // 6
    "Infinite Loop Protection",        // 7
    "CSS Failure",                     // 8
    "JScript Failure",                 // 9
    "VBScript Failure",                // 10
    "Unknown Error",                   // 11
    nullptr,                           // 12
    nullptr,                           // 13
    nullptr,                           // 14
    nullptr,                           // 15
    nullptr,                           // 16
    nullptr,                           // 17
    nullptr,                           // 18
    nullptr,                           // 19
    nullptr,                           // 20
    nullptr,                           // 21
    "Function Type Mismatch",          // 22
    "Unrecognised Built in procedure", // 23
    nullptr,                           // 24
    "Duplicate",                       // 25
    "Unknown FileVersion",             // 26
    "Unknown FileFormat",              // 27
    "Unknown Tag",                     // 28
    "Unknown Attribute",               // 29
};

} // namespace

std::string TErrorItem::BuildMessage() const {
    if (Code == ecCompilerMessage)
        return argText(Args, 0);
    // Needs exactly three arguments and a non-empty text; for example ("boom", 4, 7) gives
    // "[Script Error] (4,7): boom". Otherwise the item falls through to "Method Execution
    // Failure".
    if (Code == ecScriptError && Args.size() == 3 && !argText(Args, 0).empty()) {
        return "[Script Error] (" + argText(Args, 1) + "," + argText(Args, 2) +
               "): " + argText(Args, 0);
    }
    std::string msg =
        "[Error] (" + std::to_string(Line) + "," + std::to_string(Column) + "): ";
    switch (Code) {
    case ecUnidentifiedTag:
        return msg + "Unidentified Tag: " + argText(Args, 0);
    case ecNoPreTagFunction:
        return msg + "Unable To Find PreTag function: " + dotted(Args, {2, 1});
    case ecNoPostTagProcedure:
        return msg + "Unable To Find PostTag procedure: " + dotted(Args, {2, 1});
    case ecNoPreFileProcedure:
        return msg + "Unable To Find PreFile procedure: " + dotted(Args, {1, 2});
    case ecNoPostFileProcedure:
        return msg + "Unable To Find PostFile procedure: " + dotted(Args, {1, 2});
    case ecNoTagMethod:
        return msg + "Unable To Find Tag Method: " + dotted(Args, {3, 2, 1});
    case ecNoAttrsMethod:
        return msg + "Unable To Find Attrs Method" + dotted(Args, {4, 3, 2, 1});
    case ecIncorrectParameters:
        return msg + "Incorrect Parameters: " + argText(Args, 0);
    case ecIncorrectMethodParameters:
        return msg + "Incorrect Parameters: " + dotted(Args, {3, 2, 1});
    case ecQualifiedName:
        return msg + dotted(Args, {4, 3, 2, 1});
    case ecScriptError:
        return msg + "Method Execution Failure";
    case ecDebug:
        return msg + "Debug " + argText(Args, 0);
    default:
        // A code with neither a case nor a table text gets only the location prefix.
        if (Code < std::size(plainTexts) && plainTexts[Code] != nullptr)
            return msg + plainTexts[Code];
        return msg;
    }
}

// The message is stored as given, not rebuilt from Item; the list takes ownership of the item.
void TErrorList::Add(std::string Message, std::unique_ptr<TErrorItem> Item) {
    entries.push_back(Entry{std::move(Message), std::move(Item)});
}

std::string TErrorList::Text() const {
    std::string out;
    for (const Entry& e : entries) {
        out += e.Message;
        // The last message also ends in CR LF; an empty list gives an empty string.
        out += "\r\n";
    }
    return out;
}

} // namespace tessaly
