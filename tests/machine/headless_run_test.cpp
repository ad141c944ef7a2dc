// Real programs run headless from their reset vector, frame after frame:
// time advances, the NMI comes every frame it is enabled, two runs agree,
// a saved body resumes into a fresh machine, and a console reset starts
// the program over exactly as power-on does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/exec/frame_driver.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_frame.h"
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
    uint64_t start = g_cpu_state.master_clock;
    uint32_t nmi_frames = 0;
    for (int i = 0; i < 120; i++) {
        bool enabled = g_snes->nmi_enabled && i > 0;
        uint32_t before = g_headless_nmi_count;
        headless_run_frames(1);
        if (enabled) {
            nmi_frames++;
            EXPECT_EQ(g_headless_nmi_count, before + 1) << "frame " << i;
        }
    }
    EXPECT_EQ(g_frame_counter, 120u);
    uint64_t elapsed = g_cpu_state.master_clock - start;
    EXPECT_GE(elapsed, 119ull * kMasterCyclesPerFrame);
    EXPECT_LE(elapsed, 121ull * kMasterCyclesPerFrame);
    EXPECT_GT(nmi_frames, 0u) << "the program never enabled the NMI";
    EXPECT_EQ(g_interp_depth, 0);
    EXPECT_EQ(g_sched_depth, 0);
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

TEST_P(HeadlessRun, SavedBodyResumesInAFreshMachine) {
    headless_run_frames(40, 0, true);
    std::vector<uint8_t> body = headless_save_body();
    ASSERT_FALSE(body.empty());
    uint32_t frame = g_frame_counter;
    headless_run_frames(50, 0, true);
    uint64_t wram = headless_wram_hash(), vram = headless_vram_hash();

    std::string why;
    ASSERT_TRUE(headless_boot(path_, &why)) << why;
    ASSERT_TRUE(headless_load_body(body));
    // The frame counter is the host's count of frames, not machine state;
    // the APU's frame grants follow it.
    g_frame_counter = frame;
    headless_run_frames(50, 0, true);
    EXPECT_EQ(headless_wram_hash(), wram);
    EXPECT_EQ(headless_vram_hash(), vram);
}

TEST_P(HeadlessRun, ConsoleResetEqualsPowerOn) {
    headless_run_frames(60, 0, true);
    uint64_t after_power_on_wram = 0, after_power_on_vram = 0;
    snes_reset(0);
    EXPECT_EQ(g_cpu_state.S, 0x01FF);
    EXPECT_EQ(g_cpu_state.flag_e, 1);
    headless_run_frames(45, 0, true);
    uint64_t wram = headless_wram_hash(), vram = headless_vram_hash();

    std::string why;
    ASSERT_TRUE(headless_boot(path_, &why)) << why;
    headless_run_frames(45, 0, true);
    after_power_on_wram = headless_wram_hash();
    after_power_on_vram = headless_vram_hash();
    EXPECT_EQ(wram, after_power_on_wram);
    EXPECT_EQ(vram, after_power_on_vram);
}

INSTANTIATE_TEST_SUITE_P(Roms, HeadlessRun, ::testing::ValuesIn(kRoms), [](const auto& info) {
    std::string name = info.param;
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
});

TEST(HeadlessWai, WaiReturnsOnAnIrq) {
    // test_irq waits for its timer IRQs with WAI; it must keep running
    // (frames keep taking IRQs) rather than stall in the wait.
    std::string path = headless_rom_path("timing/test_irq.smc");
    if (path.empty()) GTEST_SKIP() << "test ROM timing/test_irq.smc not found";
    std::string why;
    ASSERT_TRUE(headless_boot(path, &why)) << why;
    headless_run_frames(30);
    uint32_t irqs = g_snes->irq_count;
    headless_run_frames(30);
    EXPECT_GT(g_snes->irq_count, irqs);
}

}  // namespace
