/*
 * Each call runs one guest frame, and when a snapshot can be taken it then runs the look-ahead,
 * hands the last picture to the host callback and rolls the machine back. The settings, the
 * snapshot buffer and the failure state live in one global, so the calls share them. A callback
 * has to be set before frames are run, or run-ahead switches itself off. Where no snapshot can be
 * had, the real frame is shown instead.
 */
#include "host/saves/runahead.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_state.h"
#include "host/saves/snapshot.h"
#include "runtime/common/frame_count.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"

namespace {

constexpr int32_t kMaxFrames = 4;
constexpr int32_t kRefusalLimit = 120;

struct RunAhead {
    int32_t frames;
    uint8_t* buffer;
    uint64_t capacity;
    int32_t refusals;  // frames in a row that could not be snapshotted
    bool warned;       // one flag for the two messages printed once per setting
    RunaheadFrameCallback callback;
    void* context;
};

RunAhead g_runahead;

void warn_once(const char* text) {
    if (!g_runahead.warned) fputs(text, stderr);
    g_runahead.warned = true;
}

bool grow_buffer(uint64_t size) {
    // The buffer only grows; when realloc fails, the old block and its capacity remain valid
    // together.
    if (g_runahead.capacity >= size) return true;
    void* grown = realloc(g_runahead.buffer, size);
    if (!grown) return false;
    g_runahead.buffer = static_cast<uint8_t*>(grown);
    g_runahead.capacity = size;
    fprintf(stderr, "[runahead] snapshot buffer is %zu bytes\n", (size_t)size);
    return true;
}

// The frame runs and is shown; only the look-ahead is skipped.
bool show_real_frame() {
    g_runahead.callback(g_runahead.context, 1);
    return true;
}

// The look-ahead frames from the snapshot, the last one shown, and the
// rollback.
void look_ahead(uint32_t input, uint64_t length) {
    Snes* snes = g_snes;
    uint8_t skip = snes->skip_present;
    uint32_t frame = g_frame_counter;
    uint32_t dsp_pos = snes_dsp_output_pos();
    snes_set_audio_suppressed(true);
    int32_t n = g_runahead.frames;
    for (int32_t i = 1; i <= n; i++) {
        // Only the last frame is presented: with n = 3, frames 1 and 2 are skipped and 3 is drawn.
        snes->skip_present = i < n ? 1 : 0;
        snes_run_frame(input);
    }
    snes->skip_present = skip;
    // Must come before the restore, while the machine still holds the look-ahead frame.
    g_runahead.callback(g_runahead.context, 1);
    snes_set_dsp_output_pos(dsp_pos);
    if (!savestate_snapshot_restore(g_runahead.buffer, length)) {
        fprintf(stderr,
                "[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced %d extra frame(s))\n",
                n);
        // With the count at 0, the next runahead_run_frame returns false and the caller runs
        // ordinary frames.
        g_runahead.frames = 0;
    }
    g_frame_counter = frame;
    snes->skip_present = skip;
    snes_set_audio_suppressed(false);
}

}  // namespace

int runahead_active() { return g_runahead.frames >= 1 && g_snes ? g_runahead.frames : 0; }

void runahead_set_frames(int32_t frames) {
    int32_t n = frames < 0 ? 0 : frames > kMaxFrames ? kMaxFrames : frames;
    if (n == g_runahead.frames) return;
    g_runahead.frames = n;
    // A new setting counts its refusals afresh and says again why it stops:
    // switched on after it turned itself off, it tries again.
    g_runahead.refusals = 0;
    g_runahead.warned = false;
    fprintf(stderr, "[runahead] %d frame(s)%s\n", n, n == 0 ? " (off)" : "");
}

void runahead_configure_from_env() {
    const char* value = host_option_lookup("RUNAHEAD");
    // Text that does not start with a number parses as 0, which turns run-ahead off.
    if (value) runahead_set_frames((int32_t)strtol(value, nullptr, 10));
}

void runahead_set_frame_callback(RunaheadFrameCallback callback, void* context) {
    g_runahead.callback = callback;
    g_runahead.context = context;
}

bool runahead_run_frame(uint32_t input) {
    if (g_runahead.frames <= 0 || !g_snes) return false;
    if (!g_runahead.callback) {
        warn_once("[runahead] host provided no frame capture; disabling run-ahead\n");
        g_runahead.frames = 0;
        return false;
    }
    // From here every path returns true, since a false would make the caller run this frame a
    // second time.
    snes_run_frame(input);
    const GameInfo* info = g_game_info;
    if (info && info->snapshot_extra_size && info->snapshot_extra_size() == 0) {
        // Only an unbroken run of 120 refusals, about two seconds at 60 frames a second, switches
        // run-ahead off; one frame that passes this check resets the count.
        if (++g_runahead.refusals == kRefusalLimit) {
            fputs("[runahead] this build cannot rewind the game's execution position; disabling run-ahead\n", stderr);
            g_runahead.frames = 0;
        }
        return show_real_frame();
    }
    g_runahead.refusals = 0;
    uint64_t bound = savestate_snapshot_size_bound();
    if (bound == 0 || !grow_buffer(bound)) {
        warn_once("[runahead] no snapshot buffer; running normally\n");
        return show_real_frame();
    }
    g_runahead.callback(g_runahead.context, 0);
    uint64_t length = savestate_snapshot_capture(g_runahead.buffer, g_runahead.capacity);
    if (length == 0) return show_real_frame();
    look_ahead(input, length);
    return true;
}

void runahead_free() {
    free(g_runahead.buffer);
    g_runahead.buffer = nullptr;
    // Zero capacity makes the next run-ahead frame allocate afresh; the frame count and callback
    // stay set.
    g_runahead.capacity = 0;
}
