// White space that reopens formatting elements.
//
// A formatting element (b, i, a, font and the like) that an end tag closes
// from outside, as in "<p><b>x</p>" or "<h1><a id=x/>T</h1>" (a tag written
// "/>" stays open in HTML), stays in the browser's list of active formatting
// elements: the next text of the page, white space included, opens a copy of
// it first, and what follows goes inside that copy. Such white space is not
// collapsible even before a block: without it the copy would be opened
// further on, elsewhere in the tree. This pass follows the open elements and
// the active formatting elements the way the HTML parser does, roughly and
// erring towards keeping white space, and puts an empty custom node after
// each white-space text that would open copies, so that the tag after it
// does not strip it and it is not taken for the white space that ends the
// page.
#include "engine/compress/Compressor.h"
#include "engine/markup/TextCompare.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

namespace {

// What the model needs to know of an element, by name.
enum : std::uint32_t {
    kFormatting = 1 << 0,    // in the list of active formatting elements
    kMarker = 1 << 1,        // closing it clears the formatting opened inside
    kVoid = 1 << 2,          // no end tag, never open
    kClosesP = 1 << 3,       // its start tag closes an open p
    kHeading = 1 << 4,       // h1 to h6
    kSpaceAsIs = 1 << 5,     // white space inside is table or select text
    kCell = 1 << 6,          // td, th, caption: closed by the next row or cell
    kClosesCell = 1 << 7,    // its start tag closes an open cell
    kPScope = 1 << 8,        // an open p below it is out of reach
    kListStop = 1 << 9,      // a list item below it is out of reach
    kParagraph = 1 << 10,    // p
    kListItem = 1 << 11,     // li
    kDefinition = 1 << 12,   // dd, dt
    kTable = 1 << 13,        // table
    kPreformatted = 1 << 14, // pre, listing: their content is page text
    kReopens = 1 << 15,      // its start tag opens copies first
    kDocument = 1 << 16,     // html, head, body: never pushed nor popped
    kAnchor = 1 << 17,       // a: its start tag closes an active a
    kForeign = 1 << 18,      // svg, math: "/>" closes them
    kBreak = 1 << 19,        // br: its end tag is a br
    kTablePart = 1 << 20,    // its start tag is dropped outside a table
    kHeadOnly = 1 << 21,     // may stand before the body without opening it
    kRawText = 1 << 22,      // textarea, xmp, plaintext: their text is as written
    kSelect = 1 << 23,       // select: most tags inside it are dropped
    kTemplate = 1 << 24,     // template: document tags inside it are dropped
};

// A table of the names with a kind, open addressing on an FNV-1a hash of
// the lower-case name. Every name with a kind is shorter than longestName.
constexpr std::size_t longestName = 12;
constexpr std::size_t tableSize = 256;

struct TKindSlot {
    std::array<char, longestName> Name{};
    std::uint64_t Word = 0; // lowerWord of a name of at most 8 characters
    std::uint8_t Length = 0;
    std::uint32_t Kind = 0;
};

bool isAsciiLetter(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

char lowerAscii(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// The characters of a name of at most 8 in lower case, as one word (the
// bytes past the name zero): letters from "A" to "Z" get 0x20 added, all
// bytes at once.
std::uint64_t lowerWord(std::string_view Name) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high = 0x8080808080808080u;
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < Name.size(); ++i)
        w |= std::uint64_t{static_cast<unsigned char>(Name[i])} << (8 * i);
    const std::uint64_t low = w & ~high;
    const std::uint64_t fromA = low + (0x80 - 'A') * ones;     // high bit: low >= 'A'
    const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * ones; // high bit: low > 'Z'
    const std::uint64_t upper = fromA & ~pastZ & ~w & high;
    return w | (upper >> 2);
}

// A hash of the lower-case name: of its word (Word) when it has at most 8
// characters, FNV-1a of its characters otherwise.
std::uint32_t hashWord(std::uint64_t Word, std::size_t Length) {
    return static_cast<std::uint32_t>((Word * 0x9E3779B97F4A7C15u) >> 32) ^
           static_cast<std::uint32_t>(Length);
}

std::uint32_t hashName(std::string_view Name) {
    if (Name.size() <= 8)
        return hashWord(lowerWord(Name), Name.size());
    std::uint32_t h = 2166136261u;
    for (const char c : Name)
        h = (h ^ static_cast<unsigned char>(lowerAscii(c))) * 16777619u;
    return h;
}

const std::array<TKindSlot, tableSize>& kindTable() {
    static const std::array<TKindSlot, tableSize> table = [] {
        std::array<TKindSlot, tableSize> t{};
        const auto add = [&t](std::string_view List, std::uint32_t Flag) {
            std::size_t at = 0;
            while (at < List.size()) {
                std::size_t end = List.find(' ', at);
                if (end == std::string_view::npos)
                    end = List.size();
                const std::string_view name = List.substr(at, end - at);
                std::size_t slot = hashName(name) & (tableSize - 1);
                while (t[slot].Length != 0 &&
                       std::string_view(t[slot].Name.data(), t[slot].Length) != name)
                    slot = (slot + 1) & (tableSize - 1);
                std::copy(name.begin(), name.end(), t[slot].Name.begin());
                t[slot].Length = static_cast<std::uint8_t>(name.size());
                if (name.size() <= 8)
                    t[slot].Word = lowerWord(name);
                t[slot].Kind |= Flag;
                at = end + 1;
            }
        };
        add("a b big code em font i nobr s small strike strong tt u", kFormatting | kReopens);
        add("td th caption applet object marquee template", kMarker);
        add("area base basefont bgsound br col embed frame hr image img input keygen link meta "
            "param source track wbr",
            kVoid);
        add("address article aside blockquote center details dialog dir div dl fieldset "
            "figcaption figure footer header hgroup main menu nav ol p search section summary ul "
            "h1 h2 h3 h4 h5 h6 pre listing form plaintext xmp table hr dd dt li",
            kClosesP);
        add("h1 h2 h3 h4 h5 h6", kHeading);
        add("table tbody thead tfoot tr select option optgroup", kSpaceAsIs);
        add("td th caption", kCell);
        add("td th tr tbody thead tfoot caption colgroup", kClosesCell);
        add("applet caption html table td th marquee object template button", kPScope);
        add("ul ol dl table td th", kListStop);
        add("p", kParagraph);
        add("li", kListItem);
        add("dd dt", kDefinition);
        add("table", kTable);
        add("pre listing", kPreformatted);
        add("span img br input xmp", kReopens);
        add("html head body", kDocument);
        add("a", kAnchor);
        add("svg math", kForeign);
        add("br", kBreak);
        add("caption col colgroup tbody td tfoot th thead tr", kTablePart);
        add("textarea xmp plaintext", kRawText);
        add("html head body title meta link base script style noscript template", kHeadOnly);
        add("select", kSelect);
        add("template", kTemplate);
        return t;
    }();
    return table;
}

// An element by name (in any case): its kind and the hash of its name, so
// that names are compared only where their hashes agree.
struct TElement {
    std::string_view Name;
    std::uint32_t Kind = 0;
    std::uint32_t Hash = 0;

