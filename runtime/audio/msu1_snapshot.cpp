// The MSU-1 in run-ahead snapshots. The data port belongs to the emulated
// CPU, so its position always goes back. The track is played by the audio
// callback in real time: its position and mixing state go back only when a
// look-ahead frame selected a track, otherwise the sound already handed to
// the device would be heard twice.
#include <sys/types.h>

#include <cstring>

#include "runtime/audio/msu1.h"

void msu1_snapshot_export(Msu1Snapshot* out) {
    memset(out, 0, sizeof *out);
    out->track_opens = g_msu1.track_opens;
    out->track = g_msu1.track;
    out->playing = g_msu1.playing;
    out->repeat = g_msu1.repeat;
    out->missing = g_msu1.missing;
    out->volume = g_msu1.volume;
    memcpy(out->seek, g_msu1.seek, sizeof out->seek);
    out->data_position = g_msu1.data_file ? (int64_t)ftello(g_msu1.data_file) : -1;
    out->pcm_position = g_msu1.pcm_file ? (int64_t)ftello(g_msu1.pcm_file) : -1;
    out->carry_count = g_msu1.carry_count;
    memcpy(out->carry, g_msu1.carry, sizeof out->carry);
    out->mix_phase = g_msu1.mix_phase;
}

static void reopen_track(const Msu1Snapshot* in) {
    g_msu1.track = in->track;
    if (in->track_opens == 0) {
        if (g_msu1.pcm_file) fclose(g_msu1.pcm_file);
        g_msu1.pcm_file = nullptr;
    } else {
        msu1_select_track();
    }
    g_msu1.track_opens = in->track_opens;
    if (g_msu1.pcm_file && in->pcm_position >= 0) fseeko(g_msu1.pcm_file, (off_t)in->pcm_position, SEEK_SET);
    g_msu1.missing = in->missing;
    int32_t carry = in->carry_count < 0 ? 0 : in->carry_count > 8 ? 8 : in->carry_count;
    g_msu1.carry_count = carry;
    memcpy(g_msu1.carry, in->carry, sizeof g_msu1.carry);
    g_msu1.mix_phase = in->mix_phase;
}

void msu1_snapshot_import(const Msu1Snapshot* in) {
    if (!msu1_active()) return;
    if (in->track_opens != g_msu1.track_opens) reopen_track(in);
    g_msu1.track = in->track;
    g_msu1.repeat = in->repeat;
    g_msu1.volume = in->volume;
    g_msu1.playing = in->playing && g_msu1.pcm_file && !g_msu1.missing ? 1 : 0;
    memcpy(g_msu1.seek, in->seek, sizeof g_msu1.seek);
    // A data file first opened by a look-ahead frame stays open, at the
    // position a fresh open would have.
    if (g_msu1.data_file) fseeko(g_msu1.data_file, in->data_position >= 0 ? (off_t)in->data_position : 0, SEEK_SET);
}
