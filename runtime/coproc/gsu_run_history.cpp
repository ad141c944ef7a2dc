/*
 * Keeps the latest GSU runs in one global ring that every record shares. Opening a run fills the
 * row at count modulo the ring size and then raises count, so the newest row is at count - 1.
 * Closing sets that row's stop time only for the record that opened it, and only once it is still
 * 0.
 */
#include "runtime/coproc/gsu_run_history.h"

GsuRunHistory g_gsu_run_history;

static GsuRunRecord& newest_row() {
    return g_gsu_run_history.rows[(g_gsu_run_history.count - 1) % kGsuRunHistoryRows];
}

void gsu_run_history_open(const Gsu* gsu, uint64_t start_master, uint32_t start_pc) {
    GsuRunHistory& h = g_gsu_run_history;
    h.rows[h.count % kGsuRunHistoryRows] = GsuRunRecord{start_master, 0, start_pc};
    h.count++;
    h.owner = gsu;
}

void gsu_run_history_close(const Gsu* gsu, uint64_t stop_master) {
    GsuRunHistory& h = g_gsu_run_history;
    if (h.count == 0 || h.owner != gsu || newest_row().stop_master != 0) return;
    newest_row().stop_master = stop_master;
}

void gsu_run_history_forget(const Gsu* gsu) {
    if (g_gsu_run_history.owner == gsu) g_gsu_run_history.owner = nullptr;
}

int gsu_export_run_history(GsuRunRecord* rows, int n) {
    const GsuRunHistory& h = g_gsu_run_history;
    uint32_t wanted = n > 0 ? (uint32_t)n : 0;
    if (wanted > h.count) wanted = h.count;
    if (wanted > (uint32_t)kGsuRunHistoryRows) wanted = kGsuRunHistoryRows;
    // Rows come out oldest first, ending with the newest.
    uint32_t first = h.count - wanted;
    for (uint32_t i = 0; i < wanted; i++) rows[i] = h.rows[(first + i) % kGsuRunHistoryRows];
    return (int)wanted;
}
