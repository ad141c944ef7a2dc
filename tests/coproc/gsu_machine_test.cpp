// The SuperFX inside the machine: its IRQ waking the main CPU, save states
// that carry it, the clock after a load or a reset, and a cartridge whose
// chip cannot be started.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/coproc/gsu_core.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/hooks.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/support/headless_machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The chip is looked up on each call, so no test keeps a pointer to it across a boot.
Gsu* machine_gsu() { return g_snes->cart->gsu; }

const std::vector<uint8_t> kLoadAndStop = {0xF0, 0x34, 0x12, 0x00, 0x01};  // IWT R0,#$1234; STOP
// The branch offset $FE is -2, back to the branch itself. The $01 is a NOP that runs after the
// branch each time round, as the GSU has already fetched it.
const std::vector<uint8_t> kSpinForever = {0x05, 0xFE, 0x01};              // BRA to itself

// A SuperFX cartridge whose main program starts the GSU program at $9000
// with the given CFGR, waits in WAI, then stores SFR's high byte at $0000
// and $42 at $0001.
std::vector<uint8_t> wai_image(uint8_t cfgr, const std::vector<uint8_t>& gsu = kLoadAndStop) {
    TestHeader header;
    header.name = "GSU WAI TEST         ";
    header.type_byte = 0x15;  // SuperFX with RAM and battery
    std::vector<uint8_t> image = make_test_rom(0x8000, header);
    // Interrupts stay disabled by SEI, so an IRQ ends WAI without jumping to a handler and the
    // code simply goes on. CFGR and PBR are written before R15, whose high byte comes last because
    // that write starts the GSU.
    const uint8_t cpu[] = {
        0x78, 0x18, 0xFB,                    // SEI; CLC; XCE
        0xA9, cfgr, 0x8D, 0x37, 0x30,        // CFGR
        0x9C, 0x34, 0x30,                    // PBR = 0
        0xA9, 0x00, 0x8D, 0x1E, 0x30,        // R15 low
        0xA9, 0x90, 0x8D, 0x1F, 0x30,        // R15 high: go
        0xCB,                                // WAI
        0xAD, 0x31, 0x30, 0x8D, 0x00, 0x00,  // $0000 = SFR high
        0xA9, 0x42, 0x8D, 0x01, 0x00,        // $0001 = $42
        0x80, 0xFE,                          // BRA *
    };
    std::copy(std::begin(cpu), std::end(cpu), image.begin());
    // Image offset $1000 is address $9000, where the main program points R15. The main program
    // itself sits at offset 0, address $8000.
    std::copy(gsu.begin(), gsu.end(), image.begin() + 0x1000);
    return image;
}

// The image goes through a file because headless_boot takes a path.
bool boot_image(const TempDir& dir, const std::vector<uint8_t>& image, std::string* why) {
    std::string path = dir.file("gsu.sfc");
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    return headless_boot(path, why);
}

