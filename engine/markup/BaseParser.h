// TBaseParser: the forgiving markup parser and its node list.
//
// Turns any angle-bracket text (web pages and engine data files alike) into
// the flat node list of NodePool.h in one forward pass. It never rejects
// input and never stops early: problems become coded error items in Errors.
// Where it must decide what is a tag, an attribute or text it reads the way
// browsers do, so that writing the list back never changes what a page says.
// Nine hooks let an owner watch every construct, take one over (Handled),
// move the cursor and append nodes itself. The parser also offers the list
// navigation (NextTag, TagOf, FindClosingTag) and the attribute lookups on the
// tag under CurrentNode. Positions are 1-based.
#pragma once

#include "engine/markup/ErrorList.h"
#include "engine/markup/NodePool.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

namespace tessaly {

// A hook: (Node, Source, Position, Handled). Node is CurrentNode at the call;
// the hook may move Position, append nodes after CurrentNode and set Handled.
using TParseEvent =
    std::function<void(TNode* Node, std::string& Source, std::int32_t& Position, bool& Handled)>;

class TBaseParser {
  public:
    TBaseParser();
    virtual ~TBaseParser();
    TBaseParser(const TBaseParser&) = delete;
    TBaseParser& operator=(const TBaseParser&) = delete;

    // Loads Text: old nodes released, cursor on 1, a start node in place.
    void SetText(std::string Text);
    // Parses the text loaded by SetText into the node list.
    void Parse();
    virtual void ParseText(std::string Text);
    // Releases every node of the list.
    void Clear();
    // Releases every node and empties the text, handing back the text's
    // memory for the next one.
    std::string TakeText();
    // Frees every error item and empties Errors.
    void ClearErrors();

    void ReportError(std::uint8_t Code, const TErrorArgs& Args);
    void ReportCode(std::uint8_t Code) { ReportError(Code, {}); }
    static void LineColumn(const std::string& Text, std::int32_t Position, std::int32_t& Line,
                           std::int32_t& Column);

    // Navigation over the list (they look only at the node passed in).
    static TNode* NextTag(TNode* Node);
    static TNode* TagOf(TNode* Node);
    static TNode* FindClosingTag(TNode* Node);
    // The node the attribute lookups start from (the first attribute of the
    // tag at or before CurrentNode), or nullptr for none.
    const TNode* FirstAttributeOfCurrent() const;

    // Attribute lookups on the tag that owns CurrentNode.
    bool HasAttribute(std::string_view Name, bool CaseSensitive) const;
    std::string GetAttribute(std::string_view Name, std::string_view Default,
                             bool CaseSensitive) const;
    bool GetAttributeBool(std::string_view Name, bool Default, bool CaseSensitive) const;
    std::int32_t GetAttributeInt(std::string_view Name, std::int32_t Default,
                                 bool CaseSensitive) const;

    std::unordered_set<std::string> ReportedNames;
    TErrorList Errors;
    TParseEvent OnBeforeAttribute;
    TParseEvent OnAfterTag;
    TParseEvent OnBeforeTag;
    TParseEvent OnTag;
    TParseEvent OnAfterAttribute;
    TParseEvent OnBeforeText;
    TParseEvent OnAfterText;
    TParseEvent OnBeforeComment;
    TParseEvent OnAfterComment;
    TNode* FirstNode = nullptr;
    TNode* CurrentNode = nullptr;
    TTagOption* CurrentOption = nullptr;
    std::string Source;
    std::int32_t Size = 0;
    std::int32_t Position = 1;

    // While a tag is being read: its node (hooks must not release it).
    TNode* ParsingTag = nullptr;

    // When set, the nodes the parser makes view their names and values in
    // Source instead of copying them. The owner must then keep Source
    // unchanged at its place until the list is released (SetText, TakeText
    // and Clear release it first), or call OwnTexts before it lets anyone
    // change Source.
    bool BorrowSource = false;
    // Gives every node of the list a copy of the texts it views in Source,
    // and makes no more views.
    void OwnTexts();

  private:
    char At(std::int32_t Pos) const { return Source[static_cast<std::size_t>(Pos - 1)]; }
    // Count characters of Source from the 1-based position From (fewer at
    // its end).
    std::string_view text(std::int32_t From, std::int32_t Count) const {
        return std::string_view(Source).substr(static_cast<std::size_t>(From - 1),
                                               static_cast<std::size_t>(Count));
    }
    // Slice of Source as a node text: a view when BorrowSource allows it.
    // A text short enough for the string's own buffer moves with the string
    // object: views are made only into a buffer of its own.
    TNodeText sourceText(std::string_view Slice) {
        if (!BorrowSource || Source.capacity() <= std::string().capacity())
            return TNodeText(Slice);
        TNodeText text = TNodeText::Borrowed(Slice);
        viewsMade = viewsMade || text.IsBorrowed();
        return text;
    }
    // Some node of the list may view Source.
    bool viewsMade = false;
    // True for a character that makes a "<" before it open a tag: a letter,
    // "/" (closing tags), "!" (comments, declarations), "?" (processing
    // instructions) and "%" (server code). Any other "<" is text, as in a
    // browser ("a <= b", "x < 3").
    static bool CanStartTag(char C);
    bool Call(const TParseEvent& Hook, TNode* Node);
    void TagStep();
    void CommentStep(TNode* Tag, std::int32_t TagStart);
    void AttributeStep();
    void TextStep();
    // LineColumn on Source. Messages mostly come in text order, so the count
    // of lines goes on from the last position asked about while Source is
    // still the same buffer of the same length.
    void LocateInSource(std::int32_t Position, std::int32_t& Line, std::int32_t& Column);

    struct TLineCache {
        const char* Text = nullptr;
        std::size_t Size = 0;
        std::int32_t Position = 1; // lines are counted up to (not including) here
        std::int32_t Line = 1;
        std::int32_t LastLf = 0; // position of the last LF before Position, or 0
    } lineCache;
};

// Converts a value read from markup: decimal with optional sign, or
// hexadecimal after "$" or "0x". False when Text is not such a number.
bool TryParseInt(std::string_view Text, std::int32_t& Value);
// A raw attribute value as the attribute lookups give it: unquoted, with its
// entities translated.
std::string AttributeText(std::string_view Value);
// An attribute value as GetAttributeBool reads it: "true" or "false" (letters
// compared without case) or a number, 0 being false; Default otherwise.
bool BoolOfValue(std::string_view Value, bool Default);
// An attribute value as GetAttributeInt reads it: a number, or Default.
std::int32_t IntOfValue(std::string_view Value, std::int32_t Default);

} // namespace tessaly
