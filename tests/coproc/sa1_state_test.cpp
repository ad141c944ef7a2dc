// The SA-1's save block: its size, a round trip that runs on as before
// over a fresh or a used chip, damaged fields cut to their widths, a short
// image refused; and in a whole machine, a state saved while both
// processors run and loaded into a fresh machine, and the clock after a
// load or a reset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "runtime/common/fnv1a.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "tests/coproc/sa1_fixture.h"
#include "tests/support/headless_machine.h"

namespace {

constexpr uint32_t kRegisters = kCpuSerializedSize;  // where the register block starts
constexpr uint32_t kTail = kCpuSerializedSize + 128 + 2048;

std::vector<uint8_t> save(Sa1* sa1) {
    std::vector<uint8_t> image(kSa1SerializedSize + 16);
    StateStream s = state_stream_memory(image.data(), image.size(), true);
    sa1_serialize(sa1, &s, true);
    EXPECT_FALSE(s.error);
    image.resize(s.pos);
    return image;
}

bool load(Sa1* sa1, std::vector<uint8_t> image) {
    StateStream s = state_stream_memory(image.data(), image.size(), false);
    sa1_serialize(sa1, &s, true);
    return !s.error;
}

// A program that keeps the core, I-RAM, the timer and the arithmetic unit
// busy: count, multiply the count by itself, loop.
void busy_program(Sa1Fixture& f) {
    f.program(0, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xA9, 0x03, 0x8D, 0x10, 0x22,  // timer H and V
                  0xEE, 0x00, 0x30, 0xAD, 0x00, 0x30, 0x8D, 0x51, 0x22, 0x8D, 0x53, 0x22, 0x9C, 0x54, 0x22,
                  0x80, 0xEF});
}

TEST(Sa1State, RoundTripRunsOnAsBefore) {
    // Into a fresh chip, and into one that has run on its own from another
    // entry: the load leaves nothing of either behind.
    for (uint16_t own_start : {0, 0x800A}) {
        Sa1Fixture a, b;
        busy_program(a);
        busy_program(b);
        a.start(0x8000);
        a.run(12345);
        if (own_start) {
            b.start(own_start);
            b.run(4321);
        }
        std::vector<uint8_t> image = save(a.sa1);
        EXPECT_EQ(image.size(), kSa1SerializedSize);
        ASSERT_TRUE(load(b.sa1, image));
        a.run(50000);
        b.run(50000);
        EXPECT_EQ(save(a.sa1), save(b.sa1)) << own_start;
        EXPECT_GT(a.sa1->iram[0], 0);
    }
}

struct DamageCase {
    const char* field;
    uint32_t offset;
    std::vector<uint8_t> bytes;
    std::function<bool(const Sa1*)> within;
};

