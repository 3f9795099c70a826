// Ends the way it is told, inside the program's entry wrapper, after putting one procedure on the
// exit chain that writes <file>:
//   exit_probe <file> return|halt|throw|terminate|noexcept
#include <stdexcept>
#include <string>

#include "platform/files.h"
#include "platform/process.h"

namespace {

void Throws() { throw std::runtime_error("a fault where none may escape"); }
void (*volatile throwing)() = Throws;

// An error escaping a function that promised none: the runtime calls std::terminate.
void Fails() noexcept { throwing(); }

}  // namespace

int main(int argc, char** argv) {
  return vexil::RunProgram(argc, argv, [] {
    using namespace vexil;
    if (ParamCount() != 2) Halt(2);
    const std::string file = ParamStr(1), how = ParamStr(2);
    AddExitProc([file] { (void)ReplaceFile(file, "exit chain ran"); });
    if (how == "halt") Halt(3);
    if (how == "throw") throw std::runtime_error("an error nobody caught");
    if (how == "terminate") std::terminate();
    if (how == "noexcept") Fails();
  });
}
