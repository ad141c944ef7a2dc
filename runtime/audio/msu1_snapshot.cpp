// The MSU-1 in run-ahead snapshots. The data port belongs to the emulated
// CPU, so its position always goes back. The track is played by the audio
// callback in real time: its position and mixing state go back only when a
// look-ahead frame selected a track, otherwise the sound already handed to
// the device would be heard twice.
#include <sys/types.h>

#include <cstring>

#include "runtime/audio/msu1.h"

void msu1_snapshot_export(const Msu1* msu, Msu1Snapshot* out) {
    memset(out, 0, sizeof *out);
    out->track_opens = msu->track_opens;
    out->track = msu->track;
    out->playing = msu->playing;
    out->repeat = msu->repeat;
    out->missing = msu->missing;
    out->volume = msu->volume;
    memcpy(out->seek, msu->seek, sizeof out->seek);
    out->data_position = msu->data_file ? (int64_t)ftello(msu->data_file) : -1;
    out->pcm_position = msu->pcm_file ? (int64_t)ftello(msu->pcm_file) : -1;
    out->carry_count = msu->carry_count;
    memcpy(out->carry, msu->carry, sizeof out->carry);
    out->mix_phase = msu->mix_phase;
}

static void reopen_track(Msu1* msu, const Msu1Snapshot* in) {
    msu->track = in->track;
    if (in->track_opens == 0) {
        if (msu->pcm_file) fclose(msu->pcm_file);
        msu->pcm_file = nullptr;
    } else {
        msu1_select_track(msu);
    }
    msu->track_opens = in->track_opens;
    if (msu->pcm_file && in->pcm_position >= 0) fseeko(msu->pcm_file, (off_t)in->pcm_position, SEEK_SET);
    msu->missing = in->missing;
    int32_t carry = in->carry_count < 0 ? 0 : in->carry_count > 8 ? 8 : in->carry_count;
    msu->carry_count = carry;
    memcpy(msu->carry, in->carry, sizeof msu->carry);
    msu->mix_phase = in->mix_phase;
}

void msu1_snapshot_import(Msu1* msu, const Msu1Snapshot* in) {
    if (!msu1_active(msu)) return;
    if (in->track_opens != msu->track_opens) reopen_track(msu, in);
    msu->track = in->track;
    msu->repeat = in->repeat;
    msu->volume = in->volume;
    msu->playing = in->playing && msu->pcm_file && !msu->missing ? 1 : 0;
    memcpy(msu->seek, in->seek, sizeof msu->seek);
    // A data file first opened by a look-ahead frame stays open, at the
    // position a fresh open would have.
    if (msu->data_file) fseeko(msu->data_file, in->data_position >= 0 ? (off_t)in->data_position : 0, SEEK_SET);
}
