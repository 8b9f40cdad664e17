// The option model: what an engine data file says to do with which file, tag
// and attribute.
//
// A TFileOptionList holds the option sets of one engine data file in the order
// they were declared; FindOptionSet chooses a set for a file name by wildcard.
// A TTagOptionList is one set: its file-wide switches, the names of its six
// file-level handlers and its tag options, kept sorted by name (letters
// compared without case) so that Find and Lookup are binary searches. A tag
// option carries its attribute rules, each with its conditions. Lists own
// their items; a stored tag option never moves while its set lives, so nodes
// may point at it. Handler names are bound to HandlerSlots after loading.
#pragma once

#include "engine/markup/NodePool.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// What a handler slot is bound to.
enum THandlerKind : std::uint8_t { hkNone = 0, hkScript = 1, hkBuiltIn = 2 };

// The compressor's built-in content routines that a handler name can stand for.
enum TBuiltInRoutine : std::uint8_t {
    brScriptHandler = 0, // "_ScriptHandler"
    brJScript = 1,       // "_JScript"
    brVBScript = 2,      // "_VBScript"
    brCSS = 3,           // "_CSS"
    brFJScript = 4,      // "_FJScript"
    brFVBScript = 5,     // "_FVBScript"
    brFCSS = 6,          // "_FCSS"
};

// The binding of one handler name: nothing, a procedure of the compiled script
// (by its number) or a built-in routine.
struct HandlerSlot {
    THandlerKind Kind = hkNone;
    std::int32_t Procedure = -1;
    TBuiltInRoutine Routine = brScriptHandler;

    static HandlerSlot Script(std::int32_t Number) { return {hkScript, Number, brScriptHandler}; }
    static HandlerSlot BuiltIn(TBuiltInRoutine Routine) { return {hkBuiltIn, -1, Routine}; }
};

// How a condition compares its value with an attribute's value.
enum TMatchValue : std::uint8_t {
    mvStringMatch = 0,  // equal, ignoring the case of letters
    mvEqual = 1,        // equal, exactly
    mvNotEqual = 2,     // not exactly equal
    mvLess = 3,         // the condition's value sorts before the attribute's (byte order)
    mvLessEqual = 4,    // sorts before or is equal
    mvGreater = 5,      // sorts after
    mvGreaterEqual = 6, // sorts after or is equal
    mvContains = 7,     // the attribute's value contains the condition's, ignoring case
    mvNone = 8,         // always
};

// How a condition's outcome is folded into the result of the conditions before it.
enum TBooleanOperation : std::uint8_t { boAnd = 0, boOr = 1 };

struct TAttrCondition {
    std::string Name;
    std::string Value;
    TMatchValue MatchValue = mvStringMatch;
    bool MatchName = false;
    TBooleanOperation BooleanOperation = boAnd;
};

// The conditions of one rule in declared order; none means the rule always matches.
using TAttrConditions = std::vector<TAttrCondition>;

// An attribute rule: when its conditions hold for a tag's attributes, the tag
// gets an option derived from the rule's settings, and attributes called Name
// are deleted when DeleteAttr is set.
struct TAttrOption {
    std::string Name;
    std::string Value; // kept, not used by matching
    bool DeleteAttr = false;
    bool DeleteTag = false;
    std::int32_t RemoveQuote = 0;
    std::int32_t PackString = 0;
    std::string ReplaceWith;
    bool Container = false;
    std::int32_t RemovePrecedingWhitespace = 0;
    bool DeleteEmptyAttr = false;
    std::string OnOutputTag;
    std::string OnParseContent;
    TAttrConditions Conditions;
    HandlerSlot OnOutputTagSlot;
    HandlerSlot OnParseContentSlot;
};

// A tag's attribute rules in declared order.
using TAttrOptions = std::vector<TAttrOption>;

// What to do with one tag (closing tags have options of their own, "/p").
struct TTagOption {
    std::string Name;
    bool DeleteTag = false;
    std::int32_t RemoveQuote = 0;               // 0 to 3
    std::int32_t PackString = 0;                // 0 to 3
    std::int32_t RemovePrecedingWhitespace = 0; // 0 to 2
    std::string ReplaceWith;
    bool Container = false;
    bool DeleteEmptyAttr = false;
    std::string OnOutputTag;
    std::string OnParseTag;
    std::string OnParseContent;
    TAttrOptions AttrOptions;
    HandlerSlot OnOutputTagSlot;
    HandlerSlot OnParseTagSlot;
    HandlerSlot OnParseContentSlot;
};

