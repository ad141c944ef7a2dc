// Whole-machine frames per second, headless and without drawing, with
// coverage capture off and on: each ROM boots, runs 60 frames, then eight
// rounds of 150 frames with capture off and 150 with it on (the best round
// of each counts). Checkpoints go to a temporary folder, removed at the end.
// Usage: bench_coverage [rom...]; the default is the demo ROM and three
// programs of the shared test-ROM folder. The headline is the largest
// slowdown in per cent (target: at most 10).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_boot.h"
#include "diagnostics/coverage.h"
#include "runtime/common/os.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/hooks.h"
#include "runtime/machine/snes.h"

static constexpr int kWarmFrames = 60;
static constexpr int kFrames = 150;
static constexpr int kRounds = 8;

static double frames_per_second(int frames) {
    uint64_t start = os_monotonic_ns();
    for (int i = 0; i < frames; i++) snes_run_frame(0);
    uint64_t ns = os_monotonic_ns() - start;
    return ns ? frames * 1e9 / (double)ns : 0.0;
}

// As the command line switches it; switching off writes a checkpoint.
static void set_capture(bool on) { coverage_configure(0, -1, on ? 1 : 0); }

// Prints the ROM's figures and gives its slowdown in per cent; false when
// the ROM cannot run.
static bool bench_rom(const std::string& path, const std::string& name, double* slowdown) {
    set_capture(false);
    if (!bench_boot("bench_coverage", path)) return false;
    frames_per_second(kWarmFrames);
    double off = 0, on = 0;
    for (int round = 0; round < kRounds; round++) {
        set_capture(false);
        off = std::max(off, frames_per_second(kFrames));
        set_capture(true);
        on = std::max(on, frames_per_second(kFrames));
    }
    set_capture(false);
    *slowdown = on > 0 ? (off / on - 1.0) * 100.0 : 0.0;
    printf("%s_capture_off_fps: %.1f\n", name.c_str(), off);
    printf("%s_capture_on_fps: %.1f\n", name.c_str(), on);
    printf("%s_capture_slowdown_pct: %.1f\n", name.c_str(), *slowdown);
    return true;
}

int main(int argc, char** argv) {
    std::vector<std::string> roms;
    for (int i = 1; i < argc; i++) roms.push_back(argv[i]);
    if (roms.empty()) {
        const char* env = getenv("TESSERA_TEST_ROMS");
        std::string root = std::string(env && *env ? env : TESSERA_DEFAULT_TEST_ROMS) + "/peterlemon/";
        roms = {root + "cpu65816/CPUJMP.sfc", root + "misc/MonsterFarmJump.sfc", root + "misc/LZ77WRAMGFX.sfc",
                TESSERA_DEMO_ROM};
    }
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessera-bench-coverage-XXXXXX";
    if (!mkdtemp(folder.data())) {
        fprintf(stderr, "bench_coverage: cannot make a temporary folder\n");
        return 1;
    }
    setenv("TESSERA_COVERAGE_DIR", folder.c_str(), 1);
    coverage_fill_hooks(&g_hooks.coverage);
    printf("frames_per_round: %d\n", kFrames);
    double worst = 0;
    bool ok = true;
    for (size_t i = 0; ok && i < roms.size(); i++) {
        double slowdown = 0;
        ok = bench_rom(roms[i], bench_rom_name(roms[i]), &slowdown);
        worst = std::max(worst, slowdown);
    }
    os_remove_tree(folder.c_str());
    if (!ok) return 1;
    printf("worst_capture_slowdown_pct: %.1f\n", worst);
    return 0;
}
