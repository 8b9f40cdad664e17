#include "engine/script/Executor.h"

#include "engine/script/Nodes.h"
#include "engine/script/RuntimeLibrary.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tessaly::script {

namespace {

bool sameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(A[i])) !=
            std::toupper(static_cast<unsigned char>(B[i])))
            return false;
    return true;
}

bool isIntegerParam(const Type* T) {
    return T->IsOrdinal();
}

} // namespace

const char* ErrorCodeText(ErrorCode Code) {
    switch (Code) {
    case ErrorCode::None:
        return "No error";
    case ErrorCode::UnknownProcedure:
        return "Unknown procedure";
    case ErrorCode::ParameterMismatch:
        return "Parameter mismatch";
    case ErrorCode::Exception:
        return "Exception";
    case ErrorCode::RangeError:
        return "Out of range";
    case ErrorCode::DivisionByZero:
        return "Division by zero";
    case ErrorCode::NilAccess:
        return "Nil access";
    case ErrorCode::TypeError:
        return "Type mismatch";
    case ErrorCode::ConversionError:
        return "Conversion error";
    case ErrorCode::HostError:
        return "Host error";
    case ErrorCode::NotBound:
        return "Not bound";
    case ErrorCode::OutOfMemory:
        return "Out of memory";
    case ErrorCode::StepLimit:
        return "Step limit exceeded";
    case ErrorCode::CallDepth:
        return "Call depth exceeded";
    case ErrorCode::Stopped:
        return "Stopped";
    }
    return "Error";
}

std::string CallResult::ErrorText() const {
    std::string code = ErrorCodeText(Code);
    if (Message.empty() || Message == code)
        return code;
    return code + ": " + Message;
}

Executor::Executor(std::shared_ptr<const Program> Compiled) : prog(std::move(Compiled)) {
    // The compiler bounds the cells of the globals, so this never fails.
    Context c;
    c.LiveCells = &liveCells;
    c.MaxCells = INT64_MAX;
    globals.resize(prog->Globals.size());
    for (std::size_t i = 0; i < globals.size(); ++i)
        InitValue(c, prog->Globals[i].T, globals[i]);
    callbacks.resize(prog->Callbacks.size());
    for (std::size_t i = 0; i < callbacks.size(); ++i)
        if (prog->Callbacks[i].BuiltIn)
            callbacks[i] = BuiltInCallback(prog->Callbacks[i]);
    std::size_t exitParams = 0;
    for (const auto& p : prog->Procedures)
        if (p->Exit)
            exitParams = std::max(exitParams, p->Sig.Params.size());
    exitCells.resize(2 * exitParams);
    prepared.Globals = globals.data();
    prepared.Prog = prog.get();
    prepared.Callbacks = callbacks.data();
    prepared.Stack = &stack;
    prepared.StopFlag = &stopFlag;
    prepared.LiveCells = &liveCells;
}

bool Executor::bind(CallbackKind Kind, std::string_view Class, std::string_view Name,
                    HostFunction Fn) {
    bool found = false;
    for (std::size_t i = 0; i < prog->Callbacks.size(); ++i) {
        const CallbackSlot& slot = prog->Callbacks[i];
        if (slot.Kind == Kind && !slot.BuiltIn && sameName(slot.ClassName, Class) &&
            sameName(slot.Name, Name)) {
            callbacks[i] = Fn;
            found = true;
        }
    }
    return found;
}

bool Executor::BindRoutine(std::string_view Name, HostFunction Fn) {
    return bind(CallbackKind::Routine, {}, Name, std::move(Fn));
}
bool Executor::BindMethod(std::string_view Class, std::string_view Name, HostFunction Fn) {
    return bind(CallbackKind::Method, Class, Name, std::move(Fn));
}
bool Executor::BindGetter(std::string_view Class, std::string_view Property, HostFunction Fn) {
    return bind(CallbackKind::Getter, Class, Property, std::move(Fn));
}
bool Executor::BindSetter(std::string_view Class, std::string_view Property, HostFunction Fn) {
    return bind(CallbackKind::Setter, Class, Property, std::move(Fn));
}

