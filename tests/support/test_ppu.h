// Freeing a picture unit a test made with ppu_create: its journal and write
// log with it (the program never frees one).
#pragma once
#include <cstdlib>

#include "runtime/ppu/ppu.h"

inline void free_test_ppu(Ppu* ppu) {
    if (!ppu) return;
    free(ppu->journal);
    free(ppu->write_log);
    free(ppu);
}
