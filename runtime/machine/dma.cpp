// Registers, general-purpose DMA and the controller's save block.
#include "runtime/machine/dma.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "runtime/common/state_stream.h"
#include "runtime/coproc/sdd1.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"


// Offset added to the B-bus address, by mode and by position within four bytes. With bAdr $18,
// mode 1 writes $18, $19, $18, $19, and mode 3 writes $18, $18, $19, $19.
const uint8_t kDmaUnitOffsets[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};
// Bytes in one unit of each mode. General DMA does not consult it: its position runs through all
// four offsets in every mode.
const uint8_t kHdmaUnitBytes[8] = {1, 2, 2, 4, 4, 4, 2, 4};

namespace {

// Byte offsets of the saved channel record (26 bytes per channel).
enum : int {
    // Offsets 1, 5, 9 and 25 belong to no field and are saved as zero. Moving a value here changes
    // the save format.
    kSaveBAdr = 0, kSaveAAdr = 2, kSaveSrcBank = 4, kSaveSize = 6, kSaveIndBank = 8,
    kSaveTableAddr = 10, kSaveLineCount = 12, kSaveReg43xb = 13, kSaveDmaOn = 14, kSaveHdmaOn = 15,
    kSaveMode = 16, kSaveFixed = 17, kSaveDec = 18, kSaveIndirect = 19, kSaveFromB = 20,
    kSaveBit5 = 21, kSaveHdmaTransfer = 22, kSaveHdmaDone = 23, kSaveUnitPos = 24,
    kSaveChannelSize = 26,
};
// The eight records end at 8 * 26 = 208. The older block puts the budget right there, the current
// one two bytes later.
constexpr int kSaveBudget = 210, kSaveBusy = 214;
constexpr int kLegacyBudget = 208, kLegacyBusy = 212;

// Lines still allowed for each kind of diagnostic. They count down over the whole process;
// dma_reset does not refill them.
struct DebugLimits {
    int cfg_lo = 40, cfg_hi = 40, cfg_bank = 40, sdd1_arm = 20, vram_ch = 50, sdd1_byte = 30, cgram = 30;
};
DebugLimits g_dma_debug_left;
bool g_not_rom_warned = false;

// Asking spends a line of the allowance, so callers test their other conditions first.
bool debug_line(int* left) {
    if (!dma_debug_enabled() || *left <= 0) return false;
    --*left;
    return true;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

void encode_channel(const DmaChannel& c, uint8_t* p) {
    p[kSaveBAdr] = c.bAdr;
    put16(p + kSaveAAdr, c.aAdr);
    p[kSaveSrcBank] = c.src_bank;
    put16(p + kSaveSize, c.size);
    p[kSaveIndBank] = c.ind_bank;
    put16(p + kSaveTableAddr, c.table_addr);
    p[kSaveLineCount] = c.line_count;
    p[kSaveReg43xb] = c.reg_43xb;
    p[kSaveDmaOn] = c.dma_on;
    p[kSaveHdmaOn] = c.hdma_on;
    p[kSaveMode] = c.mode;
    p[kSaveFixed] = c.fixed;
    p[kSaveDec] = c.dec;
    p[kSaveIndirect] = c.indirect;
    p[kSaveFromB] = c.fromB;
    p[kSaveBit5] = c.bit5;
    p[kSaveHdmaTransfer] = c.hdma_transfer;
    p[kSaveHdmaDone] = c.hdma_done;
    p[kSaveUnitPos] = c.unit_pos;
}

void decode_channel(const uint8_t* p, DmaChannel* c) {
    c->bAdr = p[kSaveBAdr];
    c->aAdr = get16(p + kSaveAAdr);
    c->src_bank = p[kSaveSrcBank];
    c->size = get16(p + kSaveSize);
    c->ind_bank = p[kSaveIndBank];
    c->table_addr = get16(p + kSaveTableAddr);
    c->line_count = p[kSaveLineCount];
    c->reg_43xb = p[kSaveReg43xb];
    c->dma_on = p[kSaveDmaOn];
    c->hdma_on = p[kSaveHdmaOn];
    // The mask keeps a damaged save from indexing past the eight rows of kDmaUnitOffsets; the one
    // on unit_pos does the same for its four columns.
    c->mode = p[kSaveMode] & 7;
    c->fixed = p[kSaveFixed];
    c->dec = p[kSaveDec];
    c->indirect = p[kSaveIndirect];
    c->fromB = p[kSaveFromB];
    c->bit5 = p[kSaveBit5];
    c->hdma_transfer = p[kSaveHdmaTransfer];
    c->hdma_done = p[kSaveHdmaDone];
    c->unit_pos = p[kSaveUnitPos] & 3;
}

// The top byte is widened before the shift, as $80 or more moved up 24 places does not fit a
// signed int.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// An older block (versions 6 and 7 only) is 216 bytes and is followed
// directly by the PPU chunk.
bool legacy_block_follows(StateStream* s) {
    if (s->writing || !s->peek || snes_state_version_get() > 7) return false;
    uint8_t head[8];
    // Peeking leaves the stream where it is, so the block can still be read from its start at
    // whichever size is chosen.
    if (!s->peek(s, kDmaLegacyBlockSize, head, sizeof head)) return false;
    // Tag and length must both match, which makes it unlikely that bytes further on in a current
    // block pass for the chunk header.
    return memcmp(head, "PPU0", 4) == 0 && get32(head + 4) == 66656;
}

void warn_not_rom_source(Dma* dma, uint8_t v) {
    Cart* cart = dma->snes ? dma->snes->cart : nullptr;
    // One warning per process, and only on the two board types whose map this test fits.
    if (g_not_rom_warned || !cart || (cart->cartType != kCartLorom && cart->cartType != kCartDsp1)) return;
    for (int i = 0; i < 8; i++) {
        const DmaChannel& c = dma->channels[i];
        // Skips channels not being started, those writing to the A bus, and sources outside the
        // tested range: $C0:1234 is reported, $C0:8000 is not.
        if (!(v & (1 << i)) || c.fromB || c.src_bank < 0x80 || c.aAdr >= 0x8000) continue;
        g_not_rom_warned = true;
        fprintf(stderr,
                "[dma] channel %d armed from $%02X:%04X, which is not ROM on this cartridge (%u bytes to $21%02X)\n",
                i, c.src_bank, c.aAdr, c.size ? (unsigned)c.size : 65536u, c.bAdr);
        return;
    }
}

void arm_sdd1_channels(Dma* dma, Sdd1* sdd1, uint8_t v) {
    for (int i = 0; i < 8; i++) {
        const DmaChannel& c = dma->channels[i];
        if (!(v & (1 << i))) continue;
        if (debug_line(&g_dma_debug_left.sdd1_arm))
            fprintf(stderr, "[DMA_SDD1_ARM] ch%d mode=%d bAdr=$%02X src=%02X:%04X size=$%04X r4800=$%02X r4801=$%02X\n",
                    i, c.mode, c.bAdr, c.src_bank, c.aAdr, c.size, sdd1_read_register(sdd1, 0),
                    sdd1_read_register(sdd1, 1));
    }
    // A second pass, so the diagnostics above show the chip's registers before any channel is
    // armed. Only A-to-B channels reading from bank $C0 upward are handed to the chip.
    for (int i = 0; i < 8; i++) {
        const DmaChannel& c = dma->channels[i];
        if ((v & (1 << i)) && !c.fromB && c.src_bank >= 0xC0)
            sdd1_arm_channel(sdd1, i, (uint32_t)c.src_bank << 16 | c.aAdr, c.size);
    }
}

void trace_vram_channels(Dma* dma, uint8_t v) {
    Ppu* ppu = dma->snes ? dma->snes->ppu : nullptr;
    if (!ppu || !dma_debug_enabled()) return;
    for (int i = 0; i < 8; i++) {
        const DmaChannel& c = dma->channels[i];
        if (!(v & (1 << i))) continue;
        if (c.bAdr != 0x18 && c.bAdr != 0x19 && c.bAdr != 0x21 && c.bAdr != 0x22) continue;
        // Once the allowance is spent no later channel could print either, so the scan stops.
        if (!debug_line(&g_dma_debug_left.vram_ch)) return;
        fprintf(stderr, "[DMA_CH%d] mode=%d bAdr=$%02X src=%02X:%04X size=$%04X vmadd=$%04X fixed=%d dec=%d fromB=%d\n",
                i, c.mode, c.bAdr, c.src_bank, c.aAdr, c.size, ppu_vram_address(ppu), c.fixed, c.dec, c.fromB);
    }
}

// snes_write_bbus, which hands $00-$3F to the picture unit.
inline void write_b_bus(Snes* snes, uint8_t b_address, uint8_t value) {
    if (b_address < 0x40)
        ppu_write_register(snes->ppu, b_address, value);
    else
        snes_write_bbus(snes, b_address, value);
}

// One transfer byte: the body of dma_transfer_byte.
inline void transfer_byte(Dma* dma, uint16_t a_address, uint8_t a_bank, uint8_t b_address, bool from_b,
                          int channel) {
    Snes* snes = dma->snes;
    // This direction writes through the full system bus, so the byte may land in the DMA registers
    // and change the very channel that is running.
    if (from_b) {
        snes_write(snes, (uint32_t)a_bank << 16 | a_address, snes_read_bbus(snes, b_address));
        return;
    }
    Cart* cart = snes->cart;
    uint8_t value;
    // An active S-DD1 channel takes its byte from the chip in place of the source read; other
    // channels on the same board read the bus as usual.
    if (cart && cart->cartType == kCartSdd1 && cart->sdd1 && sdd1_channel_active(cart->sdd1, channel)) {
        value = sdd1_dma_read(cart->sdd1, channel, a_bank, b_address);
        if (debug_line(&g_dma_debug_left.sdd1_byte))
            fprintf(stderr, "[SDD1_DMA] ch%d bAdr=$%02X val=$%02X\n", channel, b_address, value);
    } else {
        value = snes_read_source(snes, a_bank, a_address);
        if ((b_address == 0x21 || b_address == 0x22) && debug_line(&g_dma_debug_left.cgram))
            fprintf(stderr, "[DMA_CGRAM] ch%d bAdr=$%02X val=$%02X src=%02X:%04X fullAddr=%06X\n", channel,
                    b_address, value, a_bank, a_address, (uint32_t)a_bank << 16 | a_address);
    }
    write_b_bus(snes, b_address, value);
}

// The lowest-numbered armed channel goes first; 8 means none is armed.
inline int first_armed_channel(const Dma* dma) {
    int ch = 0;
    while (ch < 8 && !dma->channels[ch].dma_on) ch++;
    return ch;
}

// One byte of channel `ch` and the channel's update after it; every field is
// read after the byte, which may have written the channel's registers.
// `plain`: no diagnostics and no S-DD1, so an A-to-B byte is the source
// read and the B-bus write of transfer_byte and nothing else.
inline __attribute__((always_inline)) void move_general_byte(Dma* dma, int ch, bool plain) {
    DmaChannel& c = dma->channels[ch];
    // The sum wraps within the B bus's 8 bits: bAdr $FF with offset 1 addresses $00.
    uint8_t b = (uint8_t)(c.bAdr + kDmaUnitOffsets[c.mode][c.unit_pos]);
    Ppu* ppu = dma->snes->ppu;
    // Marks the picture unit's writes as coming from DMA for this byte only; without the restore
    // below, later CPU writes would carry the wrong source.
    ppu->write_source = kWriteSourceDma;
    if (plain && !c.fromB)
        write_b_bus(dma->snes, b, snes_read_source(dma->snes, c.src_bank, c.aAdr));
    else
        transfer_byte(dma, c.aAdr, c.src_bank, b, c.fromB, ch);
    ppu->write_source = kWriteSourceCpu;
    c.unit_pos = (c.unit_pos + 1) & 3;
    // dma_step drains 2 per call, so 6 means three waiting calls between one byte and the next.
    dma->budget += 6;
    // Only the 16-bit address moves and wraps; the bank stays, so $7E:FFFF is followed by
    // $7E:0000.
    if (!c.fixed) c.aAdr = (uint16_t)(c.dec ? c.aAdr - 1 : c.aAdr + 1);
    // Decrementing before the test makes a size of 0 wrap to $FFFF and move 65536 bytes in all.
    if (--c.size == 0) {
        // A transfer can end in the middle of a unit; the next one has to start at the first
        // offset.
        c.unit_pos = 0;
        c.dma_on = 0;
        dma->budget += 8;
    }
}

}  // namespace

Dma* dma_create(Snes* snes) {
    Dma* dma = (Dma*)calloc(1, sizeof(Dma));
    dma->snes = snes;
    return dma;
}

// Fills the registers with ones: mode 7 and the five flags at 1 make $43x0 read back as $FF. The
// enable bits, pending HDMA starts and budget are cleared, while the link to the machine stays.
void dma_reset(Dma* dma) {
    for (DmaChannel& c : dma->channels) {
        c.bAdr = 0xFF;
        c.aAdr = 0xFFFF;
        c.src_bank = 0xFF;
        c.size = 0xFFFF;
        c.ind_bank = 0xFF;
        c.table_addr = 0xFFFF;
        c.line_count = 0xFF;
        c.reg_43xb = 0xFF;
        c.dma_on = c.hdma_on = 0;
        c.mode = 7;
        c.fixed = c.dec = c.indirect = c.fromB = c.bit5 = 1;
        c.hdma_transfer = c.hdma_done = 0;
        c.unit_pos = 0;
    }
    dma->hdma_init_pending = 0;
    dma->budget = 0;
    dma->busy = 0;
}

uint8_t dma_read_reg(Dma* dma, uint16_t address) {
    // Bits 4-6 of the address pick the channel and the low four bits the register: $4325 is
    // channel 2, low byte of the size.
    const DmaChannel& c = dma->channels[(address >> 4) & 7];
    switch (address & 0xF) {
    case 0x0:
        return (uint8_t)(c.fromB << 7 | c.indirect << 6 | c.bit5 << 5 | c.dec << 4 | c.fixed << 3 | c.mode);
    case 0x1: return c.bAdr;
    case 0x2: return c.aAdr & 0xFF;
    case 0x3: return c.aAdr >> 8;
    // Transfers count in these same fields, so once one has finished the size reads 0 and a moving
    // address reads one step past the last byte.
    case 0x4: return c.src_bank;
    case 0x5: return c.size & 0xFF;
    case 0x6: return c.size >> 8;
    case 0x7: return c.ind_bank;
    case 0x8: return c.table_addr & 0xFF;
    case 0x9: return c.table_addr >> 8;
    case 0xA: return c.line_count;
    // Both addresses reach the same stored byte, here and in dma_write_reg.
    case 0xB:
    case 0xF: return c.reg_43xb;
    default: return 0;
    }
}

void dma_write_reg(Dma* dma, uint16_t address, uint8_t v) {
    int ch = (address >> 4) & 7;
    DmaChannel& c = dma->channels[ch];
    switch (address & 0xF) {
    case 0x0:
        c.mode = v & 7;
        c.fixed = (v >> 3) & 1;
        c.dec = (v >> 4) & 1;
        c.bit5 = (v >> 5) & 1;
        c.indirect = (v >> 6) & 1;
        c.fromB = (v >> 7) & 1;
        break;
    case 0x1: c.bAdr = v; break;
    case 0x2:
        c.aAdr = (c.aAdr & 0xFF00) | v;
        if (debug_line(&g_dma_debug_left.cfg_lo))
            fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_lo)=$%02X -> aAdr=$%04X\n", ch, 2, v, c.aAdr);
        break;
    case 0x3:
        c.aAdr = (uint16_t)((c.aAdr & 0x00FF) | v << 8);
        if (debug_line(&g_dma_debug_left.cfg_hi))
            fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_hi)=$%02X -> aAdr=$%04X\n", ch, 3, v, c.aAdr);
        break;
    case 0x4: {
        uint8_t before = c.src_bank;
        c.src_bank = v;
        if (debug_line(&g_dma_debug_left.cfg_bank))
            fprintf(stderr, "[DMA_CFG] ch%d $43%01X(bank)=$%02X (was $%02X) src=$%02X:%04X\n", ch, 4, v, before, v,
                    c.aAdr);
        break;
    }
    case 0x5: c.size = (c.size & 0xFF00) | v; break;
    case 0x6: c.size = (uint16_t)((c.size & 0x00FF) | v << 8); break;
    case 0x7: c.ind_bank = v; break;
    case 0x8: c.table_addr = (c.table_addr & 0xFF00) | v; break;
    case 0x9: c.table_addr = (uint16_t)((c.table_addr & 0x00FF) | v << 8); break;
    case 0xA: c.line_count = v; break;
    case 0xB:
    case 0xF: c.reg_43xb = v; break;
    default: break;
    }
}

