/*
 * Runs the NMI and IRQ vector stubs on a shared machine and checks their return-frame reads, clock
 * charges, deadline yields and abandon reports, then checks the registered program module and its
 * address lookup. The stubs change global state, so the fixture gives each stub test a cleared CPU
 * state, known stack bytes and a reset bridge, abandon table and call stack. The module tests use
 * no fixture and rely on registration having run during static initialisation.
 */
#include <gtest/gtest.h>

#include "runtime/exec/snes_frame.h"
#include "runtime/exec/interp_bridge.h"

#include <cstring>
#include <string>

#include "runtime/exec/abandon_tracker.h"
#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/callstack.h"
#include "runtime/exec/program_module.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes.h"
#include "title/title_module.h"
#include "title/vector_functions.h"
#include "title_rom_identity.h"

namespace {

class VectorFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // Created once and reused by the fixture's tests, so RAM outside the three bytes set below
        // carries over between them.
        static Snes* machine = snes_create_with_bridge();
        g_snes = machine;
        memset(&s, 0, sizeof s);
        s.wram = g_snes->ram;
        s.S = 0x1FF0;
        g_snes->ram[0x1FF1] = 0x11;
        g_snes->ram[0x1FF2] = 0x22;
        g_snes->ram[0x1FF3] = 0x33;
        s.open_bus = 0xEE;
        g_abandon_sites = AbandonTable{};
        interp_bridge_reset();
        callstack_frame_start();
    }
    void TearDown() override {
        interp_bridge_reset();
        // The machine outlives the test: with fastrom left at 1, a later stub run from bank $80 or
        // above would be charged 24 cycles, not 32.
        g_snes->fastrom = 0;
    }
    CpuState s;
};

TEST_F(VectorFunctions, EntryWithALongReturnFrameReadsItAndAbandons) {
    // Frame size 3 makes the stub read S+1 to S+3, so the byte at $1FF3, 0x33, is the last on the
    // bus.
    s.host_return_valid = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(I_NMI_M1X0(&s), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.open_bus, 0x33) << "the frame is read up to $00:1FF3";
    EXPECT_EQ(s.S, 0x1FF3);
    EXPECT_EQ(s.cpu_cycles, 4u);
    EXPECT_EQ(s.master_clock, 32u);
    EXPECT_EQ(g_abandon_sites.rows[0].site, 0xFF10u);
    EXPECT_EQ(g_abandon_sites.rows[0].hits, 1u);
    EXPECT_NE(out.find("[unresolved-abandon] first hit site=$00FF10"), std::string::npos);
    EXPECT_EQ(g_callstack.depth, 0);
    EXPECT_STREQ(g_callstack.current_name, "(none)");
    // M0X1 shares offset $FF10 with M1X0, so its abandon counts as the same site and prints
    // nothing.
    testing::internal::CaptureStderr();
    I_NMI_M0X1(&s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a site is reported once";
}

TEST_F(VectorFunctions, EntryWithoutReturnFrameReadsNothing) {
    s.host_return_valid = 0;
    EXPECT_EQ(I_IRQ_M0X0(&s), 0u);
    EXPECT_EQ(s.open_bus, 0xEE);
    EXPECT_EQ(s.S, 0x1FF0);
    EXPECT_EQ(g_abandon_sites.rows[0].site, 0xFF14u);
}

TEST_F(VectorFunctions, PassedDeadlineYieldsBeforeTouchingAnything) {
    s.host_return_valid = 3;
    s.PB = 0x80;
    // Inside a scheduler slice that owns a bounce, with the deadline behind.
    interp_bridge().runs.deadline = 1;
    s.master_clock = 1;
    interp_bridge().runs.sched_depth = 1;
    interp_bridge().runs.bounce_owner_depth = 1;
    EXPECT_EQ(I_IRQ_M1X1(&s), 0x40000000u);
    // The resume address is PB << 16 | offset: 0x80 and 0xFF14 give 0x80FF14.
    EXPECT_EQ(interp_bridge().resume.yield_pc, 0x80FF14u);
    EXPECT_EQ(interp_bridge().unwind.armed, 1u);
    EXPECT_EQ(s.master_clock, 1u);
    EXPECT_EQ(s.S, 0x1FF0);
    EXPECT_EQ(s.open_bus, 0xEE);
    EXPECT_EQ(s.cpu_cycles, 0u);
    EXPECT_EQ(g_abandon_sites.total_hits, 0u);
    EXPECT_EQ(g_callstack.depth, 0);
}

TEST_F(VectorFunctions, FastRomBankChargesTwentyFourMasterCycles) {
    // The 24-cycle charge needs both fastrom and PB at 0x80 or above; with PB back at 0 the second
    // call adds 32, for 56 in total.
    g_snes->fastrom = 1;
    s.PB = 0x80;
    I_NMI_M1X1(&s);
    EXPECT_EQ(s.master_clock, 24u);
    s.PB = 0x00;
    I_NMI_M1X1(&s);
    EXPECT_EQ(s.master_clock, 24u + 32u);
}

TEST(TitleModule, RegisteredBeforeMainWithTheRomIdentity) {
    const ProgramModule* m = module_find("main");
    ASSERT_EQ(m, &g_title_module);
    EXPECT_EQ(m->entry_count, 2u);
    EXPECT_EQ(m->guard_count, 1u);
    EXPECT_EQ(m->rom_size, TITLE_ROM_SIZE);
    const uint8_t sha[32] = TITLE_ROM_SHA256_BYTES;
    EXPECT_EQ(memcmp(m->rom_sha256, sha, 32), 0);
    EXPECT_EQ(strlen(m->program_digest), 64u);
    EXPECT_EQ(strlen(m->generation_digest), 64u);
}

TEST(TitleModule, DispatchSelectsTheVariantForTheWidths) {
    static uint8_t wram[0x20000];
    CpuState s{};
    s.wram = wram;
    // 0x00FF12 falls between the two table entries and 0x7E0000 is work RAM, so both must look up
    // as null.
    struct Case {
        uint32_t address;
        int m, x;
        GeneratedFn fn;
    } cases[] = {{0x00FF10, 1, 0, I_NMI_M1X0}, {0x00FF10, 0, 0, I_NMI_M0X0}, {0x00FF10, 1, 1, I_NMI_M1X1},
                 {0x00FF14, 0, 1, I_IRQ_M0X1}, {0x00FF12, 1, 1, nullptr},    {0x7E0000, 1, 1, nullptr}};
    for (const Case& c : cases) {
        s.flag_m = static_cast<uint8_t>(c.m);
        s.flag_x = static_cast<uint8_t>(c.x);
        EXPECT_EQ(aot_variant(&s, c.address), c.fn) << std::hex << c.address;
    }
    EXPECT_EQ(aot_inline_bytes(0x00FF10), 0);
}

}  // namespace
