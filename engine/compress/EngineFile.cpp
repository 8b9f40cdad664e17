// Loading an engine data file: the file is parsed with the compressor's own
// parser, its elements are taken one after another in document order (file,
// tag, attrs, attr, include, script), included files are spliced in where
// they are named, the script is compiled and every handler name is bound.
// Relative src paths that do not exist from the current folder are looked up
// beside the engine file that names them; a file that is already being
// included (directly or through others) is refused, so includes never loop.
#include "engine/compress/Compressor.h"

#include "engine/compress/FileIO.h"
#include "engine/markup/AttributeValues.h"
#include "engine/markup/Entities.h"
#include "engine/markup/TextCompare.h"

#include <array>
#include <filesystem>
#include <unordered_map>

namespace tessaly {

namespace {

namespace fs = std::filesystem;

// Includes followed in one load at most: a file that includes others many
// times over could otherwise grow without bound.
constexpr std::int32_t maxIncludes = 1000;

// An element that needs a set, tag option or rule before it, or an include
// that would loop.
class EEngineFileError : public Exception {
    using Exception::Exception;
};

// True only for a tag node whose name equals Name, letters compared without case; attribute and
// text nodes of the same name never match.
bool isElement(const TNode* Node, std::string_view Name) {
    return Node != nullptr && Node->NodeType() == ntTag && SameText(Node->Name, Name);
}

// Maps the text of an attr element's matchvalue attribute to its operator, letters compared
// without case. Any other text throws. That includes the empty text an attr element without
// matchvalue yields, so every attr element must name one of these operators.
TMatchValue matchValueNamed(const std::string& Name) {
    static constexpr std::pair<std::string_view, TMatchValue> names[] = {
        {"mvStringMatch", mvStringMatch},
        {"mvEqual", mvEqual},
        {"mvNotEqual", mvNotEqual},
        {"mvLess", mvLess},
        {"mvLessEqual", mvLessEqual},
        {"mvGreater", mvGreater},
        {"mvGreaterEqual", mvGreaterEqual},
        {"mvContains", mvContains},
        {"mvNone", mvNone},
    };
    for (const auto& [text, value] : names)
        if (SameText(text, Name))
            return value;
    throw EUnknownAttribute("Unknown Attribute \"" + Name + "\" found");
}

// The break style handed to the CSS minifier, found by substring in the lowercased cssc value. The
// checks run in this order, so "breakstyle:none breakstyle:lf" gives 1. A value naming none of
// them gives 0, the same as crlf.
std::uint8_t cssBreakStyleOf(const std::string& Value) {
    const std::string lower = LowerCaseAscii(Value);
    if (lower.find("breakstyle:crlf") != std::string::npos)
        return 0;
    if (lower.find("breakstyle:lf") != std::string::npos)
        return 1;
    if (lower.find("breakstyle:none") != std::string::npos)
        return 2;
    return 0;
}

// The key by which include chains recognise a file, so that one file reached by two spellings (a
// relative path and an absolute one, or through a link) compares equal. When the canonical form
// cannot be found, the lexically normalised absolute path is used instead.
std::string canonicalPath(const std::string& Path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(Path, ec), ec);
    return ec ? fs::absolute(Path).lexically_normal().string() : p.string();
}

using TIncludeChain = std::vector<std::string>;

// The attributes of one engine file element that its reader takes, found in
// one walk over the element's attributes: each name (letters compared
// without case) stands for the first attribute of that name, the one
// GetAttribute finds.
template <std::size_t N> class TElementAttributes {
  public:
    // Walks the attribute nodes that follow First and stops at the first node of another type.
    // Each attribute is matched against the names in order. Only the first attribute of a name is
    // kept: for name="a" NAME="b", Text(taName) is "a".
    TElementAttributes(const TNode* First, const std::array<std::string_view, N>& Names) {
        for (const TNode* n = First; n != nullptr && n->NodeType() == ntAttribute; n = n->Next)
            for (std::size_t k = 0; k < N; ++k)
                if (SameText(n->Name, Names[k])) {
                    if (found[k] == nullptr)
                        found[k] = n;
                    break;
                }
    }
    // True even when the attribute's value is empty; ReadAttrsElement uses this to tell an absent
    // DeleteTag from one set to false.
    bool Has(std::size_t Name) const { return found[Name] != nullptr; }
    // The value as GetAttribute gives it, or empty.
    std::string Text(std::size_t Name) const {
        return found[Name] != nullptr ? AttributeText(found[Name]->Value) : std::string();
    }
    // An absent attribute gives false here and 0 from Int, the same defaults the GetAttribute
    // forms use.
    bool Bool(std::size_t Name) const { return BoolOfValue(Text(Name), false); }
    std::int32_t Int(std::size_t Name) const { return IntOfValue(Text(Name), 0); }

  private:
    // One slot per name of the array passed in, indexed by the enumerators below; null until an
    // attribute of that name is found.
    const TNode* found[N] = {};
};

// Indexes into tagAttributeNames: the enumerators must stay in the same order as the strings, and
// taCount sizes the array.
enum TTagAttribute : std::size_t {
    taName,
    taDeleteTag,
    taRemoveQuote,
    taPackString,
    taReplaceWith,
    taContainer,
    taOnParseTag,
    taOnParseContent,
    taOnOutputTag,
    taDeleteEmptyAttr,
    taRemovePrecedingWhitespace,
    taCount
};
constexpr std::array<std::string_view, taCount> tagAttributeNames = {"name",
                                                                     "DeleteTag",
                                                                     "RemoveQuote",
                                                                     "PackString",
                                                                     "replacewith",
                                                                     "container",
                                                                     "OnParseTag",
                                                                     "OnParseContent",
                                                                     "OnOutputTag",
                                                                     "deleteemptyattr",
                                                                     "RemovePrecedingWhitespace"};

// Indexes into attrsAttributeNames, in the same order. DeleteNode is read only as a fallback for
// DeleteTag.
enum TAttrsAttribute : std::size_t {
    rsName,
    rsValue,
    rsDeleteAttr,
    rsRemoveQuote,
    rsPackString,
    rsReplaceWith,
    rsContainer,
    rsRemovePrecedingWhitespace,
    rsDeleteEmptyAttr,
    rsOnOutputTag,
    rsOnParseContent,
    rsDeleteTag,
    rsDeleteNode,
    rsCount
};
constexpr std::array<std::string_view, rsCount> attrsAttributeNames = {"name",
                                                                       "value",
                                                                       "deleteattr",
                                                                       "RemoveQuote",
                                                                       "PackString",
                                                                       "replacewith",
                                                                       "container",
                                                                       "RemovePrecedingWhitespace",
                                                                       "deleteemptyattr",
                                                                       "OnOutputTag",
                                                                       "OnParseContent",
                                                                       "DeleteTag",
                                                                       "DeleteNode"};

// Indexes into attrAttributeNames, in the same order.
enum TAttrAttribute : std::size_t {
    caName,
    caValue,
    caMatchName,
    caBooleanOperation,
    caMatchValue,
    caCount
};
constexpr std::array<std::string_view, caCount> attrAttributeNames = {
    "name", "value", "matchname", "BooleanOperation", "matchvalue"};

} // namespace