void dma_enable(Dma* dma, uint8_t v, bool hdma) {
    if (hdma) {
        for (int i = 0; i < 8; i++) {
            uint8_t bit = (uint8_t)(1 << i);
            DmaChannel& c = dma->channels[i];
            if (v & bit) {
                // Only a channel going from off to on is marked for a start. With channel 0
                // already on, writing $03 marks bit 1 alone; a channel switched off loses its
                // mark.
                if (!c.hdma_on) dma->hdma_init_pending |= bit;
            } else {
                dma->hdma_init_pending &= (uint8_t)~bit;
            }
            // Must follow the test above, which needs the channel's former state.
            c.hdma_on = (v & bit) ? 1 : 0;
        }
        return;
    }
    warn_not_rom_source(dma, v);
    // Replaces all eight bits, so a channel missing from v is disarmed even if it was still
    // waiting.
    for (int i = 0; i < 8; i++) dma->channels[i].dma_on = (v >> i) & 1;
    dma->busy = v != 0;
    // Start-up time for callers of dma_step; dma_run_general throws it away, its caller having
    // paid beforehand.
    if (v != 0) dma->budget += 16;
    Cart* cart = dma->snes ? dma->snes->cart : nullptr;
    // The chip is given address and size now, before the first byte changes them.
    if (cart && cart->cartType == kCartSdd1 && cart->sdd1) arm_sdd1_channels(dma, cart->sdd1, v);
    if (v != 0) trace_vram_channels(dma, v);
}

