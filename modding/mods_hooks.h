// The registries through which package code would reach the machine: APU
// write filters, frame hooks, activation hooks and trusted plug-ins. No
// operation adds to them (packages carry no code), so they stay empty and
// every walk over them is a first-use check and an empty loop.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modding/mods_runtime.h"

typedef int32_t (*ModApuWriteFilter)(uint16_t address, uint8_t value);
typedef void (*ModFrameHook)();

std::vector<ModApuWriteFilter>& mods_apu_write_filters();
std::vector<ModFrameHook>& mods_frame_tick_hooks();
std::vector<ModFrameHook>& mods_activation_hooks();
std::map<std::string, ModPluginEntry>& mods_trusted_plugins();
// The entry function of a trusted plug-in, or none.
ModPluginEntry mods_trusted_plugin(const std::string& id);

extern int32_t g_mods_synthetic_sram_size;