using PTagOption = TTagOption*;

// One attribute of a tag as the conditions see it: its name and unquoted
// value, viewed where they are stored (the attribute's node while rules are
// matched).
struct TNameValue {
    std::string_view Name;
    std::string_view Value;
};
using TNameValues = std::vector<TNameValue>;

// The name of the option that tags without an option of their own get when a
// set ignores unknown tags (compared exactly).
inline constexpr std::string_view DefaultOptionName = "__default";

// The file-wide switches of one option set, the names of its six
// file-level handlers and their bindings.
struct TOptionSetSettings {
    std::string Wildcard;
    std::string Inherit;
    std::string Name;
    std::string Id;
    std::string PreTagHandler;
    std::string PostTagHandler;
    std::string PreFileHandler;
    bool RemoveComments = true;
    bool InTagOnPreTag = false;
    std::string PostFileHandler;
    bool IgnoreUnknownTags = false;
    TTagOption* DefaultOption = nullptr;
    std::string PostOptimizeHandler;
    std::string PostParseHandler;
    std::uint8_t CssBreakStyle = 0; // 0 CR LF, 1 LF, 2 none
    bool JsVariableRenaming = false;

    HandlerSlot PreTagSlot;
    HandlerSlot PostTagSlot;
    HandlerSlot PreFileSlot;
    HandlerSlot PostFileSlot;
    HandlerSlot PostOptimizeSlot;
    HandlerSlot PostParseSlot;
};

// One option set.
class TTagOptionList : public TOptionSetSettings {
  public:
    TTagOptionList() = default;
    TTagOptionList(const TTagOptionList&) = delete;
    TTagOptionList& operator=(const TTagOptionList&) = delete;

    // A set with the same settings and copies of the options (with their
    // rules and bindings). Reads neither the name index nor anything a
    // Lookup writes.
    std::unique_ptr<TTagOptionList> Copy() const;

    // Binary search by CompareText. Index is the option's position, or where
    // an option of that name would be inserted.
    bool Find(std::string_view Name, std::int32_t& Index) const;
    // Stores a copy of Option at its sorted place and returns the copy. Raises
    // EItemExists when the set already holds an option of that name.
    TTagOption* Add(TTagOption Option);
    // The option of a tag node by its name, otherwise DefaultOption. Finds
    // the same option as Find, through a hash index of the names.
    TTagOption* Lookup(const TNode* Node) const;
    // Called when a script renames an option: from then on Lookup searches
    // as Find does, since the index no longer matches the names.
    void NamesChanged() const { indexUsable = false; }

    std::int32_t Count() const { return static_cast<std::int32_t>(items.size()); }
    TTagOption* Items(std::int32_t Index) const { return items[Index].get(); }

  private:
    // Position + 1 of the option with a name in each slot (0: empty), a
    // power of two of slots, built at the first Lookup after an Add.
    void BuildIndex() const;
    std::vector<std::unique_ptr<TTagOption>> items;
    mutable std::vector<std::int32_t> nameIndex;
    mutable bool indexUsable = true;
};

// All option sets of an engine data file, in declared order.
class TFileOptionList {
  public:
    TFileOptionList() = default;
    TFileOptionList(const TFileOptionList&) = delete;
    TFileOptionList& operator=(const TFileOptionList&) = delete;

    // Appends a new set with its initial values and returns it.
    TTagOptionList* AddOptionSet();
    // Copies of every set (see TTagOptionList::Copy), in the same order.
    std::unique_ptr<TFileOptionList> Copy() const;
    // Index of the first set whose Wildcard matches the file name part of
    // FileName (folder removed), or -1.
    std::int32_t FindOptionSet(std::string_view FileName) const;
    // The open-dialog filter of the desktop program built from the sets.
    std::string GetFileFilter() const;

    std::int32_t Count() const { return static_cast<std::int32_t>(sets.size()); }
    TTagOptionList* Items(std::int32_t Index) const { return sets[Index].get(); }

  private:
    std::vector<std::unique_ptr<TTagOptionList>> sets;
};

// True when Name matches one of the ";"-separated patterns of Wildcard ("*"
// and "?", letters compared without case).
bool MatchesWildcard(std::string_view Wildcard, std::string_view Name);

} // namespace tessaly
