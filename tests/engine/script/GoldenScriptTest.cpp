// Runs every script below this folder (<feature>/<case>.pas) and compares
// its transcript with the block "(*expect ... *)" at the end of the file.
//
// The transcript is: every compiler message ("[Error] (line:col): text"),
// then, when the script compiled, the lines it wrote with WRITELN while its
// main block ran, and, when the run failed, one line
// "! <error text> (<procedure> <line>:<column>)".
#include "engine/script/Compiler.h"
#include "engine/script/Executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessaly::script {
namespace {

namespace fs = std::filesystem;

// TESSALY_SOURCE_DIR comes from the build, so the scripts are read from the source tree wherever
// the tests run.
fs::path scriptFolder() {
    return fs::path(TESSALY_SOURCE_DIR) / "tests/engine/script";
}

// Collects regular .pas files at any depth as paths relative to the folder, with '/' separators.
// Sorting keeps the order of the tests and their names stable whatever order the directory walk
// yields.
std::vector<std::string> scriptCases() {
    std::vector<std::string> cases;
    for (const auto& entry : fs::recursive_directory_iterator(scriptFolder()))
        if (entry.is_regular_file() && entry.path().extension() == ".pas")
            cases.push_back(fs::relative(entry.path(), scriptFolder()).generic_string());
    std::sort(cases.begin(), cases.end());
    return cases;
}

std::string readFile(const fs::path& Path) {
    // Binary mode keeps "\r\n" as it stands; expectedTranscript strips the '\r'.
    std::ifstream in(Path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The block is the text between the line break after the last "(*expect" and the last "*)".
// Removing '\r' lets CRLF files match the "\n" transcript. A missing or broken block returns a
// marker text, so the comparison fails and shows the reason.
std::string expectedTranscript(const std::string& Source) {
    const std::string open = "(*expect";
    std::size_t start = Source.rfind(open);
    if (start == std::string::npos)
        return "<no (*expect block>";
    start = Source.find('\n', start);
    std::size_t end = Source.rfind("*)");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return "<malformed (*expect block>";
    std::string text = Source.substr(start + 1, end - start - 1);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Compiler messages are written even when compiling succeeds. WRITELN is declared so that scripts
// compile, then bound to append its argument. The 2'000'000-step limit turns a runaway script into
// a "!" line instead of a hang.
std::string transcript(const std::string& Source) {
    HostRegistry host;
    host.AddRoutine("PROCEDURE WRITELN(S: STRING);");
    CompileResult compiled = Compile(Source, host);
    std::string out;
    for (const CompilerMessage& m : compiled.Messages)
        out += m.Text + "\n";
    if (!compiled.Success)
        return out;
    Executor executor(compiled.Compiled);
    executor.SetStepLimit(2'000'000);
    executor.BindRoutine("WRITELN", [&out](HostCall& Call) { out += Call.Str(0) + "\n"; });
    CallResult run = executor.RunMain();
    if (!run.Success)
        out += "! " + run.ErrorText() + " (" + run.Procedure + " " + std::to_string(run.Line) +
               ":" + std::to_string(run.Column) + ")\n";
    return out;
}

class GoldenScript : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenScript, TranscriptMatches) {
    std::string source = readFile(scriptFolder() / GetParam());
    EXPECT_EQ(transcript(source), expectedTranscript(source)) << GetParam();
}

// The test name drops the four characters of ".pas" and turns every other non-alphanumeric
// character into '_'. For example, "loops/for-down.pas" becomes "loops_for_down".
INSTANTIATE_TEST_SUITE_P(Scripts, GoldenScript, ::testing::ValuesIn(scriptCases()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             std::string name = Info.param.substr(0, Info.param.size() - 4);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace tessaly::script
