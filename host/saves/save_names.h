// Whose files a run's saves are. The title's own ROM keeps the title's names
// in the saves folder (save.srm, save0.sav, ...); any other ROM's names
// begin with its file name, so two games never share a battery file, a
// save state or a thumbnail.
#pragma once
#include <cstddef>
#include <string>

void saves_use_rom(const char* rom_path, bool title_rom);
// Empty for the title's own ROM, else the ROM's file name, made unlike the
// title's own battery names.
const std::string& saves_rom_stem();
// dir/name for the title's own ROM, dir/<stem>.name for another; false when
// that does not fit (a path cut to fit would name another file).
bool saves_file_path(const char* dir, const char* name, char* out, size_t size);
