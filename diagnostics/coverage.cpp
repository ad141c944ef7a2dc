/*
 * A capture that records nothing: discovery answers -1 and no site is handed out, so
 * coverage_note_gap returns at its first test. Only the sequence counter holds state.
 */
#include "diagnostics/coverage.h"

#include "runtime/common/frame_count.h"

static uint64_t s_sequence;

void coverage_set_title_flag(int32_t) {}
void coverage_set_reason_callback(CoverageReasonFn) {}
void coverage_set_disable_hook(CoverageDisableHook) {}
void coverage_reset_tables() {}
void coverage_set_identity(const char*, const char*, const char*, const char*) {}
void coverage_set_generation_digest(const char*) {}
void coverage_configure(int32_t, int32_t, int32_t) {}
void coverage_periodic() {}
void coverage_checkpoint(const char*) {}
void coverage_flush_journal() {}
void coverage_record_cost(uint32_t, uint8_t, uint8_t, uint32_t) {}
int32_t coverage_record_discovery(uint32_t, uint32_t, uint8_t, int, int) { return -1; }
CoverageSite* coverage_site(int32_t) { return nullptr; }
uint64_t coverage_next_sequence() { return ++s_sequence; }
void coverage_capture_ram_routine(uint32_t, uint32_t, uint8_t) {}
void coverage_journal_discovery(const CoverageSite*) {}

// A negative index means there is no record to update. With a record, the counts, the sequence and
// the frame are set before the journal call, so that the row it receives is current.
void coverage_note_gap(uint32_t site_pc, uint32_t target_pc, uint8_t mode, int kind) {
    int32_t index = coverage_record_discovery(site_pc, target_pc, mode, kind, 1);
    if (index < 0) return;
    CoverageSite* record = coverage_site(index);
    if (!record) return;
    record->observed_hits++;
    record->sequence = coverage_next_sequence();
    record->last_frame = g_frame_counter;
    coverage_capture_ram_routine(target_pc, site_pc, mode);
    // The flag outlives the call, so a site seen again is counted again but passed to the journal
    // only the first time.
    if (!(record->flags & 8)) {
        record->flags |= 8;
        coverage_journal_discovery(record);
    }
}