    bool SameName(const TElement& Other) const {
        return Hash == Other.Hash && SameText(Name, Other.Name);
    }
};

TElement elementNamed(std::string_view Name) {
    const std::uint64_t word = Name.size() <= 8 ? lowerWord(Name) : 0;
    TElement e{Name, 0, Name.size() <= 8 ? hashWord(word, Name.size()) : hashName(Name)};
    if (Name.empty() || Name.size() >= longestName)
        return e;
    const auto& table = kindTable();
    for (std::size_t slot = e.Hash & (tableSize - 1); table[slot].Length != 0;
         slot = (slot + 1) & (tableSize - 1))
        if (table[slot].Length == Name.size() &&
            (Name.size() <= 8 ? table[slot].Word == word
                              : std::equal(Name.begin(), Name.end(), table[slot].Name.begin(),
                                           [](char a, char b) { return lowerAscii(a) == b; }))) {
            e.Kind = table[slot].Kind;
            break;
        }
    return e;
}

// The kind of an element; Name in any case.
std::uint32_t kindOf(std::string_view Name) {
    return elementNamed(Name).Kind;
}

// The element a tag names; Name as written, with "/" for an end tag.
TElement elementOfTag(std::string_view Name) {
    return elementNamed(Name.starts_with('/') ? Name.substr(1) : Name);
}

// How deep below the current element a search for an element goes: past
// that the element counts as not open (white space is then stripped as
// before), which keeps the pass linear on deeply nested pages.
constexpr std::size_t searchDepth = 64;
// Entries of one name in the list after the last marker (the parser's limit
// compares attributes too and so keeps at least as many).
constexpr int sameNameEntries = 3;

class TFormattingModel {
  public:
    // Follows one tag, by its name as written.
    void Tag(std::string_view Name, bool Closed) { Tag(Name, Closed, elementOfTag(Name)); }

