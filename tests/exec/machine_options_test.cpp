// The machine build reads the runtime's switches from the environment once:
// later changes to the environment reach nothing until the next build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/audio/msu1.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/runtime_switches.h"
#include "tests/support/temp_dir.h"

namespace {

// The environment, g_runtime_options and g_snes all outlive a single test, so the fixture cleans
// up on both sides of each one. Tests set switches with setenv, call build(), then check the
// globals.
class MachineOptions : public ::testing::Test {
protected:
    // Switches exported in the shell that starts the tests would otherwise leak into the first
    // build.
    void SetUp() override { clear_runtime_switches(); }
    void TearDown() override {
        clear_runtime_switches();
        runtime_options_reset(&g_runtime_options);
        // The machine stays in g_snes after the test, so its MSU-1 state is initialised again
        // here. The pointer is null if no machine was ever built.
        if (g_snes) msu1_init(&g_snes->msu1);
    }
    // Builds the machine without a cartridge; returns what it printed.
    static std::string build() {
        snes_set_game_info(nullptr);
        // Capture surrounds SnesInit alone, so the returned text holds only what the build itself
        // prints to stdout.
        testing::internal::CaptureStdout();
        Snes* snes = SnesInit(nullptr, 0);
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(snes, nullptr);
        return said;
    }
    TempDir temp;
};

TEST_F(MachineOptions, ReadWhenTheMachineIsBuiltAndNotAfter) {
    std::string pack = temp.file("pack");
    setenv("TESSERA_LAYER_MASK", "0x0F", 1);
    setenv("TESSERA_INTERP_STEP_CAP", "5000", 1);
    setenv("TESSERA_MSU1", pack.c_str(), 1);
    // The whole output is compared, so one more line printed by the build would fail this test.
    EXPECT_EQ(build(), "[MSU-1] enabled: base='" + pack + "'\n") << "the build starts the MSU-1 from the switch";
    EXPECT_EQ(g_runtime_options.layer_mask, 0x0F);
    EXPECT_EQ(g_runtime_options.interp_step_cap, 5000);
    EXPECT_TRUE(msu1_active(&g_snes->msu1));

    // Every switch now differs from what the build read, so a late read during the frame below
    // would show, for instance as a mask of 0x03 instead of 0x0F.
    setenv("TESSERA_LAYER_MASK", "0x03", 1);
    setenv("TESSERA_INTERP_STEP_CAP", "9000", 1);
    unsetenv("TESSERA_MSU1");
    uint32_t framebuffer[256];
    ppu_set_output(g_snes->ppu, framebuffer, sizeof framebuffer, 0);
    snes_run_frame(0);
    EXPECT_EQ(g_runtime_options.layer_mask, 0x0F) << "a running machine keeps what its build read";
    EXPECT_EQ(g_runtime_options.interp_step_cap, 5000);
    EXPECT_TRUE(msu1_active(&g_snes->msu1));

    EXPECT_EQ(build(), "");
    EXPECT_EQ(g_runtime_options.layer_mask, 0x03) << "the next build reads the environment again";
    EXPECT_EQ(g_runtime_options.interp_step_cap, 9000);
    EXPECT_FALSE(msu1_active(&g_snes->msu1));
}

TEST_F(MachineOptions, UnsetAndUnreadableValuesGiveTheDefaults) {
    // These are written straight into the struct, bypassing the environment, so the comparison
    // below passes only if the build overwrites them.
    g_runtime_options.layer_mask = 0x01;
    g_runtime_options.lle_bounce = false;
    g_runtime_options.msu1 = "on";
    build();
    RuntimeOptions expected;
    const char* home = getenv("HOME");  // the application-data folder falls back to it
    // HOME=/home/u gives /home/u/.local/share. The whole struct is compared, so another option
    // whose default depends on the environment would need the same treatment here.
    if (home && *home) expected.coverage.local_app_data = std::string(home) + "/.local/share";
    EXPECT_TRUE(g_runtime_options == expected) << "a build over an empty environment forgets what tests set";

    // This is not a number, so the mask falls back to 0xFF, every bit set.
    setenv("TESSERA_LAYER_MASK", "bg1", 1);
    setenv("TESSERA_LLE_BOUNCE", "", 1);
    setenv("TESSERA_MSU1", "", 1);
    build();
    EXPECT_EQ(g_runtime_options.layer_mask, 0xFF);
    EXPECT_TRUE(g_runtime_options.lle_bounce);
    EXPECT_FALSE(msu1_active(&g_snes->msu1));
}

// SNES_MULTITAP is applied by the first frame of each build, and only by
// that one: the program may change the ports afterwards, and a console
// reset keeps what they are.
TEST_F(MachineOptions, EachBuildsFirstFrameSetsTheMultitapUp) {
    uint32_t framebuffer[256];
    struct Case {
        const char* value;
        // Expected state after the first frame. Names count from one but joypad calls from zero:
        // "port2" means index 0 off and index 1 on.
        bool port1, port2;
    } builds[] = {{"port2", false, true}, {"both", true, true}, {"off", false, false}};
    for (const Case& c : builds) {
        SCOPED_TRACE(c.value);
        setenv("SNES_MULTITAP", c.value, 1);
        build();
        ppu_set_output(g_snes->ppu, framebuffer, sizeof framebuffer, 0);
        snes_run_frame(0);
        EXPECT_EQ(joypad_multitap_on(0), c.port1);
        EXPECT_EQ(joypad_multitap_on(1), c.port2);

        // Flipping the port makes a second application visible: with "port2" it goes from off to
        // on, and applying the switch again after the reset would turn it back off.
        joypad_set_multitap(0, !c.port1);
        snes_reset(1);
        snes_run_frame(0);
        EXPECT_EQ(joypad_multitap_on(0), !c.port1) << "a later frame leaves the ports as they are";
    }
    // TearDown does not touch the multitap, so both ports are switched off here. The EXPECT checks
    // above do not end the test, so a mismatch there still reaches these lines.
    joypad_set_multitap(0, false);
    joypad_set_multitap(1, false);
}

}  // namespace
