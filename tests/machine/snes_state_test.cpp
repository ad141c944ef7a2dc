// The machine body: the CPU position block of version 11, the raster journal
// of version 12, older versions' defaults, and the dry pass that must leave
// the live machine untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/audio/apu.h"
#include "runtime/common/frame_count.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/exec/snes_state.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"

namespace {

// Serializes twice under the same version: the counting pass gives the exact size, the second pass
// fills a buffer of that size. The version is global state, so it goes back to 0, which means
// current, before returning. A failed pass is reported but the body is still returned.
std::vector<uint8_t> save_body(uint32_t version) {
    snes_set_state_version(version);
    StateStream counter = state_stream_size_counter();
    snes_serialize(g_snes, &counter);
    EXPECT_FALSE(counter.error);
    std::vector<uint8_t> body(counter.pos);
    StateStream out = state_stream_memory(body.data(), body.size(), true);
    snes_serialize(g_snes, &out);
    EXPECT_FALSE(out.error);
    snes_set_state_version(0);
    return body;
}

// Walks the body as a load would, but through a skip stream. Reaching the end without an error is
// not enough: the position must equal the body size, so trailing bytes are refused too.
bool dry_pass(const std::vector<uint8_t>& body, uint32_t version) {
    snes_set_state_version(version);
    StateStream dry = state_stream_skip(body.data(), body.size());
    snes_serialize(g_snes, &dry);
    snes_set_state_version(0);
    return !dry.error && dry.pos == body.size();
}

// The dry pass comes first because the real pass writes into g_snes as it goes; a body that fails
// the check returns before the machine is touched. The const_cast only satisfies the shared
// read/write signature, since the stream is opened for reading.
bool load_body(const std::vector<uint8_t>& body, uint32_t version) {
    if (!dry_pass(body, version)) return false;
    snes_set_state_version(version);
    StateStream in = state_stream_memory(const_cast<uint8_t*>(body.data()), body.size(), false);
    snes_serialize(g_snes, &in);
    snes_set_state_version(0);
    return !in.error;
}

// A machine state that differs from the power-on one in every block.
void scribble(uint8_t seed) {
    // A sparse pattern is enough, as both the index and the seed enter the stored byte.
    for (uint32_t i = 0; i < sizeof g_snes->ram; i += 97) g_snes->ram[i] = (uint8_t)(seed + i);
    g_snes->pad_strobe = 1;
    g_snes->pad_latch1 = (uint16_t)(0x1200 + seed);
    g_snes->nmi_flag = 1;
    g_snes->vtime = (uint16_t)(100 + seed);
    g_snes->wmdata_addr = 0x1234u + seed;
    g_snes->ppu->vram[7] = (uint16_t)(0xBEEF + seed);
    CpuState& c = g_snes->cpu_state;
    // Seeds 3 and 9 give A the values 0x3333 and 0x1111, so the saved and the live machine can be
    // told apart.
    c.A = (uint16_t)(0x1111 * (seed & 7));
    c.X = (uint16_t)(0x0101 + seed);
    c.S = (uint16_t)(0x01E0 - seed);
    c.DB = seed;
    c.flag_e = 0;
    c.flag_c = seed & 1;
    interp_record_resume(0x808000u + seed, kResumeDeadline, c.S);
    interp_frame_set_position(0x808000u + seed, seed & 1);
    g_frame_counter = 1000u + seed;
    // The base is put 1000 frames ahead of g_frame_counter (2003 against 1003 for seed 3), so a
    // test can tell which of the two a load took its guest time from.
    g_snes->apu_timing.next_frame_apu_base = 17088ull * (2000u + seed);
    g_snes->apu_timing.last_frame_apu_cycles = 17088u + seed;
}

// Values copied out of the machine, the interpreter bridge and the frame counter, so later changes
// to the live state do not reach a snapshot already taken. A new field must be added here, in
// take() and in expect_same() to be compared.
struct Snapshot {
    std::vector<uint8_t> wram;
    uint8_t pad_strobe, nmi_flag;
    uint16_t pad_latch1, vtime, vram7;
    uint32_t wmdata;
    CpuState cpu;
    uint32_t resume_pc, frame_pc;
    uint8_t wai;
    uint32_t frame_counter;
    uint64_t next_apu_base, last_apu_grant;
};

Snapshot take() {
    Snapshot s;
    s.wram.assign(g_snes->ram, g_snes->ram + sizeof g_snes->ram);
    s.pad_strobe = g_snes->pad_strobe;
    s.nmi_flag = g_snes->nmi_flag;
    s.pad_latch1 = g_snes->pad_latch1;
    s.vtime = g_snes->vtime;
    s.vram7 = g_snes->ppu->vram[7];
    s.wmdata = g_snes->wmdata_addr;
    s.cpu = g_snes->cpu_state;
    s.resume_pc = interp_bridge().resume.pc;
    s.frame_pc = interp_bridge().frame.resume_pc;
    s.wai = interp_bridge().frame.wai_wait;
    s.frame_counter = g_frame_counter;
    s.next_apu_base = g_snes->apu_timing.next_frame_apu_base;
    s.last_apu_grant = g_snes->apu_timing.last_frame_apu_cycles;
    return s;
}

void expect_same(const Snapshot& a, const Snapshot& b) {
    EXPECT_TRUE(a.wram == b.wram);
    EXPECT_EQ(a.pad_strobe, b.pad_strobe);
    EXPECT_EQ(a.nmi_flag, b.nmi_flag);
    EXPECT_EQ(a.pad_latch1, b.pad_latch1);
    EXPECT_EQ(a.vtime, b.vtime);
    EXPECT_EQ(a.vram7, b.vram7);
    EXPECT_EQ(a.wmdata, b.wmdata);
    // Compares the CPU state as raw bytes up to its wram member, which leaves out that member and
    // whatever is declared after it. A register added to CpuState is covered only if it sits
    // before wram.
    EXPECT_EQ(memcmp(&a.cpu, &b.cpu, offsetof(CpuState, wram)), 0);
    EXPECT_EQ(a.resume_pc, b.resume_pc);
    EXPECT_EQ(a.frame_pc, b.frame_pc);
    EXPECT_EQ(a.wai, b.wai);
    EXPECT_EQ(a.frame_counter, b.frame_counter);
    EXPECT_EQ(a.next_apu_base, b.next_apu_base);
    EXPECT_EQ(a.last_apu_grant, b.last_apu_grant);
}

class StateBodyTest : public ::testing::Test {
protected:
    // Some tests call this again inside their loops, so that each version starts from a newly
    // initialised machine.
    void SetUp() override {
        snes_set_game_info(nullptr);
        ASSERT_NE(SnesInit(nullptr, 0), nullptr);
    }
};

TEST_F(StateBodyTest, VersionElevenCarriesTheCpuPosition) {
    scribble(3);
    Snapshot saved = take();
    std::vector<uint8_t> body = save_body(11);
    std::vector<uint8_t> v10 = save_body(10);
    // Pins the exact growth from version 10 to 11. A field added to or dropped from the version 11
    // blocks fails here, while a change in the size of InterpSavedState moves both sides together.
    EXPECT_EQ(body.size(), v10.size() + 8 + kPpuPortStatePayload + 32 + sizeof(InterpSavedState) + 32);

    // Overwrites the machine with other values, so a load that restores too little shows up as a
    // difference from the snapshot.
    scribble(9);
    ASSERT_TRUE(load_body(body, 11));
    expect_same(take(), saved);
}

TEST_F(StateBodyTest, OlderVersionsLeaveTheCpuPositionAndDefaultMissingBlocks) {
    // A block that a version does not store must load as zero instead of keeping the live value.
    // Version 6 has neither block, 7 and 9 have the pad block, and 10 has the NMI flag as well.
    struct Case {
        uint32_t version;
        bool pads_kept, nmi_kept;
    };
    const Case cases[] = {{6, false, false}, {7, true, false}, {9, true, false}, {10, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SetUp();
        scribble(3);
        std::vector<uint8_t> body = save_body(c.version);
        scribble(9);
        // Taken after the second scribble: the CPU registers, resume address and frame count must
        // keep these live values, so A stays 0x1111 and does not become the saved 0x3333.
        CpuState live = g_snes->cpu_state;
        uint32_t live_resume = interp_bridge().resume.pc;
        uint32_t live_frame = g_frame_counter;
        ASSERT_TRUE(load_body(body, c.version));
        EXPECT_EQ(g_snes->pad_strobe, c.pads_kept ? 1 : 0);
        EXPECT_EQ(g_snes->pad_latch1, c.pads_kept ? 0x1203 : 0);
        EXPECT_EQ(g_snes->nmi_flag, c.nmi_kept ? 1 : 0);
        EXPECT_EQ(g_snes->wmdata_addr, 0x1234u + 3);
        EXPECT_EQ(g_snes->vtime, 103);
        EXPECT_EQ(g_snes->cpu_state.A, live.A);
        EXPECT_EQ(interp_bridge().resume.pc, live_resume);
        EXPECT_EQ(g_frame_counter, live_frame);
    }
}

TEST_F(StateBodyTest, DryPassChangesNothingForEveryVersion) {
    // Runs from the oldest to the current constant, so a new version is covered as soon as
    // kStateVersionCurrent moves.
    for (uint32_t version = kStateVersionOldest; version <= kStateVersionCurrent; version++) {
        SCOPED_TRACE(version);
        scribble(3);
        std::vector<uint8_t> body = save_body(version);
        scribble(9);
        Snapshot before = take();
        EXPECT_TRUE(dry_pass(body, version));
        expect_same(take(), before);
    }
}

TEST_F(StateBodyTest, ShortBodyFailsTheDryPassAndKeepsTheMachine) {
    for (uint32_t version : {11u, 12u}) {
        SCOPED_TRACE(version);
        scribble(3);
        std::vector<uint8_t> body = save_body(version);
        scribble(9);
        Snapshot before = take();
        // The cuts range from one missing byte to a body of only 10 bytes. The snapshot is
        // compared once after all of them, so a change made by one refused load still shows.
        for (size_t cut : {body.size() - 1, body.size() - 600, body.size() / 2, (size_t)10}) {
            std::vector<uint8_t> short_body(body.begin(), body.begin() + (long)cut);
            EXPECT_FALSE(load_body(short_body, version)) << cut;
        }
        expect_same(take(), before);
    }
}

TEST_F(StateBodyTest, LoadMapsTheSoundUnitsGuestTimeFromTheLoadedFrameCount) {
    // Without the guest clock the next frame's guest time comes from the frame counter, 1003
    // frames for seed 3; with it, from the saved APU base, 2003 frames.
    struct Case {
        bool guest_clock;
        uint64_t next_frame_guest;  // scribble(3): frame 1003, next base 2003 frames
    };
    const Case cases[] = {{false, 1003ull * kApuCyclesPerFrame}, {true, 2003ull * kApuCyclesPerFrame}};
    const bool was = g_snes->apu_guest_clock;
    Apu* apu = g_snes->apu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guest_clock);
        g_snes->apu_guest_clock = c.guest_clock;
        scribble(3);
        std::vector<uint8_t> body = save_body(11);
        // The loading machine's unit is on another run's timeline, with a
        // port write still queued there.
        scribble(9);
        // Places the unit at guest frame 5 and queues a write for frame 6. If the load kept this
        // mapping, the target below would lie about a thousand or two thousand frames ahead
        // instead of one.
        apu_map_guest_time(apu, 5 * kApuCyclesPerFrame);
        ASSERT_TRUE(apu_queue_port_write(apu, 0, 0x55, 6 * kApuCyclesPerFrame));
        ASSERT_TRUE(load_body(body, 11));
        EXPECT_EQ(apu->queue_read, apu->queue_write) << "the abandoned run's port writes are dropped";
        uint64_t start = apu->apu_cycle;
        ASSERT_TRUE(apu_catch_up(apu, c.next_frame_guest + kApuCyclesPerFrame, 1 << 20));
        EXPECT_GE(apu->apu_cycle - start, kApuCyclesPerFrame) << "one frame of guest time runs one frame";
        // The unit may overrun the target, but by less than 16 cycles.
        EXPECT_LT(apu->apu_cycle - start, kApuCyclesPerFrame + 16u);
    }
    g_snes->apu_guest_clock = was;
}

