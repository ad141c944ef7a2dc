// Audio statistics (drop runs, the once-a-second line) and the APU port
// event ring with its change detection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/audio/apu_port_events.h"
#include "runtime/audio/audio_stats.h"
#include "runtime/common/runtime_options.h"

namespace {

// Checks how dropped frames are grouped into runs: a kept frame or a consume ends a run, and the
// next drop opens a new one. The counters are global and keep growing across tests, so each case
// compares them with a copy taken just before it.
TEST(AudioStats, DropRunsAndAudibleDrops) {
    struct Frame {
        int16_t left, right;
        bool dropped;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        bool consume_after_second;
        uint64_t dropped, audible, runs;
    };
    // A drop is audible when either channel goes beyond 256 in size. In the last case 300 and -257
    // count, while 256 with -256 does not, which gives 2.
    const Case cases[] = {
        {"three drops in a row", {{0, 0, true}, {0, 0, true}, {0, 0, true}}, false, 3, 0, 1},
        {"a kept frame splits the run", {{0, 0, true}, {0, 0, false}, {0, 0, true}}, false, 2, 0, 2},
        {"a consume splits the run", {{0, 0, true}, {0, 0, true}, {0, 0, true}}, true, 3, 0, 2},
        {"loud and quiet drops", {{300, 0, true}, {256, -256, true}, {0, -257, true}}, false, 3, 2, 1},
    };
    for (const Case& c : cases) {
        // The copy is taken after this kept frame, so the frame itself stays out of the
        // differences.
        audio_stats_produce(0, 0, false, 0);   // close any run left open
        AudioStats before = g_audio_stats;
        for (size_t i = 0; i < c.frames.size(); i++) {
            audio_stats_produce(c.frames[i].left, c.frames[i].right, c.frames[i].dropped, 100);
            if (c.consume_after_second && i == 1) audio_stats_consume(0, 1, 0);
        }
        EXPECT_EQ(g_audio_stats.dropped - before.dropped, c.dropped) << c.name;
        EXPECT_EQ(g_audio_stats.dropped_audible - before.dropped_audible, c.audible) << c.name;
        EXPECT_EQ(g_audio_stats.drop_runs - before.drop_runs, c.runs) << c.name;
        // Dropped frames count as produced too, so the total equals the number of frames in the
        // case.
        EXPECT_EQ(g_audio_stats.produced - before.produced, c.frames.size()) << c.name;
    }
}

TEST(AudioStats, ALongDropRunRestartsAfterSixteenThousandEvents) {
    audio_stats_produce(0, 0, true, 0);
    uint64_t runs = g_audio_stats.drop_runs;
    for (int i = 0; i < 16384; i++) audio_stats_count_event();
    // Still the same run at 16,384 events. The limit is measured from the start of the run and not
    // from its latest drop, so a single further event is enough for the next drop to open a new
    // run.
    audio_stats_produce(0, 0, true, 0);
    EXPECT_EQ(g_audio_stats.drop_runs, runs);
    audio_stats_count_event();
    audio_stats_produce(0, 0, true, 0);
    EXPECT_EQ(g_audio_stats.drop_runs, runs + 1);
    audio_stats_dsp_write(0x4C, 0);   // an S-DSP register write ends it
    EXPECT_FALSE(audio_stats_drop_run_open());
}

TEST(AudioStats, ContextAndCounters) {
    AudioStats before = g_audio_stats;
    // The context is a global that decides which producer a frame is credited to. It is set back
    // to none before the second frame, so prod_cpu grows by one, not two.
    audio_stats_set_context(kAudioContextCpuSync);
    audio_stats_produce(1, 1, false, 9000);
    audio_stats_set_context(kAudioContextNone);
    audio_stats_produce(1, 1, false, 10);
    audio_stats_underflow(5, 37);
    audio_stats_priming(0);
    audio_stats_consume(0, 20, 3);
    EXPECT_EQ(g_audio_stats.prod_cpu - before.prod_cpu, 1u);
    EXPECT_EQ(g_audio_stats.prod_audio, 0u);
    // The high-water mark is a maximum: the later frame at a fill of 10 does not lower it, and
    // other tests may have raised it further.
    EXPECT_GE(g_audio_stats.hiwater, 9000u);
    EXPECT_EQ(g_audio_stats.underflows - before.underflows, 1u);
    EXPECT_EQ(g_audio_stats.missing_frames - before.missing_frames, 37u);
    EXPECT_EQ(g_audio_stats.priming - before.priming, 1u);
    EXPECT_EQ(g_audio_stats.consumed - before.consumed, 20u);
    EXPECT_EQ(g_audio_stats.consume_calls - before.consume_calls, 1u);
}

// The column order here must match the values in the expected lines below, and its length is used
// to cut the header off the output.
const char* kHeader =
    "# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls occupancy "
    "hiwater prod_cpu prod_audio missing_frames priming longest_silence_ms\n";

// Each case runs in a fresh process: the output choice is made once.
TEST(AudioStatsDeathTest, OutputChoiceFromTheSwitch) {
    // The threadsafe style starts the test program again for each EXPECT_EXIT, so a choice made by
    // one value cannot leak into the next.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto produce_with = [](const char* value) {
        g_runtime_options.audio_stats = value;
        // The first frame triggers the header and a line at once. That is why the expected line
        // shows 1 produced and a fill of 7, not 2 and 8.
        audio_stats_produce(0, 0, false, 7);
        audio_stats_produce(0, 0, false, 8);   // within the same second: no line
        fflush(stderr);
        exit(0);
    };
    EXPECT_EXIT(produce_with("1"), testing::ExitedWithCode(0),
                "^# ms produced consumed .* priming longest_silence_ms\n[0-9]+ 1 0 0 0 0 0 0 7 7 0 0 0 0 0.0\n$");
    EXPECT_EXIT(produce_with("0"), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(produce_with(""), testing::ExitedWithCode(0), "^$");

    std::string path = std::string(TESSERA_TEST_OUTPUT) + "/stats.log";
    std::filesystem::create_directories(TESSERA_TEST_OUTPUT);
    // The child process runs this line again before it reaches its own case, so the file holds
    // just the old line when the statistics open it.
    std::ofstream(path) << "old line\n";
    EXPECT_EXIT(produce_with(path.c_str()), testing::ExitedWithCode(0), "^$");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    ASSERT_EQ(s.rfind("old line\n", 0), 0u) << "the file is appended to";
    // 9 is the length of the old line with its newline.
    EXPECT_EQ(s.substr(9, strlen(kHeader)), kHeader);
    EXPECT_NE(s.find(" 1 0 0 0 0 0 0 7 7 0 0 0 0 0.0\n"), std::string::npos) << s;
}

TEST(AudioStats, LineFormat) {
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    audio_stats_write_header(out);
    // Ends any silent run still open, so the run below starts from zero.
    audio_stats_sound();
    // 3204 / 32040 = 0.1 s, printed as 100.0 in the last column.
    audio_stats_silence(3204, false);  // 100.1 ms at 32,040 Hz, still open
    audio_stats_write_line(out, 123456, 42);
    // The same stream is read back, and C requires a reposition between writing and reading.
    rewind(out);
    char buf[512] = {};
    fread(buf, 1, sizeof(buf) - 1, out);
    fclose(out);
    std::string s = buf;
    EXPECT_EQ(s.substr(0, strlen(kHeader)), kHeader);
    std::string line = s.substr(strlen(kHeader));
    // Earlier tests have moved the counters by unknown amounts, so the expected line is built from
    // their live values.
    const AudioStats& st = g_audio_stats;
    char expected[400];
    snprintf(expected, sizeof(expected), "123456 %llu %llu %llu %llu %llu %llu %llu 42 %u %llu %llu %llu %llu 100.0\n",
             (unsigned long long)st.produced, (unsigned long long)st.consumed,
             (unsigned long long)st.dropped, (unsigned long long)st.dropped_audible,
             (unsigned long long)st.drop_runs, (unsigned long long)st.underflows,
             (unsigned long long)st.consume_calls, st.hiwater, (unsigned long long)st.prod_cpu,
             (unsigned long long)st.prod_audio, (unsigned long long)st.missing_frames,
             (unsigned long long)st.priming);
    EXPECT_EQ(line, expected);
    EXPECT_EQ(audio_stats_open_output("/nonexistent-dir/stats.log"), nullptr);
    // Closes the silent run left open above, so it does not grow into the next test.
    audio_stats_sound();
}

TEST(AudioStats, SilentRunsAndGaps) {
    struct Step {
        uint32_t silent;  // 0: sound
        bool gap;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        uint64_t longest;  // since the last line
        uint64_t gaps;
        const char* log;
    };
    // One step flagged as a gap marks its whole run, which is counted only once sound returns. In
    // the second case 100 + 800 = 900 frames, or 900 / 32.04 = 28.1 ms. The last case never
    // returns to sound, so it has a length but no gap.
    const Case cases[] = {
        {"priming is silence but no gap", {{800, false}, {800, false}, {0, false}}, 1600, 0, ""},
        {"an underflow's run is a gap with the priming after it",
         {{0, false}, {100, true}, {800, false}, {0, false}},
         900,
         1,
         "[audio] gap: 28.1 ms of silence after an underflow (1 so far)\n"},
        {"the longest of two runs", {{300, true}, {0, false}, {500, false}, {0, false}}, 500, 1, ""},
        {"an open run counts with its length so far", {{0, false}, {250, true}}, 250, 0, ""},
    };
    for (const Case& c : cases) {
        audio_stats_sound();
        FILE* sink = tmpfile();
        // Writing a line restarts the longest-silence measure. The sound() call before it matters,
        // since an open run would otherwise carry its length into this case.
        audio_stats_write_line(sink, 0, 0);  // starts the measure
        fclose(sink);
        uint64_t gaps = g_audio_stats.gaps;
        g_audio_stats.gaps = 0;  // the first gap logs
        testing::internal::CaptureStderr();
        for (const Step& st : c.steps) {
            if (st.silent) audio_stats_silence(st.silent, st.gap);
            else audio_stats_sound();
        }
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(audio_stats_longest_silence(), c.longest) << c.name;
        EXPECT_EQ(g_audio_stats.gaps, c.gaps) << c.name;
        // Only a case that gives a log text compares it; the others check just the length and the
        // gap count.
        if (c.log[0]) {
            EXPECT_EQ(log, c.log) << c.name;
        }
        // Adds the saved count back, so the global total goes on as if it had not been zeroed.
        g_audio_stats.gaps += gaps;
    }
    audio_stats_sound();
}

uint64_t events_pushed() { return g_apu_port_events.index; }

// The index counts all pushes and is reduced to a ring position only here. At least one push must
// have happened. The reference shows a newer event once the ring has come round to that entry.
const ApuPortEvent& last_event() {
    return g_apu_port_events.entries[(g_apu_port_events.index - 1) % kApuPortEventCount];
}

TEST(ApuPortEvents, ReadsRecordOnlyChangesOrRefreshedPorts) {
    // The SPC700 side.
    uint64_t n = events_pushed();
    apu_stats_spc_port_read(2, 0x31);
    apu_stats_spc_port_read(2, 0x31);
    EXPECT_EQ(events_pushed() - n, 1u);
    EXPECT_EQ(last_event().kind, kApuEventSpcRead);
    EXPECT_EQ(last_event().port, 2);
    EXPECT_EQ(last_event().value, 0x31);
    apu_stats_port_applied(2, 0x31);   // the CPU refreshed the latch
    // Taken after the applied value, which records an event of its own.
    n = events_pushed();
    apu_stats_spc_port_read(2, 0x31);
    EXPECT_EQ(events_pushed() - n, 1u);

    // Writes record changes; any write refreshes the port for the CPU.
    apu_stats_spc_port_write(1, 0x44);
    // The first write may or may not be a change, depending on earlier state, so counting starts
    // after it.
    n = events_pushed();
    apu_stats_spc_port_write(1, 0x44);
    EXPECT_EQ(events_pushed() - n, 0u);
    // The repeated write recorded nothing but still refreshed the port, so this read is recorded
    // even if the CPU has seen the value before.
    apu_stats_cpu_port_read(1, 0x44);
    EXPECT_EQ(events_pushed() - n, 1u);
    EXPECT_EQ(last_event().kind, kApuEventCpuRead);
    apu_stats_cpu_port_read(1, 0x44);
    EXPECT_EQ(events_pushed() - n, 1u);

    // CPU writes and applied values always record.
    n = events_pushed();
    apu_stats_cpu_port_write(0, 0xCC);
    apu_stats_cpu_port_write(0, 0xCC);
    EXPECT_EQ(events_pushed() - n, 2u);
    EXPECT_STREQ(apu_event_kind_name(last_event().kind), "cpu_wr");
    EXPECT_STREQ(apu_event_kind_name(8), "cpu_ap");
    EXPECT_STREQ(apu_event_kind_name(3), "?");
}

void fake_beam(int16_t* line, int16_t* h) {
    *line = 225;
    *h = 1023;
}

TEST(ApuPortEvents, EntriesCarryTheSampleCountAndTheBeam) {
    apu_events_set_annotator(fake_beam);
    audio_stats_produce(0, 0, false, 0);
    apu_events_push(kApuEventApplied, 3, 0x9A);
    // The annotator is global. Without one, a later push stores 0 as its beam position.
    apu_events_set_annotator(nullptr);
    const ApuPortEvent& e = last_event();
    EXPECT_EQ(e.sample, g_audio_stats.produced);
    EXPECT_EQ(e.scanline, 225);
    EXPECT_EQ(e.hpos, 1023);
    apu_events_push(kApuEventApplied, 3, 0x9B);
    EXPECT_EQ(last_event().scanline, 0);
}

TEST(ApuPortEvents, CopyKeepsTheNewestRing) {
    // Restarting the count makes the indices below absolute: 70,000 pushes into 65,536 entries
    // leave 70000 - 65536 = 4,464 as the oldest.
    g_apu_port_events.index = 0;
    for (uint32_t i = 0; i < 70000; i++) apu_events_push(kApuEventCpuWrite, i & 3, static_cast<uint8_t>(i));
    // Static because 65,536 entries are too much to put on the stack.
    static ApuPortEvent out[kApuPortEventCount];
    uint64_t oldest = 0, newest = 0;
    uint32_t n = apu_events_copy(0, kApuPortEventCount, out, &oldest, &newest);
    EXPECT_EQ(n, 65536u);
    EXPECT_EQ(oldest, 4464u);
    // The newest index is one past the last event, so a reader can pass it as the start of its
    // next copy.
    EXPECT_EQ(newest, 70000u);
    EXPECT_EQ(out[0].value, static_cast<uint8_t>(4464));
    EXPECT_EQ(out[n - 1].value, static_cast<uint8_t>(69999));
    // From a later index and with a smaller room.
    n = apu_events_copy(69990, 5, out, &oldest, &newest);
    EXPECT_EQ(n, 5u);
    // A small room is filled forward from the requested index, giving 69,990 to 69,994 and not the
    // five newest.
    EXPECT_EQ(out[0].value, static_cast<uint8_t>(69990));
    EXPECT_EQ(apu_events_copy(70000, 10, out, nullptr, nullptr), 0u);

    // Starts at 1 to show that the call clears the flag even when it returns no events.
    uint8_t overflow = 1;
    EXPECT_EQ(transfer_events_for_frame(3, nullptr, 0, &overflow), 0u);
    EXPECT_EQ(overflow, 0);
}

}  // namespace
