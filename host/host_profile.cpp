/*
 * Adds up the seconds each host stage takes and, when a row buffer is present, cuts those sums
 * into one row per presentation. host_profile_record feeds g_profile_stages;
 * host_profile_append_row stores each stage's growth since the previous row, and
 * host_profile_write_timing later turns the rows into CSV. All of it is shared in globals without
 * locking, and nothing accumulates while g_profile_active is false.
 */
#include "host/host_profile.h"

#include <cstdio>
#include <cstdlib>

#include "host/audio_device.h"
#include "host/host_state.h"
#include "runtime/exec/title_descriptor.h"

bool g_profile_active = false;
uint32_t g_profile_frame = 0;
double g_profile_window_start = 0;
ProfileStage g_profile_stages[kStageCount];
FrameTimingRow* g_frame_timing_rows = nullptr;
uint32_t g_frame_timing_count = 0;
double g_stage_totals_at_row[kStageCount];

// Indexed by HostProfileStage, so the order must follow the enum.
const char* const kProfileStageNames[kStageCount] = {"guest",          "raster-capture", "surface-acquire",
                                                     "compose",        "upload-present", "state-trace",
                                                     "game-hook",      "event-pump",     "deadline-wait"};

void host_profile_record(int stage, double seconds) {
    if (!g_profile_active) return;
    ProfileStage* s = &g_profile_stages[stage];
    s->total += seconds;
    s->count++;
    if (seconds > s->max) {
        s->max = seconds;
        s->max_frame = g_profile_frame;
    }
}

void host_profile_frame_timing_hook(uint32_t frame, double start_time, double guest_start) {
    const TitleDescriptor* t = g_title_descriptor;
    if (!t || !t->frame_timing_hook) return;
    // Read once before the hook runs: it ends the intervals handed over and starts the hook's own
    // timing.
    double now = host_seconds_now();
    FrameTimingRecord record = {frame, now - start_time, now - guest_start, g_audio_device_rate};
    t->frame_timing_hook(&record, record.elapsed);
    host_profile_record(kStageGameHook, host_seconds_now() - now);
}

void host_profile_append_row(double now, uint32_t frame, double guest_periods) {
    // Once the buffer is full, further presentations are dropped.
    if (!g_profile_active || !g_frame_timing_rows || g_frame_timing_count >= kFrameTimingRowCapacity) return;
    FrameTimingRow* row = &g_frame_timing_rows[g_frame_timing_count++];
    row->frame = frame;
    row->present_time = now;
    row->guest_periods = guest_periods;
    for (int i = 0; i < kStageCount; i++) {
        // With a total of 0.050 s at the last row and 0.066 s now, the row gets 0.016, written as
        // 16.000000 ms.
        row->stages[i] = g_profile_stages[i].total - g_stage_totals_at_row[i];
        g_stage_totals_at_row[i] = g_profile_stages[i].total;
    }
}

bool host_profile_write_timing(const char* path) {
    FILE* f = fopen(path, "w");
    if (!f) return false;
    fputs("frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,present_ms,trace_ms,hook_ms,"
          "events_ms,wait_ms\n",
          f);
    for (uint32_t i = 0; i < g_frame_timing_count; i++) {
        const FrameTimingRow& r = g_frame_timing_rows[i];
        fprintf(f, "%u,%.9f,%.6f", r.frame, r.present_time - g_profile_window_start, r.guest_periods);
        for (double s : r.stages) fprintf(f, ",%.6f", s * 1000.0);
        fputc('\n', f);
    }
    // Buffered output may fail only when flushed here, so this result counts.
    return fclose(f) == 0;
}

void host_profile_free_rows() {
    // The buffer must come from malloc or calloc.
    free(g_frame_timing_rows);
    g_frame_timing_rows = nullptr;
    g_frame_timing_count = 0;
}
