// The opt-in byte traces of the frame road (work RAM, audio RAM and the
// S-DSP registers): one JSON line per byte that changed since the last
// traced frame, every byte on the first, flushed every 30 frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/audio/apu.h"
#include "runtime/audio/dsp.h"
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

}  // namespace
