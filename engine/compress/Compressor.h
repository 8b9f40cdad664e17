// TCompressor: the one object through which every program compresses.
//
// It is the markup parser plus what turns parsing into compression: the
// option sets of an engine data file, the hooks that give every tag its tag
// option while a text is parsed (and apply attribute rules), the rule pass
// over the finished node list, and the writer that turns the list back into
// text. Handlers named by the option sets run at fixed points of every text
// through their HandlerSlots. One text at a time: ParseSource, then
// WriteOutput (or CompressFile for a file pair). Problems never stop a
// compression; they collect in Errors until the host calls ClearErrors.
// A compressor is used by one thread at a time; compressors share nothing
// but a compiled script (which is only read), so several may work (and load
// engine files) in parallel.
#pragma once

#include "engine/compress/HandlerDeclarations.h"
#include "engine/compress/ScriptObjects.h"
#include "engine/compress/TagOptions.h"
#include "engine/markup/BaseParser.h"
#include "engine/markup/StringWriter.h"
#include "engine/minify/JsMinifier.h"
#include "engine/script/Executor.h"
#include "engine/script/HostRegistry.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaly {

namespace script {
struct CompileResult;
}

class TAtomicFileWriter;

class TCompressor : public TBaseParser {
  public:
    // Number of empty slots DerivedOptions starts with after every reset.
    static constexpr std::int32_t DerivedOptionSlots = 4096;

    TCompressor();
    ~TCompressor() override;

    // Parses Text under the option set of that index of FileOptions (none when
    // the index is out of range): chooses the set, runs its pre-file handler
    // and parses, attaching tag options as tags are read.
    void ParseSource(std::string Text, std::int32_t SetIndex);
    // ParseSource with nodes that view the text instead of copying it: the
    // text then stays in Source unchanged until the list is released
    // (handlers that take it by reference give the nodes copies first).
    void ParseViewingSource(std::string Text, std::int32_t SetIndex);
    // Runs the post-parse handler, the rule pass and the post-optimize
    // handler, writes the node list to W, drops one trailing white-space
    // character and runs the post-file handler. Returns the number of valid
    // characters of W.
    std::int32_t RenderNodes(TStringWriter& W);
    // Renders into Writer from its start; Text receives exactly the output.
    std::int32_t WriteOutput(std::string& Text);
    // Compresses one file into another (which may be the same file) under the
    // option set its name chooses. File errors raise EFileError; the output is
    // written completely or not at all. True when Errors is empty.
    bool CompressFile(const std::string& InputFileName, const std::string& OutputFileName);
    // Releases the options derived during the last parse; DerivedOptions is
    // back to DerivedOptionSlots empty slots.
    void ClearDerivedOptions();

    // The rule pass: comments, tag deletion, text joining, per-tag rules.
    void Optimize();
    // Index of the attribute rule to apply to the tag owning FirstAttribute, or
    // -1. Every matching rule with DeleteAttr deletes its attributes on the way.
    std::int32_t MatchAttrRules(TNode* FirstAttribute);
    static bool EvalConditions(const TAttrOption& Rule, const TNameValues& Values);
    static bool EvalCondition(const TAttrCondition& Condition, const TNameValues& Values);
    // A new tag option made only of the rule's settings, kept in DerivedOptions.
    TTagOption* DeriveTagOption(const TAttrOption& Rule);
    // The option derived from Rule that the tags of one text share (derived
    // options are never changed while shared: see OwnDerivedOption).
    TTagOption* SharedDerivedOption(const TAttrOption& Rule);
    // Gives Node an option of its own when it uses a shared derived option,
    // before a script may change the option through the node.
    void OwnDerivedOption(TNode& Node);
    // True when Node is a closing tag whose name after the "/" begins with
    // Tag's name (letters compared without case).
    static bool IsClosingTagOf(const TNode* Tag, const TNode* Node);

    bool QuietUnknownTags = false;
    std::vector<std::unique_ptr<TTagOption>> DerivedOptions;
    std::string ScriptSource;
    // One JavaScript minifier for every piece of JavaScript: the short names
    // it gives variables carry from one piece and file to the next.
    TJSC JsMinifier;
    TStringWriter Writer;
    bool RemoveComments = false;
    TTagOptionList* CurrentSet = nullptr;
    std::unique_ptr<TFileOptionList> FileOptions;
    THandlerDeclarations HandlerDeclarations;
    // Receives the lines a script writes, when a host provides a list.
    std::vector<std::string>* ScriptLog = nullptr;

