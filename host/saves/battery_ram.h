// Battery RAM: saves/save.srm read once at start-up and published once at
// shutdown (temporary file, flush to disk, backup rotation, rename).
#pragma once
#include <cstdint>

extern char g_saves_dir[128];
extern char g_title_saves_dir[128];

void host_make_save_dirs();
void sram_load();
// 1 on success or with nothing to save, 0 on failure.
int sram_save();
// 1 when path holds exactly the bytes afterwards (the old file as ".bak").
int sram_write_atomic(const char* path, const void* data, uint64_t length);
