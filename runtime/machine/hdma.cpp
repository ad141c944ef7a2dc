// HDMA: table fetches, the frame-start set-up, one line of transfers and
// the replay step of the render loop.
#include "runtime/machine/bus.h"
#include "runtime/machine/dma.h"
#include "runtime/ppu/ppu_journal.h"

namespace {

uint8_t table_byte(Dma* dma, const DmaChannel& c) {
    return snes_read_source(dma->snes, c.src_bank, c.table_addr);
}

// A zero count byte ends the channel's table and leaves size untouched. For an indirect channel,
// the two bytes behind the count form the data address, low byte first.
void fetch_entry(Dma* dma, DmaChannel& c) {
    c.line_count = table_byte(dma, c);
    c.table_addr++;
    c.hdma_done = c.line_count == 0;
    if (c.indirect && c.line_count != 0) {
        uint8_t lo = table_byte(dma, c);
        c.table_addr++;
        uint8_t hi = table_byte(dma, c);
        c.table_addr++;
        c.size = (uint16_t)(lo | hi << 8);
    }
    c.hdma_transfer = !c.hdma_done;
}

void start_table(Dma* dma, int ch) {
    DmaChannel& c = dma->channels[ch];
    dma->hdma_init_pending &= (uint8_t)~(1 << ch);
    c.table_addr = c.aAdr;
    fetch_entry(dma, c);
    c.unit_pos = 0;
}

void move_unit(Dma* dma, int ch) {
    DmaChannel& c = dma->channels[ch];
    Ppu* ppu = dma->snes->ppu;
    // Tags the unit's PPU writes as HDMA; the tag must go back afterwards, or later CPU writes
    // would carry it.
    ppu->write_source = kWriteSourceHdma;
    for (int j = 0; j < kHdmaUnitBytes[c.mode]; j++) {
        uint8_t b = (uint8_t)(c.bAdr + kDmaUnitOffsets[c.mode][j]);
        if (c.indirect)
            dma_transfer_byte(dma, c.size++, c.ind_bank, b, false, ch);
        else
            dma_transfer_byte(dma, c.table_addr++, c.src_bank, b, false, ch);
    }
    ppu->write_source = kWriteSourceCpu;
}

}  // namespace

void dma_hdma_init(Dma* dma) {
    for (int ch = 0; ch < 8; ch++)
        if (dma->channels[ch].hdma_on) start_table(dma, ch);
}

void dma_hdma_line(Dma* dma) {
    for (int ch = 0; ch < 8; ch++) {
        DmaChannel& c = dma->channels[ch];
        if (!c.hdma_on) continue;
        // A channel enabled during the frame starts its table on this line.
        if (dma->hdma_init_pending & (1 << ch)) {
            start_table(dma, ch);
            continue;
        }
        if (c.hdma_done) continue;
        if (c.hdma_transfer) move_unit(dma, ch);
        // The whole byte is decremented, so bit 7 stays as the repeat flag while the low bits
        // count lines. $83 runs through $82 and $81 to $80, transferring on all three lines before
        // the next fetch. $80 drops to $7F: one transfer, then 127 lines without.
        c.line_count--;
        c.hdma_transfer = (c.line_count >> 7) & 1;
        if ((c.line_count & 0x7F) == 0) fetch_entry(dma, c);
    }
}

// Performs each active channel's unit without consuming it: move_unit advances the table or data
// address, so both are put back, and the line count is not touched.
void dma_hdma_line_replay(Dma* dma) {
    for (int ch = 0; ch < 8; ch++) {
        DmaChannel& c = dma->channels[ch];
        if (!c.hdma_on || c.hdma_done || !c.hdma_transfer) continue;
        uint16_t table_addr = c.table_addr, size = c.size;
        move_unit(dma, ch);
        c.table_addr = table_addr;
        c.size = size;
    }
}
