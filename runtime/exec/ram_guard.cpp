/*
 * Decides whether generated code made from work RAM still matches the bytes now there. A check
 * finds the guard for the address, hashes the live bytes and compares them with the recorded hash.
 * A failure is counted per address in a small shared table, and that count sets how often a
 * message is printed.
 */
#include "runtime/exec/ram_guard.h"

#include <cstdio>

#include "runtime/common/fnv1a.h"
#include "runtime/exec/aot_tables.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

GuardMissCounters g_guard_misses;

const RamGuard* aot_find_guard(uint32_t address) {
    return aot_table_find(g_aot_tables.guards, g_aot_tables.guard_count, address);
}

// For $7F0010 the bank bit is 1, so hashing starts at offset $10010 of work RAM; for $7E0010 it
// starts at $0010. A guard at $7EFFFF of length 2 reads $FFFF and then $0000 of the same bank.
uint32_t aot_guard_hash(const uint8_t* wram, uint32_t address, uint32_t length) {
    // Bank $7E or $7F; the offset wraps inside the bank.
    const uint8_t* bank = wram + ((address >> 16) & 1) * 0x10000;
    uint32_t hash = kFnv1aOffsetBasis;
    for (uint32_t i = 0; i < length; i++) hash = fnv1a32_step(hash, bank[(address + i) & 0xFFFF]);
    return hash;
}

uint64_t aot_count_guard_miss(uint32_t address) {
    GuardMissCounters& c = g_guard_misses;
    for (uint32_t i = 0; i < c.count; i++)
        if (c.rows[i].address == address) return ++c.rows[i].misses;
    // Rows are handed out in order of first miss and not released here, so the linear search above
    // covers just the used ones.
    if (c.count < kGuardMissRows) {
        c.rows[c.count].address = address;
        c.rows[c.count].misses = 1;
        c.count++;
        return 1;
    }
    return ++c.rows[0].misses;
}

// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, 6 & 5 is 4.
static bool is_power_of_two(uint64_t n) { return n && (n & (n - 1)) == 0; }

// Returns 1 when the generated body must not run. Addresses outside banks $7E and $7F pass at
// once. A missing guard counts as a failure, since nothing then vouches for the bytes.
int aot_ram_guard_fails(CpuState* state, uint32_t address) {
    uint8_t bank = static_cast<uint8_t>(address >> 16);
    if (bank != 0x7E && bank != 0x7F) return 0;
    const RamGuard* guard = aot_find_guard(address);
    uint32_t got = 0;
    if (guard) {
        got = aot_guard_hash(state->wram ? state->wram : g_snes->wram, guard->address, guard->length);
        if (got == guard->hash) return 0;
    }
    uint64_t misses = aot_count_guard_miss(address);
    // Messages come at misses 1, 2, 4, 8 and so on, so a guard that fails constantly does not
    // flood the log.
    if (is_power_of_two(misses)) {
        if (guard)
            fprintf(stderr,
                    "[ram-guard] $%06X live WRAM bytes no longer match the recompiled snapshot (expected FNV %08X, "
                    "got %08X); running interpreter floor [x%llu]\n",
                    address, guard->hash, got, static_cast<unsigned long long>(misses));
        else
            fprintf(stderr,
                    "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, running interpreter "
                    "floor [x%llu]\n",
                    address, static_cast<unsigned long long>(misses));
        fflush(stderr);
    }
    return 1;
}
