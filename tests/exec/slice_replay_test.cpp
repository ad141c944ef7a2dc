// Replayed slices against interpreted ones: a program whose main loop
// waits quiescent runs the same with the replay as with every step
// interpreted (the options switch the replay off), down to the pictures,
// the machine body, the clocks, the bridge's rings and the counts that the
// reads leave; and a live read that comes out otherwise than recorded goes
// on interpreting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/common/runtime_options.h"
#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_replay.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/support/child_process.h"
#include "tests/support/headless_machine.h"

namespace {

void replay_off(bool off) { g_runtime_options.slice_replay = !off; }

struct RunRecord {
    std::vector<uint64_t> pictures;
    std::vector<uint8_t> body;
    uint64_t wram = 0, master = 0, cpu_cycles = 0, steps = 0, edges = 0, resumes = 0, instructions = 0;
    uint32_t resume_pc = 0;
    bool replay_valid = false;
    std::vector<uint64_t> read_counts;
};

// What the reads leave outside the machine's body: the bridge's counts
// (not saved) and the APU's estimate of I/O touches.
constexpr size_t kReadCounts = 9;
std::vector<uint64_t> read_counts() {
    const BridgeBus& bus = interp_bridge().bus;
    return {bus.decoded_read_count, bus.nonrom_read_count,  bus.polled_read_count,
            bus.polled_read8_count, bus.changed_poll_count, bus.write_count,
            bus.pending_apu_cycles, g_snes->apu_timing.io_touches, g_snes->apu_timing.port_touches};
}

RunRecord run_rom(const std::string& path, bool off, int frames) {
    RunRecord r;
    std::string why;
    EXPECT_TRUE(headless_boot(path, &why)) << why;
    replay_off(off);  // after the boot, which reads the switches
    headless_set_render_options(1);
    uint64_t steps = interp_bridge().rings.step_count, edges = interp_bridge().rings.edge_count;
    uint64_t resumes = interp_bridge().rings.resume_count, instructions = g_snes->cpu_counters.instructions;
    for (int i = 0; i < frames; i++) {
        headless_run_frames(1, 0, true);
        r.pictures.push_back(headless_picture_hash());
        r.replay_valid |= interp_bridge().replay.valid;
    }
    r.body = headless_save_body();
    r.wram = headless_wram_hash();
    r.master = g_snes->cpu_state.master_clock;
    r.cpu_cycles = g_snes->cpu_state.cpu_cycles;
    r.steps = interp_bridge().rings.step_count - steps;
    r.edges = interp_bridge().rings.edge_count - edges;
    r.resumes = interp_bridge().rings.resume_count - resumes;
    r.instructions = g_snes->cpu_counters.instructions - instructions;
    r.resume_pc = interp_bridge().resume.pc;
    r.read_counts = read_counts();
    replay_off(false);
    return r;
}

// The run in a child process forked from this one, so that both runs start
// from the same process-wide counters (the bridge's bus counts are saved in
// the body and last for the process).
RunRecord run_rom_forked(const std::string& path, bool off, int frames) {
    int fds[2];
    RunRecord r;
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return r;
    }
    ChildProcess child;
    bool started = child.start_forked([&] {
        close(fds[0]);
        RunRecord c = run_rom(path, off, frames);
        std::vector<uint64_t> out = {c.wram, c.master, c.cpu_cycles, c.steps, c.edges, c.resumes, c.instructions,
                                     c.resume_pc, c.replay_valid, c.pictures.size(), c.body.size()};
        out.insert(out.end(), c.read_counts.begin(), c.read_counts.end());
        out.insert(out.end(), c.pictures.begin(), c.pictures.end());
        std::vector<uint8_t> bytes((const uint8_t*)out.data(), (const uint8_t*)(out.data() + out.size()));
        bytes.insert(bytes.end(), c.body.begin(), c.body.end());
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) return 1;
            done += (size_t)n;
        }
        return 0;
    });
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        ADD_FAILURE() << "cannot fork";
        return r;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    close(fds[0]);
    EXPECT_EQ(child.wait(), 0);
    if (bytes.size() < 11 * sizeof(uint64_t)) {
        ADD_FAILURE() << "the child sent nothing";
        return r;
    }
    std::vector<uint64_t> head(11);
    memcpy(head.data(), bytes.data(), 11 * sizeof(uint64_t));
    r.wram = head[0], r.master = head[1], r.cpu_cycles = head[2], r.steps = head[3], r.edges = head[4];
    r.resumes = head[5], r.instructions = head[6], r.resume_pc = (uint32_t)head[7], r.replay_valid = head[8] != 0;
    size_t pictures = head[9], body = head[10], at = (11 + kReadCounts) * sizeof(uint64_t);
    if (bytes.size() != at + pictures * sizeof(uint64_t) + body) {
        ADD_FAILURE() << "the child's record is cut short";
        return r;
    }
    r.read_counts.resize(kReadCounts);
    memcpy(r.read_counts.data(), bytes.data() + 11 * sizeof(uint64_t), kReadCounts * sizeof(uint64_t));
    r.pictures.resize(pictures);
    memcpy(r.pictures.data(), bytes.data() + at, pictures * sizeof(uint64_t));
    r.body.assign(bytes.begin() + (long)(at + pictures * sizeof(uint64_t)), bytes.end());
    return r;
}

