// The register ports $2100-$213F as the CPU sees them.
#include <cstdint>

#include "runtime/hooks.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"
#include "runtime/ppu/ppu_widescreen.h"

// Turns CPU accesses to the PPU ports into changes of registers, video memory, sprite memory and
// palette. Writes to the data ports go straight to their memory, while the others pass through
// write_control_register, which logs and journals them before storing. Palette accesses are
// offered to the journal before they change anything. Many ports take two accesses for one value,
// so latches and toggles carry state between calls, and the order of accesses matters.
static const uint8_t kVramSteps[4] = {1, 32, 128, 128};

// Rotates the low 8, 9 or 10 address bits left by three, so that bitmap-ordered data lands in tile
// order. In mode 1, 0x0021 becomes 0x0009. Only the accessed word is remapped; vram_addr itself
// keeps counting linearly.
uint16_t ppu_vram_remap_address(const Ppu* ppu) {
    uint16_t a = ppu->vram_addr;
    switch (ppu->vram_remap) {
    case 1: return (uint16_t)((a & 0xFF00) | ((a & 0x1F) << 3) | ((a >> 5) & 7));
    case 2: return (uint16_t)((a & 0xFE00) | ((a & 0x3F) << 3) | ((a >> 6) & 7));
    case 3: return (uint16_t)((a & 0xFC00) | ((a & 0x7F) << 3) | ((a >> 7) & 7));
    default: return a;
    }
}

static void vram_reload_prefetch(Ppu* ppu) {
    ppu->vram_prefetch = ppu->vram[ppu_vram_remap_address(ppu) & 0x7FFF];
}

// Replaces one byte of the addressed word. The mod hook and the widescreen capture run after the
// store and before the address moves.
static void vram_write(Ppu* ppu, uint8_t value, bool high) {
    uint32_t index = ppu_vram_remap_address(ppu) & 0x7FFF;
    uint16_t word = ppu->vram[index];
    word = high ? (uint16_t)((word & 0x00FF) | (value << 8)) : (uint16_t)((word & 0xFF00) | value);
    ppu->vram[index] = word;
    ppu->vram_changes++;
    g_hooks.mods.vram_write(index);
    ppu_wide_bg_capture_write(ppu, index, word);
    // Only the half selected by vram_inc_high advances the address, so a low and high pair lands
    // in one word. Writes leave the prefetch as it was.
    if (high == (ppu->vram_inc_high != 0)) ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
}

static uint8_t vram_read(Ppu* ppu, bool high) {
    uint8_t result = high ? (uint8_t)(ppu->vram_prefetch >> 8) : (uint8_t)ppu->vram_prefetch;
    if (high == (ppu->vram_inc_high != 0)) {
        // The prefetch is refilled before the address advances, so reads lag behind. After setting
        // address A, full-word reads return A, A again, then A + 1.
        vram_reload_prefetch(ppu);
        ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
    }
    return result;
}

// One OAM data access; a write when `write` is set. Returns the byte read.
static uint8_t oam_access(Ppu* ppu, bool write, uint8_t value) {
    uint8_t result = 0;
    if (ppu->oam_high) {
        // The high table has 32 bytes, repeated over the upper address range: address 18 with the
        // toggle set reaches byte 5. Writes here take effect at once, without the latch.
        uint32_t index = ((ppu->oam_addr & 15u) * 2 + ppu->oam_toggle) & 31;
        if (write) {
            ppu->oam_high_table[index] = value;
            ppu->oam_changes++;
        } else {
            result = ppu->oam_high_table[index];
        }
        if (ppu->oam_toggle) {
            ppu->oam_addr++;
            // An address of 0 after the increment means the range has wrapped, and access goes
            // back to the main table.
            if (ppu->oam_addr == 0) ppu->oam_high = 0;
        }
        ppu->oam_toggle ^= 1;
        return result;
    }
    uint16_t& word = ppu->oam[ppu->oam_addr];
    if (!ppu->oam_toggle) {
        // The first write only fills the latch; the word changes on the second. Reads share the
        // toggle, so a read between two writes shifts the pairing.
        if (write) ppu->oam_latch = value;
        else result = (uint8_t)word;
        ppu->oam_toggle = 1;
        return result;
    }
    if (write) {
        word = (uint16_t)((value << 8) | ppu->oam_latch);
        ppu->oam_changes++;
    } else {
        result = (uint8_t)(word >> 8);
    }
    ppu->oam_addr++;
    // Running past the last word moves on into the high table, so one transfer can fill both.
    if (ppu->oam_addr == 0) ppu->oam_high = 1;
    ppu->oam_toggle = 0;
    return result;
}

