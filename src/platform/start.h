// The platform layer's start-up.
#pragma once

namespace vexil {

// Runs the platform modules' start-ups in the order they depend on each other. The program runs
// every layer's start-up, bottom layer first (apps/vexil/main.cpp); tests of a layer run the same
// ones. A platform module with state of its own adds its start-up here.
void StartPlatform();

}  // namespace vexil
