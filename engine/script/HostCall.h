// HostCall: what a host callback sees when a script calls into the host.
//
// A callback gets the host object (for methods and properties), the
// arguments as the script passed them, and a place for the result. Integer
// and string arguments are read in place, so a call with integer arguments
// does not allocate. Writing a by-reference argument writes the script's
// variable. Raise ends the call with a run-time error the script sees as an
// exception with the given message.
#pragma once

#include "engine/script/RuntimeError.h"
#include "engine/script/Types.h"
#include "engine/script/Value.h"

#include <functional>
#include <string>

namespace tessaly::script {

class HostCall {
  public:
    // Bit I of RefMask is set when argument I is a reference to the
    // script's cell (by-reference parameters, and strings lent in place).
    HostCall(void* Self, Value* Args, const Signature& Sig, Value& Result, std::uint64_t RefMask)
        : self(Self), args(Args), sig(Sig), result(Result), refMask(RefMask) {}

    void* Self() const { return self; }
    int ArgCount() const { return static_cast<int>(sig.Params.size()); }

    std::int64_t Int(int I) const { return arg(I).I; }
    bool Bool(int I) const { return arg(I).I != 0; }
    double Float(int I) const { return arg(I).F; }
    const std::string& Str(int I) const { return arg(I).S; }
    // The host object of a class-typed argument (nullptr for nil).
    void* Object(int I) const {
        auto* o = static_cast<ObjectRef*>(arg(I).Obj.get());
        return o ? o->Ptr : nullptr;
    }
    void* Pointer(int I) const { return arg(I).Ptr; }

    // By-reference arguments (var and out parameters); value arguments
    // cannot be changed and are left as they are.
    void SetInt(int I, std::int64_t V) {
        if (byRef(I))
            arg(I).I = WrapInteger(sig.Params[static_cast<std::size_t>(I)].T, V);
    }
    void SetStr(int I, std::string V) {
        if (byRef(I))
            arg(I).S = std::move(V);
    }

    void ReturnInt(std::int64_t V) { result.I = sig.Result ? WrapInteger(sig.Result, V) : V; }
    void ReturnBool(bool V) { result.I = V ? 1 : 0; }
    void ReturnFloat(double V) { result.F = V; }
    void ReturnStr(std::string V) { result.S = std::move(V); }
    // A host object of the result's class, or nullptr for nil.
    void ReturnObject(void* Ptr) { result.Ptr = Ptr; }
    void ReturnPointer(void* Ptr) { result.Ptr = Ptr; }

    [[noreturn]] void Raise(std::string Message) const {
        throw RuntimeError(ErrorCode::HostError, std::move(Message));
    }

    // Direct access for the built-in classes.
    Value& Arg(int I) const { return arg(I); }
    Value& Result() const { return result; }

  private:
    bool byRef(int I) const { return sig.Params[static_cast<std::size_t>(I)].ByRef(); }
    Value& arg(int I) const {
        Value& v = args[I];
        bool ref = I < 64 ? ((refMask >> I) & 1) != 0 : byRef(I);
        return ref ? *v.Ref : v;
    }

    void* self;
    Value* args;
    const Signature& sig;
    Value& result;
    std::uint64_t refMask;
};

using HostFunction = std::function<void(HostCall&)>;

} // namespace tessaly::script
