// Batched runs jump from event to event; they must leave exactly the state
// that single cycles leave, whatever the program and the queued writes.
#include <gtest/gtest.h>

#include <random>

#include "runtime/audio/apu.h"
#include "runtime/audio/dsp.h"
#include "tests/support/apu_fixture.h"

namespace {

// A loop that keeps the ports, the timer counters and the DSP registers
// busy, followed by random bytes it may fall into.
const std::vector<uint8_t> kPollLoop = {
    0xE4, 0xF4,        // MOV A,$F4
    0xC4, 0xF5,        // MOV $F5,A
    0xEB, 0xFD,        // MOV Y,$FD
    0xCB, 0xF6,        // MOV $F6,Y
    0xF8, 0xFF,        // MOV X,$FF
    0xD8, 0xF7,        // MOV $F7,X
    0x8F, 0x2C, 0xF2,  // MOV $F2,#$2C
    0xC4, 0xF3,        // MOV $F3,A
    0xBA, 0xF6,        // MOVW YA,$F6
    0x78, 0xEE, 0xF4,  // CMP $F4,#$EE
    0xD0, 0xE8,        // BNE back to the start
};

void seed_unit(Apu* apu, std::mt19937& rng, bool poll_loop) {
    std::vector<uint8_t> program(0x10000);
    for (auto& b : program) b = static_cast<uint8_t>(rng());
    if (poll_loop) std::copy(kPollLoop.begin(), kPollLoop.end(), program.begin() + 0x0400);
    // Keep the timers' registers reachable but start them in a known way.
    apu_fixture_load(apu, 0, program);
    apu->spc->PC = poll_loop ? 0x0400 : static_cast<uint16_t>(rng());
    apu->ipl_enabled = rng() & 1;
    for (int t = 0; t < 3; t++) {
        apu->timer[t].target = static_cast<uint8_t>(rng() % 8);
        apu->timer[t].enable = rng() & 1;
        apu->timer[t].divider = static_cast<uint8_t>(rng() % (t == 2 ? 16 : 128));
    }
    apu->spc_cycles_left = static_cast<uint8_t>(rng() % 4);
    apu->sample_phase = rng() % 64;
}

void expect_same_unit(Apu* a, Apu* b, int seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ASSERT_EQ(a->apu_cycle, b->apu_cycle);
    EXPECT_EQ(a->sample_phase, b->sample_phase);
    EXPECT_EQ(a->spc_cycles_left, b->spc_cycles_left);
    EXPECT_EQ(a->queue_read, b->queue_read);
    EXPECT_EQ(dsp_ring_write_index(a->dsp), dsp_ring_write_index(b->dsp));
    EXPECT_EQ(0, memcmp(a->cpu_to_apu, b->cpu_to_apu, 4));
    EXPECT_EQ(0, memcmp(a->apu_to_cpu, b->apu_to_cpu, 4));
    for (int t = 0; t < 3; t++) {
        EXPECT_EQ(a->timer[t].divider, b->timer[t].divider) << "timer " << t;
        EXPECT_EQ(a->timer[t].stage, b->timer[t].stage) << "timer " << t;
        EXPECT_EQ(a->timer[t].counter, b->timer[t].counter) << "timer " << t;
    }
    // Everything else the state holds: RAM, registers, S-DSP and SPC700.
    EXPECT_TRUE(apu_fixture_save(a) == apu_fixture_save(b));
}

TEST(ApuBatchedRun, MatchesSingleCyclesOnRandomProgramsAndWrites) {
    for (int seed = 1; seed <= 60; seed++) {
        std::mt19937 rng_a(seed), rng_b(seed);
        Apu* batched = apu_fixture_unit(0);
        Apu* single = apu_fixture_unit(1);
        bool poll = seed % 2 == 0;
        seed_unit(batched, rng_a, poll);
        seed_unit(single, rng_b, poll);

        std::mt19937 rng(seed * 7919);
        uint64_t guest = 0;
        for (int round = 0; round < 40; round++) {
            // A few writes at increasing guest times (now and then backwards).
            int writes = static_cast<int>(rng() % 4);
            for (int w = 0; w < writes; w++) {
                guest = rng() % 10 == 0 ? guest / 2 : guest + rng() % 300;
                int port = static_cast<int>(rng() % 4);
                uint8_t value = static_cast<uint8_t>(rng());
                ASSERT_EQ(apu_queue_port_write(batched, port, value, guest),
                          apu_queue_port_write(single, port, value, guest));
            }
            int count = 1 + static_cast<int>(rng() % 700);
            apu_run(batched, count);
            for (int i = 0; i < count; i++) apu_step_cycle(single);
        }
        expect_same_unit(batched, single, seed);
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace
