// tscmd: the console compressor. See ConsoleProgram.h.
#include "console/ConsoleProgram.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    // Over the file-size limit a write fails with an error the program reports
    // (and after which it removes its temporary file) instead of ending it.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tessaly::RunConsoleProgram(args, std::cout, std::cerr, std::cin);
}
