/*
 * Finds the generated function for a guest address and calls it. A lookup searches the installed
 * table, picks one of four variants by the m and x flags, and drops it when its RAM guard fails;
 * resolve then tries the mirror bank. The lookups share g_aot_tables, which is empty until
 * aot_use_tables fills it, and whose entries must be sorted by address.
 */
#include "runtime/exec/aot_dispatch.h"

#include "runtime/exec/aot_tables.h"
#include "runtime/exec/ram_guard.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes.h"

AotTables g_aot_tables;

static constexpr uint32_t kMirrorBit = 0x800000;

void aot_use_tables(const AotEntry* entries, uint32_t entry_count, const RamGuard* guards, uint32_t guard_count) {
    // Only the pointers are kept, so both arrays must outlive their use. A null array gets count
    // 0, which keeps a search from reading it.
    g_aot_tables.entries = entries;
    g_aot_tables.entry_count = entries ? entry_count : 0;
    g_aot_tables.guards = guards;
    g_aot_tables.guard_count = guards ? guard_count : 0;
}

const AotEntry* aot_find_entry(uint32_t address) {
    return aot_table_find(g_aot_tables.entries, g_aot_tables.entry_count, address);
}

// Gives the order of a row's four variants: m=1 with x=0 is index 2. The mx of aot_fallback_reason
// indexes the same array.
static inline int width_index(const CpuState* state) { return (state->flag_m ? 2 : 0) | (state->flag_x ? 1 : 0); }

GeneratedFn aot_variant(CpuState* state, uint32_t address) {
    const AotEntry* row = aot_find_entry(address);
    if (!row) return nullptr;
    GeneratedFn fn = row->functions[width_index(state)];
    if (!fn || aot_ram_guard_fails(state, address)) return nullptr;
    return fn;
}

// The function to call for a target: its own, or the one of its mirror
// 128 banks away when the ROM byte there is the same.
static GeneratedFn resolve(CpuState* state, uint32_t target) {
    GeneratedFn fn = aot_variant(state, target);
    // The XOR works both ways: $008000 gives $808000 and back.
    if (!fn && bus_mirror_same(target)) fn = aot_variant(state, target ^ kMirrorBit);
    return fn;
}

bool aot_has_entry(CpuState* state, uint32_t target) { return resolve(state, target) != nullptr; }

uint8_t aot_inline_bytes(uint32_t target) {
    const AotEntry* row = aot_find_entry(target);
    if (!row && bus_mirror_same(target)) row = aot_find_entry(target ^ kMirrorBit);
    return row ? static_cast<uint8_t>(row->inline_bytes) : 0;
}

uint32_t aot_call(CpuState* state, uint32_t target, uint8_t return_frame_size) {
    GeneratedFn fn = resolve(state, target);
    if (!fn) return 0;
    // Set only once a function is found, so a failed lookup leaves the field as it was.
    state->host_return_valid = return_frame_size;
    return fn(state);
}

const char* aot_fallback_reason(uint32_t address, int mx) {
    const AotEntry* row = aot_find_entry(address);
    if (!row && bus_mirror_same(address)) row = aot_find_entry(address ^ kMirrorBit);
    if (!row) return "missing_entry";
    if (!row->functions[mx & 3]) return "missing_exact_variant";
    // Only banks $7E and $7F, the work RAM, need a guard, because code there can change after it
    // was compiled.
    if (address < 0x7E0000 || address > 0x7FFFFF) return "compiled_entry_available_check_policy";
    const RamGuard* guard = aot_find_guard(address);
    if (!guard) return "ram_guard_missing";
    return aot_guard_hash(g_snes->wram, guard->address, guard->length) == guard->hash
               ? "compiled_entry_available_check_policy"
               : "ram_guard_mismatch";
}

void aot_report_dispatch_log(ReportWriter* report) {
    report_put(report, "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
}
