/*
 * Keeps running totals of the audio path and prints them as text lines at least a second apart.
 * Offered frames drive the printing: audio_stats_produce updates the totals, chooses the output on
 * its first call and writes a line once the interval has passed. Consumed frames and S-DSP writes
 * advance a shared event counter and end an open run of dropped frames. Silence and sound reports
 * measure silent runs, whose longest length goes into the next line. The totals and the private
 * state are plain globals without locking here, so callers must serialise their calls.
 */
#include "runtime/audio/audio_stats.h"

#include <cstring>

#include "runtime/audio/audio_resampler.h"
#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"

AudioStats g_audio_stats;

namespace {

constexpr uint64_t kDropRunEventLimit = 16384;
constexpr uint64_t kLineIntervalMs = 1000;

struct AudioStatsState {
    uint8_t context;
    uint64_t events;
    bool run_open;
    uint64_t run_start;       // event count when the open run began
    bool line_seen;           // a line point has passed
    uint64_t last_line_ms;
    FILE* out;
    uint64_t silent_run;        // output frames of the open silent run
    bool run_is_gap;
    uint64_t longest_since_line;
};

AudioStatsState g_stats_state;

void audio_stats_close_run() { g_stats_state.run_open = false; }

// Both limits count as quiet: 256 and -256 are inside, 257 is outside.
bool audio_stats_outside_quiet(int16_t v) { return v < -256 || v > 256; }

}  // namespace

// Unlike a consume or an S-DSP write, this leaves an open drop run open.
void audio_stats_count_event() { g_stats_state.events++; }
bool audio_stats_drop_run_open() { return g_stats_state.run_open; }

void audio_stats_set_context(uint8_t context) { g_stats_state.context = context; }
void audio_stats_add_cycles(uint64_t apu_cycles) { g_audio_stats.cpu_sync_cycles += apu_cycles; }

FILE* audio_stats_open_output(const char* value) {
    if (!value || !*value || strcmp(value, "0") == 0) return nullptr;
    if (strcmp(value, "1") == 0) return stderr;
    return fopen(value, "a");
}

// The column names must stay in the order in which audio_stats_write_line prints its values.
void audio_stats_write_header(FILE* out) {
    fputs("# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls "
          "occupancy hiwater prod_cpu prod_audio missing_frames priming longest_silence_ms\n",
          out);
    fflush(out);
}

// For example, 480 frames at a host rate of 48,000 are 10 ms.
static double frames_to_ms(uint64_t frames) { return 1000.0 * static_cast<double>(frames) / g_host_audio_rate; }

void audio_stats_silence(uint32_t frames, bool gap) {
    AudioStatsState& st = g_stats_state;
    if (frames == 0) return;
    // Only the first report of a run can mark it as a gap. A run that began without the mark stays
    // unmarked even if later reports set gap.
    if (gap && st.silent_run == 0) st.run_is_gap = true;
    st.silent_run += frames;
}

void audio_stats_sound() {
    AudioStatsState& st = g_stats_state;
    if (st.silent_run == 0) return;
    // The finished run is folded into the maximum before its length is cleared below.
    if (st.silent_run > st.longest_since_line) st.longest_since_line = st.silent_run;
    if (st.run_is_gap) {
        AudioStats& s = g_audio_stats;
        s.gaps++;
        if (st.silent_run > s.longest_gap) s.longest_gap = st.silent_run;
        // Powers of two only: a device that keeps starving must not flood the log.
        if ((s.gaps & (s.gaps - 1)) == 0)
            fprintf(stderr, "[audio] gap: %.1f ms of silence after an underflow (%llu so far)\n",
                    frames_to_ms(st.silent_run), static_cast<unsigned long long>(s.gaps));
    }
    st.silent_run = 0;
    st.run_is_gap = false;
}

uint64_t audio_stats_longest_silence() {
    const AudioStatsState& st = g_stats_state;
    return st.silent_run > st.longest_since_line ? st.silent_run : st.longest_since_line;
}

