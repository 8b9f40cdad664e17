// Compiler: turns a script text into a Program.
//
// One pass of recursive descent reads the host's declarations and then the
// script, checks every name and type, and builds the executable tree. The
// first error stops the compile; warnings and hints before it are kept. The
// result lists every message (kind, full text "[Error] (line:col): text",
// line, column, 0-based position) and, for every procedure and function
// other than the main block, its name and its export declaration
// ("BOOLEAN @STRING !LONGINT", "0"). Declarations of external library
// routines are refused: a script reaches only what the host registers.
#pragma once

#include "engine/script/HostRegistry.h"
#include "engine/script/Program.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::script {

enum class MessageKind { Error, Warning, Hint };

struct CompilerMessage {
    MessageKind Kind = MessageKind::Error;
    std::string Text;          // "[Error] (3:14): Unknown identifier 'Foo'"
    std::string Message;       // "Unknown identifier 'Foo'"
    std::int32_t Line = 0;     // 1-based
    std::int32_t Column = 0;   // 1-based
    std::int32_t Position = 0; // 0-based offset in the script
};

struct ProcedureExport {
    std::string Name;        // upper case
    std::string Declaration; // result type or "0", then " @TYPE" / " !TYPE" per parameter
};

struct CompileResult {
    bool Success = false;
    std::vector<CompilerMessage> Messages;
    std::vector<ProcedureExport> Procedures; // in declaration order, without the main block
    std::shared_ptr<const Program> Compiled; // set when Success
};

struct CompileOptions {
    int MaxNesting = 500; // levels of the recursive descent; deeper is an error
};

CompileResult Compile(std::string_view Source, const HostRegistry& Host,
                      const CompileOptions& Options = {});

} // namespace tessaly::script