static void write_hofs(Ppu* ppu, int layer, uint8_t v) {
    // The coarse bits come from the last scroll write of either direction, the fine three from the
    // last horizontal one. Writing 0x34 then 0x01 gives 0x100 | 0x30 | 4 = 0x134.
    ppu->regs.hofs[layer] =
        (uint16_t)((((v << 8) | (ppu->scroll_latch & 0xF8)) & 0x3FF) | (ppu->hscroll_latch & 7));
    // Both latches are shared by all layers, so the result depends on the order of scroll writes
    // across layers.
    ppu->scroll_latch = v;
    ppu->hscroll_latch = v;
}

static void write_vofs(Ppu* ppu, int layer, uint8_t v) {
    // The vertical scroll uses the whole previous byte and leaves hscroll_latch alone.
    ppu->regs.vofs[layer] = (uint16_t)(((v << 8) | ppu->scroll_latch) & 0x3FF);
    ppu->scroll_latch = v;
}

// Joins the new byte, as the high half, with the previous one. The latch is shared by all the mode
// 7 registers, $210D and $210E included: 0x00 then 0x01 gives 0x0100, or 1.0 in the matrix.
static uint16_t m7_word(Ppu* ppu, uint8_t v) {
    uint16_t w = (uint16_t)((v << 8) | ppu->m7_latch);
    ppu->m7_latch = v;
    return w;
}

// A palette port write, journalled while the unit's journal is armed and
// the render pass must replay it at its line.
inline void journal_cgram_port(const Ppu* ppu, uint8_t reg, uint8_t v) {
    // Must be called before the port changes, since the journal keeps the palette and port state
    // from before the first recorded write.
    int line = ppu_beam_vpos(ppu);
    if (ppu_journal_wants_cgram(ppu, line)) ppu_journal_record_cgram(ppu, reg, line, v);
}

static void cgram_write(Ppu* ppu, uint8_t v) {
    if (!ppu->cgram_toggle) {
        // The first byte waits in the latch; a colour changes only when the second arrives, after
        // which the address moves on.
        ppu->cgram_latch = v;
        ppu->cgram_toggle = 1;
    } else {
        ppu->cgram[ppu->cgram_addr] = (uint16_t)((v << 8) | ppu->cgram_latch);
        ppu->cgram_addr++;
        ppu->cgram_toggle = 0;
    }
}

