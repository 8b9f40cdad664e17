// The script host: the engine script is compiled by the script language with
// the declarations the engine offers (the node cursor NodeClass, tag-option
// views, the output writer, comparison routines and the built-in content
// routines), and its procedures run as handlers in three call forms.
//
// A script can never corrupt the parse or the output: the start node and the
// tag being read cannot be deleted, no node can be deleted while the output
// is written, the parser always appends at the end of the list and never
// moves backwards, and a pointer to a tag option is followed only while that
// option exists. A handler that runs away is stopped by the step budget,
// reported, and no script handler runs again for the rest of that text.
#include "engine/compress/Compressor.h"

#include "engine/compress/FileIO.h"
#include "engine/markup/TextCompare.h"
#include "engine/script/Compiler.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace tessaly {

namespace {

using script::CallResult;
using script::HostCall;
using script::PropertyAccess;

// Objects a script may create with TTagOptionClass.Create at most.
constexpr std::size_t maxCreatedViews = 1'000'000;

// Returns an empty string when the /proc/self/exe link cannot be read, for example on a system
// without /proc; StartScript then leaves ExeName empty and tries again at the next start.
std::string executablePath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

// Self is cast without a check, so this is used only inside routines bound to TNodeClass, whose
// receiver is always the NodeClass variable's object.
TNodeClass& nodeClassOf(const HostCall& Call) {
    return *static_cast<TNodeClass*>(Call.Self());
}

// Used only inside routines bound to TTagOptionClass, whose receiver is a view made by CREATE or
// the OptionView a node cursor hands out.
TTagOptionClass& viewOf(const HostCall& Call) {
    return *static_cast<TTagOptionClass*>(Call.Self());
}

} // namespace

// Builds the headings the compiler checks a script against; every routine, class and variable
// declared here gets its code in StartScript's Bind calls, and a script naming anything not
// declared fails to compile.
script::HostRegistry TCompressor::ScriptDeclarations() const {
    script::HostRegistry host;
    for (const char* heading : {
             "FUNCTION COMPARETEXTLI(CONST S1, S2: STRING; I1, I2, MAXLEN: INTEGER): INTEGER;",
             "FUNCTION COMPARESTRLI(CONST S1, S2: STRING; I1, I2, MAXLEN: INTEGER): INTEGER;",
             "FUNCTION SAMETEXTLI(CONST S1, S2: STRING; I1, I2, MAXLEN: INTEGER): BOOLEAN;",
             "FUNCTION SAMESTRLI(CONST S1, S2: STRING; I1, I2, MAXLEN: INTEGER): BOOLEAN;",
             "FUNCTION COMPARETEXT(CONST S1, S2: STRING): INTEGER;",
             "FUNCTION COMPARESTR(CONST S1, S2: STRING): INTEGER;",
             "FUNCTION SAMETEXT(CONST S1, S2: STRING): BOOLEAN;",
             "FUNCTION SAMESTR(CONST S1, S2: STRING): BOOLEAN;",
             "PROCEDURE _FJScript;",
             "PROCEDURE _FCSS;",
             "PROCEDURE _FVBScript;",
             "PROCEDURE _JScript;",
             "PROCEDURE _CSS;",
             "PROCEDURE _VBScript;",
             "PROCEDURE UpdateCurrentNode;",
             "PROCEDURE UpdateCurrentPos(Position: Integer);",
         })
        host.AddRoutine(heading);
    // WRITELN is declared only when there is a log, matching BindScriptRoutines, so a script that
    // calls it without a log fails at compile time.
    if (ScriptLog != nullptr)
        host.AddRoutine("PROCEDURE WRITELN(S: STRING);");
    // The NODETYPE setter casts the script's integer straight to TNodeType, so this enumeration
    // has to keep the order of TNodeType.
    host.AddType("TNODETYPE", "(ntTag, ntText, ntAttribute, ntComment, ntCustom)");
    host.AddPointerType("PTagOption");
    host.AddClass("TTagOptionClass")
        .AddMethod("CONSTRUCTOR CREATE")
        .AddMethod("PROCEDURE NEWTAGOPTIONS")
        .AddProperty("TagOption", "PTagOption")
        .AddProperty("Name", "string")
        .AddProperty("DeleteTag", "Boolean")
        .AddProperty("RemoveQuote", "Integer")
        .AddProperty("PackString", "Integer")
        .AddProperty("ReplaceWith", "string")
        .AddProperty("Container", "Boolean")
        .AddProperty("RemovePrecedingWhitespace", "Integer")
        .AddProperty("Available", "Boolean", PropertyAccess::ReadOnly);
    // The cursor a script walks the node list with; its one instance is NodeWrapper, bound to the
    // NodeClass variable.
    host.AddClass("TNodeClass")
        .AddMethod("FUNCTION NEXTNODE: BOOLEAN")
        .AddMethod("FUNCTION PREVIOUSNODE: BOOLEAN")
        .AddMethod("PROCEDURE ADD")
        .AddMethod("PROCEDURE DELETE")
        .AddProperty("OPTION", "TTagOptionClass", PropertyAccess::ReadOnly)
        .AddProperty("NODETYPE", "TNODETYPE")
        .AddProperty("NAME", "STRING")
        .AddProperty("VALUE", "STRING")
        .AddProperty("EMPTYELEMENT", "BOOLEAN");
    host.AddClass("TStringWriter")
        .AddMethod("FUNCTION SEEK(OFFSET: INTEGER; ORIGIN: WORD): LONGINT")
        .AddMethod("PROCEDURE WRITESTRING(SOURCE:STRING)")
        .AddProperty("POSITION", "Integer")
        .AddProperty("DATASTRING", "string");
    host.AddClass("TApplication")
        .AddProperty("Title", "string")
        .AddProperty("ExeName", "string", PropertyAccess::ReadOnly);
    // The three variables are bound to objects the compressor owns in StartScript; a script never
    // creates its own node cursor, writer or application.
    host.AddVariable("NodeClass", "TNodeClass");
    host.AddVariable("StringWriter", "TStringWriter");
    host.AddVariable("Application", "TApplication");
    return host;
}