// What a load in progress knows about where each element came from.
struct TCompressor::TEngineLoad {
    // The files being included, outermost first, for elements of each
    // included file (keyed by the include and script elements in it); the
    // elements of the main file have MainChain.
    TIncludeChain MainChain;
    // Shared pointers, so that every include and script element of one included file points to the
    // same chain.
    std::unordered_map<const TNode*, std::shared_ptr<const TIncludeChain>> Chains;
    // Counts every include followed in the whole load, nested ones too, against maxIncludes.
    std::int32_t Includes = 0;

    // Elements that are not keyed here stand in the main file, or are elements other than include
    // and script, which never need a chain.
    const TIncludeChain& ChainOf(const TNode* Element) const {
        const auto found = Chains.find(Element);
        return found != Chains.end() ? *found->second : MainChain;
    }
};

// Src is returned as given when it is empty, absolute, found from the current folder, or when no
// load is running. Otherwise it is looked up beside the innermost file holding the element at
// CurrentNode. Example: main file /e/main.xml and src "sub/x.xml" missing from the current folder
// gives /e/sub/x.xml when that file exists. A failing existence check counts as not found.
std::string TCompressor::ResolveSourcePath(const std::string& Src) const {
    std::error_code ec;
    const fs::path p(Src);
    if (p.empty() || p.is_absolute() || fs::exists(p, ec) || engineLoad == nullptr)
        return Src;
    const fs::path beside = fs::path(engineLoad->ChainOf(CurrentNode).back()).parent_path() / p;
    return fs::exists(beside, ec) ? beside.string() : Src;
}