bool Executor::BindVariable(std::string_view Name, void* Object) {
    for (std::size_t i = 0; i < prog->Globals.size(); ++i) {
        const GlobalVariable& g = prog->Globals[i];
        if (g.Host && sameName(g.Name, Name)) {
            if (g.T->Kind == TypeKind::Pointer)
                globals[i].Ptr = Object;
            else if (Object)
                globals[i].Obj = std::make_shared<ObjectRef>(g.T->Class, Object);
            else
                globals[i].Obj.reset();
            return true;
        }
    }
    return false;
}

int Executor::FindProcedure(std::string_view Name) const {
    for (std::size_t i = 0; i < prog->Procedures.size(); ++i)
        if (sameName(prog->Procedures[i]->Name, Name))
            return static_cast<int>(i);
    return -1;
}

const Procedure* Executor::ProcedureAt(int Number) const {
    if (Number < 0 || static_cast<std::size_t>(Number) >= prog->Procedures.size())
        return nullptr;
    return prog->Procedures[static_cast<std::size_t>(Number)].get();
}

CallResult Executor::Call(int Number, std::span<Argument> Args) {
    CallResult r;
    Call(Number, Args, r);
    return r;
}

// The arguments of one call from the host. Bind fills the procedure's
// parameter cells (Frame); arguments passed by reference and strings lent to
// the call live in cells of their own after the frame (Cells, one per
// argument). Release, when the call ends, gives lent strings back to the
// host and, after a successful call, hands the host the values the
// procedure left in by-reference arguments. Arguments are bound and released
// twice when a procedure's early exit is tested and does not hold.
class CallArguments {
  public:
    // While the call runs: the text of string argument Index as the call
    // holds it now, or nullptr.
    virtual std::string* Text(std::size_t Index) = 0;

  protected:
    ~CallArguments() = default;
};

namespace {

void resetResult(CallResult& r) {
    r.Success = false;
    r.Code = ErrorCode::None;
    r.Message.clear();
    r.Procedure.clear();
    r.Line = 0;
    r.Column = 0;
    r.Position = -1;
    r.Int = 0;
    r.Str.clear();
}

// Records why procedure Number (P, or none) cannot take the call.
void reportUnfitProcedure(const Procedure* P, int Number, CallResult& r) {
    if (!P) {
        r.Code = ErrorCode::UnknownProcedure;
        r.Message = "No procedure number " + std::to_string(Number);
    } else {
        r.Code = ErrorCode::ParameterMismatch;
        r.Message = "Invalid number of parameters";
        r.Procedure = P->Spelling;
    }
}

// The procedure to call, or nullptr with the failure in r. The failure is
// recorded by a function of its own, so that this test stays small enough
// to be inlined into every call.
const Procedure* procedureFor(const Executor& E, int Number, std::size_t ArgCount, CallResult& r) {
    const Procedure* p = E.ProcedureAt(Number);
    if (p && ArgCount == p->Sig.Params.size())
        return p;
    reportUnfitProcedure(p, Number, r);
    return nullptr;
}

// True when an argument (a string or an integer, by reference or not) fits
// the parameter.
bool argumentFits(const Param& P, bool IsString, bool ByRef) {
    const bool kindFits = IsString ? P.T->Kind == TypeKind::String : isIntegerParam(P.T);
    return kindFits && ByRef == P.ByRef();
}

void reportMismatch(const Procedure& P, std::size_t Index, CallResult& r) {
    r.Code = ErrorCode::ParameterMismatch;
    r.Message = "Parameter " + std::to_string(Index + 1) + " does not fit the declaration";
    r.Procedure = P.Spelling;
}

// Arguments in argument records.
class RecordArguments final : public CallArguments {
  public:
    RecordArguments(std::span<Argument> Args) : args(Args) {}

