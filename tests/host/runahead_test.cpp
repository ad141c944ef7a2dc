// Snapshots and run-ahead: a restore returns the machine to the cycle it
// was captured at, run-ahead frames leave the machine exactly where
// ordinary frames do and show the picture N frames ahead, and run-ahead
// switches itself off when it cannot work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/saves/runahead.h"
#include "host/saves/snapshot.h"
#include "runtime/common/frame_count.h"
#include "runtime/exec/game_info.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes_settings.h"
#include "tests/host/machine_state_support.h"

namespace {

// What one frame leaves behind.
struct FrameRecord {
    uint32_t frame_counter;
    uint64_t master_clock;
    uint64_t wram, aram, picture;
    std::vector<int16_t> audio;
};

FrameRecord record_frame() {
    FrameRecord r{g_frame_counter, g_snes->cpu_state.master_clock, headless_wram_hash(), aram_digest(),
                  headless_picture_hash(), {}};
    headless_drain_audio(&r.audio);
    return r;
}

// Right held for 20 frames, then released for 20.
uint32_t input_at(int frame) { return (frame / 20) % 2 ? 0x80u : 0u; }

void render_phase(void*, int) { snes_render_visible_lines(); }

struct RunAheadCase {
    const char* rom;
    int frames;
};

class RunAheadFrames : public ::testing::TestWithParam<RunAheadCase> {
protected:
    void TearDown() override {
        runahead_set_frames(0);
        runahead_set_frame_callback(nullptr, nullptr);
    }
};

TEST_P(RunAheadFrames, EqualOrdinaryFrames) {
    const RunAheadCase& c = GetParam();
    const int kFrames = 150;
    std::string why;
    if (!boot_or_skip(c.rom, &why)) GTEST_SKIP() << why;
    std::vector<FrameRecord> ordinary;
    for (int i = 0; i < kFrames + c.frames; i++) {
        snes_run_frame(input_at(i));
        snes_render_visible_lines();
        ordinary.push_back(record_frame());
    }

    ASSERT_TRUE(boot_or_skip(c.rom, &why)) << why;
    runahead_set_frame_callback(render_phase, nullptr);
    runahead_set_frames(c.frames);
    uint64_t generation = snes_state_generation();
    int pictures = 0;
    for (int i = 0; i < kFrames; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(runahead_run_frame(input_at(i)));
        FrameRecord ahead = record_frame();
        const FrameRecord& same = ordinary[i];
        ASSERT_EQ(ahead.frame_counter, same.frame_counter);
        ASSERT_EQ(ahead.master_clock, same.master_clock);
        ASSERT_EQ(ahead.wram, same.wram);
        ASSERT_EQ(ahead.aram, same.aram);
        ASSERT_TRUE(ahead.audio == same.audio) << "the look-ahead frames add no sound";
        // The look-ahead frames hold this frame's input: the picture is the
        // one N frames on wherever the input stays the same until then.
        if (input_at(i) == input_at(i + c.frames)) {
            ASSERT_EQ(ahead.picture, ordinary[i + c.frames].picture);
            pictures++;
        }
    }
    EXPECT_GT(pictures, kFrames / 2);
    EXPECT_EQ(runahead_active(), c.frames);
    EXPECT_EQ(snes_state_generation(), generation) << "a rollback is not a state load";
}

std::string run_ahead_name(const ::testing::TestParamInfo<RunAheadCase>& info) {
    std::string rom = info.param.rom;
    std::string name = rom.substr(rom.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (char& ch : name)
        if (ch == ' ') ch = '_';
    return name + "_" + std::to_string(info.param.frames);
}

INSTANTIATE_TEST_SUITE_P(Roms, RunAheadFrames,
                         ::testing::Values(RunAheadCase{"demo", 1}, RunAheadCase{"demo", 2}, RunAheadCase{"demo", 4},
                                           RunAheadCase{"peterlemon/audio-demos/Twinkle.sfc", 1},
                                           RunAheadCase{"peterlemon/audio-demos/Twinkle.sfc", 2},
                                           RunAheadCase{"peterlemon/audio-demos/Twinkle.sfc", 4},
                                           RunAheadCase{"cx4 counter", 1}, RunAheadCase{"cx4 counter", 3}),
                         run_ahead_name);

class RunAheadSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!boot_or_skip("demo", &why)) GTEST_SKIP() << why;
        runahead_set_frames(0);
    }
    void TearDown() override {
        unsetenv("TESSERA_RUNAHEAD");
        runahead_set_frames(0);
        runahead_set_frame_callback(nullptr, nullptr);
        g_game_info = saved_info;
    }
    GameInfo* saved_info = g_game_info;
};

