// The ZIP reader for package archives: the central directory under fixed
// limits, stored and deflated entries, extraction into a staging folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Archive size and sum of the declared entry sizes.
constexpr uint64_t kModsArchiveLimit = 0x10000000;
constexpr uint32_t kModsZipMaxEntries = 4096;

struct ModZipEntry {
    // The stored name with backslashes made slashes, as its normal path
    // (mods_zip_safe_path); a folder entry keeps its trailing slash.
    std::string name;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool is_directory = false;
};

bool mods_zip_read_directory(const std::vector<uint8_t>& archive, std::vector<ModZipEntry>* entries,
                             std::string* error);
// A relative name of 1-512 bytes, without backslashes or control bytes
// (below 0x20, and DEL), not starting with "/" or with a drive letter, as
// its normal path: "." elements dropped, each ".." folding the element
// before it. Empty when
// the name is refused: an empty element, a ".." that climbs out of the
// package, nothing left. The directory reader turns backslashes into
// slashes before it applies the rule.
std::string mods_zip_safe_path(const std::string& name);
// Extracts the entries as the directory reader gives them; a name that is
// not its own normal path is refused.
bool mods_zip_extract(const std::vector<uint8_t>& archive, const std::vector<ModZipEntry>& entries,
                      const std::filesystem::path& staging, std::string* error);