    // The calls through which bound handlers run (virtual so that tests can
    // watch them). A script procedure is run by its number in one of three
    // call forms; a built-in routine works on Source, Position and
    // CurrentNode directly. A failing script call is reported as
    // ecScriptError and changes nothing else.
    //
    // Calls the procedure without parameters, with the script's node cursor
    // on CurrentNode. Returns the node that cursor stands on afterwards
    // (nullptr for none). ReportFailure false: a failing call is not reported.
    virtual TNode* RunProcedure(std::int32_t Number, bool ReportFailure);
    // Calls the procedure with (Source, Position); afterwards Position,
    // CurrentNode, Source and Size are taken back from the call.
    virtual void RunSourceProcedure(std::int32_t Number);
    // Calls the pre-tag function with (Source, Position); afterwards Position
    // and CurrentNode are taken back. True: the construct at the old Position
    // has been dealt with.
    virtual bool RunPreTagFunction(std::int32_t Number);
    // Runs a built-in content routine.
    virtual void RunBuiltIn(TBuiltInRoutine Routine);
    // True when script procedures can run now: a script is compiled and no
    // handler ran away earlier in this text.
    virtual bool ScriptCanRun() const {
        return Executor != nullptr && NodeWrapper != nullptr && !scriptRanAway;
    }

    // Reads an engine data file into option sets, compiles its script and
    // binds every handler name. True when the compressor is ready; messages
    // stay in Errors. A file that cannot be read raises EFileError.
    bool LoadDataFile(const std::string& FileName);
    // Takes what the engine file load of Loaded made (its option sets with
    // their bindings, its compiled script) without reading the file again:
    // the options are copied, the compiled program is shared and this
    // compressor runs it with an executor and script objects of its own.
    // Loaded is only read, so it may compress on another thread meanwhile
    // as long as its script changes no tag option and no application
    // property (a script that does is not run in parallel).
    void CopyEngineOf(const TCompressor& Loaded);
    // The walk over the engine document's elements from CurrentNode on.
    bool LoadOptions();
    // Binds every handler name of every set to a built-in routine, a script
    // procedure or nothing; names that cannot be bound are reported.
    void BindHandlers();
    // Compiles an engine script; its procedures become HandlerDeclarations
    // and a new executor runs them. False (with the compiler's messages in
    // Errors) when it does not compile; the previous script then stays.
    bool CompileScript(const std::string& Text);
    // Reads a script file and compiles it; EFileError when it cannot be read.
    bool LoadScriptFile(const std::string& FileName);
    // Runs a job on another thread. When set, LoadDataFile hands it the
    // compile of the engine script and reads the option elements meanwhile;
    // a compile that has not begun when the load needs the script is done by
    // the load itself, so a job may begin late or never. For a program with
    // a core to spare while it loads.
    std::function<void(std::function<void()>)> RunAside;
    // Stops and releases the executor and every object scripts were given.
    void FreeScript();
    // Lines that WRITELN appends to; must be set before the load whose
    // script writes (without it WRITELN is not declared).
    void SetScriptLog(std::vector<std::string>* Lines) { ScriptLog = Lines; }

    // Statements one script call (a handler, or the main block) may run
    // before it is stopped; taken by the executor of each compiled script.
    std::int64_t ScriptStepLimit = script::Executor::DefaultStepLimit;
    // The compiled script's executor (none until a script compiles) and the
    // object scripts see as NodeClass.
    std::unique_ptr<script::Executor> Executor;
    std::unique_ptr<TNodeClass> NodeWrapper;
    // Why the last LoadDataFile failed when Errors does not tell (a duplicate
    // tag option, an unknown match operator, a misplaced element, an include
    // cycle, a script file that cannot be read); empty after a good load.
    std::string LoadFailure;

