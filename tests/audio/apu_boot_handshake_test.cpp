// The boot handshake as the main CPU sees it through the APU ports, with
// guest time taken from the master clock: $AA/$BB appear when the boot ROM
// has got there, an uploaded block lands in audio RAM and starts.
#include <gtest/gtest.h>

#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/support/apu_fixture.h"
#include "tests/support/apu_machine_fixture.h"

namespace {

// The main CPU: every access costs some master cycles.
struct MainCpu {
    uint64_t master = 0;
    uint8_t read(int port) {
        master += 48;
        g_snes->cpu_state.master_clock = master;
        return apu_cpu_port_read(static_cast<uint16_t>(0x2140 + port));
    }
    void write(int port, uint8_t value) {
        master += 48;
        g_snes->cpu_state.master_clock = master;
        apu_cpu_port_write(static_cast<uint16_t>(0x2140 + port), value);
    }
    bool wait_for(int port, uint8_t value) {
        for (int i = 0; i < 100000; i++)
            if (read(port) == value) return true;
        return false;
    }
};

uint64_t guest_of(uint64_t master) { return master * kApuCyclesPerFrame / kMasterCyclesPerFrame; }

// The APU cycle at which the boot ROM's $BB is visible, found by single cycles.
uint64_t boot_ready_cycle() {
    Apu* ref = apu_fixture_unit(1);
    while (ref->apu_to_cpu[1] != 0xBB) apu_step_cycle(ref);
    return ref->apu_cycle;
}

TEST(ApuBootHandshake, UploadAndStartABlockInGuestTime) {
    const uint64_t ready = boot_ready_cycle();
    Apu* apu = apu_machine_fixture(true);
    // The game has not written a port yet; the first frame still ties guest
    // time to the unit.
    apu_timing_frame_start();
    ASSERT_EQ(apu->mapped, 1);

    MainCpu cpu;
    uint64_t previous_guest = 0;
    bool seen = false;
    for (int i = 0; i < 100000 && !seen; i++) {
        uint8_t p0 = cpu.read(0);
        EXPECT_EQ(apu->apu_cycle, guest_of(cpu.master)) << "a read runs the unit to its guest time";
        uint8_t p1 = cpu.read(1);
        if (p0 == 0xAA && p1 == 0xBB) {
            seen = true;
            EXPECT_GE(guest_of(cpu.master), ready);
            EXPECT_LT(previous_guest, ready);
        }
        previous_guest = guest_of(cpu.master);
    }
    ASSERT_TRUE(seen) << "the boot ROM never announced itself";

    // Two reads at the same master clock run the unit once.
    g_snes->cpu_state.master_clock = cpu.master;
    uint64_t at = apu->apu_cycle;
    apu_cpu_port_read(0x2140);
    EXPECT_EQ(apu->apu_cycle, at);

    const std::vector<uint8_t> block = {0xE8, 0x5A, 0xC4, 0xF7, 0x2F, 0xFE};
    cpu.write(2, 0x00);
    // The first queued write is due at its own guest time.
    EXPECT_EQ(apu->queue[(apu->queue_write - 1) & (kApuQueueSize - 1)].due,
              apu->apu_base + guest_of(cpu.master) - apu->guest_base);
    cpu.write(3, 0x02);
    cpu.write(1, 0x01);
    cpu.write(0, 0xCC);
    ASSERT_TRUE(cpu.wait_for(0, 0xCC));
    for (size_t i = 0; i < block.size(); i++) {
        cpu.write(1, block[i]);
        cpu.write(0, static_cast<uint8_t>(i));
        ASSERT_TRUE(cpu.wait_for(0, static_cast<uint8_t>(i))) << "byte " << i;
    }
    uint8_t kick = static_cast<uint8_t>((block.size() + 2) | 1);
    cpu.write(2, 0x00);
    cpu.write(3, 0x02);
    cpu.write(1, 0x00);
    cpu.write(0, kick);
    ASSERT_TRUE(cpu.wait_for(0, kick));
    ASSERT_TRUE(cpu.wait_for(3, 0x5A)) << "the uploaded block did not run";
    for (size_t i = 0; i < block.size(); i++) EXPECT_EQ(apu->aram[0x0200 + i], block[i]);
    EXPECT_GE(apu->spc->PC, 0x0200);
    EXPECT_LT(apu->spc->PC, 0x0206);
}

TEST(ApuBootHandshake, PortWritesBeforeTheFirstFrameLatchAtOnce) {
    Apu* apu = apu_machine_fixture(true);
    apu_cpu_port_write(0x2141, 0x77);
    EXPECT_EQ(apu->cpu_to_apu[1], 0x77);
    EXPECT_EQ(apu->queue_write, 0u);
    EXPECT_EQ(apu->mapped, 0);
}

}  // namespace
