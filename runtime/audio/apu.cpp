// Creation, reset and serialisation of the sound unit.
#include "runtime/audio/apu.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/audio/dsp.h"
#include "runtime/audio/spc700.h"
#include "runtime/common/state_stream.h"

// The zeroed block is not yet in its reset state: ipl_enabled and spc_cycles_left stay 0 here,
// while apu_reset sets them to 1 and 7. If the block itself can't be allocated, neither sub-unit
// is created and the result is null.
Apu* apu_create() {
    Apu* apu = static_cast<Apu*>(calloc(1, sizeof(Apu)));
    if (!apu) return nullptr;
    apu->spc = spc_create(apu);
    apu->dsp = dsp_create(apu->aram);
    return apu;
}

void apu_reset(Apu* apu) {
    // Set before spc_reset so that a bus read at $FFC0-$FFFF already returns the boot ROM rather
    // than audio RAM.
    apu->ipl_enabled = 1;
    spc_reset(apu->spc);
    dsp_reset(apu->dsp);
    memset(apu->aram, 0, sizeof(apu->aram));
    apu->dsp_address = 0;
    // A phase whose low five bits are 0 makes the first cycle after a reset produce a DSP sample.
    apu->sample_phase = 0;
    memset(apu->cpu_to_apu, 0, sizeof(apu->cpu_to_apu));
    memset(apu->apu_to_cpu, 0, sizeof(apu->apu_to_cpu));
    memset(apu->aux, 0, sizeof(apu->aux));
    memset(apu->timer, 0, sizeof(apu->timer));
    // The SPC700 starts its first instruction at the eighth cycle.
    apu->spc_cycles_left = 7;
    // Equal indices mean an empty queue; old entries stay in their slots but are overwritten
    // before they can be read.
    apu->queue_read = apu->queue_write = 0;
    apu->apu_cycle = 0;
    apu->guest_base = apu->apu_base = 0;
    // last_due has to go back along with apu_cycle: an old value would hold new port writes until
    // the unit reached that earlier, higher cycle again.
    apu->last_guest = apu->last_due = 0;
    // Unmapped, apu_catch_up returns at once and the next queued write ties guest time to the
    // current cycle.
    apu->mapped = 0;
    apu->timer_lag = 0;
}