    // The same with the tag's element (elementOfTag) known.
    void Tag(std::string_view Name, bool Closed, const TElement& Element) {
        if (!Name.empty() && Name[0] == '/') {
            EndTag(Element);
            return;
        }
        if (Name.empty() || !isAsciiLetter(Name[0]))
            return;
        const std::uint32_t kind = Element.Kind;
        if ((kind & kHeadOnly) == 0)
            bodyStarted = true;
        if ((kind & kDocument) != 0)
            return;
        if ((kind & kListItem) != 0 && (counted & kListItem) != 0)
            CloseListItem(kListItem);
        else if ((kind & kDefinition) != 0 && (counted & kDefinition) != 0)
            CloseListItem(kDefinition);
        else if ((kind & kClosesCell) != 0 && (counted & kCell) != 0) {
            const std::size_t cell = FindOpen(kCell);
            if (cell != npos && !Above(kTable, cell))
                PopTo(cell);
        }
        if ((kind & kClosesP) != 0 && (counted & kParagraph) != 0) {
            const std::size_t p = FindOpen(kParagraph);
            if (p != npos && !Above(kPScope, p))
                PopTo(p);
        }
        if ((kind & kHeading) != 0 && !open.empty() && (open.back().Kind & kHeading) != 0)
            PopTo(open.size() - 1);
        if ((kind & kAnchor) != 0) {
            for (std::size_t i = active.size(); i-- > 0 && active[i].Id != marker;)
                if ((active[i].Element.Kind & kAnchor) != 0) {
                    ForgetEntry(i);
                    break;
                }
        }
        if ((kind & kReopens) != 0)
            Reconstruct();
        if ((kind & kVoid) != 0 || ((kind & kForeign) != 0 && Closed))
            return;
        const int id = Push(Element);
        if ((kind & kFormatting) != 0) {
            LimitSameName(Element);
            active.push_back({Element, id});
        } else if ((kind & kMarker) != 0) {
            active.push_back({TElement(), marker});
        }
    }

    // True when the parser drops this tag, by its name as written, so that
    // the text before it and the text after it are one run: a tag in the
    // text of a textarea, xmp or plaintext, an end tag of
    // an element that is not open or out of scope (p and br excepted, which
    // it creates), a table part outside a table, frame and frameset, html,
    // head and body or a doctype once the body has started, most tags in a
    // select, and a form in a table, which is closed at once.
    bool Dropped(std::string_view Name, const TElement& Element) const {
        if (Name.empty())
            return false;
        const bool end = Name[0] == '/';
        const std::string_view name = Element.Name;
        const std::uint32_t kind = Element.Kind;
        if (FindOpen(kRawText) != npos)
            return !end || (kind & kRawText) == 0 || FindOpen(0, &Element) == npos;
        if (FindOpen(kSelect) != npos && !SameText(name, "select") && !SameText(name, "option") &&
            !SameText(name, "optgroup") && !SameText(name, "template") &&
            !SameText(name, "script") &&
            (end ||
             (!SameText(name, "input") && !SameText(name, "textarea") && !SameText(name, "hr"))))
            return true;
        if ((kind & kDocument) != 0 && (bodyStarted || FindOpen(kTemplate) != npos))
            return true;
        if (end) {
            if ((kind & kDocument) != 0)
                return !SameText(name, "head");
            if (name.empty() || (kind & (kBreak | kParagraph)) != 0)
                return false;
            if ((kind & kHeading) != 0)
                return FindOpen(kHeading) == npos;
            if ((kind & kFormatting) != 0)
                for (std::size_t i = active.size(); i-- > 0 && active[i].Id != marker;)
                    if (active[i].Element.SameName(Element))
                        return false;
            const std::size_t at = FindOpen(0, &Element);
            const std::uint32_t scope =
                (kind & (kTable | kTablePart)) != 0 ? kTable : kTable | kMarker;
            return at == npos || Above(scope, at);
        }
        if ((kind & kTablePart) != 0)
            return FindOpen(kTable) == npos;
        if (SameText(name, "form") && !open.empty() &&
            (open.back().Kind & (kTable | kTablePart)) != 0 && (open.back().Kind & kCell) == 0)
            return true;
        return SameText(name, "frame") || SameText(name, "frameset") ||
               (bodyStarted && SameText(name, "!doctype"));
    }