    std::size_t Count() const { return args.size(); }
    void Bind(const Procedure& P, Value* Frame, Value* Cells) {
        proc = &P;
        cells = Cells;
        for (bound = 0; bound < args.size(); ++bound) {
            const std::size_t i = bound;
            Argument& arg = args[i];
            if (arg.ByRef) {
                if (arg.Type == Argument::Kind::Integer)
                    Cells[i].I = WrapInteger(P.Sig.Params[i].T, arg.Int);
                else
                    Cells[i].S = arg.Str;
                Frame[i].Ref = &Cells[i];
            } else if (arg.Type == Argument::Kind::Integer) {
                Frame[i].I = WrapInteger(P.Sig.Params[i].T, arg.Int);
            } else if (P.Borrow[i]) {
                Cells[i].S = std::move(arg.Str);
                Frame[i].Ref = &Cells[i];
            } else {
                Frame[i].S = arg.Str;
            }
        }
    }
    void Release(bool Succeeded) {
        for (std::size_t i = 0; i < bound; ++i) {
            Argument& arg = args[i];
            if (arg.ByRef) {
                if (!Succeeded)
                    continue;
                if (arg.Type == Argument::Kind::Integer)
                    arg.Int = static_cast<std::int32_t>(cells[i].I);
                else
                    arg.Str = std::move(cells[i].S);
            } else if (arg.Type == Argument::Kind::String && proc->Borrow[i]) {
                arg.Str = std::move(cells[i].S);
            }
        }
    }
    std::string* Text(std::size_t Index) override {
        if (Index >= args.size() || args[Index].Type != Argument::Kind::String)
            return nullptr;
        // Reference and lent parameters live in the call's own cells; a
        // value parameter the procedure changes works on a copy and leaves
        // the host's text where it was.
        if (args[Index].ByRef || proc->Borrow[Index])
            return &cells[Index].S;
        return &args[Index].Str;
    }

  private:
    std::span<Argument> args;
    const Procedure* proc = nullptr;
    Value* cells = nullptr;
    std::size_t bound = 0;
};

// The arguments (S, Position) of a text handler: the host's own variables.
class TextArguments final : public CallArguments {
  public:
    TextArguments(std::string& Text, bool TextByRef, std::int32_t& Position)
        : text(Text), textByRef(TextByRef), position(Position) {}

    static constexpr std::size_t Count() { return 2; }
    void Bind(const Procedure& P, Value* Frame, Value* Cells) {
        cells = Cells;
        lent = false;
        if (textByRef) {
            Cells[0].S = text;
            Frame[0].Ref = &Cells[0];
        } else if (P.Borrow[0]) {
            Cells[0].S = std::move(text);
            lent = true;
            Frame[0].Ref = &Cells[0];
        } else {
            Frame[0].S = text;
        }
        Cells[1].I = WrapInteger(P.Sig.Params[1].T, position);
        Frame[1].Ref = &Cells[1];
        inCells = textByRef || lent;
    }
    void Release(bool Succeeded) {
        if (lent || (Succeeded && textByRef))
            text = std::move(cells[0].S);
        if (Succeeded)
            position = static_cast<std::int32_t>(cells[1].I);
    }
    std::string* Text(std::size_t Index) override {
        if (Index != 0)
            return nullptr;
        return inCells ? &cells[0].S : &text;
    }

  private:
    std::string& text;
    bool textByRef;
    std::int32_t& position;
    Value* cells = nullptr;
    bool lent = false;
    bool inCells = false;
};

// Releases the arguments when the call ends, also when it fails.
template <class Arguments> class ArgumentRelease {
  public:
    explicit ArgumentRelease(Arguments& Args) : args(Args) {}
    ~ArgumentRelease() { args.Release(succeeded); }
    ArgumentRelease(const ArgumentRelease&) = delete;
    ArgumentRelease& operator=(const ArgumentRelease&) = delete;
    void Succeeded() { succeeded = true; }

  private:
    Arguments& args;
    bool succeeded = false;
};

} // namespace

void Executor::Call(int Number, std::span<Argument> Args, CallResult& r) {
    resetResult(r);
    const Procedure* p = procedureFor(*this, Number, Args.size(), r);
    if (!p)
        return;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        if (!argumentFits(p->Sig.Params[i], Args[i].Type == Argument::Kind::String,
                          Args[i].ByRef)) {
            reportMismatch(*p, i, r);
            return;
        }
    }
    RecordArguments args(Args);
    run(*p, args, r);
}

void Executor::CallWithText(int Number, std::string& Text, bool TextByRef, std::int32_t& Position,
                            CallResult& r) {
    resetResult(r);
    const Procedure* p = procedureFor(*this, Number, TextArguments::Count(), r);
    if (!p)
        return;
    for (std::size_t i = 0; i < TextArguments::Count(); ++i) {
        if (!argumentFits(p->Sig.Params[i], i == 0, i == 0 ? TextByRef : true)) {
            reportMismatch(*p, i, r);
            return;
        }
    }
    if (p->Exit && p->Exit->Char && exitsOnCharacter(*p, Text, Position)) {
        if (p->Sig.Result)
            r.Int = p->Exit->Result;
        r.Success = true;
        return;
    }
    TextArguments args(Text, TextByRef, Position);
    run(*p, args, r);
}