TEST(GsuIrq, StopWakesTheCpuFromWaiAndReadingSfrClearsTheLine) {
    // The main program stores both bytes only after WAI. In the masked case neither store runs and
    // both stay 0, while in the other case $80 is the IRQ bit in SFR's high byte.
    struct Case {
        const char* what;
        uint8_t cfgr;
        uint8_t sfr_high, marker;
    } cases[] = {
        {"unmasked: STOP raises the IRQ and ends the wait", 0x00, 0x80, 0x42},
        {"masked: the CPU keeps waiting", 0x80, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string why;
        ASSERT_TRUE(boot_image(dir, wai_image(c.cfgr), &why)) << why;
        headless_run_frames(3);
        EXPECT_EQ(machine_gsu()->r[0], 0x1234) << c.what;
        EXPECT_FALSE(machine_gsu()->sfr & kSfrGo) << c.what;
        EXPECT_EQ(g_snes->wram[0x0000], c.sfr_high) << c.what;
        EXPECT_EQ(g_snes->wram[0x0001], c.marker) << c.what;
        // The line is low in both cases for different reasons: the main program's read of $3031
        // cleared it, or the mask kept it from rising.
        EXPECT_FALSE(gsu_irq_pending(machine_gsu())) << c.what;
    }
}

const char* const kFillPoly = "peterlemon/superfx/8BPP/GSU8BPP256x192FillPoly.sfc";

// Boots the FillPoly demo and runs until its GSU program is drawing.
bool boot_fill_poly_mid_run(std::string* why) {
    std::string rom = headless_rom_path(kFillPoly);
    // A missing ROM returns false without a reason. The tests check for that first, so that they
    // skip instead of failing.
    if (rom.empty() || !headless_boot(rom, why)) return false;
    // GO is looked at only between frames, so success means the GSU is in the middle of its
    // program at a frame boundary, which is where the states are saved.
    for (int frame = 0; frame < 60; frame++) {
        headless_run_frames(1);
        if (machine_gsu()->sfr & kSfrGo) return true;
    }
    *why = "the GSU never started";
    return false;
}

// One entry per frame in each list, so a mismatch also tells in which frame two runs parted.
struct FrameMarks {
    std::vector<uint64_t> pictures, wram;
    std::vector<uint16_t> r15;
};

FrameMarks run_marked(int frames) {
    FrameMarks m;
    for (int i = 0; i < frames; i++) {
        headless_run_frames(1, 0, true);
        m.pictures.push_back(headless_picture_hash());
        m.wram.push_back(headless_wram_hash());
        // R15 shows a GSU that has drifted even when the picture and the main RAM still agree.
        m.r15.push_back(machine_gsu()->r[15]);
    }
    return m;
}

TEST(GsuState, AStateSavedMidDrawingResumesTheSameInAFreshMachine) {
    std::string why;
    if (headless_rom_path(kFillPoly).empty()) GTEST_SKIP() << "test ROM " << kFillPoly << " not found";
    ASSERT_TRUE(boot_fill_poly_mid_run(&why)) << why;
    std::vector<uint8_t> body = headless_save_body(11);
    ASSERT_FALSE(body.empty());
    // Copied now, because the 60 frames that follow go on drawing into this RAM.
    std::vector<uint8_t> ram_at_save(machine_gsu()->ram, machine_gsu()->ram + machine_gsu()->ram_size);
    FrameMarks straight = run_marked(60);

    ASSERT_TRUE(headless_boot(headless_rom_path(kFillPoly), &why)) << why;
    headless_run_frames(7);  // a machine at another time and picture
    ASSERT_TRUE(headless_load_body(body, 11));
    // Compared before any frame runs, so a difference here comes from the load and not from the
    // emulation after it.
    EXPECT_TRUE(std::equal(ram_at_save.begin(), ram_at_save.end(), machine_gsu()->ram));
    FrameMarks resumed = run_marked(60);
    EXPECT_EQ(resumed.r15, straight.r15);
    EXPECT_EQ(resumed.wram, straight.wram);
    EXPECT_EQ(resumed.pictures, straight.pictures);
}

TEST(GsuState, VersionEightCarriesNoGsuBlockAndLoadsWithoutOne) {
    std::string why;
    if (headless_rom_path(kFillPoly).empty()) GTEST_SKIP() << "test ROM " << kFillPoly << " not found";
    ASSERT_TRUE(boot_fill_poly_mid_run(&why)) << why;
    std::vector<uint8_t> v8 = headless_save_body(8);
    std::vector<uint8_t> v9 = headless_save_body(9);
    // The two versions differ by exactly the chip's block, the same 696 bytes that gsu_serialize
    // writes.
    EXPECT_EQ(v9.size() - v8.size(), 696u);
    uint16_t r15 = machine_gsu()->r[15];
    // A mark that neither load would produce by itself: it must survive the version-8 load and be
    // replaced by the version-9 one. No frame runs after the saves, so the R15 kept above is the
    // one in the block.
    machine_gsu()->r[15] = 0x4321;
    ASSERT_TRUE(headless_load_body(v8, 8));
    EXPECT_EQ(machine_gsu()->r[15], 0x4321) << "a version-8 state leaves the chip as it was";
    ASSERT_TRUE(headless_load_body(v9, 9));
    EXPECT_EQ(machine_gsu()->r[15], r15);
}

// The most steps one frame's time buys: a cached one-byte instruction at
// the fast clock costs one master cycle.
constexpr uint64_t kOneFrameOfSteps = kMasterCyclesPerFrame;

// Runs one frame and returns how far the step counter moved, which shows how much time the chip
// was granted.
uint64_t steps_in_next_frame() {
    uint64_t before = machine_gsu()->steps;
    headless_run_frames(1);
    return machine_gsu()->steps - before;
}

TEST(GsuClock, ALoadOrAResetAfterLongPlayGrantsOnlyTheTimeSinceThen) {
    TempDir dir;
    std::string why;
    ASSERT_TRUE(boot_image(dir, wai_image(0x00, kSpinForever), &why)) << why;
    headless_run_frames(5);
    ASSERT_TRUE(machine_gsu()->sfr & kSfrGo);
    std::vector<uint8_t> body = headless_save_body();
    // Puts the clock far past the saved state, so the load has to move it back and the chip's
    // stamp with it.
    headless_run_frames(600);

    ASSERT_TRUE(headless_load_body(body));
    EXPECT_EQ(gsu_stamp(machine_gsu()), g_snes->cpu_state.master_clock);
    uint64_t steps = steps_in_next_frame();
    EXPECT_GT(steps, 0u);
    // At most one step fits in a master cycle. A stamp left behind the clock would grant the
    // missing time as well and exceed this bound.
    EXPECT_LE(steps, kOneFrameOfSteps);

    headless_run_frames(600);
    snes_reset(0);
    EXPECT_EQ(gsu_stamp(machine_gsu()), g_snes->cpu_state.master_clock);
    // There is only an upper bound here, since after a reset the GSU stands still until the main
    // program starts it again.
    for (int frame = 0; frame < 10; frame++) EXPECT_LE(steps_in_next_frame(), kOneFrameOfSteps) << frame;
    EXPECT_TRUE(machine_gsu()->sfr & kSfrGo) << "the program started the GSU again";
}

// Holds the last report and the number of reports, so a repeated one is noticed.
struct ProblemReport {
    std::string chip, message;
    int count = 0;
};
// Global because the hook's lambda captures nothing and has no other place to leave its result.
ProblemReport g_report;

TEST(GsuCartridge, AChipThatCannotStartIsReportedAndTheCartridgeRefused) {
    // The hooks are shared by the whole test program, so the old one is kept and put back at the
    // end.
    auto saved = g_hooks.coprocessor_problem;
    g_hooks.coprocessor_problem = [](const char* chip, const char* message) {
        g_report.chip = chip;
        g_report.message = message;
        g_report.count++;
    };
    g_report = {};
    {
        TestMachine m;
        std::vector<uint8_t> image(0x8000);
        // The last argument is the RAM size. With 0 the chip can't be created, so the load must
        // fail, leave no chip and report once.
        EXPECT_FALSE(cart_load(m.snes.cart, kCartSuperfx, image.data(), 0x8000, 0));
        EXPECT_EQ(m.snes.cart->gsu, nullptr);
        EXPECT_EQ(g_report.count, 1);
        EXPECT_EQ(g_report.chip, "SuperFX");
        EXPECT_EQ(g_report.message,
                  "This game needs the SuperFX chip, which could not be started: the cartridge gives it no RAM or no ROM");

        uint64_t clock = 123456;
        cart_set_clock(m.snes.cart, &clock);
        EXPECT_TRUE(cart_load(m.snes.cart, kCartSuperfx, image.data(), 0x8000, 0x8000));
        ASSERT_NE(m.snes.cart->gsu, nullptr);
        EXPECT_EQ(gsu_stamp(m.snes.cart->gsu), clock) << "a new chip's time starts at the clock";
        // Still 1: the successful load adds no report.
        EXPECT_EQ(g_report.count, 1);
        m.snes.cart->gsu->budget = 4;
        // Unlike a catch-up to an earlier time, which drops the budget, a rebase moves only the
        // stamp.
        cart_rebase_clocks(m.snes.cart, 999);
        EXPECT_EQ(gsu_stamp(m.snes.cart->gsu), 999u);
        EXPECT_EQ(m.snes.cart->gsu->budget, 4) << "a rebase keeps the budget";
    }
    g_hooks.coprocessor_problem = saved;
}

}  // namespace
