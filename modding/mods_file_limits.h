// The largest manifest.toml and state.toml the mods system reads; a larger
// file is refused without being read.
#pragma once
#include <cstdint>

constexpr uint64_t kModsManifestLimit = 1u << 20;
constexpr uint64_t kModsStateFileLimit = 4u << 20;