    // True where text goes before the table: the current element is a
    // table, a row group or a row.
    bool FostersText() const {
        return !open.empty() && (open.back().Kind & (kTable | kTablePart)) != 0 &&
               (open.back().Kind & kCell) == 0;
    }

    // True inside pre or listing, or in the text of a textarea or xmp that
    // the page does not close.
    bool Verbatim() const { return FindOpen(kPreformatted | kRawText) != npos; }

    // Follows visible text: outside title and the like it starts the body.
    void Visible() {
        if (open.empty() || (open.back().Kind & kHeadOnly) == 0)
            bodyStarted = true;
    }

    // The last entry of the list is a formatting element that is not open:
    // the next text opens copies.
    bool Pending() const {
        return !active.empty() && active.back().Id != marker && !alive[active.back().Id];
    }

    // True when white space here opens copies of formatting elements; they
    // are then open.
    bool SpaceReopens() {
        if (!Pending() || (!open.empty() && (open.back().Kind & kSpaceAsIs) != 0))
            return false;
        Reconstruct();
        return true;
    }

    void Text() { Reconstruct(); }

    // Content written as it stands (a custom node) is text of the page
    // inside pre and listing; elsewhere it is raw text, a kept comment or
    // server code, which open no copies.
    void Content(std::string_view Text) {
        if (Pending() && !open.empty() && (open.back().Kind & kPreformatted) != 0 &&
            !std::all_of(Text.begin(), Text.end(), IsWhiteSpace))
            Reconstruct();
    }

  private:
    // Names are views of the tags' names in the node list, which outlives
    // the model.
    struct TOpen {
        TElement Element;
        int Id;
        std::uint32_t Kind;
    };
    struct TEntry {
        TElement Element;
        int Id;
    };
    static constexpr int marker = -1;
    static constexpr std::size_t npos = std::string::npos;

    std::vector<TOpen> open;
    std::vector<TEntry> active;
    std::vector<bool> alive;
    bool bodyStarted = false;
    // The open elements of the kinds that every tag looks for, by kind: a
    // search is made only where one is open.
    static constexpr std::array<std::uint32_t, 7> countedKindList{
        kParagraph, kCell, kListItem, kDefinition, kRawText, kSelect, kTemplate};
    static constexpr std::uint32_t countedKinds =
        kParagraph | kCell | kListItem | kDefinition | kRawText | kSelect | kTemplate;
    std::array<int, countedKindList.size()> openCounts{};
    std::uint32_t counted = 0;

    void Count(std::uint32_t Kind, int Step) {
        const auto& kinds = countedKindList;
        for (std::size_t k = 0; k < kinds.size(); ++k)
            if ((Kind & kinds[k]) != 0) {
                openCounts[k] += Step;
                if (openCounts[k] > 0)
                    counted |= kinds[k];
                else
                    counted &= ~kinds[k];
            }
    }

    int Push(const TElement& Element) {
        const auto id = static_cast<int>(alive.size());
        alive.push_back(true);
        open.push_back({Element, id, Element.Kind});
        if ((Element.Kind & countedKinds) != 0)
            Count(Element.Kind, 1);
        return id;
    }

    // The position in the stack of the innermost open element of a kind in
    // Kinds (or of Named's name, when it has one), searching searchDepth
    // elements at most.
    std::size_t FindOpen(std::uint32_t Kinds, const TElement* Named = nullptr) const {
        if (Named != nullptr && Named->Name.empty())
            Named = nullptr;
        if (Named == nullptr && (Kinds & ~countedKinds) == 0 && (counted & Kinds) == 0)
            return npos;
        const std::size_t stop = open.size() > searchDepth ? open.size() - searchDepth : 0;
        for (std::size_t i = open.size(); i-- > stop;)
            if ((open[i].Kind & Kinds) != 0 ||
                (Named != nullptr && open[i].Element.SameName(*Named)))
                return i;
        return npos;
    }

    // True when an element of a kind in Kinds stands above position At.
    bool Above(std::uint32_t Kinds, std::size_t At) const {
        for (std::size_t i = At + 1; i < open.size(); ++i)
            if ((open[i].Kind & Kinds) != 0)
                return true;
        return false;
    }

    // Pops the elements from the current one down to position At; closing a
    // marker element clears the formatting elements opened inside it.
    void PopTo(std::size_t At) {
        while (open.size() > At) {
            alive[open.back().Id] = false;
            if ((open.back().Kind & countedKinds) != 0)
                Count(open.back().Kind, -1);
            if ((open.back().Kind & kMarker) != 0)
                while (!active.empty()) {
                    const bool wasMarker = active.back().Id == marker;
                    active.pop_back();
                    if (wasMarker)
                        break;
                }
            open.pop_back();
        }
    }