const DamageCase kDamageCases[] = {
    {"flag byte", kRegisters + 2, {0x80}, [](const Sa1* s) { return s->r.reset == 1; }},
    {"message", kRegisters + 4, {0xFF}, [](const Sa1* s) { return s->r.message_from_cpu == 0x0F; }},
    {"ROM bank", kRegisters + 38, {0xFF}, [](const Sa1* s) { return s->r.rom_bank[0] == 7; }},
    {"S-CPU window bank", kRegisters + 42, {0xFF}, [](const Sa1* s) { return s->r.cpu_bwram_bank == 0x1F; }},
    {"SA-1 window bank", kRegisters + 44, {0xFF}, [](const Sa1* s) { return s->r.bwram_bank == 0x7F; }},
    {"protection code", kRegisters + 47, {0xFF}, [](const Sa1* s) { return s->r.bwram_protect_code == 15; }},
    {"DMA source", kRegisters + 55, {0xFF}, [](const Sa1* s) { return s->r.dma_source == 3; }},
    {"size code", kRegisters + 57, {0x09}, [](const Sa1* s) { return s->r.cc_size == 5; }},
    {"depth code", kRegisters + 58, {0x03}, [](const Sa1* s) { return s->r.cc_depth == 2; }},
    {"DMA address", kRegisters + 60, {0xFF, 0xFF, 0xFF, 0xFF}, [](const Sa1* s) { return s->r.dma_source_address == 0xFFFFFF; }},
    {"result", kRegisters + 96, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     [](const Sa1* s) { return s->r.math_result == 0xFFFFFFFFFFull; }},
    {"width 0", kRegisters + 106, {0x00}, [](const Sa1* s) { return s->r.varlen_width == 16; }},
    {"width 40", kRegisters + 106, {40}, [](const Sa1* s) { return s->r.varlen_width == 16; }},
    {"bit position", kRegisters + 107, {0xFF}, [](const Sa1* s) { return s->r.varlen_bit == 7; }},
    {"unnamed byte", kRegisters + 7, {0xFF}, [](const Sa1* s) { return s->r.unused7 == 0; }},
    {"lead", kTail + 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     [](const Sa1* s) { return s->stamp == kSa1LongestStep; }},
    {"H counter", kTail + 16, {0xFF, 0xFF, 0xFF, 0xFF}, [](const Sa1* s) { return s->timer_h < 2048; }},
    {"V counter", kTail + 20, {0xFF, 0xFF}, [](const Sa1* s) { return s->timer_v < 512; }},
    {"row counter", kTail + 22, {0xFF}, [](const Sa1* s) { return s->cc2_row == 15; }},
    {"pending kind", kTail + 25, {0x07}, [](const Sa1* s) { return s->pending == 0; }},
    {"S-CPU address", kTail + 30, {0xFF, 0xFF, 0xFF, 0xFF}, [](const Sa1* s) { return s->cpu_address == 0xFFFFFF; }},
};

TEST(Sa1State, DamagedFieldsAreCutToTheirWidths) {
    for (const DamageCase& c : kDamageCases) {
        Sa1Fixture f;
        busy_program(f);
        f.start(0x8000);
        f.run(1000);
        std::vector<uint8_t> image = save(f.sa1);
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + c.offset);
        ASSERT_TRUE(load(f.sa1, image)) << c.field;
        EXPECT_TRUE(c.within(f.sa1)) << c.field;
        // And the chip runs on from there.
        f.run(20000);
        f.cpu_read(0x400000);
        f.side_read(0x00230D);
    }
}

TEST(Sa1State, ShortImageChangesNothing) {
    Sa1Fixture f;
    busy_program(f);
    f.start(0x8000);
    f.run(3000);
    std::vector<uint8_t> before = save(f.sa1);
    std::vector<uint8_t> image = before;
    for (uint8_t& b : image) b ^= 0x5A;
    image.resize(kSa1SerializedSize - 1);
    EXPECT_FALSE(load(f.sa1, image));
    EXPECT_EQ(save(f.sa1), before);
}

// What the two runs are compared by: work RAM, video RAM, the SA-1's
// I-RAM and register block, BW-RAM.
uint64_t machine_hash() {
    const Cart* cart = g_snes->cart;
    uint64_t h = headless_wram_hash() ^ headless_vram_hash() * 3;
    h ^= (uint64_t)fnv1a32(cart->sa1->iram, sizeof cart->sa1->iram) << 1;
    h ^= (uint64_t)fnv1a32(&cart->sa1->r, sizeof cart->sa1->r) << 17;
    if (cart->sram) h ^= (uint64_t)fnv1a32(cart->sram, cart->sram_size) << 31;
    return h;
}

bool boot_speed_test() {
    std::string rom = headless_rom_path("sa1/speed_test_v51.sfc");
    if (rom.empty()) return false;
    std::string why;
    EXPECT_TRUE(headless_boot(rom, &why)) << why;
    EXPECT_NE(g_snes->cart->sa1, nullptr);
    return true;
}

TEST(Sa1MachineState, LoadedStateRunsLikeTheUninterruptedRun) {
    if (!boot_speed_test()) GTEST_SKIP() << "sa1/speed_test_v51.sfc not found";
    headless_run_frames(90);
    ASSERT_FALSE(g_snes->cart->sa1->r.reset) << "the SA-1 must be running when the state is saved";
    std::vector<uint8_t> body = headless_save_body();
    ASSERT_FALSE(body.empty());
    std::vector<uint64_t> want;
    for (int frame = 0; frame < 60; frame++) {
        headless_run_frames(1);
        want.push_back(machine_hash());
    }
    ASSERT_TRUE(boot_speed_test());
    ASSERT_TRUE(headless_load_body(body));
    for (int frame = 0; frame < 60; frame++) {
        headless_run_frames(1);
        ASSERT_EQ(machine_hash(), want[frame]) << "frame " << frame << " after the load";
    }
}