// Zero is a request for the current version and is never reported back, whereas an explicit 7
// reads back as 7. The last call restores the default for later tests.
TEST_F(StateBodyTest, VersionZeroMeansCurrent) {
    snes_set_state_version(0);
    EXPECT_EQ(snes_state_version_get(), kStateVersionCurrent);
    snes_set_state_version(7);
    EXPECT_EQ(snes_state_version_get(), 7u);
    snes_set_state_version(0);
}

// Mode 1, BG1 a solid tile of colour 3 (red) over the whole screen, set
// up before the journal is armed.
void palette_scene() {
    Ppu* ppu = g_snes->ppu;
    ppu_journal_reset(ppu);
    // The 32 by 32 tile map at word 0 names tile 1 in all 1024 entries. A 4-bit tile takes 16
    // words, so with BG1 tiles based at 0x1000 its data starts at 0x1010.
    for (int i = 0; i < 1024; i++) ppu->vram[i] = 1;
    for (int row = 0; row < 8; row++) {
        ppu->vram[0x1010 + row] = 0xFFFF;  // planes 0 and 1: colour 3
        ppu->vram[0x1018 + row] = 0;
    }
    ppu->cgram[3] = 31;
    // In order: full brightness, mode 1, BG1 tiles at word 0x1000, BG1 on the main screen.
    const uint8_t regs[][2] = {{0x00, 0x0F}, {0x05, 0x01}, {0x0B, 0x01}, {0x2C, 0x01}};
    for (const auto& r : regs) ppu_write_register(ppu, r[0], r[1]);
}