  private:
    // The script host.
    enum class TScriptPhase { Idle, Parsing, Writing };
    script::HostRegistry ScriptDeclarations() const;
    // Makes Compiled (the compile of Text) the script, as CompileScript does
    // after it compiled.
    bool takeCompiledScript(const std::string& Text, const script::CompileResult& Compiled);
    // A script compile handed to RunAside; defined with the script host.
    struct TAsideCompile;
    // Compiles the engine file's script: through RunAside when it is set
    // (finishScriptCompile then takes the result), here otherwise.
    void beginScriptCompile(std::string Text);
    // Takes the result of a compile handed to RunAside (compiling it here if
    // it has not begun) and makes it the script; nothing when none is
    // pending.
    void finishScriptCompile();
    std::shared_ptr<TAsideCompile> pendingCompile;
    // Replaces the script (and every object it was given) with a new
    // executor of Compiled, bound to this compressor.
    void StartScript(std::shared_ptr<const script::Program> Compiled);
    void BindScriptRoutines(script::Executor& E);
    void BindNodeClass(script::Executor& E);
    void BindTagOptionClass(script::Executor& E);
    void BindStringWriter(script::Executor& E);
    enum class TScriptCall { NotRun, Failed, Succeeded };
    // Runs a procedure through Call (which calls the executor into
    // callResult) with NodeWrapper set to CurrentNode; reports a failure
    // when Report is set. Not run without an executor or when a script ran
    // away earlier in this text.
    template <class Invoke> TScriptCall CallScript(bool Report, Invoke Call);
    void ReportScriptFailure(const script::CallResult& Result);
    // Takes back CurrentNode and Position after a handler: the parser always
    // appends at the end of the list and never moves backwards.
    void TakeBackCursor(std::int32_t PositionBefore, std::int32_t ReturnedPosition);
    // The option a view shows, or nullptr when it shows none or an option
    // that no longer exists.
    TTagOption* LiveOption(TTagOptionClass& View);
    // The option a view shows; a fresh one of the script's own when none.
    TTagOption& WritableOption(TTagOptionClass& View);
    bool IsLiveOption(const TTagOption* Option);
    // The options of the loaded sets (and those scripts made) for IsLiveOption.
    void IndexStableOptions();
    // Deletes NodeWrapper's node unless the parser or the writer needs it.
    void DeleteWrapperNode(script::HostCall& Call);

    TScriptPhase scriptPhase = TScriptPhase::Idle;
    // Set when a handler ran out of steps or was stopped: no more script
    // handlers run for the rest of the text.
    bool scriptRanAway = false;
    // Set by a script call that failed (for the writer).
    bool scriptCallFailed = false;
    TScriptApplication application;
    std::deque<std::unique_ptr<TTagOptionClass>> createdViews;
    std::vector<std::unique_ptr<TTagOption>> scriptOptions;
    std::unordered_set<const TTagOption*> stableOptions;
    std::unordered_set<const TTagOption*> derivedIndex;
    std::int32_t derivedIndexed = 0;
    // The outcome of the last call, kept so that calls do not allocate.
    script::CallResult callResult;
    // Calls the procedure with (Source, Position) as (S, Position): Source
    // is lent to the call (with SourceByRef it takes the procedure's S after
    // a successful call) and ReturnedPosition receives the Position it left.
    TScriptCall CallWithSource(std::int32_t Number, bool SourceByRef,
                               std::int32_t& ReturnedPosition);

    // Engine data file loading.
    struct TEngineLoad;
    enum class TBindResult { Bound, WrongDeclaration, NotFound };
    void ReadFileElement(TTagOptionList& Set) const;
    TTagOption ReadTagElement() const;
    TAttrOption ReadAttrsElement() const;
    TAttrCondition ReadAttrElement() const;
    void IncludeFile(const std::string& Src);
    void LoadScriptElement();
    // A src path as the element at CurrentNode names it: as written when it
    // exists (or is absolute), else beside the engine file that holds it.
    std::string ResolveSourcePath(const std::string& Src) const;
    // Binds Name to a built-in routine (from the content or the file
    // routines) or to a script procedure with the given declaration.
    TBindResult BindHandlerName(const std::string& Name, std::string_view Declaration,
                                std::int32_t BuiltIns, HandlerSlot& Slot) const;
    // Built-in content routines.
    enum class TMinifier { JavaScript, VBScript, Css };
    // Where the code of a script or style element lies: Start up to, not
    // including, Stop (the "<" of the end tag, or past the text). Wrapped
    // when the code stood inside an HTML comment.
    struct TContentSpan {
        std::int32_t Start;
        std::int32_t Stop;
        bool Wrapped;
    };
    // "/" and the name of the nearest tag at or before CurrentNode.
    std::string EndTagText() const;
    // The first "<" from From on that the end text follows (letters compared
    // without case), or Size + 1.
    std::int32_t ScanForEndTag(std::int32_t From, const std::string& EndText) const;
    // The element's code from Position on. A "<!--" before the end tag moves
    // the start past its line (StartAfterLine) or past the four characters.
    TContentSpan ScanElementContent(bool StartAfterLine) const;
    void AppendContentNode(std::string Text);
    // The minified code, or the code itself (with the failure reported) when
    // the minifier cannot take it.
    std::string Minify(TMinifier Kind, std::string_view Code);
    static std::string Wrap(std::string Code, bool Wrapped);
    void ScriptHandlerRoutine();
    void JScriptRoutine();
    void CommentedContentRoutine(TMinifier Kind);
    void FileRoutine(TMinifier Kind);

