// The main loop and shutdown, as start-up hands over to them.
#pragma once
#include <cstdint>
#include <cstdio>

struct HostLoopResult {
    const char* end_reason;
    uint32_t frames;
    uint64_t presentations;
};

struct HostRunSettings {
    uint32_t run_frames;          // TESSERA_RUN_FRAMES, 0 = never
    FILE* state_trace;            // TESSERA_STATE_TRACE
    uint32_t state_trace_start;
    const char* frame_timing_path;
    bool profile_enabled;
    uint32_t profile_start_frame;
    bool start_paused;            // --paused: pause after the first frame, which the pause then shows
    double start_time;
    double start_cpu;
};

HostLoopResult host_main_loop(const HostRunSettings* settings);
int host_shutdown(const HostRunSettings* settings, const HostLoopResult* result);
// For a run that ends before the game starts (the player quit the
// launcher): the last line naming the files whose writes failed, as
// shutdown's. True when there was one, and the run ends with 1.
bool host_report_unsaved_files();
