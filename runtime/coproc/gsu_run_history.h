// The process-wide ring of the last 4,096 GSU runs, shared by every Gsu
// record: a run opens when the main CPU starts the chip and closes when it
// stops, but only the newest row can close, and only for the record that
// opened it.
#pragma once
#include <cstdint>

#include "runtime/coproc/gsu.h"

struct GsuRunHistory {
    GsuRunRecord rows[kGsuRunHistoryRows];  // row k in slot k % 4096
    uint32_t count;                         // rows ever opened
    const Gsu* owner;                       // opened the newest row
};

extern GsuRunHistory g_gsu_run_history;

void gsu_run_history_open(const Gsu* gsu, uint64_t start_master, uint32_t start_pc);
void gsu_run_history_close(const Gsu* gsu, uint64_t stop_master);
// A record about to be freed no longer owns the newest row.
void gsu_run_history_forget(const Gsu* gsu);