// Every register but the data ports: logged, journalled where the render
// loop replays it, then stored.
__attribute__((noinline)) static void write_control_register(Ppu* ppu, uint8_t reg, uint8_t v) {
    if (reg > 0x33) return;
    ppu_write_log_append(ppu, (uint16_t)(0x2100 | reg), v);
    // The beam line is taken at the moment of the write, which tells the replay where the change
    // belongs. $2115-$2117 are stored without an entry, and $2121 is journalled in its own case
    // below.
    if (ppu_journal_is_journalled(reg)) ppu_journal_record(ppu, (uint16_t)(0x2100 | reg), ppu_beam_vpos(ppu), v);

    PpuRegisterBlock& r = ppu->regs;
    switch (reg) {
    case 0x00: r.inidisp = v; break;
    case 0x01: r.obsel = v; break;
    // Either address register reloads the whole working address and restarts the low/high pairing,
    // using the stored value of the other one.
    case 0x02:
        r.oamaddl = v;
        ppu->oam_addr = v;
        ppu->oam_high = r.oamaddh & 1;
        ppu->oam_toggle = 0;
        break;
    case 0x03:
        r.oamaddh = v;
        ppu->oam_high = v & 1;
        ppu->oam_addr = r.oamaddl;
        ppu->oam_toggle = 0;
        break;
    case 0x05: r.bgmode = v; break;
    case 0x06:
        r.mosaic = v;
        ppu->mosaic_start_line = 0;
        break;
    case 0x07: case 0x08: case 0x09: case 0x0A: r.bgsc[reg - 0x07] = v; break;
    case 0x0B: r.bg12nba = v; break;
    case 0x0C: r.bg34nba = v; break;
    case 0x0D:
        // These two ports feed both the mode 7 scroll and BG1's, each through its own latch, so
        // both values are kept whatever the mode.
        r.m7hofs = m7_word(ppu, v) & 0x1FFF;
        write_hofs(ppu, 0, v);
        break;
    case 0x0E:
        r.m7vofs = m7_word(ppu, v) & 0x1FFF;
        write_vofs(ppu, 0, v);
        break;
    case 0x0F: write_hofs(ppu, 1, v); break;
    case 0x10: write_vofs(ppu, 1, v); break;
    case 0x11: write_hofs(ppu, 2, v); break;
    case 0x12: write_vofs(ppu, 2, v); break;
    case 0x13: write_hofs(ppu, 3, v); break;
    case 0x14: write_vofs(ppu, 3, v); break;
    case 0x15:
        // Step codes 2 and 3 both advance by 128 words.
        ppu->vram_step = kVramSteps[v & 3];
        ppu->vram_inc_high = (v >> 7) & 1;
        ppu->vram_remap = (v >> 2) & 3;
        break;
    case 0x16:
        ppu->vram_addr = (uint16_t)((ppu->vram_addr & 0xFF00) | v);
        // Each half of the address refills the prefetch, so the first read after setting it
        // returns the addressed word.
        vram_reload_prefetch(ppu);
        break;
    case 0x17:
        ppu->vram_addr = (uint16_t)((ppu->vram_addr & 0x00FF) | (v << 8));
        vram_reload_prefetch(ppu);
        break;
    case 0x1A: r.m7sel = v; break;
    case 0x1B: r.m7a = (int16_t)m7_word(ppu, v); break;
    case 0x1C: r.m7b = (int16_t)m7_word(ppu, v); break;
    case 0x1D: r.m7c = (int16_t)m7_word(ppu, v); break;
    case 0x1E: r.m7d = (int16_t)m7_word(ppu, v); break;
    // The centre keeps 13 bits and is stored unsigned; the renderer extends the sign when it uses
    // it.
    case 0x1F: r.m7x = m7_word(ppu, v) & 0x1FFF; break;
    case 0x20: r.m7y = m7_word(ppu, v) & 0x1FFF; break;
    case 0x21:
        // Recorded before the address and toggle are replaced, as the journal may copy them here.
        journal_cgram_port(ppu, reg, v);
        ppu->cgram_addr = v;
        ppu->cgram_toggle = 0;
        break;
    case 0x23: r.w12sel = v; break;
    case 0x24: r.w34sel = v; break;
    case 0x25: r.wobjsel = v; break;
    case 0x26: case 0x27: case 0x28: case 0x29: r.wh[reg - 0x26] = v; break;
    case 0x2A: r.wbglog = v; break;
    case 0x2B: r.wobjlog = v; break;
    case 0x2C: r.tm = v; break;
    case 0x2D: r.ts = v; break;
    case 0x2E: r.tmw = v; break;
    case 0x2F: r.tsw = v; break;
    case 0x30: r.cgwsel = v; break;
    case 0x31: r.cgadsub = v; break;
    case 0x32: {
        uint16_t c = r.coldata;
        uint16_t part = v & 0x1F;
        // Bits 7, 6 and 5 select blue, green and red, and the selected channels take the same
        // intensity. 0x9F sets blue to 31 and leaves the others, while 0xE0 clears all three.
        if (v & 0x80) c = (uint16_t)((c & ~(0x1F << 10)) | (part << 10));
        if (v & 0x40) c = (uint16_t)((c & ~(0x1F << 5)) | (part << 5));
        if (v & 0x20) c = (uint16_t)((c & ~0x1F) | part);
        r.coldata = c;
        break;
    }
    case 0x33: r.setini = v; break;
    default: break;
    }
}

