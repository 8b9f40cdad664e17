// tessaly_minify_tool: runs one of the engine's minifiers over files, for the
// equivalence oracle in tests/oracle.
//
//   tessaly_minify_tool [options] css|js|vbs <input> <output>
//   tessaly_minify_tool [options] --batch <list>
//
// A list holds one job per line: kind, input and output separated by tabs.
// Options: --keep-comments (comments stay), --break-style N (CSS), --rename
// (JavaScript variable renaming; one minifier object serves every JavaScript
// job, as in a compression run). When a minifier raises, the output file
// holds nothing and "<output>.error" holds the message; the tool goes on with
// the next job. It exits non-zero only when a file cannot be read or written
// or the command line is wrong.
#include "engine/minify/CssMinifier.h"
#include "engine/minify/JsMinifier.h"
#include "engine/minify/VbsMinifier.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

struct TOptions {
    bool KeepComments = false;
    int BreakStyle = 2;
    bool Rename = false;
};

bool ReadFile(const std::string& Path, std::string& Text) {
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream ss;
    ss << in.rdbuf();
    Text = ss.str();
    return true;
}

bool WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out << Text;
    return static_cast<bool>(out);
}

class TTool {
  public:
    explicit TTool(const TOptions& Options) : options(Options) {
        js.SetRemoveComments(!Options.KeepComments);
        js.SetVariableRenaming(Options.Rename);
    }

    // Minifies one file; false when a file cannot be read or written.
    bool Run(const std::string& Kind, const std::string& Input, const std::string& Output) {
        std::string text;
        if (!ReadFile(Input, text)) {
            std::cerr << "cannot read " << Input << "\n";
            return false;
        }
        std::string result;
        std::string error;
        try {
            if (Kind == "css") {
                tessaly::TCSSC css;
                css.SetRemoveComments(!options.KeepComments);
                css.SetBreakStyle(static_cast<std::uint8_t>(options.BreakStyle));
                css.SetSource(text);
                css.GetOutput(result);
            } else if (Kind == "js") {
                js.SetSource(text);
                js.GetOutput(result);
            } else if (Kind == "vbs") {
                tessaly::TVBSC vbs;
                vbs.SetRemoveComments(!options.KeepComments);
                vbs.SetSource(text);
                vbs.GetOutput(result);
            } else {
                std::cerr << "unknown kind " << Kind << "\n";
                return false;
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        const std::string errorFile = Output + ".error";
        std::remove(errorFile.c_str());
        if (!WriteFile(Output, result) || (!error.empty() && !WriteFile(errorFile, error))) {
            std::cerr << "cannot write " << Output << "\n";
            return false;
        }
        return true;
    }

  private:
    TOptions options;
    tessaly::TJSC js;
};

int Usage() {
    std::cerr << "usage: tessaly_minify_tool [--keep-comments] [--break-style N] [--rename]\n"
                 "         (css|js|vbs <input> <output> | --batch <list>)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0 && std::strcmp(argv[i], "--batch") != 0;
         ++i) {
        if (std::strcmp(argv[i], "--keep-comments") == 0)
            options.KeepComments = true;
        else if (std::strcmp(argv[i], "--rename") == 0)
            options.Rename = true;
        else if (std::strcmp(argv[i], "--break-style") == 0 && i + 1 < argc)
            options.BreakStyle = std::atoi(argv[++i]);
        else
            return Usage();
    }
    TTool tool(options);
    if (argc - i == 2 && std::strcmp(argv[i], "--batch") == 0) {
        std::ifstream list(argv[i + 1]);
        if (!list) {
            std::cerr << "cannot read " << argv[i + 1] << "\n";
            return 1;
        }
        std::string line;
        bool ok = true;
        while (std::getline(list, line)) {
            const std::size_t a = line.find('\t');
            const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
            if (b == std::string::npos)
                continue;
            ok = tool.Run(line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)) &&
                 ok;
        }
        return ok ? 0 : 1;
    }
    if (argc - i != 3)
        return Usage();
    return tool.Run(argv[i], argv[i + 1], argv[i + 2]) ? 0 : 1;
}