bool TCompressor::LoadDataFile(const std::string& FileName) {
    LoadFailure.clear();
    std::string text = ReadWholeFile(FileName);
    TEngineLoad load;
    // The main file heads every include chain, so an included file that includes the main file
    // again is refused.
    load.MainChain.push_back(canonicalPath(FileName));
    engineLoad = &load;

    // The parse's messages are dropped: unknown tags are not even reported
    // (finding a message's line would read the file again).
    const bool quiet = QuietUnknownTags;
    // Forced on only for the parse, and restored also when the parse throws.
    QuietUnknownTags = true;
    try {
        ParseViewingSource(std::move(text), -1);
    } catch (...) {
        QuietUnknownTags = quiet;
        throw;
    }
    QuietUnknownTags = quiet;
    ClearErrors();

    // Stays 0 when the first tag is not tsnv or when its first attribute is not version. It
    // becomes -1 when that attribute is not an integer, so the load is refused.
    std::int32_t version = 0;
    TNode* root = FirstNode;
    // Stops at the first tag of any name; the engine document counts as versioned only when that
    // first tag is tsnv.
    while (root != nullptr && root->NodeType() != ntTag && !SameText(root->Name, "tsnv"))
        root = root->Next;
    if (isElement(root, "tsnv")) {
        // LoadOptions walks from here, so the root's attributes are passed over.
        CurrentNode = root->Next;
        if (CurrentNode != nullptr && CurrentNode->NodeType() == ntAttribute &&
            SameText(CurrentNode->Name, "version") &&
            !TryParseInt(Unquote(CurrentNode->Value), version))
            version = -1;
    }

    bool result = false;
    // Only versions 0 and 1 are read. For any other version neither LoadOptions nor BindHandlers
    // runs.
    if (version != 0 && version != 1) {
        LoadFailure = "Unknown engine file version";
    } else {
        result = LoadOptions();
        // Runs even when LoadOptions failed, binding the handler names of the sets that were read
        // before the failure.
        BindHandlers();
    }
    // Any message left in Errors other than ecCompilerMessage fails the load, even when
    // LoadOptions succeeded.
    for (std::int32_t i = 0; i < Errors.Count(); ++i)
        if (Errors.Items(i).Code != ecCompilerMessage)
            result = false;
    engineLoad = nullptr;
    Clear();
    return result;
}

// FreeScript runs first, so the old executor and the objects it was given are released before the
// options they may refer to are replaced.
void TCompressor::CopyEngineOf(const TCompressor& Loaded) {
    FreeScript();
    FileOptions = Loaded.FileOptions != nullptr ? Loaded.FileOptions->Copy() : nullptr;
    // Reset because it pointed into the option sets just replaced.
    CurrentSet = nullptr;
    ScriptStepLimit = Loaded.ScriptStepLimit;
    ScriptSource = Loaded.ScriptSource;
    HandlerDeclarations = Loaded.HandlerDeclarations;
    LoadFailure = Loaded.LoadFailure;
    application = Loaded.application;
    // StartScript gives this compressor its own executor over the shared program. Without a
    // script, the copied options are indexed here so that IsLiveOption knows them.
    if (Loaded.Executor != nullptr)
        StartScript(Loaded.Executor->SharedProgram());
    else
        IndexStableOptions();
}