// Bytes go out lowest first whatever the host's byte order: 0x11223344 is stored as 44 33 22 11.
static void apu_put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
static uint32_t apu_get_u32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}
static void apu_put_u64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
static uint64_t apu_get_u64(const uint8_t* p) {
    uint64_t v = 0;
    // Widening before the shift matters: a plain int can't be shifted by up to 56 bits.
    for (int i = 0; i < 8; i++) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// The unit's save chunk is the ARAM and then this tail; offsets in the tail.
enum : uint32_t {
    kStIplEnabled = 0,
    kStDspAddress = 1,
    kStSamplePhase = 4,
    kStCpuToApu = 8,
    kStAux = 12,
    kStApuToCpu = 14,
    kStTimers = 18,
    kStSpcCyclesLeft = 33,
    // The tail is 65576 - 65536 = 40 bytes. Three timers of 5 bytes fill offsets 18 to 32, which
    // puts the cycle count at 33.
    kStTailBytes = kApuStateSize - 65536,
};

// Offsets 2, 3 and 34 to 39 are not written, so the caller must pass a zeroed buffer. timer_lag is
// not stored either, so a save belongs between batch runs, when it is 0.
static void put_tail(const Apu* apu, uint8_t* c) {
    c[kStIplEnabled] = apu->ipl_enabled;
    c[kStDspAddress] = apu->dsp_address;
    apu_put_u32(c + kStSamplePhase, apu->sample_phase);
    memcpy(c + kStCpuToApu, apu->cpu_to_apu, 4);
    memcpy(c + kStAux, apu->aux, 2);
    memcpy(c + kStApuToCpu, apu->apu_to_cpu, 4);
    for (int t = 0; t < 3; t++) {
        const ApuTimer& timer = apu->timer[t];
        uint8_t* p = c + kStTimers + 5 * t;
        p[0] = timer.divider;
        p[1] = timer.stage;
        p[2] = timer.target;
        p[3] = timer.counter;
        p[4] = timer.enable;
    }
    c[kStSpcCyclesLeft] = apu->spc_cycles_left;
}

static void get_tail(Apu* apu, const uint8_t* c) {
    // The masks here and on the timers keep loaded flags at 0 or 1 and the output counters within
    // 4 bits, whatever the chunk holds.
    apu->ipl_enabled = c[kStIplEnabled] & 1;
    apu->dsp_address = c[kStDspAddress];
    apu->sample_phase = apu_get_u32(c + kStSamplePhase);
    memcpy(apu->cpu_to_apu, c + kStCpuToApu, 4);
    memcpy(apu->aux, c + kStAux, 2);
    memcpy(apu->apu_to_cpu, c + kStApuToCpu, 4);
    for (int t = 0; t < 3; t++) {
        ApuTimer& timer = apu->timer[t];
        const uint8_t* p = c + kStTimers + 5 * t;
        timer.divider = p[0];
        timer.stage = p[1];
        timer.target = p[2];
        timer.counter = p[3] & 0x0F;
        timer.enable = p[4] & 1;
    }
    apu->spc_cycles_left = c[kStSpcCyclesLeft];
}

// The port queue and its guest-time mapping are not part of this chunk; they travel through the
// export and import functions below.
void apu_serialize(Apu* apu, StateStream* stream) {
    static_assert(sizeof(apu->aram) == 65536, "the chunk's tail follows 64 KB of ARAM");
    if (stream->writing) {
        // Saved, measured (each dry pass) and stored in the rewind ring
        // often: the ARAM goes out as it stands, not through a copy.
        uint8_t tail[kStTailBytes] = {};
        put_tail(apu, tail);
        // These two transfers total 65,576 bytes, the same count the load branch takes in one.
        stream->transfer(stream, apu->aram, sizeof(apu->aram));
        stream->transfer(stream, tail, sizeof tail);
    } else {
        // Read whole before any of it is taken: a short stream loads nothing
        // half-way into the unit. The buffer is kept for the next load.
        static thread_local std::vector<uint8_t> chunk;
        chunk.resize(kApuStateSize);
        stream->transfer(stream, chunk.data(), kApuStateSize);
        if (!stream->error) {
            memcpy(apu->aram, chunk.data(), sizeof(apu->aram));
            get_tail(apu, chunk.data() + sizeof(apu->aram));
        }
    }
    // Both directions must keep this order, DSP then SPC700, because the stream is sequential. The
    // calls are made even after a failed chunk read.
    dsp_serialize(apu->dsp, stream);
    spc_serialize(apu->spc, stream);
}

void apu_export_port_queue(const Apu* apu, ApuPortQueueSnapshot* snapshot) {
    if (!apu || !snapshot) return;
    uint8_t* b = snapshot->bytes;
    // Each entry uses 10 of its 16 bytes; clearing the rest makes equal states give identical
    // images.
    memset(b, 0, sizeof(snapshot->bytes));
    for (uint32_t i = 0; i < kApuQueueSize; i++) {
        apu_put_u64(b + 16 * i, apu->queue[i].due);
        b[16 * i + 8] = apu->queue[i].port;
        b[16 * i + 9] = apu->queue[i].value;
    }
    // The entries end at 1024 * 16 = 16384, where the indices and the mapping begin.
    apu_put_u32(b + 16384, apu->queue_read);
    apu_put_u32(b + 16388, apu->queue_write);
    apu_put_u64(b + 16392, apu->apu_cycle);
    apu_put_u64(b + 16400, apu->guest_base);
    apu_put_u64(b + 16408, apu->apu_base);
    apu_put_u64(b + 16416, apu->last_guest);
    apu_put_u64(b + 16424, apu->last_due);
    b[16432] = apu->mapped;
}

void apu_import_port_queue(Apu* apu, const ApuPortQueueSnapshot* snapshot) {
    if (!apu || !snapshot) return;
    const uint8_t* b = snapshot->bytes;
    for (uint32_t i = 0; i < kApuQueueSize; i++) {
        apu->queue[i].due = apu_get_u64(b + 16 * i);
        // The mask keeps the port within the four latches.
        apu->queue[i].port = b[16 * i + 8] & 3;
        apu->queue[i].value = b[16 * i + 9];
    }
    // The indices run freely through 32-bit wrap, so only their difference counts: read 0xFFFFFFFE
    // and write 2 mean 4 pending entries.
    apu->queue_read = apu_get_u32(b + 16384);
    apu->queue_write = apu_get_u32(b + 16388);
    // An impossible backlog would make the queue overwrite pending entries.
    if (apu->queue_write - apu->queue_read > kApuQueueSize) apu->queue_read = apu->queue_write;
    apu->apu_cycle = apu_get_u64(b + 16392);
    apu->guest_base = apu_get_u64(b + 16400);
    apu->apu_base = apu_get_u64(b + 16408);
    apu->last_guest = apu_get_u64(b + 16416);
    apu->last_due = apu_get_u64(b + 16424);
    apu->mapped = b[16432] ? 1 : 0;
}
