// The machine body of a save state, unit by unit, in a fixed order; older
// versions are read with the defaults their missing blocks imply.
//
// A load is run twice: first a dry pass through the skip stream that only
// proves the image parses, then the real pass. The dry pass must leave the
// live machine as it was, so no unit serialiser reads into a unit there:
// each unit's block is measured by writing it into a size counter and then
// skipped.
#include "runtime/exec/snes_state.h"
#include "runtime/common/little_endian.h"

#include <cstdio>
#include <cstring>

#include "runtime/audio/apu.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_regs.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"

static constexpr uint32_t kTimingBlockSize = 96;
static constexpr uint32_t kTimingFieldBytes = 94;  // hpos .. rddiv
static constexpr uint32_t kLegacyTimingSize = 40;
static constexpr uint32_t kCpuRegsSize = 24;
static constexpr uint32_t kJoypadBlockSize = 58;
static constexpr uint32_t kPpuChunkHeadPayload = 66656;
static constexpr uint32_t kCpuPositionContext = 32;

static bool is_dry_pass(const StateStream* s) { return !s->writing && s->transfer == savestate_stream_skip; }

static void skip(StateStream* s, uint64_t length) { s->transfer(s, nullptr, length); }

// A unit's block: serialised for real, or measured and skipped on the dry pass.
template <typename Serialize>
static void unit_block(StateStream* s, bool dry, Serialize serialize) {
    if (!dry) {
        serialize(s);
        return;
    }
    StateStream counter = state_stream_size_counter();
    serialize(&counter);
    skip(s, counter.pos);
}

static bool legacy_dma_follows(StateStream* s) {
    if (!s->peek) return false;
    uint8_t head[8];
    if (!s->peek(s, kDmaLegacyBlockSize, head, sizeof head)) return false;
    uint32_t length = (uint32_t)head[4] | (uint32_t)head[5] << 8 | (uint32_t)head[6] << 16 | (uint32_t)head[7] << 24;
    return memcmp(head, "PPU0", 4) == 0 && length == kPpuChunkHeadPayload;
}

// Offsets of the reserved bytes of the timing block.
static void clear_timing_reserved(uint8_t* b) {
    memset(b + 4, 0, 4);
    b[19] = 0;
    memset(b + 26, 0, 2);
    b[39] = 0;
    memset(b + 60, 0, 20);
    b[83] = 0;
    memset(b + 94, 0, 2);
}

// A beam position or timer the hardware cannot hold would make the
// scheduler run for billions of cycles (a line counter that never meets
// 262), so such a block is refused before anything is loaded.
static bool timing_fields_valid(const uint8_t* b) {
    Snes t;
    memcpy(&t.hpos, b, kTimingFieldBytes);
    const char* wrong = nullptr;
    if (t.hpos >= kMasterCyclesPerLine || t.vpos >= kLinesPerFrame) wrong = "beam position";
    else if (t.htime > 0x1FF || t.vtime > 0x1FF) wrong = "H/V timer";
    else if (!(t.apu_cycles_owed >= 0.0 && t.apu_cycles_owed <= 1e9)) wrong = "owed APU cycles";
    else if (t.auto_joypad_busy > kAutoJoypadBusyCycles) wrong = "auto-joypad busy time";
    if (!wrong) return true;
    fprintf(stderr, "[state] timing block refused: %s out of range (h=%u v=%u htime=%u vtime=%u)\n", wrong,
            (unsigned)t.hpos, (unsigned)t.vpos, (unsigned)t.htime, (unsigned)t.vtime);
    return false;
}

// The dry pass's skip stream copies nothing: a block it must check is
// looked at first.
static void read_block(StateStream* s, bool dry, uint8_t* b, uint64_t length) {
    if (dry && (!s->peek || !s->peek(s, 0, b, length))) {
        s->error = true;
        return;
    }
    s->transfer(s, b, length);
}

static void timing_block(Snes* snes, StateStream* s, bool dry) {
    uint8_t b[kTimingBlockSize];
    uint8_t* fields = reinterpret_cast<uint8_t*>(&snes->hpos);
    if (s->writing) {
        memcpy(b, fields, kTimingFieldBytes);
        clear_timing_reserved(b);
        s->transfer(s, b, sizeof b);
        return;
    }
    read_block(s, dry, b, sizeof b);
    if (s->error) return;
    if (!timing_fields_valid(b)) {
        s->error = true;
        return;
    }
    if (dry) return;
    clear_timing_reserved(b);
    memcpy(fields, b, kTimingFieldBytes);
}

static void legacy_timing_block(Snes* snes, StateStream* s, bool dry) {
    uint8_t b[kLegacyTimingSize];
    read_block(s, dry, b, sizeof b);
    if (s->error) return;
    uint8_t t[kTimingBlockSize] = {};
    memcpy(t, b, 26);
    t[80] = b[26] ? 1 : 0;
    t[82] = b[27] ? 1 : 0;
    memcpy(t + 84, b + 28, 2);
    memcpy(t + 88, b + 32, 6);
    clear_timing_reserved(t);
    if (!timing_fields_valid(t)) {
        s->error = true;
        return;
    }
    if (dry) return;
    memcpy(reinterpret_cast<uint8_t*>(&snes->hpos), t, kTimingFieldBytes);
}

