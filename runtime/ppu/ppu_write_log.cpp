// The last 131,072 picture-register writes of every source, for the
// state-dump diagnostics.
#include "runtime/common/frame_count.h"
#include "runtime/ppu/ppu_journal.h"

void ppu_write_log_append(Ppu* ppu, uint16_t address, uint8_t value) {
    PpuWriteLog& log = *ppu->write_log;
    PpuWriteLogEntry& e = log.entries[log.count & (kPpuWriteLogCapacity - 1)];
    // The ring is far larger than the caches: the writes to each new line
    // of it would wait on memory, unless it is asked for some lines ahead.
    __builtin_prefetch(&log.entries[(log.count + 96) & (kPpuWriteLogCapacity - 1)], 1);
    e.frame = g_frame_counter;
    e.line = (int16_t)((int32_t)g_frame_counter == log.render_frame ? log.render_line : 0);
    e.address = address;
    e.value = value;
    e.source = ppu->write_source;
    log.count++;
}

uint32_t ppu_write_log_query(const Ppu* ppu, uint32_t frame, PpuWriteLogEntry* out, uint32_t capacity,
                             uint8_t* out_overflow) {
    const PpuWriteLog& log = *ppu->write_log;
    uint32_t n = log.count < kPpuWriteLogCapacity ? log.count : kPpuWriteLogCapacity;
    uint32_t first = log.count - n;
    uint32_t prev = frame - 1;
    if (out_overflow) {
        uint8_t lost = 0;
        if (n == kPpuWriteLogCapacity) {
            const PpuWriteLogEntry& oldest = log.entries[first & (kPpuWriteLogCapacity - 1)];
            lost = (oldest.frame == prev && oldest.line >= 225) || oldest.frame > prev ||
                   oldest.frame == frame;
        }
        *out_overflow = lost;
    }
    uint32_t copied = 0;
    for (uint32_t i = 0; i < n && copied < capacity; i++) {
        const PpuWriteLogEntry& e = log.entries[(first + i) & (kPpuWriteLogCapacity - 1)];
        if (e.frame == prev && e.line >= 225) {
            out[copied] = e;
            out[copied].frame = frame;
            out[copied].line = -1;
            copied++;
        } else if (e.frame == frame && e.line < 225) {
            out[copied++] = e;
        }
    }
    return copied;
}
