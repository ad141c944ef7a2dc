// Runs a ROM headless for 600 frames and reports frames per second.
// Usage: bench_headless [rom]; the default is a CPU test ROM of the shared
// test-ROM folder.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_frame.h"
#include "runtime/ppu/ppu.h"

static uint32_t g_framebuffer[256 * 240];

int main(int argc, char** argv) {
    const char* roms = getenv("TESSERA_TEST_ROMS");
    std::string path = argc > 1 ? argv[1]
                                : std::string(roms && *roms ? roms : TESSERA_DEFAULT_TEST_ROMS) +
                                      "/peterlemon/misc/HelloWorld.sfc";
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "bench_headless: cannot open %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> image;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) image.insert(image.end(), chunk, chunk + n);
    fclose(f);

    static GameInfo info{};
    info.title_id = "bench";
    info.run_frame = interp_frame_run;
    info.render_lines = snes_render_visible_lines;
    snes_set_game_info(&info);
    if (!SnesInit(image.data(), (int32_t)image.size())) return 1;
    ppu_set_output(g_snes->ppu, g_framebuffer, 256 * 4, 0);

    const int frames = 600;
    uint64_t start = os_monotonic_ms();
    for (int i = 0; i < frames; i++) snes_run_frame(0);
    uint64_t run_ms = os_monotonic_ms() - start;
    start = os_monotonic_ms();
    for (int i = 0; i < frames; i++) {
        snes_run_frame(0);
        snes_render_visible_lines();
    }
    uint64_t render_ms = os_monotonic_ms() - start;
    printf("rom: %s\n", path.c_str());
    printf("frames: %d\n", frames);
    printf("emulation_only_fps: %.1f\n", run_ms ? frames * 1000.0 / run_ms : 0.0);
    printf("with_render_fps: %.1f\n", render_ms ? frames * 1000.0 / render_ms : 0.0);
    return 0;
}
