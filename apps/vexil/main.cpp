#include <cstdio>
#include <string>
#include <vector>

#include "door/tgtplat.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  vexil::SetParams(std::vector<std::string>(argv, argv + argc));
  vexil::InitTgtPlat();
  std::printf("%s\n", vexil::CompiledForText().c_str());
  vexil::RunExitProcs();
  return 0;
}
