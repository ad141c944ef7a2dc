// The capture's state, shared by the coverage files (and read by their
// tests); zero at start.
#pragma once
#include <cstdint>

#include "diagnostics/coverage.h"

struct CoverageSwitchState {
    int32_t title_flag;
    int32_t mod_flag;
    int32_t config_value;  // -1 unset
    int32_t launch_value;  // -1 unset
    int32_t expose;
    bool resolved;
    const char* source;
    CoverageDisableHook disable_hook;
    CoverageReasonFn reason_callback;
};

struct CoverageIdentity {
    char rom_sha256[65];
    char module_id[128];
    char program_digest[65];
    char build_digest[65];
    char generation_digest[65];
    char mapper[32];
};

struct CoveragePathState {
    bool prepared;
    bool prepared_while_off;
    bool failed;          // the paths were not made, or the journal failed
    bool archive_failed;  // the next capture writes beside the old file
    uint32_t capture_counter;
};

struct CoverageTables {
    CoverageCostSample* costs;
    uint64_t dropped_costs;
    CoverageSite* sites;
    uint32_t* site_index;  // record number + 1, 0 empty
    int32_t site_count;
    int32_t site_capacity;
    uint64_t site_overflow;
    int32_t total_hits;
    CoverageRamRoutine ram_routines[kCoverageMaxRamRoutines];
    int32_t ram_routine_count;
    uint64_t ram_routine_overflow;
    uint64_t journal_failures;
};

// Monotonic seconds of the last journal flush and the last periodic checkpoint.
struct CoverageSchedule {
    bool started;
    uint64_t last_flush;
    uint64_t last_checkpoint;
};

struct CoverageCapture {
    CoverageSwitchState sw;
    CoverageIdentity identity;
    CoveragePathState paths;
    CoverageTables tables;
    CoverageSchedule schedule;
    uint64_t sequence;  // never reset during the process
};

extern CoverageCapture g_coverage;

// Copies text into out (capacity bytes), at most limit characters, every
// character below 0x20 or from 0x80 up, double quote and backslash made an
// underscore, so that it goes into JSON as it stands.
void coverage_copy_sanitised(char* out, uint32_t capacity, const char* text, uint32_t limit);