TEST_F(RunAheadSwitch, EnvironmentValuesAreClamped) {
    struct Case {
        const char* value;
        int32_t before;
        int frames;
        const char* message;  // printed on stderr, "" for nothing
    };
    const Case cases[] = {
        {"9", 0, 4, "[runahead] 4 frame(s)\n"},
        {"2", 0, 2, "[runahead] 2 frame(s)\n"},
        {"-3", 2, 0, "[runahead] 0 frame(s) (off)\n"},
        {"-3", 0, 0, ""},
        {"many", 3, 0, "[runahead] 0 frame(s) (off)\n"},
        {"", 3, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        runahead_set_frames(c.before);
        setenv("TESSERA_RUNAHEAD", c.value, 1);
        testing::internal::CaptureStderr();
        runahead_configure_from_env();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(runahead_active(), c.frames);
    }
}

// Each time it is switched on it says why it turns itself off.
TEST_F(RunAheadSwitch, WithoutAFrameCallbackItTurnsItselfOff) {
    for (int attempt = 0; attempt < 2; attempt++) {
        SCOPED_TRACE(attempt);
        runahead_set_frames(2);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(runahead_run_frame(0));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("host provided no frame capture"), std::string::npos);
        EXPECT_EQ(runahead_active(), 0);
    }
}

uint64_t cannot_snapshot() { return 0; }
int g_shown = 0;
void count_shown(void*, int phase) { g_shown += phase == 1; }

// A title that cannot be snapshotted still gets every frame run and shown;
// after 120 such frames in a row run-ahead stops trying, and so it does
// again when it is switched on again.
TEST_F(RunAheadSwitch, ATitleThatCannotBeSnapshottedTurnsItOff) {
    GameInfo info = *g_game_info;
    info.snapshot_extra_size = cannot_snapshot;
    g_game_info = &info;
    runahead_set_frame_callback(count_shown, nullptr);
    for (int attempt = 0; attempt < 2; attempt++) {
        SCOPED_TRACE(attempt);
        runahead_set_frames(1);
        g_shown = 0;
        uint32_t start = g_frame_counter;
        testing::internal::CaptureStderr();
        for (int i = 0; i < 119; i++) ASSERT_TRUE(runahead_run_frame(0));
        EXPECT_EQ(runahead_active(), 1);
        ASSERT_TRUE(runahead_run_frame(0));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot rewind the game's execution position"),
                  std::string::npos);
        EXPECT_EQ(runahead_active(), 0);
        EXPECT_EQ(g_shown, 120);
        EXPECT_EQ(g_frame_counter, start + 120);
    }
}

// ---- Snapshots ----

TEST_F(RunAheadSwitch, SnapshotRestoresTheCapturedCycle) {
    uint64_t bound = savestate_snapshot_size_bound();
    std::vector<uint8_t> buffer(bound);
    uint64_t length = savestate_snapshot_capture(buffer.data(), buffer.size());
    ASSERT_GT(length, (uint64_t)kSnapshotTailBytes);
    EXPECT_LE(length, bound);
    EXPECT_EQ(savestate_snapshot_capture(buffer.data(), length - 1), 0u);
    // The output ring is the one thing a restore keeps as it is.
    auto units = [] { return std::vector<uint64_t>{headless_wram_hash(), headless_vram_hash(), aram_digest()}; };
    std::vector<uint64_t> machine = units();
    CpuState cpu = g_snes->cpu_state;
    uint64_t generation = snes_state_generation();
    uint32_t frame = g_frame_counter, ring = snes_dsp_output_pos();
    headless_run_frames(3, 0x80);
    uint32_t ring_after = snes_dsp_output_pos();
    ASSERT_TRUE(savestate_snapshot_restore(buffer.data(), length));
    EXPECT_EQ(units(), machine);
    EXPECT_EQ(memcmp(&g_snes->cpu_state, &cpu, sizeof cpu), 0);
    EXPECT_EQ(g_frame_counter, frame);
    EXPECT_EQ(snes_state_generation(), generation);
    EXPECT_NE(ring, ring_after);
    EXPECT_EQ(snes_dsp_output_pos(), ring_after);

    headless_run_frames(2);
    uint64_t moved = machine_digest();
    std::vector<uint8_t> damaged = buffer;
    damaged[length - kSnapshotBlockBytes] = 'Y';
    EXPECT_FALSE(savestate_snapshot_restore(damaged.data(), length));
    EXPECT_EQ(machine_digest(), moved) << "a damaged block is refused before anything loads";
    EXPECT_FALSE(savestate_snapshot_restore(buffer.data(), kSnapshotTailBytes));
}

TEST_F(RunAheadSwitch, BlockFillAndApplyRoundTrip) {
    SnapshotBlock block, again;
    savestate_snapshot_block_fill(&block);
    EXPECT_EQ(memcmp(block.bytes, "XSNP", 4), 0);
    CpuState cpu = g_snes->cpu_state;
    g_snes->cpu_state.A ^= 0x1234;
    g_snes->cpu_state.master_clock += 999;
    g_frame_counter += 5;
    savestate_snapshot_block_apply(&block);
    EXPECT_EQ(g_snes->cpu_state.A, cpu.A);
    EXPECT_EQ(g_snes->cpu_state.master_clock, cpu.master_clock);
    savestate_snapshot_block_fill(&again);
    EXPECT_EQ(memcmp(block.bytes, again.bytes, sizeof block.bytes), 0);
}

}  // namespace
