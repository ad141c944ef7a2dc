// Whose files a run's saves are. The title's own ROM keeps the title's names
// in the saves folder (save.srm, save0.sav, ...); any other ROM's names
// begin with its file name and the start of its SHA-256, so two games never
// share a battery file, a save state or a thumbnail, whatever their files
// are called or wherever they lie. Every state file also carries the
// game's identity (the same digest), so a state of another game is refused.
#pragma once
#include <cstddef>
#include <string>

// sha256_hex: the lower-case SHA-256 of the ROM without a copier header
// (null or empty when unknown: no identity and the bare file name).
void saves_use_rom(const char* rom_path, bool title_rom, const char* sha256_hex);
// Empty for the title's own ROM, else "<file name>.<8 hex digits>", the file
// name cut to 120 bytes between two UTF-8 characters.
const std::string& saves_rom_stem();
// "sha256:" and 24 hex digits of the running game; empty when unknown.
const char* saves_game_identity();
// dir/name for the title's own ROM, dir/<stem>.name for another; false when
// that does not fit (a path cut to fit would name another file).
bool saves_file_path(const char* dir, const char* name, char* out, size_t size);
// Another ROM's files kept under the earlier names (its file name cut to
// 120 bytes: <name>.srm, <name>.save0.sav, ...; and today's names as they
// were while that cut could split a UTF-8 character) are copied to today's
// names where those are free; the earlier files stay as they are.
void saves_adopt_earlier_names(const char* dir);
