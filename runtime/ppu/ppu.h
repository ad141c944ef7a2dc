// Picture unit and raster journal: what the machine record calls.
#pragma once

struct Ppu;

Ppu* ppu_create();
void ppu_reset(Ppu* ppu);
void ppu_journal_flip();
void ppu_journal_reset();