    void CloseListItem(std::uint32_t Kinds) {
        for (std::size_t i = open.size(); i-- > 0 && open.size() - i <= searchDepth;) {
            if ((open[i].Kind & Kinds) != 0) {
                PopTo(i);
                return;
            }
            if ((open[i].Kind & kListStop) != 0)
                return;
        }
    }

    void EndTag(const TElement& Element) {
        const std::uint32_t kind = Element.Kind;
        if (Element.Name.empty() || (kind & (kDocument | kBreak)) != 0)
            return;
        if ((kind & kFormatting) != 0) {
            for (std::size_t i = active.size(); i-- > 0 && active[i].Id != marker;)
                if (active[i].Element.SameName(Element)) {
                    ForgetEntry(i);
                    return;
                }
        }
        const std::size_t at = FindOpen(0, &Element);
        if (at != npos)
            PopTo(at);
    }

    // Takes entry I out of the list and closes its element where it is
    // open. Formatting elements opened inside it are closed with it; an
    // element of another kind opened inside it stays open, and the element
    // alone leaves the stack (the parser moves it into that element).
    void ForgetEntry(std::size_t I) {
        const int id = active[I].Id;
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(I));
        if (!alive[id])
            return;
        for (std::size_t i = open.size(); i-- > 0 && open.size() - i <= searchDepth;) {
            if (open[i].Id != id)
                continue;
            if (!AboveUnknown(i)) {
                PopTo(i);
                return;
            }
            alive[id] = false;
            if ((open[i].Kind & countedKinds) != 0)
                Count(open[i].Kind, -1);
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }

    // True when an element that is not a formatting element stands above
    // position At.
    bool AboveUnknown(std::size_t At) const {
        for (std::size_t i = At + 1; i < open.size(); ++i)
            if ((open[i].Kind & kFormatting) == 0)
                return true;
        return false;
    }

    void LimitSameName(const TElement& Element) {
        int same = 0;
        std::size_t first = npos;
        for (std::size_t i = active.size(); i-- > 0 && active[i].Id != marker;)
            if (active[i].Element.SameName(Element)) {
                ++same;
                first = i;
            }
        if (same >= sameNameEntries)
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(first));
    }

    // Opens a copy of every entry after the last one still open.
    void Reconstruct() {
        if (!Pending())
            return;
        std::size_t i = active.size() - 1;
        while (i > 0 && active[i - 1].Id != marker && !alive[active[i - 1].Id])
            --i;
        for (; i < active.size(); ++i)
            active[i].Id = Push(active[i].Element);
    }
};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool isSpaceOnly(std::string_view Text) {
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), IsWhiteSpace);
}

// Tells whether something that may render follows a node: what stands
// after the end tags of body and html is put in the body. Asked in page
// order and told of every node the walk passes (Passed), it reads each
// node at most once.
class TContentAhead {
  public:
    bool After(const TNode* Node) {
        if (found != nullptr)
            return true;
        if (noneLeft)
            return false;
        for (const TNode* n = Node->Next; n != nullptr; n = n->Next)
            if (mayRender(n)) {
                found = n;
                return true;
            }
        noneLeft = true;
        return false;
    }

    void Passed(const TNode* Node) {
        if (Node == found)
            found = nullptr;
    }

  private:
    const TNode* found = nullptr;
    bool noneLeft = false;

    static bool mayRender(const TNode* Node) {
        switch (Node->NodeType()) {
        case ntText:
            return !Node->Name.empty() && !isSpaceOnly(Node->Name);
        case ntTag:
            return !SameText(Node->Name, "/body") && !SameText(Node->Name, "/html");
        case ntAttribute:
        case ntComment:
            return false;
        default:
            return true;
        }
    }
};

