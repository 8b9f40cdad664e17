#include "engine/script/Executor.h"

#include "engine/script/Nodes.h"
#include "engine/script/RuntimeLibrary.h"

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

void Executor::Call(int Number, std::span<Argument> Args, CallResult& r) {
    r.Success = false;
    r.Code = ErrorCode::None;
    r.Message.clear();
    r.Procedure.clear();
    r.Line = 0;
    r.Column = 0;
    r.Position = -1;
    r.Int = 0;
    r.Str.clear();
    const Procedure* p = ProcedureAt(Number);
    if (!p) {
        r.Code = ErrorCode::UnknownProcedure;
        r.Message = "No procedure number " + std::to_string(Number);
        return;
    }
    if (Args.size() != p->Sig.Params.size()) {
        r.Code = ErrorCode::ParameterMismatch;
        r.Message = "Invalid number of parameters";
        r.Procedure = p->Spelling;
        return;
    }
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const Param& param = p->Sig.Params[i];
        bool kindFits = Args[i].Type == Argument::Kind::Integer ? isIntegerParam(param.T)
                                                                : param.T->Kind == TypeKind::String;
        if (!kindFits || Args[i].ByRef != param.ByRef()) {
            r.Code = ErrorCode::ParameterMismatch;
            r.Message = "Parameter " + std::to_string(i + 1) + " does not fit the declaration";
            r.Procedure = p->Spelling;
            return;
        }
    }
    run(*p, Args, r);
}

CallResult Executor::RunMain() {
    CallResult r;
    if (!prog->Main) {
        r.Success = true;
        return r;
    }
    run(*prog->Main, {}, r);
    return r;
}

namespace {

// The arguments of one call from the host, bound to the frame's parameter
// cells by Bind. Arguments passed by reference and strings lent to the call
// live in cells of their own after the frame (Cells). When the call ends,
// lent strings go back to the host's arguments, and after a successful call
// (Succeeded) by-reference arguments take the values the procedure left.
class BoundArguments {
  public:
    BoundArguments(const Procedure& P, std::span<Argument> Args, Value* Frame)
        : proc(P), args(Args.data()), count(Args.size()), frame(Frame), cells(Frame + P.FrameSize) {
    }
    ~BoundArguments() {
        for (std::size_t i = 0; i < bound; ++i) {
            Argument& arg = args[i];
            if (arg.ByRef) {
                if (!succeeded)
                    continue;
                if (arg.Type == Argument::Kind::Integer)
                    arg.Int = static_cast<std::int32_t>(cells[i].I);
                else
                    arg.Str = std::move(cells[i].S);
            } else if (arg.Type == Argument::Kind::String && proc.Borrow[i]) {
                arg.Str = std::move(cells[i].S);
            }
        }
    }
    BoundArguments(const BoundArguments&) = delete;
    BoundArguments& operator=(const BoundArguments&) = delete;

    void Bind() {
        for (; bound < count; ++bound) {
            const std::size_t i = bound;
            Argument& arg = args[i];
            Value& param = frame[i];
            if (arg.ByRef) {
                if (arg.Type == Argument::Kind::Integer)
                    cells[i].I = WrapInteger(proc.Sig.Params[i].T, arg.Int);
                else
                    cells[i].S = arg.Str;
                param.Ref = &cells[i];
            } else if (arg.Type == Argument::Kind::Integer) {
                param.I = WrapInteger(proc.Sig.Params[i].T, arg.Int);
            } else if (proc.Borrow[i]) {
                cells[i].S = std::move(arg.Str);
                param.Ref = &cells[i];
            } else {
                param.S = arg.Str;
            }
        }
    }
    Value* Cells() const { return cells; }
    void Succeeded() { succeeded = true; }

  private:
    const Procedure& proc;
    Argument* args;
    std::size_t count;
    Value* frame;
    Value* cells;
    std::size_t bound = 0;
    bool succeeded = false;
};

} // namespace

void Executor::run(const Procedure& P, std::span<Argument> Args, CallResult& r) {
    Context c = prepared;
    c.StepsLeft = stepLimit;
    c.MaxDepth = maxDepth;
    c.MaxCells = maxCells;
    c.RandomState = randomState;
    char marker;
    c.StackBase = reinterpret_cast<std::uintptr_t>(&marker);
    try {
        Value result;
        {
            CallFrame frame(c, P, Args.size());
            BoundArguments bound(P, Args, frame.Frame);
            bound.Bind();
            activeProcedure = &P;
            activeArgs = Args;
            activeCells = bound.Cells();
            frame.Invoke(P, result);
            activeProcedure = nullptr;
            bound.Succeeded();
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
    activeProcedure = nullptr;
    randomState = c.RandomState;
}

std::string* Executor::ArgumentText(std::size_t Index) {
    if (activeProcedure == nullptr || Index >= activeArgs.size() ||
        activeArgs[Index].Type != Argument::Kind::String)
        return nullptr;
    // Reference and lent parameters live in the call's own cells; a value
    // parameter the procedure changes works on a copy and leaves the
    // host's text where it was.
    if (activeArgs[Index].ByRef || activeProcedure->Borrow[Index])
        return &activeCells[Index].S;
    return &activeArgs[Index].Str;
}

} // namespace tessaly::script
