// The audio device: its callback, the staging block that one refill of the
// S-DSP ring fills, the volume, the audio lock and the
// producer throttle that keeps the emulation from running far ahead of
// playback.
#pragma once
#include <cstdint>
#include <string>

extern uint32_t g_audio_device;       // 0 without an open device
extern int32_t g_audio_device_rate;   // rate SDL granted, 0 without audio
extern int32_t g_mix_level;           // 0..128, 128 unity gain

// Frames of one staging block: one guest frame at the device rate.
int32_t audio_block_frames_for_rate(int32_t rate);
// The rates a device is opened at, and the one taken for any other.
constexpr int32_t kAudioLowestRate = 11025, kAudioHighestRate = 48000, kAudioFallbackRate = 44100;
// Its period in frames: a power of two up to what SDL takes in 16 bits.
constexpr int32_t kAudioLargestPeriod = 32768, kAudioFallbackPeriod = 2048;
// The rate the device is opened at for a configured AudioFreq: the
// fallback for one outside the device's rates.
int32_t audio_device_rate(int32_t configured);
int32_t audio_mix_level_for_volume(int32_t volume);
void audio_set_volume();
void audio_step_volume(int32_t steps);

// The recursive mutex; false when it cannot be made.
bool audio_create_lock();
void audio_destroy_lock();
// The lock the host installs as the runtime's (runtime/hooks.h).
void host_audio_lock();
void host_audio_unlock();
// This thread's nesting depth, and whether it may run the throttle.
int32_t audio_lock_depth();
void audio_set_throttle_armed(bool armed);

// Opens the default playback device (paused); false after the refusal was
// printed and shown in a window (closed by the player) with its fix, which
// names the configuration file.
bool audio_open_device(const char* config_path);
// Whether the default playback device opens with the configured format (it
// is closed again at once); the reason in *why when it does not.
bool audio_device_probe(std::string* why);
void audio_close_device();
void audio_pause_device(bool paused);
void audio_reset_on_resume();
void audio_producer_throttle();

// What one callback reads: the ring's fill, one resampled block, and the
// underflow count. The device uses the machine's ring; tests give a fake.
struct AudioSource {
    void* context;
    uint32_t (*available)(void* context);
    void (*pull)(void* context, int16_t* block, int32_t frames);
    void (*underflow)(void* context, uint32_t available, uint32_t frames);
};

// The staging block and its unread part (byte offsets), and the priming
// latch: playback starts once the ring first holds kAudioPrimeFrames.
struct AudioStaging {
    int16_t* block;
    int32_t frames;
    int32_t read;
    int32_t end;
    bool primed;
};
constexpr uint32_t kAudioPrimeFrames = 2136;

// Produces n bytes of device output (S16 stereo) at the given mix level.
void audio_fill_output(AudioStaging* staging, uint8_t* out, int32_t n, int32_t mix_level, const AudioSource* source);

// The throttle's wait against a ring and a clock; the device passes the
// machine's ring and SDL's clock.
struct AudioThrottlePort {
    void* context;
    // Frames waiting and the consumer's read index, read under the lock.
    void (*sample)(void* context, uint32_t* available, uint32_t* read_index);
    uint64_t (*ticks_ms)(void* context);
    void (*sleep_ms)(void* context, uint32_t ms);
};
struct AudioThrottleState {
    bool gave_up;
    uint32_t mark;  // read index when the last wait gave up
};
constexpr uint32_t kAudioThrottleFrames = 4097;
constexpr uint64_t kAudioThrottleGiveUpMs = 250;
void audio_throttle_wait(AudioThrottleState* state, const AudioThrottlePort* port);

// The other half of following the device: one whose clock runs faster than
// the frame pacer's drains the ring by more than the resampler's rate
// correction (0.5 %) makes up, so the pacer shortens the frames by the
// ring's smoothed shortfall from its target, at most by a fifth.
struct AudioPace {
    double smoothed_fill;  // negative until measured
};
constexpr double kAudioPaceSmoothing = 0.2;
constexpr double kAudioPaceGain = 0.5;
constexpr double kAudioPaceShortest = 0.8;
// The share of a frame's length the pacer waits after a frame that left
// fill frames in the ring.
double audio_pace_frame_scale(AudioPace* pace, uint32_t fill);
// The same for the machine's ring; 1 without an open device.
double audio_producer_pace();
