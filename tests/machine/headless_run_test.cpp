// Real programs run headless from their reset vector, frame after frame:
// time advances, the NMI comes every frame it is enabled, two runs agree,
// a saved body resumes into a fresh machine, and a console reset starts
// the program over exactly as power-on does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/audio/apu.h"
#include "runtime/common/frame_count.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/support/headless_machine.h"

namespace {

const char* const kRoms[] = {
    "timing/test_nmi.smc",
    "timing/test_irq.smc",
    "timing/test_irq4200.smc",
    "timing/test_hdma.smc",
    "peterlemon/cpu65816/CPUADC.sfc",
    "peterlemon/misc/HelloWorld.sfc",
};

class HeadlessRun : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        path_ = headless_rom_path(GetParam());
        if (path_.empty()) GTEST_SKIP() << "test ROM " << GetParam() << " not found";
        std::string why;
        ASSERT_TRUE(headless_boot(path_, &why)) << why;
    }
    std::string path_;
};

TEST_P(HeadlessRun, FramesAdvanceAndTheNmiComesEveryEnabledFrame) {
    uint64_t start = g_snes->cpu_state.master_clock;
    uint32_t nmi_frames = 0;
    for (int i = 0; i < 120; i++) {
        bool enabled = g_snes->nmi_enabled && i > 0;
        uint32_t before = g_headless_nmi_count;
        headless_run_frames(1, 0, true);
        if (enabled) {
            nmi_frames++;
            EXPECT_EQ(g_headless_nmi_count, before + 1) << "frame " << i;
        }
    }
    EXPECT_EQ(g_frame_counter, 120u);
    uint64_t elapsed = g_snes->cpu_state.master_clock - start;
    EXPECT_GE(elapsed, 119ull * kMasterCyclesPerFrame);
    EXPECT_LE(elapsed, 121ull * kMasterCyclesPerFrame);
    EXPECT_EQ(interp_bridge().runs.interp_depth, 0);
    EXPECT_EQ(interp_bridge().runs.sched_depth, 0);
}

TEST_P(HeadlessRun, TwoRunsAgree) {
    headless_run_frames(90, 0, true);
    uint64_t wram = headless_wram_hash(), vram = headless_vram_hash();
    std::string why;
    ASSERT_TRUE(headless_boot(path_, &why)) << why;
    headless_run_frames(90, 0, true);
    EXPECT_EQ(headless_wram_hash(), wram);
    EXPECT_EQ(headless_vram_hash(), vram);
}

INSTANTIATE_TEST_SUITE_P(Roms, HeadlessRun, ::testing::ValuesIn(kRoms), [](const auto& info) {
    std::string name = info.param;
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
});

// Every timing probe, two instruction and text programs, and the project's
// demo ROM ("demo"): each must resume from a saved body and restart after a
// console reset exactly as an uninterrupted machine runs.
const char* const kResumeRoms[] = {
    "timing/dma_irq_test.sfc",
    "timing/op_timing_test_v2.sfc",
    "timing/snes_test_tsc.smc",
    "timing/snestest_test_dma.smc",
    "timing/snestest_test_dot_timing.smc",
    "timing/snestest_test_oam.smc",
    "timing/snestest_test_opt.smc",
    "timing/snestest_test_vram.smc",
    "timing/test_hdma.smc",
    "timing/test_hdmasync.smc",
    "timing/test_hdmatiming.smc",
    "timing/test_irq.smc",
    "timing/test_irq4200.smc",
    "timing/test_irq4209.smc",
    "timing/test_irqb.smc",
    "timing/test_nmi.smc",
    "peterlemon/cpu65816/CPUADC.sfc",
    "peterlemon/misc/HelloWorld.sfc",
    "demo",
};

#ifdef TESSERA_SANITIZED_BUILD
// The sanitizer build runs several times slower: fewer save points and a
// shorter run after each; the release build runs them all.
constexpr int kSaveFrames[] = {1, 23};
constexpr int kResumeFrames = 14;
#else
constexpr int kSaveFrames[] = {1, 6, 23, 47};
constexpr int kResumeFrames = 30;
#endif

struct MachineHashes {
    uint64_t wram, vram, picture;
};

MachineHashes machine_hashes() { return {headless_wram_hash(), headless_vram_hash(), headless_picture_hash()}; }

void expect_same(const MachineHashes& got, const MachineHashes& want, const std::string& where) {
    EXPECT_EQ(got.wram, want.wram) << "work RAM " << where;
    EXPECT_EQ(got.vram, want.vram) << "video RAM " << where;
    EXPECT_EQ(got.picture, want.picture) << "picture " << where;
}

