// Raster journal: every journalled picture-register write with its beam
// line, and the register state at the start of the frame, so the render
// loop can rebuild the registers line by line. Palette (CGRAM) port writes
// are journalled from the first one made during the visible lines, with
// the palette and port state of that moment. Also the PPU write log.
#pragma once
#include <cstdint>
#include "runtime/ppu/ppu.h"

// Room for a frame that streams a palette of 256 colours per tile row
// through the port beside its register writes.
constexpr int kPpuJournalCapacity = 16384;
constexpr uint32_t kPpuWriteLogCapacity = 131072;

struct PpuJournalEntry {
    uint16_t key;      // beam line V + 37 below 225, else V - 225
    uint16_t address;  // $21xx or $420C
    uint8_t value;
    uint8_t pad;
};

struct PpuJournalLatches {
    uint8_t scroll;
    uint8_t hscroll;
    uint8_t m7;
};

// CGRAM and its port as they stood before a buffer's first palette write.
struct PpuJournalCgram {
    uint8_t addr;
    uint8_t toggle;
    uint8_t latch;
    uint8_t pad;
    uint16_t colors[256];
};

struct PpuJournalBuffer {
    PpuRegisterBlock regs;
    PpuJournalLatches latches;
    // Set once the buffer holds palette writes; from then on every palette
    // port access of the buffer is journalled.
    uint8_t has_cgram;
    int32_t count;
    int32_t overflow;
    PpuJournalCgram cgram;
    PpuJournalEntry entries[kPpuJournalCapacity];
};

struct PpuJournal {
    PpuJournalBuffer buffers[2];
    int32_t armed;
    int32_t current;
    int32_t flipped;
    // A flip left a buffer the render loop has not restored yet: palette
    // writes made meanwhile belong after it and are journalled.
    int32_t render_due;
    uint32_t flip_count;  // every flip request since start-up
    int32_t replaying;
    PpuJournalBuffer* replay;
    int32_t cursor;
    int32_t pending_hdmaen;
    uint8_t pending_hdmaen_value;
    uint8_t saved_oam[4];  // word address, high select, toggle, latch
    // The live registers at restore time, put back after the replay when a
    // buffer overflowed (the replay then lacks writes the CPU made).
    PpuRegisterBlock saved_regs;
    PpuJournalLatches saved_latches;
    // The live palette at restore time, kept when the render draws from a
    // journalled one.
    uint8_t saved_has_cgram;
    PpuJournalCgram saved_cgram;
};

struct PpuWriteLogEntry {
    uint32_t frame;
    int16_t line;
    uint16_t address;
    uint8_t value;
    uint8_t source;
    uint8_t pad[2];
};

struct PpuWriteLog {
    PpuWriteLogEntry entries[kPpuWriteLogCapacity];
    uint32_t count;
    // Set by the line driver: the frame counter and the drawn line + 1.
    int32_t render_frame;
    int32_t render_line;
};

// Who writes a picture register (Ppu::write_source).
enum : uint8_t { kWriteSourceCpu = 0, kWriteSourceDma = 1, kWriteSourceHdma = 2, kWriteSourceReplay = 3 };

inline bool ppu_journal_is_journalled(uint8_t reg) {
    return reg <= 0x03 || (reg >= 0x05 && reg <= 0x14) || (reg >= 0x1A && reg <= 0x20) ||
           (reg >= 0x23 && reg <= 0x33);
}
inline uint16_t ppu_journal_key(int line) {
    return (uint16_t)(line < 225 ? line + 37 : line - 225);
}
// Whether a palette port access on beam line V is journalled: from the first
// one during the visible lines 1-224 on, and while a flipped buffer waits
// for the render loop. Earlier ones of the frame are in the palette copy.
inline bool ppu_journal_wants_cgram(const Ppu* ppu, int line) {
    const PpuJournal& j = *ppu->journal;
    return j.armed && !j.replaying &&
           ((unsigned)(line - 1) < 224u || j.buffers[j.current].has_cgram || j.render_due);
}

void ppu_journal_begin(Ppu* ppu);
void ppu_journal_flip(Ppu* ppu);
void ppu_journal_record(Ppu* ppu, uint16_t address, int line, uint8_t value);
// A $2121 or $2122 write, or a $213B read, that ppu_journal_wants_cgram
// took, before it takes effect.
void ppu_journal_record_cgram(const Ppu* ppu, uint8_t reg, int line, uint8_t value);
void ppu_journal_restore(Ppu* ppu);
void ppu_journal_replay_to_line(Ppu* ppu, int line_index);
int ppu_journal_take_hdmaen(Ppu* ppu, uint8_t* out);
void ppu_journal_replay_rest(Ppu* ppu);
void ppu_journal_reset(Ppu* ppu);
// After a state load or snapshot restore: both buffers take the live block
// and latches, counts 0, nothing pending; otherwise the next render would
// rebuild the registers from before the load.
void ppu_journal_rearm(Ppu* ppu);

// The "PPUJ" block of a save state: the whole journal, so that a state
// saved during a frame, or before its render, draws that frame as the
// uninterrupted run does. A damaged block sets the stream's error and
// leaves the journal as it was.
void ppu_journal_serialize(Ppu* ppu, StateStream* stream);
// The dry pass of a load: checks the block at the stream's position through
// its look-ahead, then skips it; nothing of the journal changes.
void ppu_journal_check_skip(StateStream* stream);

void ppu_write_log_append(Ppu* ppu, uint16_t address, uint8_t value);
uint32_t ppu_write_log_query(const Ppu* ppu, uint32_t frame, PpuWriteLogEntry* out, uint32_t capacity,
                             uint8_t* out_overflow);
