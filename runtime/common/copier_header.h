// The one rule for a 512-byte copier header in front of a ROM dump: a file
// whose size is 512 past a whole kilobyte carries one. The host's ROM checks
// and the mods system's ROM identity both use it, so they never disagree.
#pragma once
#include <cstdint>

constexpr uint64_t rom_copier_header_bytes(uint64_t file_size) { return file_size % 1024 == 512 ? 512 : 0; }
