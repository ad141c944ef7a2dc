/*
 * Keeps two independent deadlines, simulation and presentation, in the caller's FramePacer. Reset
 * comes first, because the other functions divide by or scale with its rates; the caller then
 * polls the due tests, advances whichever deadline passed and sleeps until the earlier one.
 */
#include "host/pacer.h"

#include <cmath>

static double rate_or(double value, double fallback) {
    return std::isfinite(value) && value > 0 ? value : fallback;
}

void host_pacer_reset(FramePacer* pacer, double now, double sim_hz, double present_hz) {
    pacer->frame_deadline = now;
    pacer->present_deadline = now;
    pacer->sim_hz = rate_or(sim_hz, kHostDefaultSimHz);
    pacer->present_hz = rate_or(present_hz, kHostDefaultPresentHz);
    pacer->frames = 0;
    pacer->presents = 0;
    pacer->skipped_presents = 0;
}

bool host_pacer_frame_due(const FramePacer* pacer, double now) { return now >= pacer->frame_deadline; }

double host_pacer_advance_frame(FramePacer* pacer, double now, bool allow_catch_up, double periods) {
    double d = pacer->frame_deadline + periods / pacer->sim_hz;
    // At 60 Hz, deadline 10.000 and now 10.030 give d = 10.0167, over 5 ms late, so d becomes
    // 10.0467.
    if (!allow_catch_up && now > d + 0.005) d = now + 1.0 / pacer->sim_hz;
    pacer->frames++;
    pacer->frame_deadline = d;
    return d;
}

bool host_pacer_present_due(const FramePacer* pacer, double now) { return now >= pacer->present_deadline; }

double host_pacer_advance_present(FramePacer* pacer, double now) {
    double p = 1.0 / pacer->present_hz;
    double late = now - pacer->present_deadline;
    // Whole missed periods are skipped without shifting the phase: 40 ms late at 60 Hz gives k =
    // 2, and the deadline moves 50 ms.
    uint64_t k = late > 0 ? static_cast<uint64_t>(std::floor(late / p)) : 0;
    pacer->skipped_presents += k;
    pacer->presents++;
    pacer->present_deadline += static_cast<double>(k + 1) * p;
    return pacer->present_deadline;
}

double host_pacer_next_wake(const FramePacer* pacer) {
    return pacer->frame_deadline < pacer->present_deadline ? pacer->frame_deadline : pacer->present_deadline;
}

double host_pacer_blend_alpha(const FramePacer* pacer, double now) {
    // Reaches 1 at the deadline: 5 ms before it at 60 Hz gives 0.7.
    double a = 1.0 - (pacer->frame_deadline - now) * pacer->sim_hz;
    return a < 0 ? 0 : a > 1 ? 1 : a;
}