bool Executor::exitsOnCharacter(const Procedure& P, const std::string& Text,
                                std::int32_t Position) const {
    // The same conditions as exitsEarly; a test that does not hold, or an
    // index outside the text (an error the normal way reports), takes the
    // normal way.
    const EarlyExit& exit = *P.Exit;
    const EarlyExit::CharTest& test = *exit.Char;
    if (test.Text != 0 || test.Index != 1 || stepLimit < exit.Steps ||
        stopFlag.load(std::memory_order_relaxed))
        return false;
    const std::int64_t i = wrapAdd(WrapInteger(P.Sig.Params[1].T, Position), test.Offset);
    if (i < 1 || static_cast<std::uint64_t>(i) > Text.size())
        return false;
    const auto c = static_cast<unsigned char>(Text[static_cast<std::size_t>(i - 1)]);
    return (c == test.Char) == test.Equal;
}

CallResult Executor::RunMain() {
    CallResult r;
    if (!prog->Main) {
        r.Success = true;
        return r;
    }
    RecordArguments none({});
    run(*prog->Main, none, r);
    return r;
}

template <class Arguments>
bool Executor::exitsEarly(const Procedure& P, Arguments& Args, CallResult& r) {
    // The statements up to the Exit must fit the step budget, and a stopped
    // executor fails every call at its first statement: such calls, and
    // tests that do not hold or fail, take the normal way, which runs the
    // test again (it changes nothing).
    const EarlyExit& exit = *P.Exit;
    if (stepLimit < exit.Steps || stopFlag.load(std::memory_order_relaxed))
        return false;
    Context c = prepared;
    c.Locals = exitCells.data();
    c.Proc = &P;
    bool holds = false;
    {
        ArgumentRelease<Arguments> release(Args);
        Args.Bind(P, c.Locals, c.Locals + P.Sig.Params.size());
        try {
            holds = exit.Cond->Int(c) != 0;
        } catch (const RuntimeError&) {
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        if (holds)
            release.Succeeded();
    }
    if (!holds)
        return false;
    if (P.Sig.Result)
        r.Int = exit.Result;
    r.Success = true;
    return true;
}

template <class Arguments> void Executor::run(const Procedure& P, Arguments& Args, CallResult& r) {
    if (P.Exit && exitsEarly(P, Args, r))
        return;
    Context c = prepared;
    c.StepsLeft = stepLimit;
    c.MaxDepth = maxDepth;
    c.MaxCells = maxCells;
    c.RandomState = randomState;
    char marker;
    c.StackBase = reinterpret_cast<std::uintptr_t>(&marker);
    CallArguments* outer = activeArgs;
    try {
        Value result;
        {
            CallFrame frame(c, P, Args.Count());
            ArgumentRelease<Arguments> release(Args);
            Args.Bind(P, frame.Frame, frame.Frame + P.FrameSize);
            activeArgs = &Args;
            frame.Invoke(P, result);
            release.Succeeded();
        }
        if (const Type* type = P.Sig.Result) {
            if (type->Kind == TypeKind::String)
                r.Str = std::move(result.S);
            else if (type->IsOrdinal())
                r.Int = result.I;
        }
        r.Success = true;
    } catch (RuntimeError& e) {
        c.Locate(e);
        r.Code = e.Code;
        r.Message = e.Message;
        r.Procedure = e.Procedure;
        r.Line = e.Line;
        r.Column = e.Column;
        r.Position = e.Position;
    } catch (const std::bad_alloc&) {
        r.Code = ErrorCode::OutOfMemory;
        r.Message = "Out of memory";
        r.Procedure = P.Spelling;
    } catch (const std::length_error&) {
        r.Code = ErrorCode::OutOfMemory;
        r.Message = "String too long";
        r.Procedure = P.Spelling;
    }
    activeArgs = outer;
    randomState = c.RandomState;
}

std::string* Executor::ArgumentText(std::size_t Index) {
    return activeArgs != nullptr ? activeArgs->Text(Index) : nullptr;
}

} // namespace tessaly::script
