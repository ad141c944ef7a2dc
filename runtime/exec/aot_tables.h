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

// Binary search of a table sorted by address; null when absent.
template <typename Row>
inline const Row* aot_table_find(const Row* rows, uint32_t count, uint32_t address) {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint64_t at = rows[mid].address;
        if (at == address) return &rows[mid];
        if (at < address) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}
