// The S-DSP save chunk: a fixed little-endian image of the register file,
// the voices, the global state and the output ring, moved in one transfer.
#include <cstring>

#include "runtime/audio/dsp.h"
#include "runtime/common/state_stream.h"

namespace {

constexpr size_t kVoiceBase = 128;
constexpr size_t kVoiceSize = 86;
constexpr size_t kRingBase = 884;

// One description of the layout serves both directions.
struct ChunkCursor {
    uint8_t* image;
    bool writing;

    template <typename T>
    void field(size_t offset, T* value) {
        if (writing) memcpy(image + offset, value, sizeof(T));
        else memcpy(value, image + offset, sizeof(T));
    }
    void bytes(size_t offset, void* data, size_t size) {
        if (writing) memcpy(image + offset, data, size);
        else memcpy(data, image + offset, size);
    }
};

void dsp_chunk_voice(ChunkCursor* c, size_t base, DspVoice* v) {
    c->field(base + 0, &v->pitch);
    c->field(base + 2, &v->position);
    c->field(base + 4, &v->pmon);
    c->bytes(base + 6, v->window, sizeof(v->window));
    c->field(base + 44, &v->srcn);
    c->field(base + 46, &v->brr_address);
    c->field(base + 48, &v->end_flags);
    c->field(base + 50, &v->filter_p1);
    c->field(base + 52, &v->filter_p2);
    c->field(base + 54, &v->noise);
    c->field(base + 56, &v->attack_period);
    c->field(base + 58, &v->decay_period);
    c->field(base + 60, &v->sustain_period);
    c->field(base + 62, &v->gain_period);
    c->field(base + 64, &v->env_counter);
    c->field(base + 66, &v->env_mode);
    c->field(base + 68, &v->sustain_boundary);
    c->field(base + 70, &v->gain_selected);
    c->field(base + 71, &v->gain_mode);
    c->field(base + 72, &v->gain_direct);
    c->field(base + 74, &v->gain_level);
    c->field(base + 76, &v->env_level);
    c->field(base + 78, &v->key_on);
    c->field(base + 79, &v->key_off);
    c->field(base + 80, &v->output);
    c->field(base + 82, &v->vol_l);
    c->field(base + 83, &v->vol_r);
    c->field(base + 84, &v->echo_on);
}

void dsp_chunk(ChunkCursor* c, Dsp* d) {
    c->bytes(0, d->regs, sizeof(d->regs));
    for (int v = 0; v < 8; v++) dsp_chunk_voice(c, kVoiceBase + kVoiceSize * v, &d->voices[v]);
    c->field(816, &d->dir_base);
    c->field(818, &d->key_phase);
    c->field(819, &d->mute);
    c->field(820, &d->soft_reset);
    c->field(821, &d->main_vol_l);
    c->field(822, &d->main_vol_r);
    c->field(824, &d->noise_lfsr);
    c->field(826, &d->noise_period);
    c->field(828, &d->noise_counter);
    c->field(830, &d->echo_write);
    c->field(831, &d->echo_vol_l);
    c->field(832, &d->echo_vol_r);
    c->field(833, &d->echo_feedback);
    c->field(834, &d->esa_base);
    c->field(836, &d->echo_length);
    c->field(838, &d->echo_remaining);
    c->field(840, &d->echo_index);
    c->field(842, &d->fir_pos);
    c->bytes(843, d->fir, sizeof(d->fir));
    c->bytes(852, d->fir_hist_l, sizeof(d->fir_hist_l));
    c->bytes(868, d->fir_hist_r, sizeof(d->fir_hist_r));
    c->bytes(kRingBase, d->ring.frames, sizeof(d->ring.frames));
    c->field(33652, &d->ring.write);
    c->field(33656, &d->ring.read);
}

// A damaged image must not steer indices out of their arrays or the
// arithmetic past its 16-bit ranges.
void dsp_sanitize_loaded(Dsp* d) {
    d->fir_pos &= 7;
    if (d->echo_length < 1 || d->echo_length > 15 * 512) d->echo_length = 1;
    if (d->echo_remaining < 1 || d->echo_remaining > 15 * 512) d->echo_remaining = 1;
    if (d->echo_index < 0 || d->echo_index > 15 * 512) d->echo_index = 0;
    for (DspVoice& v : d->voices) {
        if (v.env_level > 2047) v.env_level = 2047;
        if (v.env_mode != kDspEnvAttack && v.env_mode != kDspEnvDecay && v.env_mode != kDspEnvSustain)
            v.env_mode = kDspEnvRelease;
        v.gain_mode &= 3;
        v.pitch &= 0x3FFF;
    }
    if (d->ring.write - d->ring.read > DSP_RING_FRAMES) d->ring.read = d->ring.write;
}

}  // namespace

void dsp_serialize(Dsp* dsp, StateStream* s) {
    static uint8_t image[kDspSaveChunkSize];  // under the audio lock
    memset(image, 0, sizeof(image));
    // The image is packed in both directions, so a stream that only skips
    // (the dry pass of a load) unpacks the state unchanged.
    ChunkCursor pack{image, true};
    dsp_chunk(&pack, dsp);
    s->transfer(s, image, sizeof(image));
    if (s->writing || s->error) return;
    ChunkCursor unpack{image, false};
    dsp_chunk(&unpack, dsp);
    dsp_sanitize_loaded(dsp);
}