class HeadlessResume : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        bool demo = std::string(GetParam()) == "demo";
        path_ = demo ? headless_demo_rom_path() : headless_rom_path(GetParam());
        if (path_.empty()) GTEST_SKIP() << (demo ? "demo ROM not built" : "test ROM not found: ") << (demo ? "" : GetParam());
    }
    void boot() {
        std::string why;
        ASSERT_TRUE(headless_boot(path_, &why)) << why;
    }
    std::string path_;
};

TEST_P(HeadlessResume, SavedBodyResumesInAFreshMachine) {
    constexpr size_t kPoints = sizeof kSaveFrames / sizeof kSaveFrames[0];
    std::vector<uint8_t> bodies[kPoints];
    MachineHashes want[kPoints] = {};
    ASSERT_NO_FATAL_FAILURE(boot());
    int last = kSaveFrames[kPoints - 1] + kResumeFrames;
    for (int frame = 1; frame <= last; frame++) {
        headless_run_frames(1, 0, true);
        for (size_t i = 0; i < kPoints; i++) {
            if (frame == kSaveFrames[i]) bodies[i] = headless_save_body();
            if (frame == kSaveFrames[i] + kResumeFrames) want[i] = machine_hashes();
        }
    }
    for (size_t i = 0; i < kPoints; i++) {
        ASSERT_FALSE(bodies[i].empty());
        ASSERT_NO_FATAL_FAILURE(boot());
        ASSERT_TRUE(headless_load_body(bodies[i]));
        EXPECT_EQ(g_frame_counter, (uint32_t)kSaveFrames[i]) << "the frame counter resumes with the body";
        headless_run_frames(kResumeFrames, 0, true);
        expect_same(machine_hashes(), want[i], "after saving at frame " + std::to_string(kSaveFrames[i]));
    }
}

TEST_P(HeadlessResume, ConsoleResetEqualsPowerOn) {
    ASSERT_NO_FATAL_FAILURE(boot());
    headless_run_frames(kResumeFrames, 0, true);
    MachineHashes power_on = machine_hashes();
    for (int reset_frame : kSaveFrames) {
        ASSERT_NO_FATAL_FAILURE(boot());
        headless_run_frames(reset_frame, 0, true);
        snes_reset(0);
        EXPECT_EQ(g_snes->cpu_state.S, 0x01FF);
        EXPECT_EQ(g_snes->cpu_state.flag_e, 1);
        EXPECT_EQ(g_frame_counter, 0u);
        headless_run_frames(kResumeFrames, 0, true);
        expect_same(machine_hashes(), power_on, "after a reset at frame " + std::to_string(reset_frame));
    }
}

INSTANTIATE_TEST_SUITE_P(Roms, HeadlessResume, ::testing::ValuesIn(kResumeRoms), [](const auto& info) {
    std::string name = info.param;
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
});

// The demo's sound program resumes in step with the machine around it, on
// the frame-count clock and on the guest clock the desktop program uses,
// whether the body is loaded into a fresh machine or one that has run a
// different number of frames (the sound unit's own cycle count and its
// guest-time mapping are live state, not part of the body).
TEST(HeadlessDemoRom, ResumesWithTheSoundUnitInStep) {
    std::string path = headless_demo_rom_path();
    if (path.empty()) GTEST_SKIP() << "demo ROM not built: " << TESSERA_DEMO_ROM;
    struct Case {
        const char* name;
        bool guest_clock;
        int live_frames;  // frames the loading machine ran; -1: none
    };
    const int save_frame = kSaveFrames[1];
    const Case cases[] = {
        {"guest clock, fresh machine", true, -1},
        {"guest clock, machine further on", true, save_frame + kResumeFrames + 9},
        {"guest clock, machine not as far", true, 3},
        {"frame clock, machine further on", false, save_frame + kResumeFrames + 9},
        {"frame clock, machine not as far", false, 3},
    };
    auto aram_hash = [] {
        uint64_t h = 0xCBF29CE484222325ull;
        for (uint32_t i = 0; i < 0x10000; i++) h = (h ^ g_snes->apu->aram[i]) * 0x100000001B3ull;
        return h;
    };
    const bool guest_clock_was = g_snes && g_snes->apu_guest_clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        ASSERT_TRUE(headless_boot(path, &why)) << why;
        // The machine keeps the setting through the boots below.
        g_snes->apu_guest_clock = c.guest_clock;
        headless_run_frames(save_frame, 0, true);
        std::vector<uint8_t> body = headless_save_body();
        uint64_t apu_start = g_snes->apu->apu_cycle;
        headless_run_frames(kResumeFrames, 0, true);
        MachineHashes want = machine_hashes();
        uint64_t want_aram = aram_hash();
        uint64_t want_apu_run = g_snes->apu->apu_cycle - apu_start;

        if (c.live_frames >= 0) {
            ASSERT_TRUE(headless_boot(path, &why)) << why;
            headless_run_frames(c.live_frames, 0, true);
        } else {
            ASSERT_TRUE(headless_boot(path, &why)) << why;
        }
        ASSERT_TRUE(headless_load_body(body));
        apu_start = g_snes->apu->apu_cycle;
        headless_run_frames(kResumeFrames, 0, true);
        expect_same(machine_hashes(), want, c.name);
        EXPECT_EQ(aram_hash(), want_aram);
        EXPECT_EQ(g_snes->apu->apu_cycle - apu_start, want_apu_run) << "APU cycles run after the load";
    }
    g_snes->apu_guest_clock = guest_clock_was;
}