// Compiles on the calling thread; beginScriptCompile uses the same path when there is no RunAside.
bool TCompressor::CompileScript(const std::string& Text) {
    return takeCompiledScript(Text, script::Compile(Text, ScriptDeclarations()));
}

// The old handlers go and the messages are reported before success is checked, so a failed compile
// leaves no handler to call.
bool TCompressor::takeCompiledScript(const std::string& Text,
                                     const script::CompileResult& Compiled) {
    HandlerDeclarations.Clear();
    ScriptSource = Text;
    for (const script::CompilerMessage& m : Compiled.Messages)
        ReportError(ecCompilerMessage, {m.Text, m.Line, m.Column, m.Position});
    if (!Compiled.Success)
        return false;

    // Must come before the handler loop: FindProcedure asks the new Executor, not the one being
    // replaced.
    StartScript(Compiled.Compiled);
    for (const script::ProcedureExport& p : Compiled.Procedures)
        HandlerDeclarations.Add(p.Name, p.Declaration, Executor->FindProcedure(p.Name));

    // The main block runs only when there is a log, with the cursor on no node, so whatever it
    // adds is not linked into any text's list.
    if (ScriptLog != nullptr) {
        NodeWrapper->Node = nullptr;
        const CallResult r = Executor->RunMain();
        if (!r.Success)
            ReportScriptFailure(r);
        // Nodes the main block added belong to no text: they go now.
        if (TNode* added = NodeWrapper->Node) {
            // The cursor may stand anywhere in the chain the main block added; the walk back to
            // its head lets ReleaseAll free all of it.
            while (added->Prev != nullptr)
                added = added->Prev;
            ReleaseAll(added);
            NodeWrapper->Node = nullptr;
        }
    }
    return true;
}

// An unreadable file reaches the compiler as whatever ReadWholeFile returns; any error shows up as
// compiler messages.
bool TCompressor::LoadScriptFile(const std::string& FileName) {
    return CompileScript(ReadWholeFile(FileName));
}

// A compile done once, by whichever thread comes to it first: the one
// RunAside gave it to, or the load when it needs the script.
struct TCompressor::TAsideCompile {
    // Moved in by beginScriptCompile before the object is shared, and only read afterwards.
    std::string Text;
    // Built on the load's thread: the declarations depend on the compressor.
    script::HostRegistry Host;
    // Set by whichever thread first calls Run; the exchange makes exactly one thread compile, even
    // when both arrive at once.
    std::atomic<bool> Begun{false};
    std::mutex Lock;
    std::condition_variable Finished;
    // Written and read only under Lock, so the waiting thread sees it together with Result and
    // Failure.
    bool Done = false;
    script::CompileResult Result;
    // An exception from the compile is kept here and rethrown on the load's thread by
    // finishScriptCompile instead of ending the aside thread.
    std::exception_ptr Failure;

