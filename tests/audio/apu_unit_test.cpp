// The sound unit: boot ROM, I/O registers, timers, the timed port queue and
// the save chunk.
#include <gtest/gtest.h>

#include <random>

#include "runtime/audio/apu.h"
#include "runtime/audio/dsp.h"
#include "tests/support/apu_fixture.h"

namespace {

TEST(ApuBootRom, KnownBytesAndResetVector) {
    // The first instruction (MOV X,#$EF), the $AA/$BB announcement and the
    // final indirect jump, as the published disassembly lists them.
    EXPECT_EQ(kApuIplRom[0x00], 0xCD);
    EXPECT_EQ(kApuIplRom[0x01], 0xEF);
    EXPECT_EQ(kApuIplRom[0x09], 0x8F);
    EXPECT_EQ(kApuIplRom[0x0A], 0xAA);
    EXPECT_EQ(kApuIplRom[0x0B], 0xF4);
    EXPECT_EQ(kApuIplRom[0x0D], 0xBB);
    EXPECT_EQ(kApuIplRom[0x3B], 0x1F);

    Apu* apu = apu_fixture_unit();
    EXPECT_EQ(apu_bus_read(apu, 0xFFFE), 0xC0);
    EXPECT_EQ(apu_bus_read(apu, 0xFFFF), 0xFF);
    EXPECT_EQ(apu->spc->PC, 0xFFC0);
    EXPECT_EQ(apu->spc_cycles_left, 7);

    // Writes always reach RAM; with bit 7 of $F1 clear they show.
    apu_bus_write(apu, 0xFFC0, 0x12);
    EXPECT_EQ(apu_bus_read(apu, 0xFFC0), 0xCD);
    apu_bus_write(apu, 0x00F1, 0x00);
    EXPECT_EQ(apu_bus_read(apu, 0xFFC0), 0x12);
    apu_bus_write(apu, 0x00F1, 0x80);
    EXPECT_EQ(apu_bus_read(apu, 0xFFC0), 0xCD);
}

TEST(ApuRegisters, ReadsAndWritesOfTheIoPage) {
    Apu* apu = apu_fixture_unit();
    apu_bus_write(apu, 0x00F0, 0x0A);
    EXPECT_EQ(apu_bus_read(apu, 0x00F0), 0);
    EXPECT_EQ(apu->aram[0x00F0], 0x0A);

    // A DSP address of $85 ignores the data write but keeps it in RAM; reads
    // mirror to $05.
    apu_bus_write(apu, 0x00F2, 0x05);
    apu_bus_write(apu, 0x00F3, 0x3C);
    apu_bus_write(apu, 0x00F2, 0x85);
    apu_bus_write(apu, 0x00F3, 0x77);
    EXPECT_EQ(apu->aram[0x00F3], 0x77);
    EXPECT_EQ(apu_bus_read(apu, 0x00F3), 0x3C);
    EXPECT_EQ(dsp_read_register(apu->dsp, 0x05), 0x3C);
    EXPECT_EQ(apu_bus_read(apu, 0x00F2), 0x85);

    // Ports: the SPC700 reads the CPU's latches and writes its own outputs.
    apu_write_port_direct(apu, 2, 0x5A);
    EXPECT_EQ(apu_bus_read(apu, 0x00F6), 0x5A);
    apu_bus_write(apu, 0x00F6, 0xC3);
    EXPECT_EQ(apu->apu_to_cpu[2], 0xC3);
    EXPECT_EQ(apu_bus_read(apu, 0x00F6), 0x5A);

    // Control bits 4 and 5 clear the input latches in pairs.
    for (int p = 0; p < 4; p++) apu_write_port_direct(apu, p, static_cast<uint8_t>(0x10 + p));
    apu_bus_write(apu, 0x00F1, 0x90);
    EXPECT_EQ(apu->cpu_to_apu[0], 0);
    EXPECT_EQ(apu->cpu_to_apu[1], 0);
    EXPECT_EQ(apu->cpu_to_apu[2], 0x12);
    apu_bus_write(apu, 0x00F1, 0xA0);
    EXPECT_EQ(apu->cpu_to_apu[3], 0);

    apu_bus_write(apu, 0x00F9, 0x44);
    EXPECT_EQ(apu_bus_read(apu, 0x00F9), 0x44);
    apu_bus_write(apu, 0x00FB, 0x20);
    EXPECT_EQ(apu->timer[1].target, 0x20);
    EXPECT_EQ(apu_bus_read(apu, 0x00FB), 0);
}

TEST(ApuTimers, EnableEdgeClearsCountsAndReadsClearTheCounter) {
    Apu* apu = apu_fixture_unit();
    apu->timer[0].stage = 9;
    apu->timer[0].counter = 4;
    apu->timer[0].divider = 50;
    apu_bus_write(apu, 0x00F1, 0x01);
    EXPECT_EQ(apu->timer[0].stage, 0);
    EXPECT_EQ(apu->timer[0].counter, 0);
    EXPECT_EQ(apu->timer[0].divider, 50);
    apu->timer[0].stage = 9;
    apu->timer[0].counter = 4;
    apu_bus_write(apu, 0x00F1, 0x01);   // already on: nothing restarts
    EXPECT_EQ(apu->timer[0].stage, 9);
    EXPECT_EQ(apu_bus_read(apu, 0x00FD), 4);
    EXPECT_EQ(apu_bus_read(apu, 0x00FD), 0);
}

TEST(ApuTimers, RatesAndTargetZero) {
    struct Case {
        int timer;
        uint8_t target;
        int cycles;
        uint8_t counter;
    };
    const Case cases[] = {
        {0, 4, 128 * 4 * 3, 3},      // 8 kHz stage, every 4 steps
        {1, 1, 128 * 10, 10},
        {2, 2, 16 * 2 * 5, 5},       // 64 kHz stage
        {2, 0, 16 * 256, 1},         // a target of 0 counts 256 steps
        {2, 0, 16 * 255, 0},
        {0, 1, 128 * 17, 1},         // the output counter is 4 bits
    };
    for (const Case& c : cases) {
        Apu* apu = apu_fixture_unit();
        // The SPC700 spins on BRA $FE so the program itself touches nothing.
        apu_fixture_load(apu, 0x0200, {0x2F, 0xFE});
        apu->timer[c.timer].target = c.target;
        apu_bus_write(apu, 0x00F1, static_cast<uint8_t>(1 << c.timer));
        apu_run(apu, c.cycles);
        EXPECT_EQ(apu->timer[c.timer].counter, c.counter)
            << "timer " << c.timer << " target " << int(c.target) << " cycles " << c.cycles;
    }
}

TEST(ApuPortQueue, WritesArriveAtTheirMappedCycleInOrder) {
    Apu* apu = apu_fixture_unit();
    apu_fixture_load(apu, 0x0200, {0x2F, 0xFE});
    // Before any write nothing is mapped and a catch-up runs nothing.
    EXPECT_TRUE(apu_catch_up(apu, 5000, 100000));
    EXPECT_EQ(apu->apu_cycle, 0u);

    apu_run(apu, 100);
    ASSERT_TRUE(apu_queue_port_write(apu, 0, 0x11, 1000));   // maps guest 1000 to cycle 100
    EXPECT_EQ(apu->queue[0].due, 100u);
    ASSERT_TRUE(apu_queue_port_write(apu, 1, 0x22, 1050));
    EXPECT_EQ(apu->queue[1].due, 150u);
    // Guest time that goes backwards re-bases, yet is due no earlier than before.
    ASSERT_TRUE(apu_queue_port_write(apu, 2, 0x33, 10));
    EXPECT_EQ(apu->queue[2].due, 150u);
    EXPECT_EQ(apu->guest_base, 10u);

    EXPECT_TRUE(apu_catch_up(apu, 10, 1000));
    EXPECT_EQ(apu->cpu_to_apu[0], 0x11);
    EXPECT_EQ(apu->cpu_to_apu[1], 0x22);
    EXPECT_EQ(apu->cpu_to_apu[2], 0x33);
    EXPECT_EQ(apu->queue_read, apu->queue_write);
    // The write due at the target was applied by one more cycle.
    EXPECT_EQ(apu->apu_cycle, 151u);

    // A budget that runs out leaves the unit where it got to.
    EXPECT_FALSE(apu_catch_up(apu, 10 + 1000, 200));
    EXPECT_EQ(apu->apu_cycle, 351u);
    // The re-based mapping ties guest 10 to cycle 100.
    EXPECT_TRUE(apu_catch_up(apu, 10 + 1000, 2000));
    EXPECT_EQ(apu->apu_cycle, 100u + 1000u);
}

TEST(ApuPortQueue, TheWriteBeyondTheCapacityWaitsForTheOldest) {
    Apu* apu = apu_fixture_unit();
    apu_fixture_load(apu, 0x0200, {0x2F, 0xFE});
    for (uint32_t i = 0; i < kApuQueueSize; i++)
        ASSERT_TRUE(apu_queue_port_write(apu, i & 3, static_cast<uint8_t>(i), 10 + i));
    EXPECT_FALSE(apu_queue_port_write(apu, 0, 0xEE, 5000));
    EXPECT_EQ(apu->queue[0].value, 0);   // the pending entry is not overwritten
    apu_step_cycle(apu);                  // the oldest was due at cycle 0
    EXPECT_EQ(apu->cpu_to_apu[0], 0);
    EXPECT_EQ(apu->queue_read, 1u);
    EXPECT_TRUE(apu_queue_port_write(apu, 0, 0xEE, 5000));
}

TEST(ApuState, ChunkLayoutAndRoundTrip) {
    Apu* apu = apu_fixture_unit();
    apu_fixture_load(apu, 0x0200, {0x2F, 0xFE});
    apu->aram[0x1234] = 0x9C;
    apu->dsp_address = 0x4C;
    apu->cpu_to_apu[3] = 0xC3;
    apu->aux[1] = 0xA1;
    apu->apu_to_cpu[0] = 0x0A;
    apu->timer[2] = ApuTimer{7, 8, 9, 10, 1};
    apu_run(apu, 37);
    std::vector<uint8_t> bytes = apu_fixture_save(apu);
    ASSERT_GE(bytes.size(), kApuStateSize + kSpcStateSize);
    EXPECT_EQ(bytes[0x1234], 0x9C);
    EXPECT_EQ(bytes[65536], 0);                 // boot ROM hidden by the fixture
    EXPECT_EQ(bytes[65537], 0x4C);
    EXPECT_EQ(bytes[65540], 37);                // sample phase, little-endian
    EXPECT_EQ(bytes[65547], 0xC3);
    EXPECT_EQ(bytes[65549], 0xA1);
    EXPECT_EQ(bytes[65550], 0x0A);
    EXPECT_EQ(bytes[65564 + 2], 9);             // timer 2 target
    EXPECT_EQ(bytes[65564 + 4], 1);             // timer 2 enable
    EXPECT_EQ(bytes[65569], apu->spc_cycles_left);
    // The SPC700 chunk closes the unit's chunk.
    EXPECT_EQ(bytes[bytes.size() - kSpcStateSize + 4], apu->spc->PC & 0xFF);

    Apu* other = apu_fixture_unit(1);
    ApuFixtureStream in;
    apu_fixture_stream_init(&in, false);
    in.bytes = bytes;
    apu_serialize(other, &in.stream);
    ASSERT_FALSE(in.stream.error);
    EXPECT_EQ(apu_fixture_save(other), bytes);

    // A short stream loads nothing half-way into the unit's chunk.
    Apu* third = apu_fixture_unit(2);
    ApuFixtureStream shortin;
    apu_fixture_stream_init(&shortin, false);
    shortin.bytes.assign(bytes.begin(), bytes.begin() + 1000);
    apu_serialize(third, &shortin.stream);
    EXPECT_TRUE(shortin.stream.error);
    EXPECT_EQ(third->aram[0x1234], 0);
}

TEST(ApuState, PortQueueSnapshotRoundTrip) {
    Apu* apu = apu_fixture_unit();
    apu_fixture_load(apu, 0x0200, {0x2F, 0xFE});
    apu_run(apu, 40);
    ASSERT_TRUE(apu_queue_port_write(apu, 1, 0x42, 900));
    ASSERT_TRUE(apu_queue_port_write(apu, 3, 0x43, 960));
    static ApuPortQueueSnapshot snap;
    apu_export_port_queue(apu, &snap);
    EXPECT_EQ(snap.bytes[16 + 8], 3);
    EXPECT_EQ(snap.bytes[16 + 9], 0x43);
    EXPECT_EQ(snap.bytes[16388], 2);       // write index
    EXPECT_EQ(snap.bytes[16392], 40);      // apu_cycle
    EXPECT_EQ(snap.bytes[16432], 1);       // mapped

    Apu* other = apu_fixture_unit(1);
    apu_import_port_queue(other, &snap);
    EXPECT_EQ(other->apu_cycle, 40u);
    EXPECT_EQ(other->queue_write, 2u);
    EXPECT_EQ(other->queue[1].due, apu->queue[1].due);
    EXPECT_EQ(other->last_guest, 960u);
    EXPECT_EQ(other->mapped, 1);
    apu_import_port_queue(other, nullptr);   // null arguments do nothing
    apu_export_port_queue(nullptr, &snap);
}

}  // namespace
