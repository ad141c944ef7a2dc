/*
 * Hands out a zeroed 64-byte block, counts journal flips, ignores resets.
 */
#include <cstdlib>

#include "runtime/ppu/ppu.h"

int g_standin_journal_flips = 0;

Ppu* ppu_create() { return static_cast<Ppu*>(calloc(1, 64)); }
void ppu_reset(Ppu*) {}
void ppu_journal_flip() { g_standin_journal_flips++; }
void ppu_journal_reset() {}