    // The thread that loses the exchange returns at once; only the winner compiles, then sets Done
    // and wakes every waiter.
    void Run() {
        if (Begun.exchange(true))
            return;
        try {
            Result = script::Compile(Text, Host);
        } catch (...) {
            Failure = std::current_exception();
        }
        {
            // Done is set under the lock before notify_all, so a waiter that checks its predicate
            // just before the notify cannot miss it.
            std::lock_guard guard(Lock);
            Done = true;
        }
        Finished.notify_all();
    }

    // Runs the compile here unless it has begun elsewhere, then waits for it.
    void Wait() {
        // If the aside thread has not started the compile, the load thread does it here instead of
        // waiting for a thread that may start late.
        Run();
        std::unique_lock guard(Lock);
        Finished.wait(guard, [this] { return Done; });
    }
};

// Any earlier pending compile is finished and taken first, so at most one compile is pending and
// results are applied in the order they were begun.
void TCompressor::beginScriptCompile(std::string Text) {
    finishScriptCompile();
    if (!RunAside) {
        CompileScript(Text);
        return;
    }
    // Shared between the load and the aside task; each keeps it alive for as long as it needs it.
    auto compile = std::make_shared<TAsideCompile>();
    compile->Text = std::move(Text);
    compile->Host = ScriptDeclarations();
    pendingCompile = compile;
    // The task holds its own copy of the pointer, so the object outlives the exchange in
    // finishScriptCompile even when the task runs later.
    RunAside([compile] { compile->Run(); });
}

// Does nothing when no compile is pending; otherwise it blocks until the result exists, compiling
// it here if needed.
void TCompressor::finishScriptCompile() {
    if (pendingCompile == nullptr)
        return;
    // Clears pendingCompile before waiting, so a rethrown failure leaves nothing pending and the
    // next begin does not wait on it again.
    const std::shared_ptr<TAsideCompile> compile = std::exchange(pendingCompile, nullptr);
    compile->Wait();
    // A compile that threw is rethrown without being taken: the handlers and the running script
    // stay as they were.
    if (compile->Failure)
        std::rethrow_exception(compile->Failure);
    takeCompiledScript(compile->Text, compile->Result);
}

// Every object a script may reach is bound to the new Executor here, before any procedure of the
// new program runs.
void TCompressor::StartScript(std::shared_ptr<const script::Program> Compiled) {
    // The new script replaces the old one with every object it was given.
    FreeScript();
    NodeWrapper = std::make_unique<TNodeClass>();
    // The path and title are looked up only once; the title is the file name without its
    // extension, so "/opt/bin/pack" gives "pack".
    if (application.ExeName.empty()) {
        application.ExeName = executablePath();
        application.Title = std::filesystem::path(application.ExeName).stem().string();
    }
    Executor = std::make_unique<script::Executor>(std::move(Compiled));
    // The budget is set before any call, so even the main block run by takeCompiledScript is
    // limited.
    Executor->SetStepLimit(ScriptStepLimit);
    BindScriptRoutines(*Executor);
    BindNodeClass(*Executor);
    BindTagOptionClass(*Executor);
    BindStringWriter(*Executor);
    Executor->BindGetter("TApplication", "TITLE",
                         [this](HostCall& C) { C.ReturnStr(application.Title); });
    Executor->BindSetter("TApplication", "TITLE",
                         [this](HostCall& C) { application.Title = C.Str(0); });
    Executor->BindGetter("TApplication", "EXENAME",
                         [this](HostCall& C) { C.ReturnStr(application.ExeName); });
    Executor->BindVariable("NodeClass", NodeWrapper.get());
    Executor->BindVariable("StringWriter", &Writer);
    Executor->BindVariable("Application", &application);
    // Rebuilt after FreeScript cleared the script's options, so only the file options count as
    // stable again.
    IndexStableOptions();
}

// The script is stopped before it is destroyed; the views and options it created go with it.
void TCompressor::FreeScript() {
    if (Executor != nullptr)
        Executor->Stop();
    Executor.reset();
    NodeWrapper.reset();
    createdViews.clear();
    scriptOptions.clear();
    // Rebuilding the index drops the freed script options, so LiveOption empties any view that
    // still points at one.
    IndexStableOptions();
}

