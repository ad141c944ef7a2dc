// Frame pacing: when the next guest frame is due and, for titles with a
// presentation rate of their own, when the next presentation is due. Pure
// arithmetic over the caller's clock readings (seconds).
#pragma once
#include <cstdint>

constexpr double kHostDefaultSimHz = 60.098811862;
constexpr double kHostDefaultPresentHz = 60.0;

struct FramePacer {
    double frame_deadline;
    double present_deadline;
    double sim_hz;
    double present_hz;
    uint64_t frames;
    uint64_t presents;
    uint64_t skipped_presents;
};

void host_pacer_reset(FramePacer* pacer, double now, double sim_hz, double present_hz);
bool host_pacer_frame_due(const FramePacer* pacer, double now);
// Moves the frame deadline by the frame's length in guest periods; a
// deadline more than 5 ms behind restarts one period from now unless the
// title allows catching up.
double host_pacer_advance_frame(FramePacer* pacer, double now, bool allow_catch_up, double periods);
bool host_pacer_present_due(const FramePacer* pacer, double now);
double host_pacer_advance_present(FramePacer* pacer, double now);
double host_pacer_next_wake(const FramePacer* pacer);
double host_pacer_blend_alpha(const FramePacer* pacer, double now);
