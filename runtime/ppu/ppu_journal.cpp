// Raster journal: record during the CPU's frame, replay during the render.
#include "runtime/ppu/ppu_journal.h"

#include <cstring>

static constexpr uint16_t kHdmaenAddress = 0x420C;
static constexpr uint16_t kCgramReadAddress = 0x213B;

// Starts a buffer from the live registers and latches, the state its entries will be replayed
// onto. The palette is not copied here; clearing has_cgram leaves that to the first palette write.
static void snapshot_live(const Ppu* ppu, PpuJournalBuffer* buf) {
    buf->regs = ppu->regs;
    buf->latches = {ppu->scroll_latch, ppu->hscroll_latch, ppu->m7_latch};
    buf->has_cgram = 0;
    buf->count = 0;
    buf->overflow = 0;
}

static void save_cgram(const Ppu* ppu, PpuJournalCgram* out) {
    out->addr = ppu->cgram_addr;
    out->toggle = ppu->cgram_toggle;
    out->latch = ppu->cgram_latch;
    memcpy(out->colors, ppu->cgram, sizeof(out->colors));
}

// Loads the port without the colours, so that palette writes can resume at the right address and
// byte half while the colours already replayed stay.
static void load_cgram_port(Ppu* ppu, const PpuJournalCgram& c) {
    ppu->cgram_addr = c.addr;
    ppu->cgram_toggle = c.toggle ? 1 : 0;
    ppu->cgram_latch = c.latch;
}

static void load_cgram(Ppu* ppu, const PpuJournalCgram& c) {
    load_cgram_port(ppu, c);
    memcpy(ppu->cgram, c.colors, sizeof(ppu->cgram));
}

static void load_latches(Ppu* ppu, const PpuJournalLatches& l) {
    ppu->scroll_latch = l.scroll;
    ppu->hscroll_latch = l.hscroll;
    ppu->m7_latch = l.m7;
}

void ppu_journal_begin(Ppu* ppu) {
    PpuJournal& j = *ppu->journal;
    j.replaying = 0;
    // Once armed, further calls just end a replay; the buffers change over in ppu_journal_flip.
    if (j.armed) return;
    j.armed = 1;
    j.current = 0;
    j.flipped = 0;
    j.render_due = 0;
    snapshot_live(ppu, &j.buffers[0]);
}

void ppu_journal_flip(Ppu* ppu) {
    PpuJournal& j = *ppu->journal;
    j.flip_count++;
    if (!j.armed) return;
    // The buffer just recorded becomes the one to replay, and the other is restarted for the
    // writes that follow.
    j.current ^= 1;
    j.replaying = 0;
    j.flipped = 1;
    j.render_due = 1;
    snapshot_live(ppu, &j.buffers[j.current]);
}

static void append(PpuJournalBuffer& buf, uint16_t address, int line, uint8_t value) {
    if (buf.count >= kPpuJournalCapacity) {
        // A full buffer drops the write but counts it; ppu_journal_replay_rest uses the count to
        // tell that the replay is incomplete.
        buf.overflow++;
        return;
    }
    buf.entries[buf.count++] = {ppu_journal_key(line), address, value, 0};
}

void ppu_journal_record(Ppu* ppu, uint16_t address, int line, uint8_t value) {
    PpuJournal& j = *ppu->journal;
    // The replaying flag covers the render itself. The source test covers ppu_journal_replay_rest,
    // which clears that flag before it replays: without the test, replayed writes could be
    // appended to the very buffer being walked.
    if (!j.armed || j.replaying || ppu->write_source == kWriteSourceReplay) return;
    append(j.buffers[j.current], address, line, value);
}

void ppu_journal_record_cgram(const Ppu* ppu, uint8_t reg, int line, uint8_t value) {
    PpuJournal& j = *ppu->journal;
    if (ppu->write_source == kWriteSourceReplay) return;
    PpuJournalBuffer& buf = j.buffers[j.current];
    // The copy must be the palette before the buffer's first palette access, so this has to be
    // called before the access takes effect. Later accesses leave the copy as it is.
    if (!buf.has_cgram) {
        buf.has_cgram = 1;
        save_cgram(ppu, &buf.cgram);
    }
    append(buf, (uint16_t)(0x2100 | reg), line, value);
}

// The palette the render starts from: the one before the replayed frame's
// first palette write, else the one before the writes made since the flip
// (the frame itself wrote none), else the live one. The live one is kept
// for a replay that turns out incomplete.
static void restore_cgram(Ppu* ppu, PpuJournal& j) {
    // Before the first flip the current buffer is itself the one replayed, so there is no second
    // one to consult.
    const PpuJournalBuffer* since_flip = j.flipped ? &j.buffers[j.current] : nullptr;
    const PpuJournalCgram* start = nullptr;
    if (j.replay->has_cgram) start = &j.replay->cgram;
    else if (since_flip && since_flip->has_cgram) start = &since_flip->cgram;
    j.saved_has_cgram = start != nullptr;
    if (!start) return;
    save_cgram(ppu, &j.saved_cgram);
    load_cgram(ppu, *start);
}

