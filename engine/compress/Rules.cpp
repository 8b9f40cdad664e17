// The tag and attribute rules: attribute-rule matching while a tag is parsed,
// and the rule pass over the finished node list.
//
// The rule pass edits the list in place in four walks: comments go, tags
// marked DeleteTag go (with their closing tags for containers), adjacent
// texts are joined, and then every tag's option acts on the text before it,
// on its name, on the text after it and on its attributes' quotes. Nothing is
// copied; a deleted node is released at once.
#include "engine/compress/Compressor.h"

#include "engine/markup/AttributeValues.h"
#include "engine/markup/ClosingTagIndex.h"
#include "engine/markup/TextCompare.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

bool isQuote(char C) {
    return C == '"' || C == '\'';
}

// The value of a raw attribute value without its quotes (see Unquote).
std::string_view unquoted(std::string_view Value) {
    if (Value.empty() || !isQuote(Value[0]))
        return Value;
    const std::size_t close = Value.find(Value[0], 1);
    return close == std::string_view::npos ? std::string_view() : Value.substr(1, close - 1);
}

// The characters before the first white space (see FirstWord).
std::string_view firstWord(std::string_view Value) {
    std::size_t n = 0;
    while (n < Value.size() && !IsWhiteSpace(Value[n]))
        ++n;
    return Value.substr(0, n);
}

// Right contains Left, letters compared without case.
bool containsText(std::string_view Right, std::string_view Left) {
    if (Left.size() > Right.size())
        return false;
    if (Left.empty())
        return true;
    const char first = UpCaseAscii(Left[0]);
    const std::string_view rest = Left.substr(1);
    for (std::size_t i = 0; i + Left.size() <= Right.size(); ++i)
        if (UpCaseAscii(Right[i]) == first && SameText(Right.substr(i + 1, rest.size()), rest))
            return true;
    return false;
}

// A condition that looks for one character in the value of every attribute.
bool findsCharacter(const TAttrCondition& Condition) {
    return Condition.MatchValue == mvContains && !Condition.MatchName &&
           Condition.Value.size() == 1;
}

// Characters to look for; a letter stands for itself in both cases. One
// byte a character: the test of a value's character is one load.
class TCharacterSet {
  public:
    void Add(char C) {
        set(C);
        if (UpCaseAscii(C) != C)
            set(UpCaseAscii(C));
        else if (C >= 'A' && C <= 'Z')
            set(static_cast<char>(C + 32));
    }
    bool Holds(char C) const { return holds[static_cast<unsigned char>(C)]; }
    // True when some value holds one of the characters.
    bool InAnyValue(const TNameValues& Values) const {
        for (const TNameValue& pair : Values)
            for (const char c : pair.Value)
                if (Holds(c))
                    return true;
        return false;
    }

  private:
    void set(char C) { holds[static_cast<unsigned char>(C)] = true; }
    bool holds[256] = {};
};

bool compareHolds(TMatchValue Match, std::string_view Left, std::string_view Right) {
    switch (Match) {
    case mvStringMatch:
        return SameText(Left, Right);
    case mvEqual:
        return Left == Right;
    case mvNotEqual:
        return Left != Right;
    case mvLess:
        return CompareStr(Left, Right) < 0;
    case mvLessEqual:
        return CompareStr(Left, Right) <= 0;
    case mvGreater:
        return CompareStr(Left, Right) > 0;
    case mvGreaterEqual:
        return CompareStr(Left, Right) >= 0;
    case mvContains:
        return containsText(Right, Left);
    case mvNone:
        return true;
    }
    return false;
}

