// The host profile: nine per-stage time accumulators and, with
// TESSERA_FRAME_TIMING, one timing row per presentation.
#pragma once
#include <cstdint>

enum HostProfileStage : int {
    kStageGuest,
    kStageRasterCapture,
    kStageSurfaceAcquire,
    kStageCompose,
    kStageUploadPresent,
    kStageStateTrace,
    kStageGameHook,
    kStageEventPump,
    kStageDeadlineWait,
    kStageCount,
};

struct ProfileStage {
    double total;
    double max;
    uint32_t count;
    uint32_t max_frame;
};

struct FrameTimingRow {
    uint32_t frame;
    double present_time;
    double guest_periods;
    double stages[kStageCount];
};
constexpr uint32_t kFrameTimingRowCapacity = 36000;

extern bool g_profile_active;
extern uint32_t g_profile_frame;
extern double g_profile_window_start;
extern ProfileStage g_profile_stages[kStageCount];
extern FrameTimingRow* g_frame_timing_rows;
extern uint32_t g_frame_timing_count;
// Each stage's total at the last row: a row holds the time spent since.
extern double g_stage_totals_at_row[kStageCount];

extern const char* const kProfileStageNames[kStageCount];

void host_profile_record(int stage, double seconds);
// The title's frame-timing hook, when it has one, for the frame just
// simulated, timed as the game-hook stage.
void host_profile_frame_timing_hook(uint32_t frame, double start_time, double guest_start);
// One timing row at a presentation (nothing without rows or while inactive).
void host_profile_append_row(double now, uint32_t frame, double guest_periods);
// The CSV file of the rows; false when it cannot be written.
bool host_profile_write_timing(const char* path);
void host_profile_free_rows();
