// Process-wide counters of the audio path and the once-a-second statistics
// line that TESSERA_AUDIO_STATS asks for. Fed under the audio lock.
#pragma once
#include <cstdint>
#include <cstdio>

struct AudioStats {
    uint64_t produced;          // frames offered to the output ring
    uint64_t prod_cpu;          // ... while the context was CPU-side sync
    uint64_t prod_audio;        // ... while the context was 2 (never set here)
    uint64_t dropped;           // offered frames the full ring refused
    uint64_t dropped_audible;   // dropped frames with a sample outside -256..256
    uint64_t drop_runs;
    uint32_t hiwater;           // largest occupancy reported with a frame
    uint64_t consumed;
    uint64_t consume_calls;
    uint64_t underflows;
    uint64_t missing_frames;
    uint64_t priming;
    uint64_t cpu_sync_cycles;   // APU cycles run by CPU-side synchronisation
    uint64_t gaps;              // silent runs an underflow began after playback had started
    uint64_t longest_gap;       // output frames of the longest of them
};

enum : uint8_t {
    kAudioContextNone = 0,
    kAudioContextCpuSync = 1,
};

extern AudioStats g_audio_stats;

void audio_stats_produce(int16_t left, int16_t right, bool dropped, uint32_t occupancy);
void audio_stats_consume(uint32_t old_read_index, uint32_t frames_consumed, uint32_t frames_left);
void audio_stats_priming(uint32_t pending_frames);
void audio_stats_underflow(uint32_t pending_frames, uint32_t missing_frames);
void audio_stats_dsp_write(uint8_t reg, uint8_t value);
void audio_stats_set_context(uint8_t context);
void audio_stats_add_cycles(uint64_t apu_cycles);

// Output frames the audio path filled without sound from the ring (before
// priming, while re-priming, fading out); gap marks the run as one that an
// underflow began after playback had started.
void audio_stats_silence(uint32_t frames, bool gap);
// Sound from the ring reached the output again: the silent run ends, and a
// gap is reported on standard error (the first, second, fourth ...).
void audio_stats_sound();
// The longest silent run since the last statistics line, in output frames
// (an open run counts with its length so far).
uint64_t audio_stats_longest_silence();

// The event counter that bounds a drop run (run starts, consumes, S-DSP
// register writes and port events count one each).
void audio_stats_count_event();
// True while a drop run is open.
bool audio_stats_drop_run_open();

// The output the variable's value selects: null for none (unset, empty,
// "0", or a file that cannot be opened), standard error for "1", else that
// file opened for appending.
FILE* audio_stats_open_output(const char* value);
void audio_stats_write_header(FILE* out);
// The line ends with the longest silence since the previous line in ms at
// the host rate; writing it starts the next line's measure.
void audio_stats_write_line(FILE* out, uint64_t now_ms, uint32_t occupancy);