// Every run of white space becomes one space. A text with no run that
// changes (one that is longer than a space or not a space) is left as it is.
void packWhiteSpace(TNodeText& Node) {
    const std::string_view text = Node;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && (!IsWhiteSpace(text[i]) ||
                     (text[i] == ' ' && (i + 1 == n || !IsWhiteSpace(text[i + 1])))))
        ++i;
    if (i == n)
        return;
    // The packed text is built apart and then replaces the node's, which may
    // be a view of the page.
    char small[256];
    std::string large;
    char* const packed = n <= sizeof small ? small : (large.resize(n), large.data());
    std::memcpy(packed, text.data(), i);
    std::size_t out = i;
    while (i < n) {
        if (IsWhiteSpace(text[i])) {
            packed[out++] = ' ';
            while (++i < n && IsWhiteSpace(text[i])) {
            }
        } else {
            const std::size_t start = i;
            while (i < n && !IsWhiteSpace(text[i]))
                ++i;
            std::memcpy(packed + out, text.data() + start, i - start);
            out += i - start;
        }
    }
    Node.assign(std::string_view(packed, out));
}

// RemovePrecedingWhitespace on the text before a tag: 1 strips the white
// space at its end; 2 reduces it to one space, never touching the first
// character of the text.
void trimPrecedingWhiteSpace(TNodeText& Text, std::int32_t Mode) {
    std::size_t keep = Text.size();
    if (Mode == 1) {
        while (keep > 0 && IsWhiteSpace(Text[keep - 1]))
            --keep;
        Text.resize(keep);
    } else if (Mode == 2) {
        while (keep > 1 && IsWhiteSpace(Text[keep - 1]))
            --keep;
        if (keep < Text.size()) {
            // A space already there is kept, so that a view stays a view.
            if (Text[keep] == ' ') {
                Text.resize(keep + 1);
            } else {
                Text.resize(keep);
                Text += ' ';
            }
        }
    }
}

// Removes the quotes of a quoted raw value in place (see Unquote).
void removeQuotes(TNodeText& Value) {
    const std::size_t close = Value.find(Value[0], 1);
    if (close == TNodeText::npos)
        Value.clear();
    else
        Value.Narrow(1, close - 1);
}

} // namespace

bool TCompressor::IsClosingTagOf(const TNode* Tag, const TNode* Node) {
    if (Tag == nullptr || Node == nullptr || Node->NodeType() != ntTag || Node->Name.size() < 2 ||
        Node->Name[0] != '/' || Tag->Name.empty())
        return false;
    const std::string_view after = std::string_view(Node->Name).substr(1);
    return after.size() >= Tag->Name.size() &&
           SameText(after.substr(0, Tag->Name.size()), Tag->Name);
}

bool TCompressor::EvalCondition(const TAttrCondition& Condition, const TNameValues& Values) {
    for (auto pair = Values.rbegin(); pair != Values.rend(); ++pair) {
        if (Condition.MatchName && !SameText(pair->Name, Condition.Name))
            continue;
        if (compareHolds(Condition.MatchValue, Condition.Value, pair->Value))
            return true;
    }
    return false;
}

bool TCompressor::EvalConditions(const TAttrOption& Rule, const TNameValues& Values) {
    // Strictly left to right, starting from true: "a and b or c" is ((a and b) or c).
    // Only "or" on false and "and" on true can change the result, which then
    // becomes the condition's outcome.
    const TAttrConditions& conditions = Rule.Conditions;
    bool result = true;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const TAttrCondition& condition = conditions[i];
        if ((condition.BooleanOperation == boOr) == result)
            continue;
        if (!findsCharacter(condition)) {
            result = EvalCondition(condition, Values);
            continue;
        }
        // "c1 or c2 or ..." over conditions that each look for one character
        // holds when some value holds one of the characters: one pass.
        TCharacterSet characters;
        characters.Add(condition.Value[0]);
        while (i + 1 < conditions.size() && conditions[i + 1].BooleanOperation == boOr &&
               findsCharacter(conditions[i + 1]))
            characters.Add(conditions[++i].Value[0]);
        result = characters.InAnyValue(Values);
    }
    return result;
}