void TCompressor::BindScriptRoutines(script::Executor& E) {
    // The script's integers are narrowed to 32 bits for the comparison routines.
    const auto i32 = [](const HostCall& C, int I) { return static_cast<std::int32_t>(C.Int(I)); };
    E.BindRoutine("COMPARETEXTLI", [i32](HostCall& C) {
        C.ReturnInt(CompareTextLI(C.Str(0), C.Str(1), i32(C, 2), i32(C, 3), i32(C, 4)));
    });
    E.BindRoutine("COMPARESTRLI", [i32](HostCall& C) {
        C.ReturnInt(CompareStrLI(C.Str(0), C.Str(1), i32(C, 2), i32(C, 3), i32(C, 4)));
    });
    E.BindRoutine("SAMETEXTLI", [i32](HostCall& C) {
        C.ReturnBool(SameTextLI(C.Str(0), C.Str(1), i32(C, 2), i32(C, 3), i32(C, 4)));
    });
    E.BindRoutine("SAMESTRLI", [i32](HostCall& C) {
        C.ReturnBool(SameStrLI(C.Str(0), C.Str(1), i32(C, 2), i32(C, 3), i32(C, 4)));
    });
    E.BindRoutine("COMPARETEXT", [](HostCall& C) { C.ReturnInt(CompareText(C.Str(0), C.Str(1))); });
    E.BindRoutine("COMPARESTR", [](HostCall& C) { C.ReturnInt(CompareStr(C.Str(0), C.Str(1))); });
    E.BindRoutine("SAMETEXT", [](HostCall& C) { C.ReturnBool(SameText(C.Str(0), C.Str(1))); });
    E.BindRoutine("SAMESTR", [](HostCall& C) { C.ReturnBool(SameStr(C.Str(0), C.Str(1))); });

    // The content routines act on the compressor's Source, Position and
    // CurrentNode; the script's cursor follows the node they append.
    const std::pair<const char*, TBuiltInRoutine> routines[] = {
        {"_FJScript", brFJScript}, {"_FCSS", brFCSS}, {"_FVBScript", brFVBScript},
        {"_JScript", brJScript},   {"_CSS", brCSS},   {"_VBScript", brVBScript},
    };
    // Each name binds to its own TBuiltInRoutine value, captured by copy in the lambda.
    for (const auto& [name, routine] : routines) {
        E.BindRoutine(name, [this, routine = routine](HostCall& C) {
            // Raised when there is no current node, before the built-in routine would append after
            // one.
            if (CurrentNode == nullptr)
                C.Raise("There is no current node to add the content after");
            // During a handler call the text is held by the call (with the
            // changes a pre-file procedure made so far): the routine works on
            // that text.
            std::string* text = Executor->ArgumentText(0);
            // Source and Size are swapped with the call's text only for the built-in run and
            // swapped back after, so the compressor's own text and size come back unchanged.
            const std::int32_t size = Size;
            if (text != nullptr) {
                std::swap(Source, *text);
                Size = static_cast<std::int32_t>(Source.size());
            }
            RunBuiltIn(routine);
            if (text != nullptr) {
                std::swap(Source, *text);
                Size = size;
            }
            // The built-in routine moves CurrentNode to the node it appended; the script's cursor
            // follows so the script continues from there.
            NodeWrapper->Node = CurrentNode;
        });
    }
    // The script's way to hand its cursor back as the node the parser appends after.
    E.BindRoutine("UpdateCurrentNode", [this](HostCall&) { CurrentNode = NodeWrapper->Node; });
    // Taken without a range check; TakeBackCursor clamps it once the call returns.
    E.BindRoutine("UpdateCurrentPos",
                  [this](HostCall& C) { Position = static_cast<std::int32_t>(C.Int(0)); });
    if (ScriptLog != nullptr)
        E.BindRoutine("WRITELN", [this](HostCall& C) { ScriptLog->push_back(C.Str(0)); });
}

