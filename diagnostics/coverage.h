// Coverage capture of interpreted code. This build has the entry points
// only: capture stays off and nothing is recorded.
#pragma once
#include <cstdint>

struct CoverageSite {
    uint32_t site_pc;
    uint32_t target_pc;
    uint8_t mode;
    uint8_t kind;
    uint64_t observed_hits;
    uint64_t sequence;
    uint32_t last_frame;
    uint32_t flags;  // 8 = already journalled
};

typedef const char* (*CoverageReasonFn)(uint32_t address, int mx);
typedef void (*CoverageDisableHook)();

// The capture switch is the runtime's g_coverage_enabled (runtime/hooks.h).

void coverage_set_title_flag(int32_t flag);
void coverage_set_reason_callback(CoverageReasonFn fn);
void coverage_set_disable_hook(CoverageDisableHook hook);
void coverage_reset_tables();
void coverage_set_identity(const char* rom_sha256_hex, const char* module_id, const char* program_digest,
                           const char* cart_type_name);
void coverage_set_generation_digest(const char* digest);
// expose flag, configured capture (-1/0/1), launch override (-1/0/1).
void coverage_configure(int32_t expose, int32_t configured_capture, int32_t launch_override);
void coverage_periodic();
void coverage_checkpoint(const char* title_id);
void coverage_flush_journal();
void coverage_record_cost(uint32_t pc, uint8_t mode, uint8_t e, uint32_t cycles);
int32_t coverage_record_discovery(uint32_t site_pc, uint32_t target_pc, uint8_t mode, int kind, int count);
CoverageSite* coverage_site(int32_t index);
uint64_t coverage_next_sequence();
void coverage_capture_ram_routine(uint32_t target_pc, uint32_t site_pc, uint8_t mode);
void coverage_journal_discovery(const CoverageSite* site);
// A control transfer the interpreter made to a target without a generated
// function (kind 3 a call, 4 an indirect jump; mode E << 2 | M << 1 | X):
// the site is recorded, counted, stamped and journalled once.
void coverage_note_gap(uint32_t site_pc, uint32_t target_pc, uint8_t mode, int kind);
