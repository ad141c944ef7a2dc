// Save states on the demo ROM: the size of a state image, the time to
// capture and to restore a run-ahead snapshot, the time of a rewind push
// while the ring first fills and after it has wrapped (with the page
// faults of the latter), and whole frames per second with run-ahead of 0,
// 1, 2 and 4 frames (each frame drawn with the span renderer, unpaced).
// The headline is run-ahead 2, whose target is 600.
// Usage: bench_savestate [rom]
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_boot.h"
#include "host/saves/rewind.h"
#include "host/saves/runahead.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "runtime/common/os.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"

static uint32_t g_framebuffer[256 * 240];
static constexpr int kFrames = 600;
static constexpr int kSnapshots = 300;

static bool boot(const std::string& path) {
    if (!bench_boot("bench_savestate", path)) return false;
    ppu_set_output(g_snes->ppu, g_framebuffer, 256 * 4, PPU_OPT_SPAN_RENDERER);
    for (int i = 0; i < 120; i++) snes_run_frame(0);
    return true;
}

static void draw(void*, int) { snes_render_visible_lines(); }

static long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The ring at its default depth and one push a frame, each with its
// thumbnail: the first fill, then twice round again, where a push should
// find all its memory in place.
static void rewind_figures() {
    rewind_set_host_settings(true, 60, 1);
    rewind_init();
    int32_t depth = g_rewind.depth;
    uint64_t push_ns[2] = {};
    long faults = 0;
    for (int i = 0; i < 3 * depth; i++) {
        snes_run_frame(0);
        snes_render_visible_lines();
        long before = minor_faults();
        uint64_t t0 = os_monotonic_ns();
        rewind_capture_thumbnail(g_framebuffer, 256, 224, 256 * 4);
        rewind_push();
        push_ns[i < depth ? 0 : 1] += os_monotonic_ns() - t0;
        if (i >= depth) faults += minor_faults() - before;
    }
    printf("rewind_first_fill_push_us: %.1f\n", push_ns[0] / 1e3 / depth);
    printf("rewind_push_us: %.1f\n", push_ns[1] / 1e3 / (2 * depth));
    printf("rewind_after_wrap_page_faults: %ld\n", faults);
    rewind_free();
}

// Frames per second of one shown frame each, run-ahead of n frames.
static double fps_with_runahead(int n) {
    runahead_set_frames(n);
    uint64_t start = os_monotonic_ns();
    for (int i = 0; i < kFrames; i++) {
        uint32_t input = (i / 30) % 2 ? 0x80u : 0u;
        if (!runahead_run_frame(input)) {
            snes_run_frame(input);
            snes_render_visible_lines();
        }
    }
    uint64_t ns = os_monotonic_ns() - start;
    return ns ? kFrames * 1e9 / (double)ns : 0.0;
}

int main(int argc, char** argv) {
    std::string rom = argc > 1 ? argv[1] : TESSERA_DEMO_ROM;
    if (!boot(rom)) return 1;
    printf("state_image_bytes: %llu\n", (unsigned long long)savestate_save_memory(nullptr, 0));
    std::vector<uint8_t> buffer(savestate_snapshot_size_bound());
    printf("snapshot_bytes: %zu\n", buffer.size());

    uint64_t capture_ns = 0, restore_ns = 0, length = 0;
    for (int i = 0; i < kSnapshots; i++) {
        uint64_t t0 = os_monotonic_ns();
        length = savestate_snapshot_capture(buffer.data(), buffer.size());
        uint64_t t1 = os_monotonic_ns();
        snes_run_frame(0);
        uint64_t t2 = os_monotonic_ns();
        if (!length || !savestate_snapshot_restore(buffer.data(), length)) return 1;
        uint64_t t3 = os_monotonic_ns();
        capture_ns += t1 - t0;
        restore_ns += t3 - t2;
    }
    printf("snapshot_capture_us: %.1f\n", capture_ns / 1e3 / kSnapshots);
    printf("snapshot_restore_us: %.1f\n", restore_ns / 1e3 / kSnapshots);

    rewind_figures();

    runahead_set_frame_callback(draw, nullptr);
    double ordinary = fps_with_runahead(0);
    printf("runahead_0_fps: %.1f\n", ordinary);
    double fps[5] = {};
    for (int n : {1, 4, 2}) {
        fps[n] = fps_with_runahead(n);
        printf("runahead_%d_fps: %.1f\n", n, fps[n]);
        printf("runahead_%d_cost_per_frame_us: %.1f\n", n, 1e6 / fps[n] - 1e6 / ordinary);
    }
    runahead_set_frames(0);
    printf("demo_runahead_2_fps: %.1f\n", fps[2]);
    return 0;
}
