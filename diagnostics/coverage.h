// Coverage capture of interpreted code: where the interpreter had to take
// over from generated code and what it ran there, kept in three tables and
// written out as checkpoints and a journal for the next recompilation.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/common/report_writer.h"

// One cell of the instruction cost table.
struct CoverageCostSample {
    uint32_t pc24;
    uint8_t mx;         // M << 1 | X
    uint8_t emulation;  // the E flag
    uint8_t used;
    uint8_t processor;  // 0 the main CPU, 1 the SA-1
    uint64_t interpreted_instructions;
    uint64_t guest_cycles;
};

// A call or jump whose target had no generated function for its M/X state.
struct CoverageSite {
    uint32_t site_pc24;
    uint32_t target_pc24;
    uint8_t mxe;  // bit 0 X, bit 1 M, bit 2 E on entry to the target
    uint8_t kind;
    uint64_t completed_hits;
    uint64_t observed_hits;
    uint64_t yielded_hits;
    uint64_t pending_hits;
    uint64_t sequence;  // record sequence of the latest observation
    uint32_t flags;     // kCoverageSiteJournalled
    const char* fallback_reason;
    uint64_t bail_hits;
    int32_t first_frame;
    int32_t last_frame;
};

constexpr uint32_t kCoverageSiteJournalled = 8;

// Code entered in work RAM, with the first bytes as first seen.
struct CoverageRamRoutine {
    uint32_t entry_pc24;
    uint32_t first_caller;
    uint8_t mxe;
    uint8_t nondeterministic;  // a later read of the code hashed differently
    uint16_t likely_len;       // 0: the length is not known
    uint32_t hash;             // FNV-1a of bytes
    uint64_t hits;
    int32_t first_frame;
    uint8_t bytes[512];
};

constexpr uint32_t kCoverageCostCells = 131072;
constexpr uint32_t kCoverageCostProbes = 32;
constexpr int32_t kCoverageMaxSites = 65536;
constexpr uint32_t kCoverageSiteSlots = 131072;
constexpr int32_t kCoverageMaxRamRoutines = 64;
constexpr uint32_t kCoverageRoutineBytes = 512;

typedef const char* (*CoverageReasonFn)(uint32_t target_pc24, int mxe);
typedef void (*CoverageDisableHook)();

// The capture switch is the runtime's g_coverage_enabled (runtime/hooks.h).

// ---- The switch ----

// The expose flag, the config.ini value and the command-line value (-1 unset,
// else 0 or 1); re-resolves.
void coverage_configure(int32_t expose, int32_t config_value, int32_t launch_value);
void coverage_set_title_flag(int32_t flag);
void coverage_set_mod_flag(int32_t flag);
// Resolves first when nothing has resolved yet.
int32_t coverage_enabled();
// "default", "mod", "config", "environment", "journal environment" or "launch".
const char* coverage_enable_source();
int32_t coverage_expose_mod_flag();
// Command line over environment over config.ini over the title and mod flags.
void coverage_resolve_enable();

// ---- Identity and paths ----

void coverage_set_identity(const char* rom_sha256, const char* module_id, const char* program_digest,
                           const char* mapper);
void coverage_set_generation_digest(const char* digest);
void coverage_set_reason_callback(CoverageReasonFn fn);
void coverage_set_disable_hook(CoverageDisableHook hook);
int32_t coverage_has_identity();
// Checkpoints the capture that has an identity, then empties the site and
// RAM-routine tables.
void coverage_reset_tables();
// Makes the capture id, the export and journal paths (and, with capture
// on, their folders and the build digest); once per identity.
void coverage_prepare_capture(const char* title);
// Prepares, then gives the checkpoint path (empty after a failure).
const char* coverage_export_path(const char* title);

extern char g_coverage_capture_id[160];
extern char g_coverage_export_path[1024];
extern char g_coverage_journal_path[1024];

// ---- Recording ----

void coverage_record_cost(uint32_t pc24, uint8_t mx, uint8_t emulation, uint32_t cycles);
void coverage_record_cost_sa1(uint8_t processor, uint32_t pc24, uint8_t mx, uint8_t emulation, uint32_t cycles);
// Finds or adds the site; its record number, or -1 (capture off, table full).
int32_t coverage_record_discovery(uint32_t site_pc24, uint32_t target_pc24, uint8_t mxe, int kind, int outcome);
CoverageSite* coverage_site(int32_t index);
const char* coverage_fallback_reason(uint32_t target_pc24, uint8_t mxe);
void coverage_capture_ram_routine(uint32_t target_pc24, uint32_t site_pc24, uint8_t mxe);
// One observation of a control transfer (its kind a CoverageGapKind of
// runtime/hooks.h) to a target without a generated function: the site is
// recorded, counted, stamped, its RAM routine read, and journalled once.
void coverage_note_gap(uint32_t site_pc24, uint32_t target_pc24, uint8_t mxe, int kind);

// ---- Files ----

uint64_t coverage_next_sequence();
// kind 0 a checkpoint, 1 a journal line.
void coverage_write_header(FILE* stream, const char* title, int kind);
void coverage_write_discovery_row(FILE* stream, const CoverageSite* site);
void coverage_write_discoveries(FILE* stream, const char* indent);
void coverage_write_costs(FILE* stream);
void coverage_write_checkpoint(const char* export_path, const char* title);
void coverage_checkpoint(const char* title);
// Once a frame and every 16,384 interpreted instructions: the journal
// flush each second, the checkpoint every five.
void coverage_periodic();

extern FILE* g_coverage_journal;
FILE* coverage_open_journal(const char* title);
void coverage_journal_discovery(const CoverageSite* site);
void coverage_flush_journal();
void coverage_close_journal();
int32_t coverage_journal_failed();

// The "execution_share" section of the post-mortem report.
void coverage_write_execution_share(ReportWriter* report);

// The runtime's coverage hooks (runtime/hooks.h) pointed at this capture.
struct CoverageHooks;
void coverage_fill_hooks(CoverageHooks* hooks);
