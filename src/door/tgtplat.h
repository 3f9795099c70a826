// The build's identity: which of the four builds this is, as a code and two texts.
#pragma once

#include <string>

#include "platform/target.h"  // the build's code and its constant predicates (IsWindowsBuild...)

namespace vexil {

extern std::string PlatformOSName;
extern std::string PlatformBits;

// Sets the build's two texts (its code is the platform layer's); runs with the other modules'
// start-ups.
void InitTgtPlat();

std::string CompiledForText();

}  // namespace vexil
