// RuntimeError: how a script fails while it runs.
//
// Every run-time fault (range, nil access, division by zero, a failed
// conversion, an exception the script raises, a refusal by a host routine,
// running out of steps or call depth, a stop request) is a RuntimeError
// thrown through the interpreter. The executor turns it into a failed call
// with a code, a message and a location; scripts catch the catchable ones
// with try/except.
#pragma once

#include <cstdint>
#include <string>

namespace tessaly::script {

enum class ErrorCode : std::uint8_t {
    None,
    UnknownProcedure,  // no procedure with that number
    ParameterMismatch, // the arguments do not fit the procedure's heading
    Exception,         // raised by the script (raise, RaiseException)
    RangeError,        // string or array index out of range
    DivisionByZero,
    NilAccess,       // nil or freed object
    TypeError,       // failed "as" cast
    ConversionError, // StrToInt and friends
    HostError,       // a host routine refused
    NotBound,        // a host routine was called that the host never bound
    OutOfMemory,     // a string or array beyond the size limit
    StepLimit,       // the step budget of the call ran out
    CallDepth,       // too deeply nested calls
    Stopped,         // stopped from another thread
};

// A short name of a code: "Division by zero", "Step limit exceeded".
const char* ErrorCodeText(ErrorCode Code);

class RuntimeError {
  public:
    RuntimeError(ErrorCode Code, std::string Message) : Code(Code), Message(std::move(Message)) {}
    // Stopping, running out of steps and of call depth end the call whatever
    // the script does; try/except does not catch them.
    bool Catchable() const {
        return Code != ErrorCode::StepLimit && Code != ErrorCode::Stopped &&
               Code != ErrorCode::CallDepth;
    }

    ErrorCode Code;
    std::string Message;
    std::string ExceptionClass = "Exception";
    // Where it happened, filled by the interpreter.
    std::string Procedure;
    std::int32_t Line = 0;
    std::int32_t Column = 0;
    std::int32_t Position = -1; // 0-based offset in the script; -1 when unknown
};

} // namespace tessaly::script