// How far a run gets from a save point: the SA-1's instruction count and
// the master clock's advance, three frames on.
struct RunFrom {
    uint64_t instructions;
    uint64_t clock_advance;
    uint64_t hash;
};

RunFrom run_three_frames() {
    uint64_t start = g_snes->cpu_state.master_clock;
    headless_run_frames(3);
    return {g_snes->cart->sa1->instructions, g_snes->cpu_state.master_clock - start, machine_hash()};
}

// The SA-1 runs ahead of the master clock by up to an instruction; a load
// keeps that lead. Saved at ordinary frame ends, and at the end of a frame
// whose last S-CPU instruction is a transfer running past it; loaded into
// a machine whose clocks stand elsewhere.
TEST(Sa1MachineState, LoadedStateKeepsTheSa1sLead) {
    struct Case {
        const char* name;
        int frame;
        bool inside_dma;
    };
    const Case cases[] = {{"frame 10", 10, false}, {"frame 31", 31, false}, {"inside a DMA", 28, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!boot_speed_test()) GTEST_SKIP() << "sa1/speed_test_v51.sfc not found";
        headless_run_frames(c.frame - 1);
        uint64_t frame_start = g_snes->cpu_state.master_clock;
        headless_run_frames(1);
        // The frame's end fell inside the transfer, which ran on past it.
        if (c.inside_dma) {
            ASSERT_GT(g_snes->cpu_state.master_clock - frame_start, kMasterCyclesPerFrame + 1000);
        }
        std::vector<uint8_t> body = headless_save_body();
        ASSERT_FALSE(body.empty());
        RunFrom want = run_three_frames();
        ASSERT_TRUE(boot_speed_test());
        headless_run_frames(c.frame + 7);
        ASSERT_TRUE(headless_load_body(body));
        RunFrom got = run_three_frames();
        EXPECT_EQ(got.instructions, want.instructions);
        EXPECT_EQ(got.clock_advance, want.clock_advance);
        EXPECT_EQ(got.hash, want.hash);
    }
}

// Ten minutes on, as far as the clocks go, a load counts from the present
// time with the lead the SA-1 had at the save; a version 13 body, whose
// stamp is absolute, and a reset count from the present time itself.
TEST(Sa1MachineState, LoadAndResetCountFromThePresentTime) {
    if (!boot_speed_test()) GTEST_SKIP() << "sa1/speed_test_v51.sfc not found";
    headless_run_frames(31);
    const uint64_t lead = g_snes->cart->sa1->stamp - g_snes->cpu_state.master_clock;
    ASSERT_GT(lead, 0u) << "a save point where the SA-1 is ahead";
    std::vector<uint8_t> body = headless_save_body(), old_body = headless_save_body(13);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* body;  // null: a reset
        uint32_t version;
        uint64_t lead;
    };
    const Case cases[] = {{"load", &body, 0, lead}, {"version 13 load", &old_body, 13, 0}, {"reset", nullptr, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_snes->cpu_state.master_clock += 21477272ull * 600;
        g_snes->clock = g_snes->cpu_state.master_clock;
        if (c.body) ASSERT_TRUE(headless_load_body(*c.body, c.version));
        else snes_reset(1);
        const Sa1* sa1 = g_snes->cart->sa1;
        EXPECT_EQ(sa1->stamp, g_snes->cpu_state.master_clock + c.lead);
        uint64_t instructions = sa1->instructions, stamp = sa1->stamp;
        headless_run_frames(1);
        EXPECT_LE(sa1->stamp - stamp, 2 * kMasterCyclesPerFrame);
        EXPECT_LE(sa1->instructions - instructions, kMasterCyclesPerFrame / 2);
    }
}

}  // namespace