void ppu_write_register(Ppu* ppu, uint8_t reg, uint8_t v) {
    // The data ports, where transfers go, are not logged, and only the
    // palette's is journalled; they stay out of the larger function's
    // set-up.
    switch (reg) {
    case 0x04: oam_access(ppu, true, v); return;
    case 0x18: vram_write(ppu, v, false); return;
    case 0x19: vram_write(ppu, v, true); return;
    case 0x22:
        // The journal call comes first: once cgram_write has run, the earlier colour or latch can
        // no longer be saved.
        journal_cgram_port(ppu, reg, v);
        cgram_write(ppu, v);
        return;
    default: write_control_register(ppu, reg, v); return;
    }
}

static uint8_t read_counter(uint16_t value, uint8_t* toggle) {
    // Counters have 9 bits and are read in two steps, low byte then bit 8: 260 reads as 4, then 1.
    uint8_t result = *toggle ? (uint8_t)((value >> 8) & 1) : (uint8_t)value;
    *toggle ^= 1;
    return result;
}

uint8_t ppu_read_register(Ppu* ppu, uint8_t reg) {
    switch (reg) {
    case 0x34: case 0x35: case 0x36: {
        // Multiplies signed m7a by the signed high byte of m7b and returns one byte of the product
        // per port. With m7a = 0x0100 and m7b = 0x0200 the product is 512, read as 0x00, 0x02,
        // 0x00.
        int32_t product = (int32_t)ppu->regs.m7a * (int8_t)(ppu->regs.m7b >> 8);
        return (uint8_t)((uint32_t)product >> (8 * (reg - 0x34)));
    }
    case 0x37:
        ppu->latched_h = (uint16_t)(ppu_beam_hpos(ppu) / 4);
        ppu->latched_v = ppu_beam_vpos(ppu);
        // Clearing the toggles makes the next read of each counter start with the low byte of the
        // new position.
        ppu->h_toggle = 0;
        ppu->v_toggle = 0;
        ppu->counter_latched = 1;
        return 0;
    case 0x38: return oam_access(ppu, false, 0);
    case 0x39: return vram_read(ppu, false);
    case 0x3A: return vram_read(ppu, true);
    case 0x3B: {
        journal_cgram_port(ppu, reg, 0);  // it moves the port the replay follows
        uint16_t c = ppu->cgram[ppu->cgram_addr];
        if (!ppu->cgram_toggle) {
            ppu->cgram_toggle = 1;
            return (uint8_t)c;
        }
        ppu->cgram_addr++;
        ppu->cgram_toggle = 0;
        // The second read returns only the 7 colour bits of the high byte, although the stored
        // word keeps bit 15 as written.
        return (uint8_t)((c >> 8) & 0x7F);
    }
    case 0x3C: return read_counter(ppu->latched_h, &ppu->h_toggle);
    case 0x3D: return read_counter(ppu->latched_v, &ppu->v_toggle);
    case 0x3E: return (uint8_t)((ppu->time_over << 7) | (ppu->range_over << 6) | 0x01);
    case 0x3F: {
        uint8_t region = ppu->pal || ppu->cart_pal ? 0x13 : 0x03;
        // The result is formed before the latch flag is cleared, so the read reports a latched
        // counter once and then resets it with both toggles.
        uint8_t result = (uint8_t)((ppu->field << 7) | (ppu->counter_latched << 6) | region);
        ppu->h_toggle = 0;
        ppu->v_toggle = 0;
        ppu->counter_latched = 0;
        return result;
    }
    default: return 0;
    }
}
