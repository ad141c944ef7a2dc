// Whole-machine frames per second, headless: each ROM runs 600 frames
// without drawing, then 600 frames drawn with the per-pixel renderer and 600
// with the span renderer.
// Usage: bench_headless [rom...]; the default is three picture test ROMs
// of the shared test-ROM folder and the demo ROM. The headline is the
// slowest whole-machine figure with the span renderer.
// TESSERA_BENCH_FRAMES sets the frames per run (a short run for a profiler);
// TESSERA_BENCH_DIGEST set adds a digest of every span frame, the sound
// output and the final machine state, for comparing builds;
// TESSERA_BENCH_SPAN_ONLY set leaves out the per-pixel pass.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_boot.h"
#include "runtime/audio/apu.h"
#include "runtime/audio/dsp.h"
#include "runtime/common/hashes.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/snes_state.h"
#include "runtime/common/os.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"

static uint32_t g_framebuffer[256 * 240];
static int g_frames = 600;
static bool g_digest = false;
static bool g_span_only = false;
static uint32_t g_frame_digest = 0;

// Whole-machine frames per second; *render_fps gets the frames per second
// of the render pass alone.
static double frames_per_second(int frames, bool render, uint32_t options, double* render_fps = nullptr) {
    ppu_set_output(g_snes->ppu, g_framebuffer, 256 * 4, options);
    uint64_t start = os_monotonic_ns(), render_ns = 0;
    for (int i = 0; i < frames; i++) {
        snes_run_frame(0);
        if (!render) continue;
        uint64_t before = os_monotonic_ns();
        snes_render_visible_lines();
        render_ns += os_monotonic_ns() - before;
        if (g_digest) g_frame_digest = crc32_update(g_frame_digest, g_framebuffer, sizeof g_framebuffer);
    }
    uint64_t ns = os_monotonic_ns() - start;
    if (render_fps) *render_fps = render_ns ? frames * 1e9 / (double)render_ns : 0.0;
    return ns ? frames * 1e9 / (double)ns : 0.0;
}

// Prints the ROM's figures; returns its span-renderer figure, or -1.
static double bench_rom(const std::string& path, const std::string& name) {
    if (!bench_boot("bench_headless", path)) return -1;
    double run = frames_per_second(g_frames, false, 0);
    double per_pixel_render = 0, span_render = 0;
    double per_pixel = g_span_only ? 0.0 : frames_per_second(g_frames, true, 0, &per_pixel_render);
    double span = frames_per_second(g_frames, true, PPU_OPT_SPAN_RENDERER, &span_render);
    printf("%s_emulation_only_fps: %.1f\n", name.c_str(), run);
    printf("%s_per_pixel_fps: %.1f\n", name.c_str(), per_pixel);
    printf("%s_span_fps: %.1f\n", name.c_str(), span);
    printf("%s_render_pass_per_pixel_fps: %.1f\n", name.c_str(), per_pixel_render);
    printf("%s_render_pass_span_fps: %.1f\n", name.c_str(), span_render);
    if (g_digest) {
        StateStream counter = state_stream_size_counter();
        snes_serialize(g_snes, &counter);
        std::vector<uint8_t> body(counter.pos);
        StateStream out = state_stream_memory(body.data(), body.size(), true);
        snes_serialize(g_snes, &out);
        const DspOutputRing& ring = g_snes->apu->dsp->ring;
        printf("%s_digest: frames %08X sound %08X state %08X clock %llu\n", name.c_str(), g_frame_digest,
               crc32_compute(ring.frames, sizeof ring.frames), crc32_compute(body.data(), body.size()),
               (unsigned long long)g_snes->cpu_state.master_clock);
        g_frame_digest = 0;
    }
    return span;
}

int main(int argc, char** argv) {
    const char* frames = getenv("TESSERA_BENCH_FRAMES");
    if (frames && atoi(frames) > 0) g_frames = atoi(frames);
    g_digest = getenv("TESSERA_BENCH_DIGEST") != nullptr;
    g_span_only = getenv("TESSERA_BENCH_SPAN_ONLY") != nullptr;
    std::vector<std::string> roms;
    for (int i = 1; i < argc; i++) roms.push_back(argv[i]);
    if (roms.empty()) {
        const char* env = getenv("TESSERA_TEST_ROMS");
        std::string root = std::string(env && *env ? env : TESSERA_DEFAULT_TEST_ROMS) + "/peterlemon/ppu/";
        roms = {root + "BGMAP/8x8BG1Map2BPP32x328PAL.sfc", root + "HDMA/HiColor64PerTileRowPseudoHiRes.sfc",
                root + "Window/WindowHDMA.sfc", TESSERA_DEMO_ROM};
    }
    printf("frames_per_run: %d\n", g_frames);
    double slowest = -1;
    for (const std::string& path : roms) {
        double span = bench_rom(path, bench_rom_name(path));
        if (span < 0) return 1;
        slowest = slowest < 0 ? span : std::min(slowest, span);
    }
    printf("slowest_whole_machine_span_fps: %.1f\n", slowest);
    return 0;
}