TEST(SliceReplay, RealProgramsRunAsWhenEveryStepIsInterpreted) {
    // A loop on plain ROM only, one that reads an I/O flag live, and one
    // that runs in a program with more than a wait loop.
    struct Case {
        const char* rom;
        bool replays;
    };
    const Case cases[] = {{"peterlemon/ppu/HDMA/RedSpace9BitHDMA.sfc", true},
                          {"peterlemon/ppu/Mode7/RotZoom.sfc", true},
                          {"peterlemon/misc/MonsterFarmJump.sfc", true},
                          {"timing/test_irq4200.smc", false}};
    for (const Case& c : cases) {
        const char* rom = c.rom;
        SCOPED_TRACE(rom);
        std::string path = headless_rom_path(rom);
        if (path.empty()) GTEST_SKIP() << "test ROM " << rom << " not found";
        RunRecord replayed = run_rom_forked(path, false, 120);
        RunRecord interpreted = run_rom_forked(path, true, 120);
        EXPECT_FALSE(interpreted.replay_valid);
        if (c.replays) {
            EXPECT_TRUE(replayed.replay_valid);
        }
        EXPECT_EQ(replayed.pictures, interpreted.pictures);
        EXPECT_TRUE(replayed.body == interpreted.body);
        EXPECT_EQ(replayed.wram, interpreted.wram);
        EXPECT_EQ(replayed.master, interpreted.master);
        EXPECT_EQ(replayed.cpu_cycles, interpreted.cpu_cycles);
        EXPECT_EQ(replayed.steps, interpreted.steps);
        EXPECT_EQ(replayed.edges, interpreted.edges);
        EXPECT_EQ(replayed.resumes, interpreted.resumes);
        EXPECT_EQ(replayed.instructions, interpreted.instructions);
        EXPECT_EQ(replayed.resume_pc, interpreted.resume_pc);
        EXPECT_EQ(replayed.read_counts, interpreted.read_counts);
    }
}

