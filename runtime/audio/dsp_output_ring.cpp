// The S-DSP output ring: 8,192 stereo frames between the emulation thread
// (producer) and the audio callback (consumer), both under the audio lock.
#include "runtime/audio/dsp.h"

#include <cstring>

#include "runtime/audio/audio_stats.h"

static constexpr uint32_t kRingMask = DSP_RING_FRAMES - 1;

// Unsigned subtraction stays right when the indices wrap: write = 5 and read = 0xFFFFFFFB give 10.
uint32_t dsp_ring_available(const Dsp* dsp) { return dsp->ring.write - dsp->ring.read; }

void dsp_ring_push(Dsp* dsp, int16_t left, int16_t right) {
    DspOutputRing* ring = &dsp->ring;
    // A full ring refuses the new frame and keeps the older ones; the statistics hear of it either
    // way.
    bool dropped = ring->write - ring->read >= DSP_RING_FRAMES;
    if (!dropped) {
        ring->frames[ring->write & kRingMask] = DspFrame{left, right};
        ring->write++;
    }
    audio_stats_produce(left, right, dropped, ring->write - ring->read);
}

// The offset must be below dsp_ring_available, otherwise a slot without a pending frame is
// returned.
void dsp_ring_peek(const Dsp* dsp, uint32_t offset, int16_t* left, int16_t* right) {
    const DspFrame& frame = dsp->ring.frames[(dsp->ring.read + offset) & kRingMask];
    *left = frame.left;
    *right = frame.right;
}

void dsp_ring_consume(Dsp* dsp, uint32_t n) {
    DspOutputRing* ring = &dsp->ring;
    uint32_t pending = ring->write - ring->read;
    if (n > pending) n = pending;
    if (n == 0) return;
    uint32_t old_read = ring->read;
    ring->read += n;
    audio_stats_consume(old_read, n, pending - n);
}

uint32_t dsp_ring_write_index(const Dsp* dsp) { return dsp ? dsp->ring.write : 0; }

void dsp_ring_set_write_index(Dsp* dsp, uint32_t value) {
    if (!dsp) return;
    DspOutputRing* ring = &dsp->ring;
    // The signed distance tells behind from ahead across index wrap. With read = 100, a value of
    // 90 becomes 100, an empty ring, and 9,000 becomes 8,292, a full one.
    int32_t ahead = static_cast<int32_t>(value - ring->read);
    if (ahead < 0) value = ring->read;
    else if (static_cast<uint32_t>(ahead) > DSP_RING_FRAMES) value = ring->read + DSP_RING_FRAMES;
    ring->write = value;
}

void dsp_ring_export(const Dsp* dsp, DspRingSnapshot* out) {
    if (!dsp || !out) return;
    memcpy(out->frames, dsp->ring.frames, sizeof(out->frames));
    out->write = dsp->ring.write;
    out->read = dsp->ring.read;
}

void dsp_ring_import(Dsp* dsp, const DspRingSnapshot* in) {
    if (!dsp || !in) return;
    memcpy(dsp->ring.frames, in->frames, sizeof(dsp->ring.frames));
    dsp->ring.write = in->write;
    dsp->ring.read = in->read;
    // A snapshot whose indices are too far apart is treated as empty, which keeps pending within
    // the ring size.
    if (dsp->ring.write - dsp->ring.read > DSP_RING_FRAMES) dsp->ring.read = dsp->ring.write;
}