    // The state of the load in progress (it lives in LoadDataFile).
    TEngineLoad* engineLoad = nullptr;

    // Hooks installed on the parser.
    void TagHook(bool& Handled);
    void AfterTagHook(TNode* Node);
    void BeforeAttributeHook();
    void ScriptPreTagHook(bool& Handled);
    void BuiltInPreTagHook();

    // Runs a handler that may consume source text (pre-file, post-tag,
    // OnParseTag, OnParseContent).
    void RunSourceHandler(const HandlerSlot& Slot);
    // Runs a handler over the whole list (post-parse, post-optimize): a
    // procedure starts on FirstNode; afterwards CurrentNode is the node the
    // script's cursor ended on and the list starts at the start of its list.
    void RunListHandler(const HandlerSlot& Slot);

    // Renders into Writer from its start; the view holds exactly the output
    // (the part not yet handed to outputFile).
    std::string_view RenderToWriter(std::int32_t& Count);
    // True when no script can see the writer while the output of the
    // current set is made (no script OnOutputTag handler, no post-file
    // handler), so that CompressFile may hand it to the file in parts.
    bool OutputMayStream() const;
    // While CompressFile writes the output in parts: the file. WriteNodes
    // hands it all but the last character written (which may still be
    // trimmed) whenever the writer holds outputChunk characters, so a large
    // page is not held in memory twice.
    TAtomicFileWriter* outputFile = nullptr;
    static constexpr std::int32_t outputChunk = 1 << 18;
    void FlushWriter(TStringWriter& W);

    // The writer.
    // Where writing goes on after an OnOutputTag handler ran for Tag: after
    // the node the handler left CurrentNode on. False (with the fault
    // reported) when that node does not lie at or after Tag: a handler that
    // moved backwards would have the writer write forever.
    bool NodeAfterOutputHandler(TNode* Tag, TNode*& Resume);
    void WriteNodes(TStringWriter& W);
    // Set by WriteNodes: the output ends with the content of an element
    // left open at the end of the page (a custom node after a tag, such as
    // the content of a textarea or a data block, or verbatim text); a
    // whole-file routine's output stands before any tag.
    bool endsAsItStands = false;
    // Writes the content of a verbatim element from Node up to, not
    // including, the closing tag of PreTag; returns that closing tag (or
    // nullptr at the end of the list).
    static TNode* WriteVerbatim(TStringWriter& W, TNode* Node, const TNode* PreTag);

    // Rule-pass walks and helpers.
    void PruneNodes();
    // Keeps the white-space texts at which the browser opens copies of
    // formatting elements closed from outside (FormattingSpace.cpp).
    void KeepReopeningSpace();
    void ApplyTagRules();
    // Moves from Node to the next node inside the verbatim element PreTag;
    // Depth falls below 0 on the element's closing tag.
    static TNode* StepVerbatim(TNode* Node, const TNode* PreTag, int& Depth);
    // Unlinks and releases Node, keeping FirstNode and CurrentNode on live
    // nodes (CurrentNode moves to the next node, or to the previous one).
    void DeleteNode(TNode* Node);

    std::int32_t derivedCount = 0;
    // Per text: the option derived from each attribute rule so far.
    std::unordered_map<const TAttrOption*, TTagOption*> sharedDerived;
    // The attributes of the tag being matched and the rules that matched,
    // reused from tag to tag.
    TNameValues matchValues;
    std::vector<std::int32_t> matchedRules;
};

} // namespace tessaly
