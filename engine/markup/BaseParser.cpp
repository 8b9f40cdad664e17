/*
 * Reads Source in one forward pass into a linked node list: Parse looks at each "<" and calls
 * TagStep or TextStep, and TagStep hands the rest of a tag to AttributeStep, or to CommentStep
 * when the name begins with "!--". Every step appends its node after CurrentNode and moves the
 * shared 1-based Position on. Call runs the hooks at fixed points with the node, Source and
 * Position, so a hook can take a construct over. SetText normally comes first and puts in place
 * the start node that Parse removes at the end. Errors become coded items whose line and column
 * come from a cached count of line feeds.
 */
#include "engine/markup/BaseParser.h"

#include "engine/markup/AttributeValues.h"
#include "engine/markup/Entities.h"
#include "engine/markup/TextCompare.h"

#include <algorithm>

namespace tessaly {

TBaseParser::TBaseParser() = default;

// Nodes go back to the pool before the error items are freed.
TBaseParser::~TBaseParser() {
    Clear();
    ClearErrors();
}

void TBaseParser::SetText(std::string Text) {
    // The old nodes may view the old text: they go first.
    Clear();
    Source = std::move(Text);
    // Positions are 1-based int32 values, so Size is the last valid position and Size + 1 means
    // past the end.
    Size = static_cast<std::int32_t>(Source.size());
    // The cache may hold a count for the old buffer; an empty cache makes LocateInSource count
    // again from position 1.
    lineCache = {};
    Position = 1;
    CurrentOption = nullptr;
    // The start node gives AppendAfterCursor a node to append after, even before anything is read.
    // Parse unlinks and frees it when the pass ends.
    TNode* start = NewNode();
    start->SetNodeType(ntStart);
    FirstNode = start;
    CurrentNode = start;
}

void TBaseParser::Clear() {
    ReleaseAll(FirstNode);
    // No node is left that could view Source, so OwnTexts has nothing to copy until new views are
    // made.
    viewsMade = false;
    FirstNode = nullptr;
    CurrentNode = nullptr;
    CurrentOption = nullptr;
}

void TBaseParser::OwnTexts() {
    // This is cleared before the copy loop, so sourceText copies every text from now on, whatever
    // the loop finds.
    BorrowSource = false;
    if (!viewsMade)
        return;
    for (TNode* n = FirstNode; n != nullptr; n = n->Next) {
        n->Name.MakeOwned();
        n->Value.MakeOwned();
    }
    viewsMade = false;
}

std::string TBaseParser::TakeText() {
    Clear();
    std::string text = std::move(Source);
    // A moved-from string has no guaranteed content, so it is emptied to match Size 0.
    Source.clear();
    Size = 0;
    Position = 1;
    lineCache = {};
    return text;
}

void TBaseParser::ClearErrors() {
    Errors.Clear();
}

void TBaseParser::ParseText(std::string Text) {
    SetText(std::move(Text));
    Parse();
}

bool TBaseParser::Call(const TParseEvent& Hook, TNode* Node) {
    // With no hook set, or a hook that leaves Handled false, the parser reads the construct
    // itself.
    bool handled = false;
    if (Hook)
        Hook(Node, Source, Position, handled);
    return handled;
}

void TBaseParser::Parse() {
    if (FirstNode == nullptr || FirstNode->NodeType() != ntStart) {
        // Parse without SetText: start a list of our own so nothing is lost.
        TNode* start = NewNode();
        start->SetNodeType(ntStart);
        start->Next = FirstNode;
        if (FirstNode != nullptr)
            FirstNode->Prev = start;
        FirstNode = start;
        if (CurrentNode == nullptr)
            CurrentNode = start;
    }
    // Unidentified-tag reports are made once per name in each pass.
    ReportedNames.clear();
    while (Position <= Size) {
        const std::int32_t before = Position;
        // The Position < Size test keeps Position + 1 in range. A "<" as the last character, or
        // one not followed by a tag-start character, is read as text.
        if (At(Position) == '<' && Position < Size && CanStartTag(At(Position + 1)))
            TagStep();
        else
            TextStep();
        // A step that did not move the cursor (for example a hook that set Handled but left
        // Position) would repeat forever, so the pass stops with an error.
        if (Position == before) {
            ReportError(ecInfiniteLoopProtection, {Position});
            break;
        }
    }
    ParsingTag = nullptr;
    // The start node is unlinked, so the list begins at the first node read, or is empty when
    // nothing was read. The cursor is left on that first node.
    TNode* start = FirstNode;
    FirstNode = start->Next;
    FreeNode(start);
    CurrentNode = FirstNode;
    if (FirstNode != nullptr)
        FirstNode->Prev = nullptr;
}

void TBaseParser::TagStep() {
    if (Call(OnBeforeTag, CurrentNode))
        return;
    // A hook that left the tag to the parser may still have moved the cursor,
    // up to the end of the text: then there is no tag left to read.
    if (Position > Size)
        return;
    // The position of "<" is kept because CommentStep measures the comment body from it.
    const std::int32_t tagStart = Position;
    ++Position;
    // The name runs up to white space or ">", so in "<a href=x>" it is "a". A "/" is kept in the
    // name at this stage.
    std::int32_t n = 0;
    while (Position + n <= Size) {
        const char c = At(Position + n);
        if (IsWhiteSpace(c) || c == '>')
            break;
        ++n;
    }
    if (Position + n > Size)
        ReportError(ecExpectWhiteSpaceOrEnd, {Position + n});

    // Worked case "<br/>": the scan gives "br/" with n = 3, the last character is "/" and ">"
    // follows, so the node is named "br" and flagged as an empty element.
    const bool emptyElement =
        n > 0 && At(Position + n - 1) == '/' && Position + n <= Size && At(Position + n) == '>';
    TNode* tag =
        NewNode(ntTag, sourceText(text(Position, emptyElement ? n - 1 : n)), TNodeText("#tag"));
    if (emptyElement)
        tag->SetFlags(EmptyElement);
    AppendAfterCursor(CurrentNode, tag);
    Position += n;
    // Hooks can tell from ParsingTag which node is the tag being read; it is reset on every way
    // out of this method.
    ParsingTag = tag;

    if (tag->Name.starts_with("!--")) {
        CommentStep(tag, tagStart);
    } else {
        if (Call(OnTag, CurrentNode)) {
            ParsingTag = nullptr;
            return;
        }
        // Worked case "<br />": AttributeStep skips the space and stops at "/"; the loop then
        // breaks there, and the "/" sets the empty-element flag below.
        while (Position <= Size && At(Position) != '>') {
            // A "/" ends the tag only right before its ">" (or the end of the
            // text); elsewhere it stands between attributes and is passed over.
            if (At(Position) == '/') {
                if (Position == Size || At(Position + 1) == '>')
                    break;
                ++Position;
                continue;
            }
            const std::int32_t before = Position;
            AttributeStep();
            // This is the same guard as in Parse: an attribute step that does not advance would
            // loop forever inside the tag.
            if (Position == before) {
                ReportError(ecInfiniteLoopProtection, {Position});
                ParsingTag = nullptr;
                return;
            }
        }
        if (Position <= Size && At(Position) == '/') {
            tag->SetFlags(tag->Flags() | EmptyElement);
            ++Position;
        }
        if (Call(OnAfterTag, CurrentNode)) {
            ParsingTag = nullptr;
            return;
        }
    }
    ParsingTag = nullptr;
    // Each way the tag ends leaves Position on its ">" (CommentStep included), and it is consumed
    // here.
    if (Position <= Size && At(Position) == '>')
        ++Position;
}

void TBaseParser::CommentStep(TNode* Tag, std::int32_t TagStart) {
    if (Call(OnBeforeComment, CurrentNode))
        return;
    // The body starts right after "<!--". As in the browser, "<!-->" and
    // "<!--->" are empty comments; any other body ends at the first "-->"
    // or "--!>", or at the last character.
    const std::int32_t bodyStart = TagStart + 4;
    std::int32_t bodyEnd = Size; // 1-based position just past the body
    std::int32_t closeLength = 3;
    if (bodyStart <= Size && At(bodyStart) == '>') {
        bodyEnd = bodyStart;
        closeLength = 1;
    } else if (bodyStart < Size && At(bodyStart) == '-' && At(bodyStart + 1) == '>') {
        bodyEnd = bodyStart;
        closeLength = 2;
    } else if (bodyStart <= Size) {
        // One scan from "--" to "--": the body ends at the first one
        // followed by ">" or "!>".
        const std::string_view source = Source;
        for (std::size_t dashes = source.find("--", static_cast<std::size_t>(bodyStart - 1));
             dashes != std::string_view::npos; dashes = source.find("--", dashes + 1)) {
            const std::string_view after = source.substr(dashes + 2);
            if (after.starts_with('>') || after.starts_with("!>")) {
                bodyEnd = static_cast<std::int32_t>(dashes) + 1;
                closeLength = after.starts_with('>') ? 3 : 4;
                break;
            }
        }
    }
    // When the text ends inside "<!--", bodyStart is past Size; the clamp gives an empty body, and
    // the min below keeps the slice start in range.
    if (bodyEnd < bodyStart)
        bodyEnd = bodyStart;
    // The node read as a tag becomes the comment: Name holds the body. The flags are reset because
    // a name such as "!--/" from "<!--/>" may have set the empty-element flag.
    Tag->SetNodeType(ntComment);
    Tag->Value = "#comment";
    Tag->Name = sourceText(text(std::min(bodyStart, Size + 1), bodyEnd - bodyStart));
    Tag->SetOption(nullptr);
    Tag->SetFlags(0);
    Position = bodyEnd + closeLength - 1;
    Call(OnAfterComment, CurrentNode);
}

void TBaseParser::AttributeStep() {
    while (Position <= Size) {
        const char c = At(Position);
        // A "?" that closes a processing instruction ("?>") is passed over
        // like white space; every other character may start a name (a "!"
        // too: "<![if !IE]>").
        if (IsWhiteSpace(c) || (c == '?' && (Position == Size || At(Position + 1) == '>')))
            ++Position;
        else
            break;
    }
    // A "/" is left for TagStep, which decides whether it ends the tag.
    if (Position <= Size && At(Position) == '/')
        return;
    const std::int32_t beforeHook = Position;
    if (Call(OnBeforeAttribute, CurrentNode))
        return;
    // A hook that took something (server code between attributes) leaves
    // the cursor before the white space that follows it.
    if (Position != beforeHook) {
        while (Position <= Size && IsWhiteSpace(At(Position)))
            ++Position;
        if (Position > Size || At(Position) == '/' || At(Position) == '>')
            return;
    }

    // Name scan: the name runs up to white space, "=" or ">"; after white
    // space, "=" gives the name a value, ">" ends the tag and anything else
    // begins the next attribute.
    enum class End { Equals, Greater, Other, EndOfText } end;
    // Worked case "a = b": the name ends at the space, the skip reaches "=", Position moves past
    // it, and the value scan below skips the space before "b".
    std::int32_t p = Position;
    while (p <= Size && !IsWhiteSpace(At(p)) && At(p) != '=' && At(p) != '>')
        ++p;
    const std::int32_t nameEnd = p; // just past the last name character
    while (p <= Size && IsWhiteSpace(At(p)))
        ++p;
    if (p > Size) {
        ReportCode(ecUnexpectedEOF);
        end = End::EndOfText;
    } else if (At(p) == '=') {
        end = End::Equals;
    } else if (At(p) == '>') {
        end = End::Greater;
    } else {
        end = End::Other;
    }
    // Worked case "<a >": the white space skip lands on ">", there is no name, and nothing is
    // appended. Position has still moved, so TagStep's guard does not fire.
    if (end == End::Greater && p == Position)
        return;

    const std::string_view name = text(Position, nameEnd - Position);
    std::string_view value;
    // After End::Other the next attribute begins at p, so "x y" gives an attribute x with an empty
    // value, and y is read on the next call.
    Position = end == End::Equals ? p + 1 : p;

    if (end == End::Equals || end == End::EndOfText) {
        while (Position <= Size && IsWhiteSpace(At(Position)))
            ++Position;
        const std::int32_t valueStart = Position;
        std::int32_t q = Position;
        for (;;) {
            if (q > Size) {
                ReportCode(ecUnexpectedEOF);
                break;
            }
            const char c = At(q);
            // Only a quote that opens the value starts a quoted run; a quote
            // inside an unquoted value is an ordinary character of it.
            if ((c == '"' || c == '\'') && q == valueStart) {
                // Source.find takes a 0-based index, so 1-based q looks from just past the opening
                // quote. close + 2 is the 1-based position just after the closing quote, so the
                // value keeps both quotes. An unclosed quote takes the rest of the text.
                const std::size_t close = Source.find(c, static_cast<std::size_t>(q));
                q = close == std::string::npos ? Size + 1 : static_cast<std::int32_t>(close) + 2;
                break;
            }
            // An unquoted value stops only at white space or ">"; a "/" stays in it, so in "b=c/>"
            // the value is "c/".
            if ((IsWhiteSpace(c) && q > valueStart) || c == '>')
                break;
            ++q;
        }
        value = text(std::min(valueStart, Size + 1), q - valueStart);
        Position = q;
    }
    // The name and value are views or copies of Source, depending on BorrowSource, through
    // sourceText.
    AppendAfterCursor(CurrentNode, NewNode(ntAttribute, sourceText(name), sourceText(value)));
    Call(OnAfterAttribute, CurrentNode);
}

bool TBaseParser::CanStartTag(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '/' || C == '!' || C == '?' ||
           C == '%';
}

void TBaseParser::TextStep() {
    if (Call(OnBeforeText, CurrentNode))
        return;
    std::int32_t count = 0;
    if (Position <= Size) {
        // The search starts one character past Position, so a "<" that Parse judged to be text is
        // taken into this run. Worked case "a <= b": the second call at Position 3 finds no later
        // "<" and makes the text "<= b".
        const std::size_t next = Source.find('<', static_cast<std::size_t>(Position));
        const std::int32_t stop =
            next == std::string::npos ? Size + 1 : static_cast<std::int32_t>(next) + 1;
        count = stop - Position;
    }
    if (count > 0) {
        AppendAfterCursor(CurrentNode,
                          NewNode(ntText, sourceText(text(Position, count)), TNodeText("#text")));
        Position += count;
    } else {
        // count is 0 only when a hook moved Position past the end; stepping on keeps Parse's loop
        // from stopping with an error.
        ++Position;
    }
    Call(OnAfterText, CurrentNode);
}

void TBaseParser::ReportError(std::uint8_t Code, const TErrorArgs& Args) {
    std::int32_t pos = 0, line = 0, column = 0;
    if (!Args.empty()) {
        // The position is taken from the last argument, and only when that argument is an integer;
        // otherwise line, column and position stay 0.
        if (const auto* last = std::get_if<std::int32_t>(&Args.back())) {
            pos = *last;
            if (Code == ecCompilerMessage) {
                // Compiler messages carry their own line and column as the second and third
                // arguments, so they are not counted in Source.
                const auto* l = Args.size() > 1 ? std::get_if<std::int32_t>(&Args[1]) : nullptr;
                const auto* c = Args.size() > 2 ? std::get_if<std::int32_t>(&Args[2]) : nullptr;
                line = l != nullptr ? *l : 0;
                column = c != nullptr ? *c : 0;
            } else {
                LocateInSource(pos, line, column);
            }
        }
    }
    if (Code == ecUnidentifiedTag && !Args.empty()) {
        if (const auto* name = std::get_if<std::string>(&Args.front())) {
            if (!ReportedNames.insert(*name).second)
                return;
        }
    }
    auto item = std::make_unique<TErrorItem>(Code, Args);
    item->Column = column;
    item->Line = line;
    item->Position = pos;
    // The message is built before the item is moved into the list.
    std::string message = item->BuildMessage();
    Errors.Add(std::move(message), std::move(item));
}

void TBaseParser::LineColumn(const std::string& Text, std::int32_t Position, std::int32_t& Line,
                             std::int32_t& Column) {
    const auto len = static_cast<std::int32_t>(Text.size());
    std::int32_t pos = std::max(1, std::min(Position, len));
    Line = 1;
    std::int32_t lastLf = 0;
    for (std::int32_t i = 1; i < pos && i <= len; ++i) {
        if (Text[static_cast<std::size_t>(i - 1)] == '\n') {
            ++Line;
            lastLf = i;
        }
    }
    Column = pos - lastLf;
}

void TBaseParser::LocateInSource(std::int32_t Position, std::int32_t& Line, std::int32_t& Column) {
    const auto len = static_cast<std::int32_t>(Source.size());
    const std::int32_t pos = std::max(1, std::min(Position, len));
    TLineCache& c = lineCache;
    // The cached count is valid only for the same buffer and length, and only counting forward. An
    // earlier position, a reallocated Source or a new length starts the count again from position
    // 1.
    if (c.Text != Source.data() || c.Size != Source.size() || pos < c.Position)
        c = TLineCache{Source.data(), Source.size()};
    for (std::int32_t i = c.Position; i < pos; ++i) {
        if (Source[static_cast<std::size_t>(i - 1)] == '\n') {
            ++c.Line;
            c.LastLf = i;
        }
    }
    c.Position = pos;
    Line = c.Line;
    Column = pos - c.LastLf;
}

TNode* TBaseParser::NextTag(TNode* Node) {
    if (Node == nullptr)
        return nullptr;
    // Attributes, text and comments are passed over, so only tags are returned.
    for (TNode* n = Node->Next; n != nullptr; n = n->Next)
        if (n->NodeType() == ntTag)
            return n;
    return nullptr;
}

TNode* TBaseParser::TagOf(TNode* Node) {
    // The walk stops at the first node that is not an attribute. For a tag this is the tag itself;
    // for text or a comment it is that node.
    while (Node != nullptr && Node->NodeType() == ntAttribute)
        Node = Node->Prev;
    return Node;
}

TNode* TBaseParser::FindClosingTag(TNode* Node) {
    if (Node == nullptr)
        return nullptr;
    const TNode* owner = TagOf(Node);
    if (owner != nullptr && owner->IsEmptyElement())
        return nullptr;
    const std::string_view name = Node->Name;
    // Same-named tags nest. In "<b><b></b></b>" from the first tag, depth goes 1, 2, 1, 0, so the
    // last "</b>" is returned. Empty elements and other names leave depth alone.
    int depth = 1;
    TNode* cursor = Node;
    do {
        cursor = NextTag(cursor);
        if (cursor != nullptr && !cursor->IsEmptyElement()) {
            const std::string_view n = cursor->Name;
            if (n == name)
                ++depth;
            else if (n.size() == name.size() + 1 && n[0] == '/' && n.substr(1) == name)
                --depth;
        }
    } while (depth != 0 && cursor != nullptr);
    return depth == 0 ? cursor : nullptr;
}

const TNode* TBaseParser::FirstAttributeOfCurrent() const {
    const TNode* n = CurrentNode;
    if (n == nullptr || n->NodeType() == ntText)
        return nullptr;
    if (n->NodeType() == ntAttribute) {
        n = TagOf(const_cast<TNode*>(n));
        // The owner's Next is its first attribute when it has any. Callers stop at the first node
        // that is not an attribute.
        return n != nullptr ? n->Next : nullptr;
    }
    if (n->NodeType() == ntTag)
        return n->Next;
    // For any other node type (a comment or the start node) the node itself is returned. It is not
    // an attribute, so the lookup loops end at once.
    return n;
}

namespace {

bool sameName(std::string_view a, std::string_view b, bool caseSensitive) {
    return caseSensitive ? a == b : SameText(a, b);
}

} // namespace

bool TBaseParser::HasAttribute(std::string_view Name, bool CaseSensitive) const {
    for (const TNode* n = FirstAttributeOfCurrent(); n != nullptr && n->NodeType() == ntAttribute;
         n = n->Next)
        if (sameName(n->Name, Name, CaseSensitive))
            return true;
    return false;
}

std::string TBaseParser::GetAttribute(std::string_view Name, std::string_view Default,
                                      bool CaseSensitive) const {
    // On a text node the result is empty rather than Default.
    if (CurrentNode != nullptr && CurrentNode->NodeType() == ntText)
        return {};
    for (const TNode* n = FirstAttributeOfCurrent(); n != nullptr && n->NodeType() == ntAttribute;
         n = n->Next)
        if (sameName(n->Name, Name, CaseSensitive))
            return AttributeText(n->Value);
    return std::string(Default);
}

bool TryParseInt(std::string_view Text, std::int32_t& Value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
        negative = Text[i] == '-';
        ++i;
    }
    // Worked cases: "$FF" gives 255, "-0x10" gives -16, and "+" or "$" alone fail at the length
    // test below.
    int base = 10;
    if (i < Text.size() && Text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < Text.size() && Text[i] == '0' &&
               (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= Text.size())
        return false;
    std::int64_t v = 0;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        // Hexadecimal may spell the full unsigned 32-bit range (as "$FFFFFFFF").
        if (v > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL))
            return false;
    }
    // Hexadecimal above the int32 maximum wraps as a 32-bit pattern, so "$FFFFFFFF" gives -1.
    if (base == 16 && v > 0x7FFFFFFFLL)
        v -= 0x100000000LL;
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFFLL || v < -0x80000000LL)
        return false;
    Value = static_cast<std::int32_t>(v);
    return true;
}

std::string AttributeText(std::string_view Value) {
    // The value as the attribute scan keeps it, quotes included, is unquoted first, then entities
    // are translated.
    return TranslateEntities(UnquotedPart(Value));
}

bool BoolOfValue(std::string_view Value, bool Default) {
    if (SameText(Value, "true"))
        return true;
    if (SameText(Value, "false"))
        return false;
    std::int32_t n;
    // An empty value (a missing attribute, since GetAttributeBool passes "" as the default) is not
    // a number, so Default is returned.
    if (TryParseInt(Value, n))
        return n != 0;
    return Default;
}

std::int32_t IntOfValue(std::string_view Value, std::int32_t Default) {
    std::int32_t n;
    if (TryParseInt(Value, n))
        return n;
    return Default;
}

bool TBaseParser::GetAttributeBool(std::string_view Name, bool Default, bool CaseSensitive) const {
    return BoolOfValue(GetAttribute(Name, "", CaseSensitive), Default);
}

std::int32_t TBaseParser::GetAttributeInt(std::string_view Name, std::int32_t Default,
                                          bool CaseSensitive) const {
    return IntOfValue(GetAttribute(Name, "", CaseSensitive), Default);
}

} // namespace tessaly
