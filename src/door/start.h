// The caller I/O layer's start-up: the door kit and the game's screen layer.
#pragma once

namespace vexil {

// Every door module's state to its start values, in the order the modules depend on each other
// (the attribute mirror after the console, the screen layer after the door). Runs after the
// platform's (apps/vexil/main.cpp has the order of the layers); the door's tests run it before
// each case. A door module with state adds its start-up here.
void StartDoor();

}  // namespace vexil