void palette_write_at(int line, uint16_t colour) {
    g_snes->vpos = (uint16_t)line;
    ppu_write_register(g_snes->ppu, 0x21, 3);
    ppu_write_register(g_snes->ppu, 0x22, (uint8_t)colour);
    ppu_write_register(g_snes->ppu, 0x22, (uint8_t)(colour >> 8));
}

// The rest of the frame after line 100, its flip and its render.
std::vector<uint32_t> finish_frame() {
    // Static because the PPU is given a pointer to it that outlives this call. The return makes a
    // copy, so a second render does not alter the first result.
    static std::vector<uint32_t> framebuffer(256 * 224);
    ppu_set_output(g_snes->ppu, framebuffer.data(), 256 * 4, PPU_OPT_SPAN_RENDERER);
    g_snes->vpos = 120;
    ppu_write_register(g_snes->ppu, 0x00, 0x80);  // forced blank from line 121 to 130
    g_snes->vpos = 130;
    ppu_write_register(g_snes->ppu, 0x00, 0x0F);
    palette_write_at(150, 0x7C00);
    // The flip has to follow the frame's last register write and precede the render.
    ppu_journal_flip(g_snes->ppu);
    snes_render_visible_lines();
    return framebuffer;
}

// Saved at line 100 with palette and register writes of the frame behind
// it: the loaded state draws the frame the uninterrupted run draws. An
// older version rebuilds the journal from the loaded registers and palette.
TEST_F(StateBodyTest, VersionTwelveCarriesTheRasterJournal) {
    palette_scene();
    ppu_journal_begin(g_snes->ppu);
    palette_write_at(40, 0x03E0);
    g_snes->vpos = 90;
    ppu_write_register(g_snes->ppu, 0x00, 0x00);  // dark from line 91
    g_snes->vpos = 95;
    ppu_write_register(g_snes->ppu, 0x00, 0x0F);
    // Both bodies are taken before finish_frame, which adds further writes that must not be part
    // of the save.
    std::vector<uint8_t> body = save_body(12);
    std::vector<uint8_t> v11 = save_body(11);
    std::vector<uint32_t> uninterrupted = finish_frame();
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    EXPECT_EQ(uninterrupted[39 * 256], red);
    EXPECT_EQ(uninterrupted[40 * 256], green);
    EXPECT_EQ(uninterrupted[90 * 256], 0u);
    EXPECT_EQ(uninterrupted[120 * 256], 0u);
    EXPECT_EQ(uninterrupted[150 * 256], blue);

    for (uint32_t version : {12u, 11u}) {
        SCOPED_TRACE(version);
        SetUp();
        palette_scene();
        ppu_journal_begin(g_snes->ppu);
        // Gives the loading machine a journal entry of its own, which the load has to replace.
        palette_write_at(10, 0x001F);
        ASSERT_TRUE(load_body(version == 12 ? body : v11, version));
        std::vector<uint32_t> loaded = finish_frame();
        if (version == 12) {
            EXPECT_EQ(loaded, uninterrupted);
        } else {
            EXPECT_EQ(loaded[0], green) << "the loaded palette from the first line";
            EXPECT_EQ(loaded[150 * 256], blue);
        }
    }
}