void ppu_journal_restore(Ppu* ppu) {
    PpuJournal& j = *ppu->journal;
    if (!j.armed) return;
    // After a flip the finished buffer is replayed; before the first one, the buffer still being
    // recorded.
    j.replay = j.flipped ? &j.buffers[j.current ^ 1] : &j.buffers[j.current];
    // The live state is saved before anything is overwritten. The OAM port comes back after each
    // completed replay, the registers and latches just after an overflow.
    j.saved_oam[0] = ppu->oam_addr;
    j.saved_oam[1] = ppu->oam_high;
    j.saved_oam[2] = ppu->oam_toggle;
    j.saved_oam[3] = ppu->oam_latch;
    j.saved_regs = ppu->regs;
    j.saved_latches = {ppu->scroll_latch, ppu->hscroll_latch, ppu->m7_latch};
    ppu->regs = j.replay->regs;
    load_latches(ppu, j.replay->latches);
    restore_cgram(ppu, j);
    j.render_due = 0;
    j.replaying = 1;
    j.cursor = 0;
    j.pending_hdmaen = 0;
}

static void replay_entry(Ppu* ppu, const PpuJournalEntry& e) {
    uint8_t source = ppu->write_source;
    ppu->write_source = kWriteSourceReplay;
    // The read is repeated for its effect on the palette port, and its value is dropped.
    if (e.address == kCgramReadAddress) ppu_read_register(ppu, 0x3B);
    else ppu_write_register(ppu, (uint8_t)e.address, e.value);
    ppu->write_source = source;
}

void ppu_journal_replay_to_line(Ppu* ppu, int line_index) {
    PpuJournal& j = *ppu->journal;
    if (!j.armed || !j.replay || line_index < 0) return;
    uint16_t key = ppu_journal_key(line_index);
    const PpuJournalBuffer& buf = *j.replay;
    // The cursor moves forward only, so lines must be asked for in rising order. With entry keys
    // 0, 5, 5, 9, a call whose key is 5 applies three entries and leaves the cursor at 3.
    while (j.cursor < buf.count && buf.entries[j.cursor].key <= key) {
        const PpuJournalEntry& e = buf.entries[j.cursor++];
        if (e.address == kHdmaenAddress) {
            // Not a picture register, so it is held for ppu_journal_take_hdmaen. If several arrive
            // before it is taken, the last value wins.
            j.pending_hdmaen = 1;
            j.pending_hdmaen_value = e.value;
        } else {
            replay_entry(ppu, e);
        }
    }
    // Writes made before the first visible line leave the first mosaic
    // block at the top of the screen, where the frame bookkeeping put it.
    if (line_index == 0) ppu->mosaic_start_line = 1;
}

int ppu_journal_take_hdmaen(Ppu* ppu, uint8_t* out) {
    PpuJournal& j = *ppu->journal;
    // Hands a value out once; with none pending, *out is left untouched.
    if (!j.pending_hdmaen) return 0;
    *out = j.pending_hdmaen_value;
    j.pending_hdmaen = 0;
    return 1;
}

static void replay_from(Ppu* ppu, const PpuJournalBuffer& buf, int first) {
    for (int i = first; i < buf.count; i++)
        if (buf.entries[i].address != kHdmaenAddress) replay_entry(ppu, buf.entries[i]);
}

// Brings the live registers level with the CPU after the render: first the rest of the replayed
// frame, then the writes recorded since the flip. Clearing replaying first makes a second call
// return at once.
void ppu_journal_replay_rest(Ppu* ppu) {
    PpuJournal& j = *ppu->journal;
    if (!j.armed || !j.replaying) return;
    j.replaying = 0;
    bool overflowed = j.replay->overflow > 0;
    replay_from(ppu, *j.replay, j.cursor);
    j.cursor = j.replay->count;
    if (j.flipped) {
        const PpuJournalBuffer& cur = j.buffers[j.current];
        overflowed = overflowed || cur.overflow > 0;
        // Its palette writes go on from the port state they were made in.
        if (cur.has_cgram) load_cgram_port(ppu, cur.cgram);
        replay_from(ppu, cur, 0);
    }
    // A replay that lacks dropped writes would leave the live registers
    // behind the CPU: take back what they held before the render.
    if (overflowed) {
        ppu->regs = j.saved_regs;
        load_latches(ppu, j.saved_latches);
        // Skipped when restore_cgram loaded no palette, since saved_cgram then holds nothing from
        // this render.
        if (j.saved_has_cgram) load_cgram(ppu, j.saved_cgram);
    }
    ppu->oam_addr = j.saved_oam[0];
    ppu->oam_high = j.saved_oam[1] ? 1 : 0;
    ppu->oam_toggle = j.saved_oam[2] ? 1 : 0;
    ppu->oam_latch = j.saved_oam[3];
}

// Leaves the buffers as they are: with armed cleared, the next ppu_journal_begin takes a fresh
// snapshot into buffer 0.
void ppu_journal_reset(Ppu* ppu) {
    PpuJournal& j = *ppu->journal;
    j.armed = 0;
    j.flipped = 0;
    j.render_due = 0;
    j.replaying = 0;
    j.replay = nullptr;
    j.pending_hdmaen = 0;
}

void ppu_journal_rearm(Ppu* ppu) {
    PpuJournal& j = *ppu->journal;
    // Drops the recorded writes and restarts both buffers from the live state, because either may
    // be replayed next. Armed, current and flipped keep their values.
    snapshot_live(ppu, &j.buffers[0]);
    snapshot_live(ppu, &j.buffers[1]);
    j.render_due = 0;
    j.replaying = 0;
    j.cursor = 0;
    j.pending_hdmaen = 0;
}
