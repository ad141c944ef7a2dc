// Mixing the playing MSU-1 track into a host block: 44,100 Hz frames read
// from the track file per block, linearly resampled to the host rate, with
// the fraction and up to 8 unread frames carried into the next block.
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/msu1.h"

static constexpr double kMsu1TrackRate = 44100.0;

// The buffer only grows. When realloc fails, the old buffer and capacity remain valid and msu1_mix
// leaves the block as it is.
static bool msu1_reserve(Msu1* msu, int32_t frames) {
    if (msu->mix_capacity >= frames) return true;
    void* grown = realloc(msu->mix_buffer, static_cast<size_t>(frames) * sizeof(Msu1Frame));
    if (!grown) return false;
    msu->mix_buffer = static_cast<Msu1Frame*>(grown);
    msu->mix_capacity = frames;
    return true;
}

// Counts whole frames, so a partial one at the end of the file is not included.
static int32_t msu1_read_frames(Msu1* msu, Msu1Frame* dst, int32_t count) {
    return static_cast<int32_t>(fread(dst, sizeof(Msu1Frame), static_cast<size_t>(count), msu->pcm_file));
}

// Fills frames [have, need) of the mix buffer from the track, looping once
// with repeat; what is still missing ends playback as silence.
static void msu1_fill_from_track(Msu1* msu, int32_t have, int32_t need) {
    Msu1Frame* buffer = msu->mix_buffer;
    have += msu1_read_frames(msu, buffer + have, need - have);
    if (have < need && msu->repeat) {
        // A frame takes four bytes: with a header, loop point 1000 lies at byte 4008.
        off_t loop = static_cast<off_t>(msu->data_offset) + static_cast<off_t>(msu->loop_point) * 4;
        if (fseeko(msu->pcm_file, loop, SEEK_SET) == 0) have += msu1_read_frames(msu, buffer + have, need - have);
    }
    if (have < need) {
        msu->playing = 0;
        memset(buffer + have, 0, static_cast<size_t>(need - have) * sizeof(Msu1Frame));
    }
}

void msu1_mix(Msu1* msu, int16_t* block, int frames) {
    if (!msu->enabled || !msu->base_set || !msu->playing || !msu->pcm_file || frames <= 0) return;
    // A rate below 1 falls back to the track rate, which also keeps the division away from 0.
    double rate = g_host_audio_rate < 1 ? kMsu1TrackRate : g_host_audio_rate;
    double step = kMsu1TrackRate / rate;
    double phase = msu->mix_phase;

    // c is the source frame under the last output frame, and interpolation needs the one after it,
    // hence c + 2. At 88,200 Hz, five frames from phase 0 give c = 2 and need = 4.
    int32_t c = static_cast<int32_t>((frames - 1) * step + phase);
    int32_t need = c + 2;
    if (!msu1_reserve(msu, need)) return;

    Msu1Frame* buffer = msu->mix_buffer;
    int32_t have = msu->carry_count < need ? msu->carry_count : need;
    memcpy(buffer, msu->carry, static_cast<size_t>(have) * sizeof(Msu1Frame));
    msu1_fill_from_track(msu, have, need);

    // At volume 0 the track has still been read and the phase still advances, so it keeps its
    // place while muted.
    if (msu->volume != 0) {
        int volume = msu->volume;
        for (int i = 0; i < frames; i++) {
            double x = i * step + phase;
            int32_t g = static_cast<int32_t>(x);
            const Msu1Frame& a = buffer[g < c + 1 ? g : c + 1];
            const Msu1Frame& b = buffer[g + 1 < c + 1 ? g + 1 : c + 1];
            double t = x - g;
            // Volume 255 is full level: halfway between 1000 and 2000 at volume 51 adds 300. The
            // sum is clamped because the block already holds other sound.
            int left = block[2 * i] + volume * static_cast<int>(a.left + (b.left - a.left) * t) / 255;
            int right = block[2 * i + 1] + volume * static_cast<int>(a.right + (b.right - a.right) * t) / 255;
            block[2 * i] = static_cast<int16_t>(left < -32768 ? -32768 : (left > 32767 ? 32767 : left));
            block[2 * i + 1] = static_cast<int16_t>(right < -32768 ? -32768 : (right > 32767 ? 32767 : right));
        }
    }

    double end = frames * step + phase;
    int32_t used = static_cast<int32_t>(end);
    // Steps above 2 can end beyond the frames read: at 11,025 Hz, two frames give need = 6 and end
    // = 8. The 2 left over stay in mix_phase, so the next block skips them.
    if (used > need) used = need;
    int32_t carry = need - used;
    if (carry > 8) carry = 8;
    memcpy(msu->carry, buffer + used, static_cast<size_t>(carry) * sizeof(Msu1Frame));
    msu->carry_count = carry;
    msu->mix_phase = end - used;
}