void TCompressor::BindNodeClass(script::Executor& E) {
    // Returns false and stays put at the last node or when there is no node, so a loop such as
    // while NodeClass.NextNode ends there.
    E.BindMethod("TNodeClass", "NEXTNODE", [](HostCall& C) {
        TNodeClass& n = nodeClassOf(C);
        const bool moves = n.Node != nullptr && n.Node->Next != nullptr;
        if (moves)
            n.Node = n.Node->Next;
        C.ReturnBool(moves);
    });
    E.BindMethod("TNodeClass", "PREVIOUSNODE", [](HostCall& C) {
        TNodeClass& n = nodeClassOf(C);
        const bool moves = n.Node != nullptr && n.Node->Prev != nullptr;
        if (moves)
            n.Node = n.Node->Prev;
        C.ReturnBool(moves);
    });
    // The new node starts as a tag with nothing else set; the cursor is passed to InsertAfter both
    // as the position and as the cursor to update, and with no cursor the node starts a new chain,
    // which CallScript or takeCompiledScript takes up later.
    E.BindMethod("TNodeClass", "ADD", [](HostCall& C) {
        TNodeClass& n = nodeClassOf(C);
        TNode* added = NewNode();
        added->SetNodeType(ntTag);
        InsertAfter(n.Node, added, n.Node);
    });
    E.BindMethod("TNodeClass", "DELETE", [this](HostCall& C) { DeleteWrapperNode(C); });
    // A node sharing a derived option gets its own copy first, so edits through the view change
    // this node only, not every node matched by the same attribute rule.
    E.BindGetter("TNodeClass", "OPTION", [this](HostCall& C) {
        TNodeClass& n = nodeClassOf(C);
        if (n.Node != nullptr)
            OwnDerivedOption(*n.Node);
        n.OptionView.Option = n.Node != nullptr ? n.Node->Option() : nullptr;
        C.ReturnObject(&n.OptionView);
    });
    // A cursor on no node reads as a tag.
    E.BindGetter("TNodeClass", "NODETYPE", [](HostCall& C) {
        const TNode* node = nodeClassOf(C).Node;
        C.ReturnInt(node != nullptr ? node->NodeType() : ntTag);
    });
    E.BindSetter("TNodeClass", "NODETYPE", [](HostCall& C) {
        // The range is checked before the cast, so no integer outside the enumeration becomes a
        // node type.
        if (C.Int(0) < ntTag || C.Int(0) > ntCustom)
            C.Raise("Not a node type: " + std::to_string(C.Int(0)));
        if (TNode* node = nodeClassOf(C).Node)
            node->SetNodeType(static_cast<TNodeType>(C.Int(0)));
    });
    E.BindGetter("TNodeClass", "NAME", [](HostCall& C) {
        const TNode* node = nodeClassOf(C).Node;
        C.ReturnStr(node != nullptr ? node->Name.str() : std::string());
    });
    // With no node under the cursor, every setter does nothing.
    E.BindSetter("TNodeClass", "NAME", [](HostCall& C) {
        if (TNode* node = nodeClassOf(C).Node)
            node->Name = C.Str(0);
    });
    E.BindGetter("TNodeClass", "VALUE", [](HostCall& C) {
        const TNode* node = nodeClassOf(C).Node;
        C.ReturnStr(node != nullptr ? node->Value.str() : std::string());
    });
    E.BindSetter("TNodeClass", "VALUE", [](HostCall& C) {
        if (TNode* node = nodeClassOf(C).Node)
            node->Value = C.Str(0);
    });
    E.BindGetter("TNodeClass", "EMPTYELEMENT", [](HostCall& C) {
        const TNode* node = nodeClassOf(C).Node;
        C.ReturnBool(node != nullptr && node->IsEmptyElement());
    });
    // Only the EmptyElement bit changes; the node's other flags are kept.
    E.BindSetter("TNodeClass", "EMPTYELEMENT", [](HostCall& C) {
        if (TNode* node = nodeClassOf(C).Node) {
            if (C.Bool(0))
                node->SetFlags(node->Flags() | EmptyElement);
            else
                node->SetFlags(node->Flags() & ~EmptyElement);
        }
    });
}

// The guards keep the start of the text being parsed, the tag being read and any node during
// output from being deleted.
void TCompressor::DeleteWrapperNode(HostCall& Call) {
    TNodeClass& n = nodeClassOf(Call);
    TNode* node = n.Node;
    if (node == nullptr)
        return;
    if (scriptPhase == TScriptPhase::Parsing && node == FirstNode)
        Call.Raise("The start of the text being parsed cannot be deleted");
    if (node == ParsingTag)
        Call.Raise("The tag being parsed cannot be deleted");
    if (scriptPhase == TScriptPhase::Writing)
        Call.Raise("Nodes cannot be deleted while the output is written");
    // The cursor moves back where it can: deleting B in A B C leaves it on A, so a NextNode loop
    // goes on with C.
    TNode* next = node->Prev != nullptr ? node->Prev : node->Next;
    // FirstNode and CurrentNode are moved off the node before it is freed, so neither is left
    // pointing at freed memory.
    if (node == FirstNode)
        FirstNode = node->Next;
    if (node == CurrentNode)
        CurrentNode = next;
    UnlinkAndFree(node);
    n.Node = next;
}

