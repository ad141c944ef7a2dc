// RAM guard: a generated function made from code in work RAM is trusted
// only while those bytes still hash as they did at generation time.
#pragma once
#include <cstdint>

#include "runtime/exec/program_module.h"

struct CpuState;

constexpr uint32_t kGuardMissRows = 32;

struct GuardMissRow {
    uint32_t address;
    uint64_t misses;
};

struct GuardMissCounters {
    GuardMissRow rows[kGuardMissRows];
    uint32_t count;
};

extern GuardMissCounters g_guard_misses;

const RamGuard* aot_find_guard(uint32_t address);
// FNV-1a 32 of a guard's bytes, read straight from work RAM (offsets wrap in the bank).
uint32_t aot_guard_hash(const uint8_t* wram, uint32_t address, uint32_t length);
int aot_ram_guard_fails(CpuState* state, uint32_t address);
uint64_t aot_count_guard_miss(uint32_t address);