// A small LoROM program: NMI and a V-IRQ at line 100 enabled, then WAI in
// a loop; the handlers count into low work RAM.
std::vector<uint8_t> wai_program() {
    std::vector<uint8_t> rom(0x8000, 0);
    const uint8_t main_code[] = {
        0x18, 0xFB,              // CLC ; XCE (native)
        0xA9, 0x64, 0x8D, 0x09, 0x42,  // LDA #100 ; STA $4209 (VTIME low)
        0x9C, 0x0A, 0x42,        // STZ $420A
        0xA9, 0xA0, 0x8D, 0x00, 0x42,  // LDA #$A0 ; STA $4200 (NMI, V-IRQ)
        0x58,                    // CLI
        0xCB,                    // loop: WAI
        0xE6, 0x10,              // INC $10 (wake-ups)
        0x80, 0xFB,              // BRA loop
    };
    const uint8_t irq_code[] = {0xAD, 0x11, 0x42, 0xE6, 0x11, 0x40};  // LDA $4211 ; INC $11 ; RTI
    const uint8_t nmi_code[] = {0xE6, 0x12, 0x40};                    // INC $12 ; RTI
    memcpy(&rom[0x0000], main_code, sizeof main_code);
    memcpy(&rom[0x0100], irq_code, sizeof irq_code);
    memcpy(&rom[0x0200], nmi_code, sizeof nmi_code);
    const char name[] = "TESSERA WAI TEST     ";
    memcpy(&rom[0x7FC0], name, 21);
    rom[0x7FD5] = 0x20;  // LoROM
    rom[0x7FD7] = 0x08;  // 256 KB declared; mirrored
    rom[0x7FDC] = 0xFF;
    rom[0x7FDD] = 0xFF;  // complement of a zero checksum
    rom[0x7FEA] = 0x00, rom[0x7FEB] = 0x82;  // NMI
    rom[0x7FEE] = 0x00, rom[0x7FEF] = 0x81;  // IRQ
    rom[0x7FFC] = 0x00, rom[0x7FFD] = 0x80;  // reset
    return rom;
}

TEST(HeadlessFrameDriver, WaiReturnsOnTheIrqAndTheNmiComesEveryFrame) {
    std::vector<uint8_t> rom = wai_program();
    snes_set_game_info(nullptr);
    static GameInfo info{};
    info.run_frame = interp_frame_run;
    snes_set_game_info(&info);
    ASSERT_NE(SnesInit(rom.data(), (int32_t)rom.size()), nullptr);
    interp_frame_reset();
    for (int i = 0; i < 30; i++) snes_run_frame(0);
    EXPECT_EQ(g_snes->ram[0x11], 30) << "one V-IRQ per frame";
    EXPECT_EQ(g_snes->ram[0x10], 30 + 29) << "WAI returns after each IRQ and each NMI";
    EXPECT_EQ(g_snes->ram[0x12], 29) << "an NMI every frame after the first";
    EXPECT_EQ(interp_bridge().frame.wai_wait, 1) << "halted in WAI between IRQs";
}

TEST(HeadlessDemoRom, RunsWithAnNmiEveryFrame) {
    // The project's own demo ROM, assembled by the build.
    std::string path = headless_demo_rom_path();
    if (path.empty()) GTEST_SKIP() << "demo ROM not built: " << TESSERA_DEMO_ROM;
    std::string why;
    ASSERT_TRUE(headless_boot(path, &why)) << why;
    headless_run_frames(120, 0, true);
    EXPECT_EQ(g_frame_counter, 120u);
    EXPECT_GE(g_headless_nmi_count, 100u) << "the demo enables the NMI early and keeps it on";
    uint64_t wram = headless_wram_hash();
    ASSERT_TRUE(headless_boot(path, &why)) << why;
    headless_run_frames(120, 0, true);
    EXPECT_EQ(headless_wram_hash(), wram);
}

}  // namespace
