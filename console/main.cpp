// tscmd: the console compressor. See ConsoleProgram.h.
#include "console/ConsoleProgram.h"

#include <iostream>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tessaly::RunConsoleProgram(args, std::cout, std::cerr, std::cin);
}