// Each call does one thing: drain 2 from the budget, move one byte, or find no armed channel and
// go idle. That last call still returns true; the next one returns false.
bool dma_step(Dma* dma) {
    if (!dma->busy) return false;
    if (dma->budget > 0) {
        // Clamped at zero, since an odd remainder of 1 would otherwise wrap the unsigned budget.
        dma->budget = dma->budget > 2 ? dma->budget - 2 : 0;
        return true;
    }
    int ch = first_armed_channel(dma);
    if (ch == 8) {
        dma->busy = 0;
        return true;
    }
    move_general_byte(dma, ch, false);
    return true;
}

// dma_step until it returns false, without its calls that only drain: the
// budget is always drained to zero before a byte, and nothing runs between
// the drain steps. Busy and the armed channel are looked at again before
// every byte, as dma_step does, since a B-to-A byte may land on the DMA
// registers or start a transfer of its own through $420B.
void dma_run_general(Dma* dma) {
    Cart* cart = dma->snes->cart;
    // Settled once for the whole run, sparing every byte the diagnostic and S-DD1 checks of
    // transfer_byte.
    bool plain = !dma_debug_enabled() && !(cart && cart->cartType == kCartSdd1 && cart->sdd1);
    while (dma->busy) {
        // Drops what the previous byte added. The final pass, which finds no armed channel, clears
        // the last byte's share too, so no budget is left over.
        dma->budget = 0;
        int ch = first_armed_channel(dma);
        if (ch == 8) {
            dma->busy = 0;
            return;
        }
        move_general_byte(dma, ch, plain);
    }
}

