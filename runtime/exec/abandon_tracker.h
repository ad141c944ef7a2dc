// Unresolved-abandon table: generated routines whose dispatch the code
// generator could not resolve leave through abandon_balanced.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/common/report_writer.h"

struct CpuState;

constexpr int kAbandonSiteCapacity = 256;

struct AbandonSite {
    uint32_t site;
    uint64_t hits;
    int32_t first_frame;
    int32_t last_frame;
    uint8_t last_frame_size;
};

struct AbandonTable {
    AbandonSite rows[kAbandonSiteCapacity];
    int32_t distinct_sites;
    uint64_t total_hits;
    uint64_t overflow_hits;
    bool legacy_warned;
};

extern AbandonTable g_abandon_sites;

uint32_t abandon_balanced(CpuState* state, uint32_t site, uint16_t entry_s, uint8_t frame_size);
void callstack_report_abandons(ReportWriter* report);
