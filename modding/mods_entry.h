// C entry points of the mods runtime that the host and the machine call.
#pragma once
#include <cstdint>

// Called by the picture unit after every VRAM data byte write.
void mods_vram_write_hook(uint32_t word_index);
