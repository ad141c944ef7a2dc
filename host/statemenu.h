// The in-game save-state menu.
#pragma once
#include <cstdint>

// The guest's buttons with those the open menu consumes removed.
uint32_t statemenu_filter_buttons(uint32_t buttons);
// Opens the menu when the chord is held; true when it is open.
bool statemenu_try_open(uint32_t buttons);