std::int32_t TCompressor::MatchAttrRules(TNode* FirstAttribute) {
    if (FirstAttribute == nullptr || FirstAttribute->NodeType() != ntAttribute)
        return -1;
    TNode* tag = FirstAttribute->Prev;
    const TTagOption* option = tag != nullptr ? tag->Option() : nullptr;
    if (option == nullptr || option->AttrOptions.empty())
        return -1;

    matchValues.clear();
    for (const TNode* a = FirstAttribute; a != nullptr && a->NodeType() == ntAttribute; a = a->Next)
        matchValues.push_back({a->Name, unquoted(a->Value)});

    // Every rule is matched against the attributes as they stand before any
    // deletion; then every matching rule deletes its attributes, from the
    // last declared on, and the first declared wins.
    matchedRules.clear();
    for (auto r = static_cast<std::int32_t>(option->AttrOptions.size()) - 1; r >= 0; --r)
        if (EvalConditions(option->AttrOptions[r], matchValues))
            matchedRules.push_back(r);
    std::int32_t result = -1;
    for (const std::int32_t r : matchedRules) {
        const TAttrOption& rule = option->AttrOptions[r];
        if (rule.DeleteAttr) {
            TNode* a = tag->Next;
            while (a != nullptr && a->NodeType() == ntAttribute) {
                TNode* next = a->Next;
                if (SameText(a->Name, rule.Name))
                    DeleteNode(a);
                a = next;
            }
        }
        result = r;
    }
    return result;
}

TTagOption* TCompressor::DeriveTagOption(const TAttrOption& Rule) {
    auto derived = std::make_unique<TTagOption>();
    derived->DeleteTag = Rule.DeleteTag;
    derived->RemoveQuote = Rule.RemoveQuote;
    derived->PackString = Rule.PackString;
    derived->RemovePrecedingWhitespace = Rule.RemovePrecedingWhitespace;
    derived->ReplaceWith = Rule.ReplaceWith;
    derived->Container = Rule.Container;
    derived->DeleteEmptyAttr = Rule.DeleteEmptyAttr;
    derived->OnOutputTag = Rule.OnOutputTag;
    derived->OnParseContent = Rule.OnParseContent;
    derived->OnOutputTagSlot = Rule.OnOutputTagSlot;
    derived->OnParseContentSlot = Rule.OnParseContentSlot;
    TTagOption* result = derived.get();
    DerivedOptions[derivedCount++] = std::move(derived);
    // Grow by half once the last slot is taken.
    const auto slots = static_cast<std::int32_t>(DerivedOptions.size());
    if (derivedCount == slots)
        DerivedOptions.resize(static_cast<std::size_t>((slots - 1) * 3 / 2 + 1));
    return result;
}

TTagOption* TCompressor::SharedDerivedOption(const TAttrOption& Rule) {
    const auto [at, added] = sharedDerived.try_emplace(&Rule, nullptr);
    if (added)
        at->second = DeriveTagOption(Rule);
    return at->second;
}

void TCompressor::OwnDerivedOption(TNode& Node) {
    for (const auto& [rule, option] : sharedDerived) {
        if (option == Node.Option()) {
            Node.SetOption(DeriveTagOption(*rule));
            return;
        }
    }
}

void TCompressor::DeleteNode(TNode* Node) {
    if (Node == FirstNode)
        FirstNode = Node->Next;
    if (Node == CurrentNode)
        CurrentNode = Node->Next != nullptr ? Node->Next : Node->Prev;
    UnlinkAndFree(Node);
}

TNode* TCompressor::StepVerbatim(TNode* Node, const TNode* PreTag, int& Depth) {
    Node = Node->Next;
    if (Node != nullptr) {
        if (IsClosingTagOf(PreTag, Node))
            --Depth;
        else if (SameText(Node->Name, PreTag->Name))
            ++Depth;
    }
    return Node;
}

void TCompressor::Optimize() {
    PruneNodes();
    KeepReopeningSpace();
    ApplyTagRules();
}

