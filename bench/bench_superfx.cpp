// SuperFX speed: GSU instructions per second of the core alone on the
// FillPoly demo's GSU program, and whole-machine frames per second headless
// on that demo (drawn every frame). The headline is the frame rate.
// Usage: bench_superfx [rom]; the default is the 8 bpp, 192-line FillPoly demo
// of the shared test-ROM folder.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_boot.h"
#include "runtime/common/os.h"
#include "runtime/coproc/gsu_core.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"

namespace {

uint32_t g_framebuffer[256 * 240];
constexpr int kFrames = 600;
constexpr uint64_t kCoreSeconds = 2;

bool boot(const std::string& path) {
    if (!bench_boot("bench_superfx", path)) return false;
    ppu_set_output(g_snes->ppu, g_framebuffer, 256 * 4, PPU_OPT_SPAN_RENDERER);
    return true;
}

// The chip as the demo's main program left it at the end of the first
// frame in which it runs, over copies of its ROM and RAM, replayed to STOP
// again and again with all the time it wants.
double core_instructions_per_second(const Gsu* live, uint64_t* steps_per_run) {
    std::vector<uint8_t> rom(live->rom, live->rom + live->rom_size);
    std::vector<uint8_t> ram_start(live->ram, live->ram + live->ram_size), ram = ram_start;
    Gsu start = *live;
    start.rom = rom.data();
    start.ram = ram.data();
    Gsu gsu;
    uint64_t steps = 0, runs = 0, begin = os_monotonic_ns();
    do {
        gsu = start;
        ram = ram_start;
        gsu.budget = INT64_MAX / 2;
        uint64_t before = gsu.steps;
        while (gsu.sfr & kSfrGo) gsu_run(&gsu, 1u << 30);
        steps += gsu.steps - before;
        runs++;
    } while (os_monotonic_ns() - begin < kCoreSeconds * 1000000000ull);
    *steps_per_run = runs ? steps / runs : 0;
    return steps * 1e9 / (double)(os_monotonic_ns() - begin);
}

double frames_per_second(int frames) {
    uint64_t start = os_monotonic_ns();
    for (int i = 0; i < frames; i++) {
        snes_run_frame(0);
        snes_render_visible_lines();
    }
    uint64_t ns = os_monotonic_ns() - start;
    return ns ? frames * 1e9 / (double)ns : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : TESSERA_DEFAULT_TEST_ROMS "/peterlemon/superfx/8BPP/GSU8BPP256x192FillPoly.sfc";
    if (!boot(path) || !g_snes->cart->gsu) {
        fprintf(stderr, "bench_superfx: %s is not a SuperFX cartridge this build can run\n", path.c_str());
        return 1;
    }
    const Gsu* live = g_snes->cart->gsu;
    for (int frame = 0; frame < 120 && !(live->sfr & kSfrGo); frame++) snes_run_frame(0);
    if (!(live->sfr & kSfrGo)) {
        fprintf(stderr, "bench_superfx: the GSU never started\n");
        return 1;
    }
    uint64_t steps_per_run = 0;
    double ips = core_instructions_per_second(live, &steps_per_run);

    boot(path);
    double fps = frames_per_second(kFrames);
    printf("gsu_steps_per_program_run: %llu\n", (unsigned long long)steps_per_run);
    printf("gsu_core_instructions_per_s: %.0f\n", ips);
    printf("superfx_fill_poly_frames_per_s: %.1f\n", fps);
    return 0;
}
