// Installing a .snesmod package archive as packages/<id>/<version> in the
// mods root: extracted into a staging folder inside packages, checked, then
// renamed into place, so an installed version is there whole or not at all.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// With replace set, an installed version of the same id and version is
// swapped for the new one; killed at any moment, the swap leaves the old
// or the new version, or the old one aside where the next start or
// install puts it back. False leaves the message in *error and the
// packages tree as it was.
bool mods_install_archive(const std::filesystem::path& mods_root, const std::filesystem::path& archive,
                          std::string* installed_id, std::string* installed_version,
                          std::string* error, bool replace);

// Puts back an installed version that a killed replacement left aside when
// no version took its place, and drops it when one did.
void mods_recover_interrupted_installs(const std::filesystem::path& packages);
// Removes the staging folders that killed installs (and removals) left in
// packages: only while no other copy of the program may be installing.
void mods_remove_install_leftovers(const std::filesystem::path& packages);

// One step of an install. A test switch read once, TESSERA_MODS_INSTALL_KILL_AT=N,
// ends the process with SIGKILL at the Nth step, as kill -9 would.
void mods_install_step();

// The last system call's failure, for the messages of the install steps.
std::string mods_errno_text();
// A whole file as raw bytes, refused above the archive size limit.
bool mods_read_file_limited(const std::filesystem::path& path, std::vector<uint8_t>* out,
                            std::string* error);
