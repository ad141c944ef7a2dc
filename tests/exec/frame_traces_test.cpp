// The opt-in traces of the frame road: the byte traces (work RAM, audio
// RAM and the S-DSP registers), one JSON line per byte that changed since
// the last traced frame, every byte on the first, flushed every 30 frames;
// and the raw dump of the S-DSP output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/exec/dsp_output_dump.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/snes.h"
#include "tests/support/headless_machine.h"
#include "tests/support/runtime_switches.h"
#include "tests/support/temp_dir.h"

namespace {

struct TraceLine {
    unsigned frame, address, old_value, value;
};

// The lines of the file; a line that is not exactly in the trace's format
// fails the test.
std::vector<TraceLine> read_trace(const std::string& path, bool* ends_with_newline) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    *ends_with_newline = !text.empty() && text.back() == '\n';
    std::vector<TraceLine> lines;
    std::istringstream rows(text);
    for (std::string row; std::getline(rows, row);) {
        TraceLine t{};
        EXPECT_EQ(sscanf(row.c_str(), "{\"f\":%u,\"adr\":\"0x%x\",\"old\":\"0x%x\",\"val\":\"0x%x\"}", &t.frame,
                         &t.address, &t.old_value, &t.value),
                  4)
            << row;
        char again[96];
        snprintf(again, sizeof again, "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}", t.frame,
                 t.address, t.old_value, t.value);
        EXPECT_EQ(row, again);
        lines.push_back(t);
    }
    return lines;
}

TEST(FrameTraces, FirstFrameListsEveryByteAndLaterFramesOnlyTheChanges) {
    std::string rom = headless_demo_rom_path();
    if (rom.empty()) GTEST_SKIP() << "the demo ROM was not built";
    TempDir dir;
    struct Trace {
        const char* variable;
        const char* file;
        unsigned length;
        bool changes;  // the demo changes it after its first frame
    };
    const Trace traces[] = {
        {"TESSERA_WRAM_TRACE_FILE", "wram.jsonl", 8192, true},
        {"TESSERA_APURAM_TRACE_FILE", "aram.jsonl", 65536, false},
        {"TESSERA_DSPREG_TRACE_FILE", "dspreg.jsonl", 128, true},
    };
    clear_runtime_switches();
    for (const Trace& t : traces) setenv(t.variable, dir.file(t.file).c_str(), 1);
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    clear_runtime_switches();
    headless_run_frames(30);

    for (const Trace& t : traces) {
        SCOPED_TRACE(t.variable);
        bool complete = false;
        std::vector<TraceLine> lines = read_trace(dir.file(t.file), &complete);
        EXPECT_TRUE(complete) << "the 30th traced frame flushes the file";
        ASSERT_GE(lines.size(), t.length);
        for (unsigned i = 0; i < t.length; i++) {
            EXPECT_EQ(lines[i].frame, 1u);
            EXPECT_EQ(lines[i].address, i);
            EXPECT_EQ(lines[i].old_value, 0u);
        }
        // Later frames name each changed byte once, with the value the
        // trace last gave it.
        std::vector<unsigned> replay(t.length);
        for (unsigned i = 0; i < t.length; i++) replay[i] = lines[i].value;
        std::map<unsigned, unsigned> changes_per_frame;
        for (size_t i = t.length; i < lines.size(); i++) {
            const TraceLine& l = lines[i];
            ASSERT_GT(l.frame, 1u);
            ASSERT_LE(l.frame, 30u);
            ASSERT_LT(l.address, t.length);
            EXPECT_EQ(l.old_value, replay[l.address]) << "frame " << l.frame << " byte " << l.address;
            EXPECT_NE(l.old_value, l.value);
            replay[l.address] = l.value;
            changes_per_frame[l.frame]++;
        }
        if (t.changes) {
            EXPECT_FALSE(changes_per_frame.empty());
        }
        if (t.length == 8192) {
            for (unsigned i = 0; i < t.length; i++) ASSERT_EQ(replay[i], g_snes->wram[i]) << "work RAM byte " << i;
        }
    }
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the S-DSP makes in frames 2 to frames of a fresh boot: taken from the
// output ring after every frame, so that the ring never fills.
bool made_from_the_second_frame(const std::string& rom, int frames, std::vector<int16_t>* made, std::string* why) {
    clear_runtime_switches();
    if (!headless_boot(rom, why)) return false;
    headless_run_frames(1);
    headless_drain_audio(made);
    made->clear();
    for (int i = 1; i < frames; i++) {
        headless_run_frames(1);
        headless_drain_audio(made);
    }
    return true;
}

// The dump against what the S-DSP made, with the output ring taken after
// every frame as a device keeps up, and never taken (a run that outgoes the
// device, or one without a device): the ring then fills and drops the
// frames made since, the dump never does.
TEST(FrameTraces, DspOutputDumpHoldsEveryStereoFrameMadeFromTheSecondFrameOn) {
    std::string rom = headless_demo_rom_path();
    if (rom.empty()) GTEST_SKIP() << "the demo ROM was not built";
    constexpr int kFrames = 120;
    std::vector<int16_t> made;
    std::string why;
    ASSERT_TRUE(made_from_the_second_frame(rom, kFrames, &made, &why)) << why;
    ASSERT_GT(made.size(), 2u * 8192) << "more than the ring holds";

    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "ring taken after every frame" : "ring never taken");
        TempDir dir;
        const std::string path = dir.file("dsp.raw");
        clear_runtime_switches();
        setenv("TESSERA_DSPOUT", path.c_str(), 1);
        ASSERT_TRUE(headless_boot(rom, &why)) << why;
        clear_runtime_switches();
        std::vector<int16_t> device;
        for (int i = 0; i < kFrames; i++) {
            headless_run_frames(1);
            if (taken) headless_drain_audio(&device);
        }
        dsp_output_dump_finish();
        EXPECT_FALSE(dsp_output_dump_failed());

        std::vector<uint8_t> file = read_bytes(path);
        ASSERT_EQ(file.size(), made.size() * 2) << "4 bytes per stereo frame made from the second frame on";
        for (size_t i = 0; i < made.size(); i++) {
            const int16_t sample = (int16_t)(uint16_t)(file[i * 2] | file[i * 2 + 1] << 8);
            ASSERT_EQ(sample, made[i]) << (i % 2 ? "right" : "left") << " of stereo frame " << i / 2;
        }
        dsp_output_dump_restart();
    }
    bool sound = false;
    for (int16_t sample : made) sound = sound || sample != 0;
    EXPECT_TRUE(sound) << "the demo's music is in the dump";
}

TEST(FrameTraces, ADspOutputDumpThatCannotBeOpenedSaysSoAndStaysOff) {
    std::string rom = headless_demo_rom_path();
    if (rom.empty()) GTEST_SKIP() << "the demo ROM was not built";
    TempDir dir;
    const std::string path = dir.file("no-such-folder/dsp.raw");
    clear_runtime_switches();
    setenv("TESSERA_DSPOUT", path.c_str(), 1);
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    clear_runtime_switches();
    const uint32_t frames_before = g_frame_counter;
    testing::internal::CaptureStderr();
    headless_run_frames(3);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[dspout] cannot open " + path + ": No such file or directory; the S-DSP output dump is off\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("[dspout]"), said.rfind("[dspout]")) << "said once";
    EXPECT_TRUE(dsp_output_dump_failed()) << "the run's end says the dump could not be written";
    EXPECT_EQ(g_frame_counter - frames_before, 3u) << "the frames run on";
}

}  // namespace
