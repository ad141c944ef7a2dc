// Scheduler cost: how many emulated frames of beam movement and event
// dispatch the machine record manages per second of host time.
#include <cstdio>

#include "runtime/common/os.h"
#include "runtime/machine/snes.h"

namespace {

constexpr int kFrames = 20000;
volatile uint64_t g_sink;

double seconds_since(uint64_t start_ns) { return (double)(os_monotonic_ns() - start_ns) / 1e9; }

// Catch-up the way recompiled code drives it: many small steps per line.
double frames_per_second_fine(Snes* snes, uint32_t step) {
    uint64_t target = snes->clock;
    uint64_t start = os_monotonic_ns();
    for (int f = 0; f < kFrames; ++f) {
        uint64_t frame_end = target + kMasterCyclesPerFrame;
        while (target < frame_end) {
            target += step;
            snes_catch_up(snes, target);
        }
    }
    g_sink = snes->clock;
    return kFrames / seconds_since(start);
}

// A timer IRQ on every line: each catch-up stops at the point and resumes.
double frames_per_second_hirq(Snes* snes) {
    snes->hirq_enabled = 1;
    snes->htime = 200;
    uint64_t start = os_monotonic_ns();
    uint64_t target = snes->clock;
    for (int f = 0; f < kFrames; ++f) {
        target += kMasterCyclesPerFrame;
        while (snes->clock < target) {
            snes_catch_up(snes, target);
            snes->irq_flag = 0;
        }
    }
    snes->hirq_enabled = 0;
    g_sink = snes->irq_count;
    return kFrames / seconds_since(start);
}

double frames_per_second_whole(Snes* snes) {
    uint64_t start = os_monotonic_ns();
    for (int f = 0; f < kFrames * 10; ++f) snes_advance(snes, kMasterCyclesPerFrame);
    g_sink = snes->clock;
    return kFrames * 10 / seconds_since(start);
}

}  // namespace

int main() {
    Snes* snes = snes_create();
    g_snes = snes;
    snes_machine_reset(snes, true);
    snes->auto_joypad_enabled = 1;
    snes_set_scheduler_hdma(snes, true);

    double whole = frames_per_second_whole(snes);
    double hirq = frames_per_second_hirq(snes);
    snes_set_scheduler_hdma(snes, false);
    double with_hdma = frames_per_second_fine(snes, 64);
    snes_set_scheduler_hdma(snes, true);
    double fine = frames_per_second_fine(snes, 64);

    printf("whole_frame_advance_frames_per_s: %.0f\n", whole);
    printf("hirq_every_line_frames_per_s: %.0f\n", hirq);
    printf("catch_up_64_cycle_steps_scheduler_hdma_frames_per_s: %.0f\n", with_hdma);
    printf("catch_up_64_cycle_steps_frames_per_s: %.0f\n", fine);
    return 0;
}