static void pad_block(Snes* snes, StateStream* s, bool dry) {
    uint8_t b[7];
    if (s->writing) {
        b[0] = snes->pad_strobe;
        b[1] = snes->pad_serial1;
        b[2] = snes->pad_serial2;
        memcpy(b + 3, &snes->pad_latch1, 2);
        memcpy(b + 5, &snes->pad_latch2, 2);
        s->transfer(s, b, sizeof b);
        return;
    }
    s->transfer(s, b, sizeof b);
    if (dry || s->error) return;
    snes->pad_strobe = b[0];
    snes->pad_serial1 = b[1];
    snes->pad_serial2 = b[2];
    memcpy(&snes->pad_latch1, b + 3, 2);
    memcpy(&snes->pad_latch2, b + 5, 2);
}

// Set in the tail's MEMSEL byte by every save that carries it.
constexpr uint8_t kTailFastRomKnown = 0x80;

// Version 11: where the CPU stands, so that a loaded state resumes the
// program at the instruction it was saved at, in the same refresh phase and
// ROM speed, with the frame count and APU grants the sound unit's time
// follows.
struct CpuPosition {
    uint8_t context[kCpuPositionContext];
    InterpSavedState bridge;
    // WAI wait, MEMSEL (bit 0, bit 7 set when present), 2 reserved, frame
    // counter (u32), DRAM-refresh remainder, next frame's APU base and the
    // last frame's APU grant (u64 each).
    uint8_t tail[32];
};

static void transfer_position(StateStream* s, CpuPosition* p) {
    s->transfer(s, p->context, sizeof p->context);
    s->transfer(s, &p->bridge, sizeof p->bridge);
    s->transfer(s, p->tail, sizeof p->tail);
}

static void encode_context(const CpuState* c, uint8_t* b) {
    memset(b, 0, kCpuPositionContext);
    uint16_t words[5] = {c->A, c->X, c->Y, c->S, c->D};
    for (int i = 0; i < 5; i++) {
        b[i * 2] = (uint8_t)words[i];
        b[i * 2 + 1] = (uint8_t)(words[i] >> 8);
    }
    b[10] = c->DB;
    b[11] = c->PB;
    b[12] = c->P;
    uint8_t flags[9] = {c->flag_m, c->flag_x, c->flag_e, c->flag_n, c->flag_v, c->flag_z, c->flag_c, c->flag_i, c->flag_d};
    memcpy(b + 13, flags, 9);
    b[22] = c->open_bus;
    for (int i = 0; i < 8; i++) b[24 + i] = (uint8_t)(c->cpu_cycles >> (8 * i));
}

static void decode_context(const uint8_t* b, CpuState* c) {
    uint16_t* words[5] = {&c->A, &c->X, &c->Y, &c->S, &c->D};
    for (int i = 0; i < 5; i++) *words[i] = (uint16_t)(b[i * 2] | b[i * 2 + 1] << 8);
    c->DB = b[10];
    c->PB = b[11];
    c->P = b[12];
    uint8_t* flags[9] = {&c->flag_m, &c->flag_x, &c->flag_e, &c->flag_n, &c->flag_v,
                         &c->flag_z, &c->flag_c, &c->flag_i, &c->flag_d};
    for (int i = 0; i < 9; i++) *flags[i] = b[13 + i] ? 1 : 0;
    c->open_bus = b[22];
    uint64_t cycles = 0;
    for (int i = 0; i < 8; i++) cycles |= (uint64_t)b[24 + i] << (8 * i);
    c->cpu_cycles = cycles;
}

