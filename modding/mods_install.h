// Installing a .snesmod package archive as packages/<id>/<version> in the
// mods root: extracted into a staging folder inside packages, checked, then
// renamed into place, so an installed version is there whole or not at all.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// With replace set, an installed version of the same id and version is
// swapped for the new one. False leaves the message in *error and the
// packages tree as it was.
bool mods_install_archive(const std::filesystem::path& mods_root, const std::filesystem::path& archive,
                          std::string* installed_id, std::string* installed_version,
                          std::string* error, bool replace);

// A whole file as raw bytes, refused above the archive size limit.
bool mods_read_file_limited(const std::filesystem::path& path, std::vector<uint8_t>* out,
                            std::string* error);
