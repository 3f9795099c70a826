// The menus layer's start-up: the scoreboards' line list and screen state.
#pragma once

namespace vexil {

// Every menus module's state to its start values. Runs after the play and league layers'
// (apps/vexil/main.cpp has the order of the layers); the menus' tests run it before each case.
// A menus module with state adds its start-up here.
void StartMenus();

}  // namespace vexil
