// Test helper: runs a program as a child process with the given standard
// input and returns its exit status and everything it wrote.
#pragma once

#include <string>
#include <vector>

namespace tessaly::testing {

struct ProcessResult {
    int Status = -1; // exit status, or 128 + signal number
    std::string Out;
    std::string Err;
};

// Environment entries "NAME=value" are added to the child's environment.
ProcessResult RunProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                         const std::string& Input = {},
                         const std::vector<std::string>& Environment = {},
                         const std::string& WorkingFolder = {});

} // namespace tessaly::testing
