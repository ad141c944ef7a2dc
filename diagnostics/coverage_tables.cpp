// The three tables of a capture: instruction cost samples, fallback
// discovery sites and routines entered in work RAM.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "diagnostics/coverage.h"
#include "diagnostics/coverage_state.h"
#include "runtime/common/fnv1a.h"
#include "runtime/common/frame_count.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/hooks.h"
#include "runtime/machine/snes.h"

// ---- Cost samples ----

// The first eight bytes of a cell (pc24, mx, emulation, used, processor) as
// one word, so that a probe is one load and one compare.
static_assert(offsetof(CoverageCostSample, pc24) == 0 && offsetof(CoverageCostSample, mx) == 4 &&
                  offsetof(CoverageCostSample, emulation) == 5 && offsetof(CoverageCostSample, used) == 6 &&
                  offsetof(CoverageCostSample, processor) == 7,
              "the cost key is the cell's first word");

// Packs the key in the byte order that the cell has in little-endian memory. Bit 48 sets the used
// byte to 1, so no key equals a zeroed cell. Processor 1, pc24 0x008000, mx 3, emulation 0 gives
// 0x0101000300008000.
static inline uint64_t cost_key(uint8_t processor, uint32_t pc24, uint8_t mx, uint8_t emulation) {
    return (uint64_t)pc24 | (uint64_t)mx << 32 | (uint64_t)emulation << 40 | 1ull << 48 | (uint64_t)processor << 56;
}

// The zeroed memory matters: used == 0 marks a free cell, and a claimed cell's counters start at
// 0. After a failure costs stays null, so the next sample tries again.
__attribute__((noinline, cold)) static CoverageCostSample* allocate_costs() {
    CoverageTables& t = g_coverage.tables;
    t.costs = static_cast<CoverageCostSample*>(calloc(kCoverageCostCells, sizeof *t.costs));
    return t.costs;
}

// Once per interpreted instruction: one multiply-add hash and a short probe.
static inline void record_sample(uint8_t processor, uint32_t pc24, uint8_t mx, uint8_t emulation, uint32_t cycles) {
    CoverageTables& t = g_coverage.tables;
    CoverageCostSample* cells = t.costs;
    if (__builtin_expect(cells == nullptr, 0) && !(cells = allocate_costs())) {
        t.dropped_costs++;
        return;
    }
    const uint64_t key = cost_key(processor, pc24, mx, emulation);
    // Unsigned arithmetic wraps, and the mask needs a power-of-two cell count. The multiplier is
    // odd, so with the other inputs equal, addresses closer together than the cell count start at
    // different slots.
    uint32_t slot = (processor * 97u + mx * 17u + emulation - pc24 * 34383u) & (kCoverageCostCells - 1);
    // The bounded probe caps the work per instruction. When every probed cell belongs to another
    // key, the sample is counted as dropped and no cell is evicted.
    for (uint32_t probe = 0; probe < kCoverageCostProbes; probe++) {
        CoverageCostSample& cell = cells[slot];
        uint64_t held;
        memcpy(&held, &cell, sizeof held);
        if (held != key) {
            if (cell.used) {
                slot = (slot + 1) & (kCoverageCostCells - 1);
                continue;
            }
            // Writing the key also sets used, because that byte is part of it.
            memcpy(&cell, &key, sizeof key);  // a free cell: claimed
        }
        cell.interpreted_instructions++;
        cell.guest_cycles += cycles;
        return;
    }
    t.dropped_costs++;
}

void coverage_record_cost(uint32_t pc24, uint8_t mx, uint8_t emulation, uint32_t cycles) {
    if (!g_coverage_enabled) return;
    record_sample(0, pc24, mx, emulation, cycles);
}

void coverage_record_cost_sa1(uint8_t processor, uint32_t pc24, uint8_t mx, uint8_t emulation, uint32_t cycles) {
    if (!g_coverage_enabled) return;
    record_sample(processor, pc24, mx, emulation, cycles);
}

// ---- Discovery sites ----

const char* coverage_fallback_reason(uint32_t target_pc24, uint8_t mxe) {
    CoverageReasonFn reason = g_coverage.sw.reason_callback;
    const char* text = reason ? reason(target_pc24, mxe) : nullptr;
    return text ? text : "exact_entry_unavailable";
}

// Finds or creates the record for this site, target, mxe and kind and returns its index, or -1
// when capture is off, the table is full or memory runs out. A repeat returns the existing index
// and changes nothing; coverage_note_gap does the counting.
int32_t coverage_record_discovery(uint32_t site_pc24, uint32_t target_pc24, uint8_t mxe, int kind, int) {
    if (!g_coverage_enabled) return -1;
    CoverageTables& t = g_coverage.tables;
    if (!t.site_index) {
        t.site_index = static_cast<uint32_t*>(calloc(kCoverageSiteSlots, sizeof *t.site_index));
        if (!t.site_index) {
            t.site_overflow++;
            return -1;
        }
    }
    const uint8_t kind8 = (uint8_t)kind;
    // 4294932913 is -34383 modulo 2^32. At most half the slots are ever
    // used, so the probe always ends at an empty slot.
    uint32_t slot = ((target_pc24 * 4294932913u) ^ ((uint32_t)mxe << 8) ^ kind8 ^ site_pc24) & (kCoverageSiteSlots - 1);
    // Linear probing. Single entries are never removed, so an empty slot proves the key is new,
    // and slot is then where the new record's number goes.
    for (;;) {
        uint32_t held = t.site_index[slot];
        if (!held) break;
        const CoverageSite& s = t.sites[held - 1];
        if (s.site_pc24 == site_pc24 && s.target_pc24 == target_pc24 && s.mxe == mxe && s.kind == kind8)
            return (int32_t)held - 1;
        slot = (slot + 1) & (kCoverageSiteSlots - 1);
    }
    // Capacity runs 0, 256, 512 and so on. Growth may move the records, but the index holds
    // numbers, not pointers, and so stays valid.
    if (t.site_count == t.site_capacity) {
        if (t.site_capacity >= kCoverageMaxSites) {
            t.site_overflow++;
            return -1;
        }
        int32_t capacity = t.site_capacity ? t.site_capacity * 2 : 256;
        // The result is held apart from t.sites, so a failed realloc leaves the old records in
        // place.
        void* grown = realloc(t.sites, (size_t)capacity * sizeof *t.sites);
        if (!grown) {
            t.site_overflow++;
            return -1;
        }
        t.sites = static_cast<CoverageSite*>(grown);
        t.site_capacity = capacity;
    }
    CoverageSite& s = t.sites[t.site_count];
    s = CoverageSite{};
    s.site_pc24 = site_pc24;
    s.target_pc24 = target_pc24;
    s.mxe = mxe;
    s.kind = kind8;
    s.fallback_reason = coverage_fallback_reason(target_pc24, mxe);
    s.first_frame = s.last_frame = (int32_t)g_frame_counter;
    // Filled last, so the failure returns above leave the slot empty. The first record stores 1
    // here and returns index 0.
    t.site_index[slot] = (uint32_t)++t.site_count;
    return t.site_count - 1;
}