// Damaged journal blocks are refused by the dry pass, which leaves the
// machine and the journal as they were.
TEST_F(StateBodyTest, DamagedRasterJournalIsRefused) {
    palette_scene();
    ppu_journal_begin(g_snes->ppu);
    palette_write_at(40, 0x03E0);
    std::vector<uint8_t> body = save_body(12);
    // The block is found by its tag, so blocks stored before it can change size without moving the
    // offsets below.
    size_t at = 0;
    while (at + 4 <= body.size() && memcmp(&body[at], "PPUJ", 4) != 0) at++;
    ASSERT_LT(at + 4, body.size());
    // Buffer 0 holds the palette copy and then the three entries.
    const size_t buffer0 = at + 8 + 4, entry0 = buffer0 + 76 + 515;
    // Checks two known bytes, the second being the entry count of 3, so a changed layout stops the
    // test here instead of damaging unrelated bytes.
    ASSERT_EQ(body[buffer0 + 67], 1);
    ASSERT_EQ(body[buffer0 + 68], 3);
    struct Case {
        const char* damage;
        size_t offset;
        uint8_t value;
    };
    // Each row overwrites one byte. Lengths are stored low byte first, so 0x40 at offset 7 makes
    // the length at least 0x40000000, while one less at offset 4 cuts it short of its contents.
    // Register 0x18 is the VRAM data port, which a journal entry may not name.
    const Case cases[] = {
        {"tag", at, 'X'},
        {"length beyond the largest journal", at + 7, 0x40},
        {"length short of its contents", at + 4, (uint8_t)(body[at + 4] - 1)},
        {"buffer index", at + 8 + 1, 2},
        {"entry count beyond the capacity", buffer0 + 70, 0x10},
        {"entry line key", entry0 + 1, 0x02},
        {"entry register", entry0 + 2, 0x18},
    };
    // Four live entries against three saved ones show whether a load took effect: the count stays
    // 4 after each refusal and becomes 3 after the intact body.
    g_snes->vpos = 50;
    ppu_write_register(g_snes->ppu, 0x2C, 0x00);  // the live journal now has a fourth entry
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::vector<uint8_t> damaged = body;
        damaged[c.offset] = c.value;
        Snapshot before = take();
        EXPECT_FALSE(load_body(damaged, 12));
        expect_same(take(), before);
        EXPECT_EQ(g_snes->ppu->journal->buffers[0].count, 4);
    }
    ASSERT_TRUE(load_body(body, 12));
    EXPECT_EQ(g_snes->ppu->journal->buffers[0].count, 3);
}

}  // namespace