// A LoROM image of 32 KB whose code at $00:8000 is given; the reset vector
// points there.
std::vector<uint8_t> lorom_with(std::initializer_list<uint8_t> code) {
    std::vector<uint8_t> rom(0x8000, 0xEA);
    std::copy(code.begin(), code.end(), rom.begin());
    uint8_t* h = rom.data() + 0x7FC0;
    memcpy(h, "SLICE REPLAY         ", 21);
    h[21] = 0x20;  // LoROM
    h[22] = 0x00;  // ROM only
    h[23] = 0x08;  // 256 KB of ROM declared, 32 KB present: mirrored
    h[24] = 0x00;  // no save RAM
    h[26] = 0x00;
    h[28] = 0xFF, h[29] = 0xFF, h[30] = 0, h[31] = 0;
    h[60] = 0x00, h[61] = 0x80;
    uint16_t sum = 0;
    for (uint8_t b : rom) sum = (uint16_t)(sum + b);
    h[30] = (uint8_t)sum, h[31] = (uint8_t)(sum >> 8);
    h[28] = (uint8_t)~sum, h[29] = (uint8_t)(~sum >> 8);
    return rom;
}

struct SliceResult {
    uint32_t resume_pc;
    uint64_t master, steps;
    uint16_t a;
    bool recorded;  // the slice left a record to replay
};

// Two slices over the same program from the same registers; before the
// second the byte the loop reads changes.
std::vector<SliceResult> two_slices(const std::vector<uint8_t>& rom, bool off) {
    snes_set_game_info(nullptr);
    std::vector<uint8_t> image = rom;
    EXPECT_NE(SnesInit(image.data(), (int32_t)image.size()), nullptr);
    replay_off(off);
    aot_use_tables(nullptr, 0, nullptr, 0);
    std::vector<SliceResult> out;
    for (int i = 0; i < 2; i++) {
        CpuState& c = g_snes->cpu_state;
        c.flag_e = 0, c.flag_m = c.flag_x = 1, c.flag_i = 1;
        c.A = 0, c.X = 0, c.Y = 0, c.S = 0x01FF, c.D = 0, c.DB = 0;
        c.flag_c = c.flag_z = c.flag_v = c.flag_n = c.flag_d = 0;
        g_snes->ram[0x1234] = (uint8_t)i;
        uint64_t steps = interp_bridge().rings.step_count;
        interp_set_deadline(c.master_clock + 100000);
        interp_scheduler_slice(&c, 0x008000);
        interp_set_deadline(0);
        out.push_back({interp_bridge().resume.pc, c.master_clock, interp_bridge().rings.step_count - steps, c.A, interp_bridge().replay.valid});
    }
    replay_off(false);
    return out;
}

TEST(SliceReplay, ALiveReadThatChangesGoesOnInterpreting) {
    struct Case {
        const char* name;
        std::vector<uint8_t> rom;
        uint32_t second_exit;
    };
    const Case cases[] = {
        // LDA $7E1234 ; BEQ back ; then a branch to itself.
        {"the loop leaves", lorom_with({0xAF, 0x34, 0x12, 0x7E, 0xF0, 0xFA, 0x80, 0xFE}), 0x008006},
        // NOP ; LDA $7E1234 ; BEQ back ; LDA #0 ; REP #$02 ; BRA back: after
        // the change the program comes back to the state before the LDA,
        // filed before the change; the ring finds that filing and ends the
        // slice there, a step before the branch would.
        {"the loop comes back",
         lorom_with({0xEA, 0xAF, 0x34, 0x12, 0x7E, 0xF0, 0xFA, 0xA9, 0x00, 0xC2, 0x02, 0x80, 0xF4}), 0x008001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SliceResult> replayed = two_slices(c.rom, false);
        std::vector<SliceResult> interpreted = two_slices(c.rom, true);
        ASSERT_EQ(replayed.size(), 2u);
        EXPECT_TRUE(replayed[0].recorded);
        EXPECT_FALSE(interpreted[0].recorded);
        EXPECT_EQ(replayed[1].resume_pc, c.second_exit);
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(replayed[i].resume_pc, interpreted[i].resume_pc);
            EXPECT_EQ(replayed[i].master, interpreted[i].master);
            EXPECT_EQ(replayed[i].steps, interpreted[i].steps);
            EXPECT_EQ(replayed[i].a, interpreted[i].a);
        }
    }
}

}  // namespace
