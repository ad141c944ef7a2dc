// Creation, reset and the settings the host and the frame driver give the
// picture unit.
#include "runtime/ppu/ppu.h"

#include <cstdlib>
#include <cstring>

#include "runtime/ppu/ppu_journal.h"

Ppu* ppu_create() {
    // The journal and the log before the unit itself: made after it, they
    // move the unit's pages against the renderer's other memory, and the
    // span renderer measured 8% slower.
    PpuJournal* journal = (PpuJournal*)calloc(1, sizeof(PpuJournal));
    PpuWriteLog* write_log = (PpuWriteLog*)calloc(1, sizeof(PpuWriteLog));
    Ppu* ppu = (Ppu*)calloc(1, sizeof(Ppu));
    ppu->obj_cache_valid = 1;
    ppu->obj_last_line = -1;
    ppu->journal = journal;
    ppu->write_log = write_log;
    ppu->write_log->render_frame = -1;
    ppu->write_log->render_line = 225;
    return ppu;
}

void ppu_reset(Ppu* ppu) {
    uint8_t pal = ppu->pal ? 1 : 0;
    uint8_t cart_pal = ppu->cart_pal ? 1 : 0;
    uint32_t* framebuffer = ppu->framebuffer;
    uint32_t pitch = ppu->pitch;
    uint32_t options = ppu->options;
    const uint16_t* beam_hpos = ppu->beam_hpos;
    const uint16_t* beam_vpos = ppu->beam_vpos;
    PpuJournal* journal = ppu->journal;
    PpuWriteLog* write_log = ppu->write_log;
    memset(ppu, 0, sizeof(Ppu));
    ppu->journal = journal;
    ppu->write_log = write_log;
    ppu->pal = pal;
    ppu->cart_pal = cart_pal;
    ppu->framebuffer = framebuffer;
    ppu->pitch = pitch;
    ppu->options = options;
    ppu_set_beam(ppu, beam_hpos, beam_vpos);
    ppu->vram_step = 1;
    ppu->obj_cache_valid = 1;
    ppu->obj_last_line = -1;
}

void ppu_set_output(Ppu* ppu, uint32_t* framebuffer, uint32_t pitch, uint32_t options) {
    ppu->framebuffer = framebuffer;
    ppu->pitch = pitch;
    ppu->options = options;
}

void ppu_set_pal_flag(Ppu* ppu, uint8_t flag) {
    if (ppu) ppu->pal = flag;
}

void ppu_set_cart_pal_flag(Ppu* ppu, uint8_t flag) {
    if (ppu) ppu->cart_pal = flag;
}

void ppu_set_beam(Ppu* ppu, const uint16_t* hpos, const uint16_t* vpos) {
    ppu->beam_hpos = hpos;
    ppu->beam_vpos = vpos;
}

void ppu_latch_overscan(Ppu* ppu) { ppu->overscan_latch = (ppu->regs.setini >> 2) & 1; }

void ppu_latch_frame(Ppu* ppu) {
    if (!(ppu->regs.inidisp & 0x80)) {
        ppu->oam_addr = ppu->regs.oamaddl;
        ppu->oam_high = ppu->regs.oamaddh & 1;
        ppu->oam_toggle = 0;
    }
    ppu->interlace_latch = ppu->regs.setini & 1;
}