// One walk: a comment goes (when comments are removed), a tag whose option
// deletes it goes with its attributes and its closing tag (the content
// between them stays), and a text joins the text before it once what stood
// between them has gone.
void TCompressor::PruneNodes() {
    TClosingTagIndex closings;
    TNode* n = FirstNode;
    while (n != nullptr) {
        TNode* next = n->Next;
        switch (n->NodeType()) {
        case ntComment:
            if (RemoveComments)
                DeleteNode(n);
            break;
        case ntTag: {
            const TTagOption* option = n->Option();
            if (option == nullptr || !option->DeleteTag)
                break;
            TNode* closing = option->Container && !n->IsEmptyElement() ? closings.Find(n) : nullptr;
            DeleteNode(n);
            while (next != nullptr && next->NodeType() == ntAttribute) {
                TNode* attribute = next;
                next = next->Next;
                DeleteNode(attribute);
            }
            if (closing != nullptr) {
                if (closing == next)
                    next = closing->Next;
                closings.ClosingDeleted(closing);
                DeleteNode(closing);
            }
            break;
        }
        case ntText:
            if (n->Prev != nullptr && n->Prev->NodeType() == ntText) {
                n->Prev->Name += n->Name;
                DeleteNode(n);
            }
            break;
        default:
            break;
        }
        n = next;
    }
}

void TCompressor::ApplyTagRules() {
    TClosingTagIndex closings;
    const TTagOption* opt = nullptr;
    const TNode* preTag = nullptr;
    TNode* n = FirstNode;
    TNode* last = nullptr;
    while (n != nullptr) {
        TNode* next = n->Next;
        last = n;
        switch (n->NodeType()) {
        case ntTag:
            opt = n->Option();
            if (opt == nullptr)
                break;
            if (n->Prev != nullptr && n->Prev->NodeType() == ntText)
                trimPrecedingWhiteSpace(n->Prev->Name, opt->RemovePrecedingWhitespace);
            if (!opt->ReplaceWith.empty()) {
                if (opt->Container) {
                    if (TNode* closing = closings.Find(n)) {
                        const std::string oldName = closing->Name.str();
                        closing->Name = "/";
                        closing->Name.append(firstWord(opt->ReplaceWith));
                        closings.ClosingRenamed(closing, oldName);
                    }
                }
                n->Name = opt->ReplaceWith;
            }
            if (opt->PackString == 2)
                preTag = n;
            break;
        case ntText:
            if (opt == nullptr)
                break;
            if (opt->PackString == 1) {
                packWhiteSpace(n->Name);
            } else if (opt->PackString == 2 && preTag != nullptr) {
                // Skip the verbatim content up to the element's closing tag,
                // which is then handled as a tag.
                int depth = 0;
                do
                    next = n = StepVerbatim(n, preTag, depth);
                while (n != nullptr && depth >= 0);
                // The page ends inside the element: its content runs to the
                // end and keeps its last white space.
                if (n == nullptr)
                    return;
            } else if (opt->PackString == 3) {
                n->Name.clear();
                n->Value.clear();
            }
            break;
        case ntAttribute: {
            if (opt == nullptr || (!n->Name.empty() && (n->Name[0] == '\n' || n->Name[0] == '\r')))
                break;
            if (opt->DeleteEmptyAttr && unquoted(n->Value).empty()) {
                last = n->Prev;
                DeleteNode(n);
                break;
            }
            if (n->Value.empty() || !isQuote(n->Value[0]))
                break;
            if ((opt->RemoveQuote == 1 && !NeedsQuotes(n->Value)) ||
                (opt->RemoveQuote == 2 && !HasWhiteSpace(n->Value)) || opt->RemoveQuote == 3)
                removeQuotes(n->Value);
            break;
        }
        default:
            break;
        }
        n = next;
    }
    // A document ending in white space after its last tag loses that text.
    if (last != nullptr && last->NodeType() == ntText && last->Prev != nullptr &&
        std::all_of(last->Name.begin(), last->Name.end(), IsWhiteSpace))
        DeleteNode(last);
}

} // namespace tessaly
