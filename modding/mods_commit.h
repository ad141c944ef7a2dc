// Starting the mods runtime for the title's game, and committing the
// player's plan for the chosen ROM before the machine is built.
#pragma once
#include <filesystem>
#include <string>

#include "modding/mods_runtime.h"

bool mods_initialize(const std::filesystem::path& root, const std::string& game_id, const std::string& target,
                     std::string* error);
// ROM identity, plan check, state.toml, the MSU-1 pack, the variants. An
// uninitialised runtime accepts without doing anything. A state.toml that
// cannot be written is said once and does not refuse: the plan applies
// from memory, and an optional MSU-1 pack that is not there is left out.
bool mods_commit(const std::string& rom_path, std::string* error);
// The refusal of a plan with findings, which the launcher highlights.
constexpr const char* kModsFindingsRefusal = "Resolve the highlighted mod conflicts before Play.";
// The refusal of a plan whose enabled features are made for another dump.
constexpr const char* kModsWrongRomRefusal = "The selected ROM does not match this mod catalog target.";
// Hands every variant of every active package to the machine's registry.
void mods_register_package_variants(ModRuntime& runtime);