// A pointer to an option that no longer exists is cleared here, so reads see an empty view rather
// than freed memory.
TTagOption* TCompressor::LiveOption(TTagOptionClass& View) {
    if (View.Option != nullptr && !IsLiveOption(View.Option))
        View.Option = nullptr;
    return View.Option;
}

// Writing through an empty or cleared view makes a new blank option, owned by scriptOptions and
// counted as stable at once.
TTagOption& TCompressor::WritableOption(TTagOptionClass& View) {
    if (TTagOption* option = LiveOption(View))
        return *option;
    scriptOptions.push_back(std::make_unique<TTagOption>());
    View.Option = scriptOptions.back().get();
    stableOptions.insert(View.Option);
    return *View.Option;
}

// Derived options are indexed lazily: only slots added since the last call go in, so with
// derivedCount 5 and derivedIndexed 3, slots 3 and 4 are added.
bool TCompressor::IsLiveOption(const TTagOption* Option) {
    if (stableOptions.contains(Option))
        return true;
    for (; derivedIndexed < derivedCount; ++derivedIndexed)
        derivedIndex.insert(DerivedOptions[derivedIndexed].get());
    return derivedIndex.contains(Option);
}

// Counts as stable every option of every file set and every option the script made.
void TCompressor::IndexStableOptions() {
    stableOptions.clear();
    if (FileOptions != nullptr)
        for (std::int32_t s = 0; s < FileOptions->Count(); ++s) {
            const TTagOptionList& set = *FileOptions->Items(s);
            for (std::int32_t t = 0; t < set.Count(); ++t)
                stableOptions.insert(set.Items(t));
        }
    for (const auto& option : scriptOptions)
        stableOptions.insert(option.get());
}

// Views are owned by createdViews until FreeScript, so the script never frees them; the cap bounds
// how many one script may make.
void TCompressor::BindTagOptionClass(script::Executor& E) {
    E.BindMethod("TTagOptionClass", "CREATE", [this](HostCall& C) {
        if (createdViews.size() >= maxCreatedViews)
            C.Raise("Too many TTagOptionClass objects");
        createdViews.push_back(std::make_unique<TTagOptionClass>());
        C.ReturnObject(createdViews.back().get());
    });
    // The view's option is dropped first, so WritableOption always makes a fresh option even when
    // the view showed a live one.
    E.BindMethod("TTagOptionClass", "NEWTAGOPTIONS", [this](HostCall& C) {
        TTagOptionClass& view = viewOf(C);
        view.Option = nullptr;
        WritableOption(view);
    });
    E.BindGetter("TTagOptionClass", "TAGOPTION",
                 [this](HostCall& C) { C.ReturnPointer(LiveOption(viewOf(C))); });
    // Accepts only a pointer to a live option; any other pointer leaves the view empty.
    E.BindSetter("TTagOptionClass", "TAGOPTION", [this](HostCall& C) {
        auto* option = static_cast<TTagOption*>(C.Pointer(0));
        viewOf(C).Option = option != nullptr && IsLiveOption(option) ? option : nullptr;
    });
    E.BindGetter("TTagOptionClass", "AVAILABLE",
                 [this](HostCall& C) { C.ReturnBool(LiveOption(viewOf(C)) != nullptr); });

    // Every property reads empty, false or 0 from a view that shows nothing.
    const auto bindString = [this, &E](const char* name, std::string TTagOption::*field) {
        // E is captured by reference, which holds because the helpers are called only within this
        // function.
        E.BindGetter("TTagOptionClass", name, [this, field](HostCall& C) {
            const TTagOption* o = LiveOption(viewOf(C));
            C.ReturnStr(o != nullptr ? o->*field : std::string());
        });
        E.BindSetter("TTagOptionClass", name, [this, field](HostCall& C) {
            WritableOption(viewOf(C)).*field = C.Str(0);
            // A renamed option no longer sits where the sets' name index put it.
            if (field == &TTagOption::Name && FileOptions != nullptr)
                for (std::int32_t s = 0; s < FileOptions->Count(); ++s)
                    FileOptions->Items(s)->NamesChanged();
        });
    };
    // The getter reads false from an empty view; the setter creates an option for it as
    // WritableOption does.
    const auto bindBool = [this, &E](const char* name, bool TTagOption::*field) {
        E.BindGetter("TTagOptionClass", name, [this, field](HostCall& C) {
            const TTagOption* o = LiveOption(viewOf(C));
            C.ReturnBool(o != nullptr && o->*field);
        });
        E.BindSetter("TTagOptionClass", name,
                     [this, field](HostCall& C) { WritableOption(viewOf(C)).*field = C.Bool(0); });
    };
    // The value is narrowed to 32 bits when set; an empty view reads 0.
    const auto bindInt = [this, &E](const char* name, std::int32_t TTagOption::*field) {
        E.BindGetter("TTagOptionClass", name, [this, field](HostCall& C) {
            const TTagOption* o = LiveOption(viewOf(C));
            C.ReturnInt(o != nullptr ? o->*field : 0);
        });
        E.BindSetter("TTagOptionClass", name, [this, field](HostCall& C) {
            WritableOption(viewOf(C)).*field = static_cast<std::int32_t>(C.Int(0));
        });
    };
    // The names are the upper-case property names the executor looks up.
    bindString("NAME", &TTagOption::Name);
    bindString("REPLACEWITH", &TTagOption::ReplaceWith);
    bindBool("DELETETAG", &TTagOption::DeleteTag);
    bindBool("CONTAINER", &TTagOption::Container);
    bindInt("REMOVEQUOTE", &TTagOption::RemoveQuote);
    bindInt("PACKSTRING", &TTagOption::PackString);
    bindInt("REMOVEPRECEDINGWHITESPACE", &TTagOption::RemovePrecedingWhitespace);
}

