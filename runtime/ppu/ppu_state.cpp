// Save-state pieces of the picture unit: the "PPU0" chunk, the port-state
// block saved beside it, and the run-ahead snapshot extra.
#include <cstdio>
#include <cstring>

#include "runtime/common/state_stream.h"
#include "runtime/ppu/ppu.h"

static void put_head(uint8_t* head, const char* tag, uint32_t length) {
    memcpy(head, tag, 4);
    for (int i = 0; i < 4; i++) head[4 + i] = (uint8_t)(length >> (8 * i));
}

void ppu_serialize(Ppu* ppu, StateStream* stream) {
    // Copies of VRAM and OAM from before the transfer tell whether a load
    // changed them.
    static uint16_t vram_before[32768];
    static uint8_t oam_before[512 + 32];
    uint8_t head[8];
    put_head(head, "PPU0", kPpuChunkPayload);
    bool reading = !stream->writing;
    if (reading) {
        memcpy(vram_before, ppu->vram, sizeof(vram_before));
        memcpy(oam_before, ppu->oam, sizeof(oam_before));
    }
    stream->transfer(stream, head, sizeof(head));
    stream->transfer(stream, &ppu->regs, sizeof(ppu->regs));
    stream->transfer(stream, ppu->cgram, kPpuMemoryBytes);
    if (reading) {
        if (memcmp(vram_before, ppu->vram, sizeof(vram_before)) != 0) ppu->vram_changes++;
        if (memcmp(oam_before, ppu->oam, sizeof(oam_before)) != 0) ppu->oam_changes++;
    }
}

void ppu_serialize_port_state(Ppu* ppu, StateStream* stream) {
    uint8_t head[8];
    uint8_t b[kPpuPortStatePayload] = {};
    put_head(head, "PPUP", kPpuPortStatePayload);
    if (stream->writing) {
        b[0] = (uint8_t)ppu->vram_addr;
        b[1] = (uint8_t)(ppu->vram_addr >> 8);
        b[2] = (uint8_t)ppu->vram_prefetch;
        b[3] = (uint8_t)(ppu->vram_prefetch >> 8);
        b[4] = ppu->vram_step;
        b[5] = ppu->vram_remap;
        b[6] = ppu->vram_inc_high;
        b[7] = ppu->cgram_addr;
        b[8] = ppu->cgram_toggle;
        b[9] = ppu->cgram_latch;
        b[10] = ppu->oam_addr;
        b[11] = ppu->oam_high;
        b[12] = ppu->oam_toggle;
        b[13] = ppu->oam_latch;
        b[14] = ppu->scroll_latch;
        b[15] = ppu->hscroll_latch;
        b[16] = ppu->m7_latch;
        b[17] = ppu->mosaic_start_line;
        b[18] = ppu->field;
        b[19] = ppu->counter_latched;
        b[20] = (uint8_t)ppu->latched_h;
        b[21] = (uint8_t)(ppu->latched_h >> 8);
        b[22] = (uint8_t)ppu->latched_v;
        b[23] = (uint8_t)(ppu->latched_v >> 8);
        b[24] = ppu->h_toggle;
        b[25] = ppu->v_toggle;
        b[26] = ppu->time_over;
        b[27] = ppu->range_over;
    }
    uint8_t expected[8];
    memcpy(expected, head, sizeof(head));
    stream->transfer(stream, head, sizeof(head));
    stream->transfer(stream, b, sizeof(b));
    if (stream->writing || stream->error) return;
    if (memcmp(head, expected, sizeof(head)) != 0) {
        fprintf(stderr, "[ppu] state: picture port block missing or of another size\n");
        stream->error = true;
        return;
    }
    uint8_t step = b[4];
    if (step != 1 && step != 32 && step != 128) {
        fprintf(stderr, "[ppu] state: bad VRAM increment step %u\n", (unsigned)step);
        stream->error = true;
        return;
    }
    ppu->vram_addr = (uint16_t)(b[0] | (b[1] << 8));
    ppu->vram_prefetch = (uint16_t)(b[2] | (b[3] << 8));
    ppu->vram_step = step;
    ppu->vram_remap = b[5] & 3;
    ppu->vram_inc_high = b[6] ? 1 : 0;
    ppu->cgram_addr = b[7];
    ppu->cgram_toggle = b[8] ? 1 : 0;
    ppu->cgram_latch = b[9];
    ppu->oam_addr = b[10];
    ppu->oam_high = b[11] ? 1 : 0;
    ppu->oam_toggle = b[12] ? 1 : 0;
    ppu->oam_latch = b[13];
    ppu->scroll_latch = b[14];
    ppu->hscroll_latch = b[15];
    ppu->m7_latch = b[16];
    ppu->mosaic_start_line = b[17];
    ppu->field = b[18] ? 1 : 0;
    ppu->counter_latched = b[19] ? 1 : 0;
    ppu->latched_h = (uint16_t)((b[20] | (b[21] << 8)) & 0x1FF);
    ppu->latched_v = (uint16_t)((b[22] | (b[23] << 8)) & 0x1FF);
    ppu->h_toggle = b[24] ? 1 : 0;
    ppu->v_toggle = b[25] ? 1 : 0;
    ppu->time_over = b[26] ? 1 : 0;
    ppu->range_over = b[27] ? 1 : 0;
}

void ppu_export_snapshot_extra(const Ppu* ppu, PpuSnapshotExtra* out) {
    if (!ppu || !out) return;
    memset(out, 0, sizeof(*out));
    out->oam_addr = ppu->oam_addr;
    out->oam_high = ppu->oam_high;
    out->oam_toggle = ppu->oam_toggle;
    out->oam_latch = ppu->oam_latch;
    out->obj_last_line = ppu->obj_last_line;
    memcpy(out->obj_last_x, ppu->obj_last_x, sizeof(out->obj_last_x));
    memcpy(out->obj_id, ppu->obj_id, sizeof(out->obj_id));
    memcpy(out->obj_seen, ppu->obj_seen, sizeof(out->obj_seen));
    memcpy(out->obj_motion, ppu->obj_motion, sizeof(out->obj_motion));
}

void ppu_import_snapshot_extra(Ppu* ppu, const PpuSnapshotExtra* in) {
    if (!ppu || !in) return;
    ppu->oam_addr = in->oam_addr;
    ppu->oam_high = in->oam_high ? 1 : 0;
    ppu->oam_toggle = in->oam_toggle ? 1 : 0;
    ppu->oam_latch = in->oam_latch;
    ppu->obj_last_line = in->obj_last_line;
    memcpy(ppu->obj_last_x, in->obj_last_x, sizeof(ppu->obj_last_x));
    memcpy(ppu->obj_id, in->obj_id, sizeof(ppu->obj_id));
    memcpy(ppu->obj_seen, in->obj_seen, sizeof(ppu->obj_seen));
    memcpy(ppu->obj_motion, in->obj_motion, sizeof(ppu->obj_motion));
}
