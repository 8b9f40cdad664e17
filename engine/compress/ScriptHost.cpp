// The engine script: compiled by the script language, its procedures run as
// handlers.
#include "engine/compress/Compressor.h"

namespace tessaly {

bool TCompressor::CompileScript(const std::string& Text) {
    HandlerDeclarations.Clear();
    ScriptSource = Text;
    ReportError(
        ecCompilerMessage,
        {std::string("[Error] (1:1): Engine scripts are not available in this build"), 1, 1, 0});
    return false;
}

} // namespace tessaly