// The receiver is always Writer, the only object bound to the StringWriter variable.
void TCompressor::BindStringWriter(script::Executor& E) {
    const auto writer = [](const HostCall& C) { return static_cast<TStringWriter*>(C.Self()); };
    E.BindMethod("TStringWriter", "SEEK", [writer](HostCall& C) {
        C.ReturnInt(writer(C)->Seek(static_cast<std::int32_t>(C.Int(0)),
                                    static_cast<std::int32_t>(C.Int(1))));
    });
    E.BindMethod("TStringWriter", "WRITESTRING",
                 [writer](HostCall& C) { writer(C)->WriteString(C.Str(0)); });
    E.BindGetter("TStringWriter", "POSITION",
                 [writer](HostCall& C) { C.ReturnInt(writer(C)->Position); });
    E.BindSetter("TStringWriter", "POSITION", [writer](HostCall& C) {
        writer(C)->Position = static_cast<std::int32_t>(C.Int(0));
    });
    E.BindGetter("TStringWriter", "DATASTRING",
                 [writer](HostCall& C) { C.ReturnStr(writer(C)->DataString); });
    E.BindSetter("TStringWriter", "DATASTRING",
                 [writer](HostCall& C) { writer(C)->DataString = C.Str(0); });
}

// Runs nothing once ScriptCanRun says no; the script starts with its cursor on CurrentNode.
template <class Invoke> TCompressor::TScriptCall TCompressor::CallScript(bool Report, Invoke Call) {
    if (!ScriptCanRun())
        return TScriptCall::NotRun;
    NodeWrapper->Node = CurrentNode;
    Call();
    // Nodes a script added while the list was empty make up the list.
    if (FirstNode == nullptr && NodeWrapper->Node != nullptr) {
        TNode* first = NodeWrapper->Node;
        while (first->Prev != nullptr)
            first = first->Prev;
        FirstNode = first;
    }
    // The parser appends after CurrentNode: it must stay the last node, also
    // when a failing procedure added nodes.
    if (scriptPhase == TScriptPhase::Parsing)
        while (CurrentNode != nullptr && CurrentNode->Next != nullptr)
            CurrentNode = CurrentNode->Next;
    // callResult is filled by the Invoke call, so every path below reads that call's outcome.
    if (callResult.Success)
        return TScriptCall::Succeeded;
    // A budget exhausted or a stop marks the script as run away, apart from the general failure
    // flag.
    scriptCallFailed = true;
    if (callResult.Code == script::ErrorCode::StepLimit ||
        callResult.Code == script::ErrorCode::Stopped)
        scriptRanAway = true;
    if (Report)
        ReportScriptFailure(callResult);
    return TScriptCall::Failed;
}