void dma_transfer_byte(Dma* dma, uint16_t a_address, uint8_t a_bank, uint8_t b_address, bool from_b,
                       int channel) {
    // Moves the byte and nothing more: the channel's address, size, unit position and budget are
    // left for the caller to update.
    transfer_byte(dma, a_address, a_bank, b_address, from_b, channel);
}

// These bits are not in the block dma_serialize writes, so a caller that wants to preserve them
// reads them here and puts them back with the setter.
uint8_t dma_pending_hdma(const Dma* dma) { return dma ? dma->hdma_init_pending : 0; }

void dma_set_pending_hdma(Dma* dma, uint8_t bits) {
    if (dma) dma->hdma_init_pending = bits;
}

void dma_serialize(Dma* dma, StateStream* s) {
    // Zeroed first, so the gaps between fields are written with a fixed value.
    uint8_t block[kDmaBlockSize] = {};
    if (s->writing) {
        for (int i = 0; i < 8; i++) encode_channel(dma->channels[i], block + i * kSaveChannelSize);
        block[kSaveBudget] = dma->budget & 0xFF;
        block[kSaveBudget + 1] = (dma->budget >> 8) & 0xFF;
        block[kSaveBudget + 2] = (dma->budget >> 16) & 0xFF;
        block[kSaveBudget + 3] = dma->budget >> 24;
        block[kSaveBusy] = dma->busy;
        s->transfer(s, block, kDmaBlockSize);
        return;
    }
    // Has to be decided before the transfer, because the peek counts its 216 bytes from the start
    // of the block.
    bool legacy = legacy_block_follows(s);
    s->transfer(s, block, legacy ? kDmaLegacyBlockSize : kDmaBlockSize);
    // A failed read leaves channels, budget and busy as they were.
    if (s->error) return;
    for (int i = 0; i < 8; i++) decode_channel(block + i * kSaveChannelSize, &dma->channels[i]);
    dma->budget = get32(block + (legacy ? kLegacyBudget : kSaveBudget));
    dma->busy = block[legacy ? kLegacyBusy : kSaveBusy] ? 1 : 0;
    // A current block leaves the pending bits untouched; an older one clears them, so no start
    // from before the load survives.
    if (legacy) dma->hdma_init_pending = 0;
}