void audio_stats_write_line(FILE* out, uint64_t now_ms, uint32_t occupancy) {
    const AudioStats& s = g_audio_stats;
    // The value is read before the reset. An open silent run keeps its length, so a silence that
    // spans two lines is counted from its start in the second one too.
    double longest_ms = frames_to_ms(audio_stats_longest_silence());
    g_stats_state.longest_since_line = 0;
    fprintf(out, "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu %llu %llu %.1f\n",
            static_cast<unsigned long long>(now_ms), static_cast<unsigned long long>(s.produced),
            static_cast<unsigned long long>(s.consumed), static_cast<unsigned long long>(s.dropped),
            static_cast<unsigned long long>(s.dropped_audible),
            static_cast<unsigned long long>(s.drop_runs),
            static_cast<unsigned long long>(s.underflows),
            static_cast<unsigned long long>(s.consume_calls), occupancy, s.hiwater,
            static_cast<unsigned long long>(s.prod_cpu),
            static_cast<unsigned long long>(s.prod_audio),
            static_cast<unsigned long long>(s.missing_frames),
            static_cast<unsigned long long>(s.priming), longest_ms);
    fflush(out);
}

void audio_stats_produce(int16_t left, int16_t right, bool dropped, uint32_t occupancy) {
    AudioStats& s = g_audio_stats;
    AudioStatsState& st = g_stats_state;
    if (dropped) {
        // Consecutive drops share one run until more than 16,384 events have passed since it
        // began. Consumes and S-DSP writes close the run themselves, so while it is open only
        // audio_stats_count_event widens that distance. With run_start at 10, a drop at event
        // 16,394 still belongs to the run and one at 16,395 starts another.
        if (!st.run_open || st.events - st.run_start > kDropRunEventLimit) {
            st.events++;
            st.run_open = true;
            st.run_start = st.events;
            s.drop_runs++;
        }
        s.dropped++;
        if (audio_stats_outside_quiet(left) || audio_stats_outside_quiet(right)) s.dropped_audible++;
    } else {
        audio_stats_close_run();
    }
    // Dropped frames are included, so produced counts frames offered, not frames stored.
    s.produced++;
    if (st.context == 1) s.prod_cpu++;
    else if (st.context == 2) s.prod_audio++;
    if (occupancy > s.hiwater) s.hiwater = occupancy;

    // Once the choice fell on no output, no line will ever be written.
    if (st.line_seen && !st.out) return;
    uint64_t now = os_monotonic_ms();
    // The first call skips this test, so the first line is written at once.
    if (st.line_seen && now - st.last_line_ms < kLineIntervalMs) return;
    if (!st.line_seen) {
        // The choice is made once, at the first line point.
        st.out = audio_stats_open_output(g_runtime_options.audio_stats.c_str());
        if (st.out) audio_stats_write_header(st.out);
    }
    // Set even when no output was chosen, which lets later calls return before reading the clock.
    // The next interval counts from now, so a long pause is followed by one line, not a burst.
    st.line_seen = true;
    st.last_line_ms = now;
    if (st.out) audio_stats_write_line(st.out, now, occupancy);
}

// dsp_ring_consume returns early when nothing is taken, so its empty requests do not raise
// consume_calls.
void audio_stats_consume(uint32_t, uint32_t frames_consumed, uint32_t) {
    g_audio_stats.consumed += frames_consumed;
    g_audio_stats.consume_calls++;
    g_stats_state.events++;
    audio_stats_close_run();
}

void audio_stats_priming(uint32_t) { g_audio_stats.priming++; }

void audio_stats_underflow(uint32_t, uint32_t missing_frames) {
    g_audio_stats.underflows++;
    g_audio_stats.missing_frames += missing_frames;
}

void audio_stats_dsp_write(uint8_t, uint8_t) {
    g_stats_state.events++;
    audio_stats_close_run();
}