bool TCompressor::LoadOptions() {
    // A fresh list: the sets of any earlier load are dropped even when this one fails.
    FileOptions = std::make_unique<TFileOptionList>();
    CurrentSet = nullptr;
    TTagOptionList* set = nullptr;
    TTagOption* tag = nullptr;
    std::string failure;
    try {
        // Everything before the first file or script element is passed over, including tag, attrs
        // and include elements, without a message.
        while (CurrentNode != nullptr && !isElement(CurrentNode, "script") &&
               !isElement(CurrentNode, "file"))
            CurrentNode = NextTag(CurrentNode);
        // Elements are read in document order. Each tag joins the latest set, each attrs the
        // latest tag, and each attr the last rule of that tag.
        while (CurrentNode != nullptr) {
            const TNode* element = CurrentNode;
            if (isElement(element, "file")) {
                set = FileOptions->AddOptionSet();
                ReadFileElement(*set);
            } else if (isElement(element, "tag")) {
                if (set == nullptr)
                    throw EEngineFileError("A tag element stands before any file element");
                tag = set->Add(ReadTagElement());
            } else if (isElement(element, "attrs")) {
                if (tag == nullptr)
                    throw EEngineFileError("An attrs element stands before any tag element");
                tag->AttrOptions.push_back(ReadAttrsElement());
            } else if (isElement(element, "attr")) {
                if (tag == nullptr || tag->AttrOptions.empty())
                    throw EEngineFileError("An attr element stands before any attrs element");
                tag->AttrOptions.back().Conditions.push_back(ReadAttrElement());
            } else if (isElement(element, "include")) {
                // The messages of a script compiled aside come before those
                // of the included file's parse, as its element does.
                finishScriptCompile();
                // IncludeFile splices the included file's nodes right after this element and
                // leaves CurrentNode on it. NextTag below therefore reads the included elements
                // next, before those that follow the include.
                IncludeFile(GetAttribute("src", "", false));
            } else if (isElement(element, "script")) {
                // Leaves CurrentNode on the script's text node for an inline script; NextTag
                // continues from there.
                LoadScriptElement();
            }
            CurrentNode = NextTag(CurrentNode);
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // A script compiled aside counts from its element on, as one compiled
    // there: also when an element after it failed.
    try {
        // Runs after a failure too, so a pending compile is never left unfinished. A failure from
        // it is reported only when no element failed first.
        finishScriptCompile();
    } catch (const std::exception& e) {
        if (failure.empty())
            failure = e.what();
    }
    if (!failure.empty()) {
        LoadFailure = failure;
        return false;
    }
    return true;
}

// Handler names are kept as text here and bound later by BindHandlers. Absent attributes give
// empty names and false flags.
void TCompressor::ReadFileElement(TTagOptionList& Set) const {
    Set.Id = GetAttribute("id", "", false);
    Set.Wildcard = GetAttribute("wildcard", "", false);
    Set.Name = GetAttribute("name", "", false);
    Set.PreFileHandler = GetAttribute("PreFileHandler", "", false);
    Set.PostFileHandler = GetAttribute("PostFileHandler", "", false);
    Set.PreTagHandler = GetAttribute("pretaghandler", "", false);
    Set.PostTagHandler = GetAttribute("posttaghandler", "", false);
    Set.PostParseHandler = GetAttribute("PostParseHandler", "", false);
    Set.PostOptimizeHandler = GetAttribute("PostOptimizeHandler", "", false);
    Set.Inherit = GetAttribute("inherit", "", false);
    Set.IgnoreUnknownTags = GetAttributeBool("IgnoreUnknownTags", false, false);
    Set.RemoveComments = GetAttributeBool("RemoveComments", false, false);
    Set.InTagOnPreTag = GetAttributeBool("InTagOnPreTag", false, false);
    Set.CssBreakStyle = cssBreakStyleOf(GetAttribute("cssc", "", false));
    // True when the jsc value contains "variablerenaming" in any case, for example
    // jsc="VariableRenaming".
    Set.JsVariableRenaming =
        LowerCaseAscii(GetAttribute("jsc", "", false)).find("variablerenaming") !=
        std::string::npos;
}

TTagOption TCompressor::ReadTagElement() const {
    // One walk over the element's attributes instead of a GetAttribute search per name.
    const TElementAttributes a(FirstAttributeOfCurrent(), tagAttributeNames);
    TTagOption option;
    option.Name = a.Text(taName);
    option.DeleteTag = a.Bool(taDeleteTag);
    option.RemoveQuote = a.Int(taRemoveQuote);
    option.PackString = a.Int(taPackString);
    option.ReplaceWith = a.Text(taReplaceWith);
    option.Container = a.Bool(taContainer);
    option.OnParseTag = a.Text(taOnParseTag);
    option.OnParseContent = a.Text(taOnParseContent);
    option.OnOutputTag = a.Text(taOnOutputTag);
    option.DeleteEmptyAttr = a.Bool(taDeleteEmptyAttr);
    option.RemovePrecedingWhitespace = a.Int(taRemovePrecedingWhitespace);
    return option;
}

TAttrOption TCompressor::ReadAttrsElement() const {
    const TElementAttributes a(FirstAttributeOfCurrent(), attrsAttributeNames);
    TAttrOption rule;
    rule.Name = a.Text(rsName);
    rule.Value = a.Text(rsValue);
    rule.DeleteAttr = a.Bool(rsDeleteAttr);
    rule.RemoveQuote = a.Int(rsRemoveQuote);
    rule.PackString = a.Int(rsPackString);
    rule.ReplaceWith = a.Text(rsReplaceWith);
    rule.Container = a.Bool(rsContainer);
    rule.RemovePrecedingWhitespace = a.Int(rsRemovePrecedingWhitespace);
    rule.DeleteEmptyAttr = a.Bool(rsDeleteEmptyAttr);
    rule.OnOutputTag = a.Text(rsOnOutputTag);
    rule.OnParseContent = a.Text(rsOnParseContent);
    // DeleteNode is consulted only when DeleteTag is absent: DeleteTag="false" DeleteNode="true"
    // gives false.
    rule.DeleteTag = a.Has(rsDeleteTag) ? a.Bool(rsDeleteTag) : a.Bool(rsDeleteNode);
    return rule;
}

TAttrCondition TCompressor::ReadAttrElement() const {
    const TElementAttributes a(FirstAttributeOfCurrent(), attrAttributeNames);
    TAttrCondition condition;
    condition.Name = a.Text(caName);
    condition.Value = a.Text(caValue);
    condition.MatchName = a.Bool(caMatchName);
    // Only "boOR", in any case, gives boOr; any other text, or none, gives boAnd.
    condition.BooleanOperation = SameText(a.Text(caBooleanOperation), "boOR") ? boOr : boAnd;
    condition.MatchValue = matchValueNamed(a.Text(caMatchValue));
    return condition;
}

void TCompressor::IncludeFile(const std::string& Src) {
    const std::string path = ResolveSourcePath(Src);
    std::error_code ec;
    // An empty src, or a path that is not an existing regular file, is passed over without a
    // message.
    if (Src.empty() || !fs::is_regular_file(path, ec))
        return;
    const TIncludeChain& outer = engineLoad->ChainOf(CurrentNode);
    const std::string canonical = canonicalPath(path);
    // Refuses a file that is already open in the chain of the including element. With a.xml
    // including b.xml including a.xml, the chain [a, b] already holds a. The same file included
    // twice side by side is allowed and counts toward maxIncludes.
    for (const std::string& open : outer)
        if (open == canonical)
            throw EEngineFileError("The engine file \"" + path +
                                   "\" includes itself (directly or through other files)");
    if (++engineLoad->Includes > maxIncludes)
        throw EEngineFileError("More than " + std::to_string(maxIncludes) +
                               " includes; the last was \"" + path + "\"");
    // The chain of the included file's own include and script elements: the outer chain plus this
    // file, whose folder ResolveSourcePath then uses.
    auto chain = std::make_shared<TIncludeChain>(outer);
    chain->push_back(canonical);
    std::string text = ReadWholeFile(path);
    // The included text goes once it is parsed: its nodes copy their texts,
    // and those of the including text do not view a text that moves.
    OwnTexts();

    // ParseSource replaces Source, Size, Position, the node list and CurrentSet, so the engine
    // document's parse state is saved and restored around it.
    TNode* const includeTag = CurrentNode;
    TNode* const savedFirst = FirstNode;
    const std::int32_t savedPosition = Position;
    const std::int32_t savedSize = Size;
    std::string savedSource = std::move(Source);
    TTagOptionList* const savedSet = CurrentSet;

    QuietUnknownTags = true;
    // With FirstNode cleared, the included text's nodes form a list of their own, which is spliced
    // in below.
    FirstNode = nullptr;
    ParseSource(std::move(text), -1);
    TNode* const first = FirstNode;
    if (first != nullptr) {
        TNode* last = first;
        // Walks to the last included node, keying each include and script element with the new
        // chain on the way.
        for (;;) {
            if (isElement(last, "include") || isElement(last, "script"))
                engineLoad->Chains[last] = chain;
            if (last->Next == nullptr)
                break;
            last = last->Next;
        }
        // The list becomes include tag, included nodes, then the nodes that followed the include
        // tag.
        TNode* const after = includeTag->Next;
        includeTag->Next = first;
        first->Prev = includeTag;
        last->Next = after;
        if (after != nullptr)
            after->Prev = last;
    }
    QuietUnknownTags = false;

    FirstNode = savedFirst;
    // Back on the include tag, so the caller's NextTag steps onto the first included element.
    CurrentNode = includeTag;
    Position = savedPosition;
    Size = savedSize;
    Source = std::move(savedSource);
    CurrentSet = savedSet;
}

void TCompressor::LoadScriptElement() {
    // A src attribute wins: inline text in an element that has one is not read.
    if (HasAttribute("src", false)) {
        // Only a file is read: a device or a pipe named by someone's engine
        // file could be read for ever.
        const std::string path = ResolveSourcePath(GetAttribute("src", "", false));
        std::error_code ec;
        // A path that does not exist passes this check; ReadWholeFile then raises EFileError for
        // it.
        if (fs::exists(path, ec) && !fs::is_regular_file(path, ec))
            throw EEngineFileError("The script file \"" + path + "\" is not a regular file");
        beginScriptCompile(ReadWholeFile(path));
        return;
    }
    // The inline script is the first text node after the element; CurrentNode is left on it.
    while (CurrentNode != nullptr && CurrentNode->NodeType() != ntText)
        CurrentNode = CurrentNode->Next;
    if (CurrentNode == nullptr)
        throw EEngineFileError("A script element holds no script");
    // Entities in the element's text are translated before it is compiled.
    beginScriptCompile(TranslateEntities(CurrentNode->Name));
}

} // namespace tessaly
