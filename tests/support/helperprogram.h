// Helper programs that tests start as separate processes (tests/helpers): found beside the test
// program, run through the system's shell, their exit code given back (on Windows a start the
// shell could not make is tried again).
#pragma once

#include <string>

namespace vexil {

// The helper program of that name beside the running test program.
std::string HelperProgram(const std::string& name);
// Runs the program with the arguments (already quoted as needed) and gives its exit code; -1
// when it did not end by itself.
int RunHelper(const std::string& program, const std::string& args);

}  // namespace vexil