static void cpu_position_block(Snes* snes, StateStream* s, bool dry) {
    CpuPosition p;
    if (s->writing) {
        encode_context(&snes->cpu_state, p.context);
        interp_save_state(&p.bridge);
        memset(p.tail, 0, sizeof p.tail);
        p.tail[0] = interp_bridge().frame.wai_wait;
        p.tail[1] = (uint8_t)(kTailFastRomKnown | (snes->fastrom & 1));
        for (int i = 0; i < 4; i++) p.tail[4 + i] = (uint8_t)(g_frame_counter >> (8 * i));
        uint64_t remainder = 0;
        snes_dram_refresh_get(&remainder, nullptr);
        put_u64(p.tail + 8, remainder);
        put_u64(p.tail + 16, snes->apu_timing.next_frame_apu_base);
        put_u64(p.tail + 24, snes->apu_timing.last_frame_apu_cycles);
        transfer_position(s, &p);
        return;
    }
    // The skip stream copies nothing; the dry pass looks at the record first.
    if (dry && (!s->peek || !s->peek(s, sizeof p.context, &p.bridge, sizeof p.bridge))) s->error = true;
    transfer_position(s, &p);
    if (s->error) return;
    if (memcmp(p.bridge.magic, "XBRG", 4) != 0) {
        // A damaged record would leave the bridge half-restored.
        fprintf(stderr, "[state] CPU position refused: the bridge record is damaged\n");
        s->error = true;
        return;
    }
    if (dry) return;
    decode_context(p.context, &snes->cpu_state);
    interp_load_state(&p.bridge);
    interp_frame_set_position(interp_bridge().resume.pc, p.tail[0]);
    // The APU's frame-end target is the frame count (or, on the guest clock,
    // the next frame's base) against the sound unit's loaded cycle count.
    g_frame_counter = (uint32_t)p.tail[4] | (uint32_t)p.tail[5] << 8 | (uint32_t)p.tail[6] << 16 |
                      (uint32_t)p.tail[7] << 24;
    // MEMSEL sets how fast the program runs from banks $80-$FF; states from
    // before it travelled keep the live setting.
    if (p.tail[1] & kTailFastRomKnown) snes->fastrom = p.tail[1] & 1;
    snes->apu_timing.next_frame_apu_base = get_u64(p.tail + 16);
    snes->apu_timing.last_frame_apu_cycles = get_u64(p.tail + 24);
    // The refresh phase within the line travels with the state; the mark is
    // the live clock, which keeps running.
    snes_dram_refresh_set(get_u64(p.tail + 8) % kMasterCyclesPerLine, snes->cpu_state.master_clock);
}

// The sound unit's guest time after a load continues from the loaded frame
// count (or, on the guest clock, the next frame's base), which the unit's
// live mapping knows nothing of: map it to the unit's present cycle. Port
// writes still queued belong to the abandoned run.
static void rebase_apu_guest_time(const Snes* snes, Apu* apu) {
    uint64_t guest = snes->apu_guest_clock ? snes->apu_timing.next_frame_apu_base
                                           : (uint64_t)g_frame_counter * kApuCyclesPerFrame;
    apu->queue_read = apu->queue_write;
    apu_map_guest_time(apu, guest);
    apu->last_guest = guest;
    apu->last_due = apu->apu_cycle;
}

// What a real load re-derives from the loaded registers: the raster journal
// replays from them (before version 12, which carries it), and the sound
// unit and the coprocessors count from the present time.
static void after_load(Snes* snes, uint32_t version) {
    if (snes->apu) rebase_apu_guest_time(snes, snes->apu);
    if (snes->ppu && version < 12) ppu_journal_rearm(snes->ppu);
    if (snes->cart) cart_rebase_clocks(snes->cart, snes->cpu_state.master_clock);
}

void snes_serialize(Snes* snes, StateStream* s) {
    const uint32_t version = snes_state_version_get();
    const bool reading = !s->writing;
    const bool dry = is_dry_pass(s);

    if (dry) skip(s, kCpuRegsSize);
    else cpu_regs_serialize(snes->cpu, s);

    unit_block(s, dry, [&](StateStream* t) { apu_serialize(snes->apu, t); });

    bool legacy = reading && version <= 7 && legacy_dma_follows(s);
    if (dry) skip(s, legacy ? kDmaLegacyBlockSize : kDmaBlockSize);
    else dma_serialize(snes->dma, s);

    unit_block(s, dry, [&](StateStream* t) { ppu_serialize(snes->ppu, t); });
    if (version >= 11) {
        if (dry) ppu_port_state_check_skip(s);
        else ppu_serialize_port_state(snes->ppu, s);
    }
    // Variable in length: the dry pass checks and skips what the image holds.
    if (version >= 12) {
        if (dry) ppu_journal_check_skip(s);
        else ppu_journal_serialize(snes->ppu, s);
    }
    unit_block(s, dry, [&](StateStream* t) { cart_serialize(snes->cart, t); });

    if (version >= 6) {
        if (legacy) legacy_timing_block(snes, s, dry);
        else timing_block(snes, s, dry);
    }

    s->transfer(s, snes->wram, sizeof snes->ram);  // the skip stream moves nothing
    uint32_t wmdata = snes->wmdata_addr;
    s->transfer(s, &wmdata, sizeof wmdata);

    if (version >= 7) pad_block(snes, s, dry);
    if (version >= 8) {
        if (dry) skip(s, kJoypadBlockSize);
        else joypad_serialize(snes, s);
    }
    uint8_t nmi_flag = snes->nmi_flag;
    if (version >= 10) s->transfer(s, &nmi_flag, 1);
    if (version >= 11) cpu_position_block(snes, s, dry);

    if (dry) return;
    if (reading && !s->error) {
        snes->wmdata_addr = wmdata;
        if (version < 7) {
            snes->pad_strobe = 0;
            snes->pad_serial1 = snes->pad_serial2 = 0;
            snes->pad_latch1 = snes->pad_latch2 = 0;
        }
        snes->nmi_flag = version >= 10 ? (nmi_flag ? 1 : 0) : 0;
        after_load(snes, version);
    }
    snes->cpu->flag_e = 0;
}