// True for a table whose first content is text or an element outside a
// cell (past rows, row groups and end tags): the parser puts it before the
// table, where it runs on from the text before the table.
bool contentFostered(const TNode* Tag) {
    if (!SameText(Tag->Name, "table"))
        return false;
    for (const TNode* n = Tag->Next; n != nullptr; n = n->Next) {
        switch (n->NodeType()) {
        case ntAttribute:
        case ntComment:
            break;
        case ntText:
            if (!n->Name.empty() && !isSpaceOnly(n->Name))
                return true;
            break;
        case ntTag: {
            const std::string_view name = n->Name;
            if (!name.empty() && name[0] == '/' && !SameText(name, "/table"))
                break;
            if (SameText(name, "tr") || SameText(name, "tbody") || SameText(name, "thead") ||
                SameText(name, "tfoot"))
                break;
            return !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
                   (kindOf(name) & (kTable | kTablePart)) == 0 && !SameText(name, "script") &&
                   !SameText(name, "style") && !SameText(name, "template") &&
                   !SameText(name, "form") && !SameText(name, "input");
        }
        default:
            return false;
        }
    }
    return false;
}

// The name of the start tag that Text is, when it is one tag and nothing
// else ("<select>", "<pre class=x>"); empty otherwise.
std::string_view writtenStartTag(std::string_view Text) {
    if (Text.size() < 3 || Text[0] != '<' || Text.back() != '>' ||
        !std::isalpha(static_cast<unsigned char>(Text[1])) ||
        Text.find('<', 1) != std::string_view::npos)
        return {};
    std::size_t end = 1;
    while (end < Text.size() && !IsWhiteSpace(Text[end]) && Text[end] != '>' && Text[end] != '/')
        ++end;
    return Text.substr(1, end - 1);
}

// The white space at the end of the text before a tag that strips it.
bool strippedSpaceBefore(const TNode* Tag) {
    const TNode* prev = Tag->Prev;
    return Tag->Option() != nullptr && Tag->Option()->RemovePrecedingWhitespace == 1 &&
           prev != nullptr && prev->NodeType() == ntText && !prev->Name.empty() &&
           IsWhiteSpace(prev->Name.back());
}

} // namespace

void TCompressor::KeepReopeningSpace() {
    TFormattingModel model;
    TContentAhead ahead;
    bool pastFalseEnd = false;
    for (TNode* n = FirstNode; n != nullptr; n = n->Next) {
        ahead.Passed(n);
        if (n->NodeType() == ntTag) {
            // White space before a tag the parser drops runs on into the
            // text after it: the tag may not strip it.
            const TElement element = elementOfTag(n->Name);
            const std::uint32_t kind = element.Kind;
            const bool dropped = model.Dropped(n->Name, element);
            // After an end tag of pre, listing, textarea or xmp that the
            // parser drops, the rules take the element for closed.
            if (dropped && n->Name.starts_with('/') && (kind & (kPreformatted | kRawText)) != 0)
                pastFalseEnd = true;
            // So does white space at the end of text put before a table.
            if (strippedSpaceBefore(n) && ((dropped && ahead.After(n)) || contentFostered(n) ||
                                           (model.FostersText() && !isSpaceOnly(n->Prev->Name)))) {
                TNode* keep = NewNode();
                keep->SetNodeType(ntCustom);
                InsertAfter(n->Prev, keep, CurrentNode);
            }
            if (!dropped)
                model.Tag(n->Name, n->IsEmptyElement(), element);
        } else if (n->NodeType() == ntCustom && !n->IsInsideTag()) {
            // A start tag kept as written (one the page does not close, or
            // one in foreign content) opens its element all the same.
            if (const std::string_view name = writtenStartTag(n->Name); !name.empty())
                model.Tag(name, n->Name.ends_with("/>"));
            else
                model.Content(n->Name);
        } else if (n->NodeType() == ntText && !n->Name.empty() && !isSpaceOnly(n->Name)) {
            if (n->Prev != nullptr || n->Name != byteOrderMark)
                model.Visible();
            if (model.Pending())
                model.Text();
        } else if (n->NodeType() == ntText && model.Pending()) {
            if (!isSpaceOnly(n->Name)) {
                model.Text();
            } else if (model.SpaceReopens() &&
                       (n->Next == nullptr || n->Next->NodeType() != ntCustom ||
                        !n->Next->Name.empty())) {
                TNode* keep = NewNode();
                keep->SetNodeType(ntCustom);
                InsertAfter(n, keep, CurrentNode);
                n = keep;
            }
        }
        // Text that the browser keeps as written is written as it stands
        // where the rules take its element for closed (a pre closed out of
        // scope, a textarea the page does not close).
        pastFalseEnd = pastFalseEnd && model.Verbatim();
        if (pastFalseEnd && n->NodeType() == ntText &&
            std::any_of(n->Name.begin(), n->Name.end(), IsWhiteSpace))
            n->SetNodeType(ntCustom);
    }
}

} // namespace tessaly
