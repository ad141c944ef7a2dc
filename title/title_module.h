// The title's AOT entry table, RAM-guard table and program module.
#pragma once
#include <cstdint>

#include "runtime/exec/program_module.h"

extern const AotEntry g_title_aot_entries[];
extern const uint32_t g_title_aot_entry_count;
extern const RamGuard g_title_ram_guards[];
extern const uint32_t g_title_ram_guard_count;
extern ProgramModule g_title_module;

void title_register_module();
