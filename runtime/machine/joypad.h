// Controller ports: what the machine record calls.
#pragma once

struct Snes;

void joypad_reset();
void joypad_auto_read(Snes* snes);
