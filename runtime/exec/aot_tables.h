// The tables the dispatcher and the RAM guard search (shared by both).
#pragma once
#include <cstdint>

#include "runtime/exec/program_module.h"

struct AotTables {
    const AotEntry* entries;
    uint32_t entry_count;
    const RamGuard* guards;
    uint32_t guard_count;
};

extern AotTables g_aot_tables;