// The message is the procedure's name, a colon and the executor's error text, with the script's
// line and column.
void TCompressor::ReportScriptFailure(const CallResult& Result) {
    ReportError(ecScriptError,
                {Result.Procedure + ": " + Result.ErrorText(), Result.Line, Result.Column});
}

// For example, with Position 10 before the call: returned 15 gives 15, while returned 10 after
// UpdateCurrentPos(25) gives 25; while parsing, returned 5 becomes 10, and with Size 100 a result
// of 200 is clamped to 101.
void TCompressor::TakeBackCursor(std::int32_t PositionBefore, std::int32_t ReturnedPosition) {
    // A procedure moves Position by its reference parameter, or by
    // UpdateCurrentPos or a content routine when it leaves the parameter as
    // it was.
    std::int32_t position = ReturnedPosition != PositionBefore ? ReturnedPosition : Position;
    // The script's cursor becomes CurrentNode; while parsing it is then pushed to the last node,
    // starting from FirstNode if the cursor is empty.
    CurrentNode = NodeWrapper->Node;
    if (scriptPhase == TScriptPhase::Parsing) {
        if (CurrentNode == nullptr)
            CurrentNode = FirstNode;
        while (CurrentNode != nullptr && CurrentNode->Next != nullptr)
            CurrentNode = CurrentNode->Next;
        position = std::max(position, PositionBefore);
    }
    Position = std::clamp(position, 1, Size + 1);
}

// Walks forward from the tag looking for CurrentNode; if the handler left it before the tag, the
// error is reported and the script is marked as run away.
bool TCompressor::NodeAfterOutputHandler(TNode* Tag, TNode*& Resume) {
    for (TNode* n = Tag; n != nullptr; n = n->Next) {
        if (n == CurrentNode) {
            Resume = n->Next;
            return true;
        }
    }
    ReportError(ecScriptError,
                {std::string("OnOutputTag handler moved the output back before its tag"), 0, 0});
    scriptRanAway = true;
    return false;
}

// Returns the node the script's cursor ended on, or CurrentNode as it was when the script did not
// run.
TNode* TCompressor::RunProcedure(std::int32_t Number, bool ReportFailure) {
    const TScriptCall call =
        CallScript(ReportFailure, [&] { Executor->Call(Number, {}, callResult); });
    return call == TScriptCall::NotRun ? CurrentNode : NodeWrapper->Node;
}

// ReturnedPosition starts equal to Position, so TakeBackCursor can tell whether the procedure
// changed its parameter.
TCompressor::TScriptCall TCompressor::CallWithSource(std::int32_t Number, bool SourceByRef,
                                                     std::int32_t& ReturnedPosition) {
    // A procedure that may change the text may not find nodes viewing it.
    if (SourceByRef)
        OwnTexts();
    ReturnedPosition = Position;
    return CallScript(true, [&] {
        Executor->CallWithText(Number, Source, SourceByRef, ReturnedPosition, callResult);
    });
}

// A procedure with no parameter is not called; the first parameter's by-reference flag decides
// whether the procedure may change Source.
void TCompressor::RunSourceProcedure(std::int32_t Number) {
    const script::Procedure* procedure =
        Executor != nullptr ? Executor->ProcedureAt(Number) : nullptr;
    if (procedure == nullptr || procedure->Sig.Params.empty())
        return;
    const std::int32_t before = Position;
    std::int32_t position = 0;
    if (CallWithSource(Number, procedure->Sig.Params[0].ByRef(), position) !=
        TScriptCall::Succeeded)
        return;
    // Refreshed before TakeBackCursor, because a by-reference call may have changed Source's
    // length and the clamp uses Size.
    Size = static_cast<std::int32_t>(Source.size());
    TakeBackCursor(before, position);
}

// The text is passed by value, so Source cannot change; a failed call counts as false, and
// otherwise any nonzero integer result is true.
bool TCompressor::RunPreTagFunction(std::int32_t Number) {
    const std::int32_t before = Position;
    std::int32_t position = 0;
    if (CallWithSource(Number, false, position) != TScriptCall::Succeeded)
        return false;
    TakeBackCursor(before, position);
    return callResult.Int != 0;
}

} // namespace tessaly