// Accepts the -1 of a failed recording and gives null for it. The pointer holds only until a new
// site makes the array grow or the tables are reset.
CoverageSite* coverage_site(int32_t index) {
    const CoverageTables& t = g_coverage.tables;
    return index >= 0 && index < t.site_count ? &t.sites[index] : nullptr;
}

// ---- RAM routines ----

// Banks $7E/$7F are plain memory: the copy reads work RAM itself, so that
// the diagnostic moves neither open bus nor any other machine state. The
// 512 bytes wrap inside the bank.
static uint32_t read_routine(uint32_t target_pc24, uint8_t* copy) {
    // Bit 16 picks the 64 KiB half: 0 for bank $7E, 65536 for bank $7F.
    const uint8_t* bank = g_snes->wram + (((target_pc24 >> 16) & 1) << 16);
    uint32_t hash = kFnv1aOffsetBasis;
    for (uint32_t i = 0; i < kCoverageRoutineBytes; i++) {
        // The cast keeps the low 16 bits: from $7EFFFF the next byte is read at $7E0000, not
        // $7F0000.
        uint8_t byte = bank[(uint16_t)(target_pc24 + i)];
        if (copy) copy[i] = byte;
        hash = fnv1a32_step(hash, byte);
    }
    return hash;
}

void coverage_capture_ram_routine(uint32_t target_pc24, uint32_t site_pc24, uint8_t mxe) {
    // Without a machine there is no work RAM to copy.
    if (!g_coverage_enabled || !g_snes) return;
    uint32_t bank = (target_pc24 >> 16) & 0xFF;
    if (bank != 0x7E && bank != 0x7F) return;
    CoverageTables& t = g_coverage.tables;
    for (int32_t i = 0; i < t.ram_routine_count; i++) {
        CoverageRamRoutine& r = t.ram_routines[i];
        // The caller is not part of the key, so first_caller keeps the site that came first.
        if (r.entry_pc24 != target_pc24 || r.mxe != mxe) continue;
        // Read anew at the 2nd to 64th observation, then at every 256th.
        if (!r.nondeterministic && (r.hits < 64 || r.hits % 256 == 0) && read_routine(target_pc24, nullptr) != r.hash)
            r.nondeterministic = 1;
        r.hits++;
        return;
    }
    // Checked after the search, so routines already listed are still counted when the table is
    // full.
    if (t.ram_routine_count == kCoverageMaxRamRoutines) {
        t.ram_routine_overflow++;
        return;
    }
    CoverageRamRoutine& r = t.ram_routines[t.ram_routine_count++];
    r = CoverageRamRoutine{};
    r.entry_pc24 = target_pc24;
    r.first_caller = site_pc24;
    r.mxe = mxe;
    r.first_frame = (int32_t)g_frame_counter;
    r.hash = read_routine(target_pc24, r.bytes);
    r.hits = 1;
}

void coverage_note_gap(uint32_t site_pc24, uint32_t target_pc24, uint8_t mxe, int kind) {
    CoverageSite* site = coverage_site(coverage_record_discovery(site_pc24, target_pc24, mxe, kind, 1));
    if (!site) return;
    site->observed_hits++;
    site->sequence = coverage_next_sequence();
    site->last_frame = (int32_t)g_frame_counter;
    coverage_capture_ram_routine(target_pc24, site_pc24, mxe);
    // The flag makes the journal call happen once per site, however often the gap is hit. The
    // pointer is still good here, since the RAM capture above does not touch the site array.
    if (!(site->flags & kCoverageSiteJournalled)) {
        site->flags |= kCoverageSiteJournalled;
        coverage_journal_discovery(site);
    }
}

// ---- A new capture ----

void coverage_reset_tables() {
    // The checkpoint must come before the frees below, while the old tables are still whole.
    if (coverage_has_identity()) coverage_checkpoint(snes_title_id());
    CoverageTables& t = g_coverage.tables;
    free(t.sites);
    free(t.site_index);
    t.sites = nullptr;
    t.site_index = nullptr;
    // Count and capacity must drop to 0 together with the null pointers, so that the next
    // discovery allocates both arrays anew.
    t.site_count = t.site_capacity = 0;
    t.site_overflow = 0;
    t.journal_failures = 0;
    // The entries themselves can stay, because each is cleared when it is claimed again.
    t.ram_routine_count = 0;
    t.ram_routine_overflow = 0;
    t.total_hits = 0;
}
