// Save-state pieces of the picture unit: the "PPU0" chunk, the port-state
// block saved beside it, the raster journal and the run-ahead snapshot
// extra.
#include <cstdio>
#include <cstring>

#include "runtime/common/little_endian.h"
#include "runtime/common/state_stream.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"

// Writes the 8-byte chunk head: four tag characters without a terminator, then the length, low
// byte first. A length of 0x1234 becomes 34 12 00 00.
static void put_head(uint8_t* head, const char* tag, uint32_t length) {
    memcpy(head, tag, 4);
    for (int i = 0; i < 4; i++) head[4 + i] = (uint8_t)(length >> (8 * i));
}

// The same transfers serve saving and loading, so their order is the chunk's layout. The last one
// starts at cgram but has to run on over VRAM and OAM for the comparisons after it to see a load,
// so those members must stay together in Ppu.
void ppu_serialize(Ppu* ppu, StateStream* stream) {
    // Copies of VRAM and OAM from before the transfer tell whether a load
    // changed them.
    static uint16_t vram_before[32768];
    // Static because the VRAM copy alone takes 64 KiB; two loads must therefore not run at the
    // same time.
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
        // A counter moves by one however many words differ, and stays put when the loaded contents
        // equal the old ones.
        if (memcmp(vram_before, ppu->vram, sizeof(vram_before)) != 0) ppu->vram_changes++;
        if (memcmp(oam_before, ppu->oam, sizeof(oam_before)) != 0) ppu->oam_changes++;
    }
}

// Comparing all 8 head bytes checks tag and length together. Of the payload only byte 4 can be
// refused, since the load masks or takes over the others as they are.
static bool port_block_valid(const uint8_t* head, const uint8_t* b) {
    uint8_t expected[8];
    put_head(expected, "PPUP", kPpuPortStatePayload);
    if (memcmp(head, expected, sizeof(expected)) != 0) {
        fprintf(stderr, "[ppu] state: picture port block missing or of another size\n");
        return false;
    }
    uint8_t step = b[4];
    // These are the steps VMAIN can select; a value such as 2 cannot come from the register.
    if (step != 1 && step != 32 && step != 128) {
        fprintf(stderr, "[ppu] state: bad VRAM increment step %u\n", (unsigned)step);
        return false;
    }
    return true;
}

// The dry pass: the block checked where it lies, then skipped.
void ppu_port_state_check_skip(StateStream* stream) {
    uint8_t block[8 + kPpuPortStatePayload];
    if (stream->error) return;
    // Peeking leaves the stream where it was, so the block is consumed only after it passes. A
    // stream that cannot peek counts as an error.
    if (!stream->peek || !stream->peek(stream, 0, block, sizeof(block)) || !port_block_valid(block, block + 8)) {
        stream->error = true;
        return;
    }
    stream->transfer(stream, nullptr, sizeof(block));
}

// The byte offsets are the format: the writing list and the reading list below must agree, and
// port_block_valid relies on the step being at offset 4.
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
    stream->transfer(stream, head, sizeof(head));
    stream->transfer(stream, b, sizeof(b));
    if (stream->writing || stream->error) return;
    // Nothing has been stored in the Ppu yet, so a refused block leaves the port state as it was.
    if (!port_block_valid(head, b)) {
        stream->error = true;
        return;
    }
    uint8_t step = b[4];
    ppu->vram_addr = (uint16_t)(b[0] | (b[1] << 8));
    ppu->vram_prefetch = (uint16_t)(b[2] | (b[3] << 8));
    ppu->vram_step = step;
    // Values are cut to their range on the way in: two bits here, 0 or 1 for flags, nine bits for
    // the latched counters. Counter bytes 34 FF give 0xFF34, which becomes 0x134.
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
    // Clearing first gives bytes that no assignment reaches, such as padding, a fixed value.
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

// The export sizes its array copies by the extra's members and this side by the Ppu's, so each
// pair of arrays must keep the same size.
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

// "PPUJ": the raster journal (both buffers with their entries and palette
// copies, the flags), so that a state saved during a frame, or between a
// frame and its render, draws that frame as the uninterrupted run does.
namespace {

// One byte each for armed, current, flipped and render_due.
constexpr uint32_t kJournalHeadBytes = 4;
// 76 bytes: registers, three scroll latches, the has_cgram flag, entry count and overflow count.
// decode_buffer reads the last three at offsets 67, 68 and 72.
constexpr uint32_t kBufferFixedBytes = 64 + 3 + 1 + 4 + 4;
constexpr uint32_t kCgramCopyBytes = 3 + 512;
// Key and address take two bytes each, the value one.
constexpr uint32_t kEntryBytes = 5;
// Both buffers full and both with a palette copy, the largest image encode_buffer can make while
// counts stay within the capacity.
constexpr uint32_t kJournalMaxPayload =
    kJournalHeadBytes + 2 * (kBufferFixedBytes + kCgramCopyBytes + kPpuJournalCapacity * kEntryBytes);

// Shared by saving, loading and the dry pass, so only one of them may run at a time. A length from
// a stream must pass read_journal_head before that many bytes go in here.
uint8_t g_journal_image[kJournalMaxPayload];

// Returns the bytes written: three entries with a palette copy take 76 + 515 + 15 = 606. There is
// no bound on the output, so count must not exceed the journal's capacity.
uint32_t encode_buffer(const PpuJournalBuffer& buf, uint8_t* out) {
    uint8_t* p = out;
    memcpy(p, &buf.regs, 64);
    p += 64;
    *p++ = buf.latches.scroll;
    *p++ = buf.latches.hscroll;
    *p++ = buf.latches.m7;
    *p++ = buf.has_cgram;
    put_u32(p, (uint32_t)buf.count);
    put_u32(p + 4, (uint32_t)buf.overflow);
    p += 8;
    if (buf.has_cgram) {
        *p++ = buf.cgram.addr;
        *p++ = buf.cgram.toggle;
        *p++ = buf.cgram.latch;
        for (uint16_t c : buf.cgram.colors) {
            *p++ = (uint8_t)c;
            *p++ = (uint8_t)(c >> 8);
        }
    }
    for (int i = 0; i < buf.count; i++) {
        const PpuJournalEntry& e = buf.entries[i];
        p[0] = (uint8_t)e.key;
        p[1] = (uint8_t)(e.key >> 8);
        p[2] = (uint8_t)e.address;
        p[3] = (uint8_t)(e.address >> 8);
        p[4] = e.value;
        p += kEntryBytes;
    }
    return (uint32_t)(p - out);
}

// What the journal ever records: the journalled registers, the palette
// port and HDMAEN.
bool entry_address_known(uint16_t address) {
    if (address == 0x420C || address == 0x2121 || address == 0x2122 || address == 0x213B) return true;
    // The high byte is tested before the address is cut to eight bits; otherwise 0x4305 would pass
    // for 0x2105.
    return (address & 0xFF00) == 0x2100 && ppu_journal_is_journalled((uint8_t)address);
}

// Checks one encoded buffer and, when `out` is given, decodes it there.
// Returns the bytes it took, 0 when the buffer is damaged.
uint32_t decode_buffer(const uint8_t* in, uint32_t left, PpuJournalBuffer* out) {
    if (left < kBufferFixedBytes) return 0;
    const uint8_t* p = in;
    uint8_t has_cgram = p[67];
    uint32_t count = get_u32(p + 68), overflow = get_u32(p + 72);
    // Bounding count first keeps the size sum below from overflowing, and the overflow limit keeps
    // the value from turning negative as an int32_t.
    if (has_cgram > 1 || count > (uint32_t)kPpuJournalCapacity || overflow > 0x7FFFFFFF) return 0;
    uint32_t size = kBufferFixedBytes + (has_cgram ? kCgramCopyBytes : 0) + count * kEntryBytes;
    if (size > left) return 0;
    const uint8_t* entries = p + kBufferFixedBytes + (has_cgram ? kCgramCopyBytes : 0);
    // All entries are checked before the first write to out, so a damaged buffer leaves its own
    // destination untouched. Keys 0-261 pass.
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* e = entries + i * kEntryBytes;
        uint16_t key = (uint16_t)(e[0] | e[1] << 8);
        if (key > 261 || !entry_address_known((uint16_t)(e[2] | e[3] << 8))) return 0;
    }
    if (!out) return size;
    memcpy(&out->regs, p, 64);
    out->regs.reserved = 0;
    out->latches = {p[64], p[65], p[66]};
    out->has_cgram = has_cgram;
    out->count = (int32_t)count;
    out->overflow = (int32_t)overflow;
    if (has_cgram) {
        const uint8_t* c = p + kBufferFixedBytes;
        out->cgram.addr = c[0];
        out->cgram.toggle = c[1] ? 1 : 0;
        out->cgram.latch = c[2];
        for (int i = 0; i < 256; i++) out->cgram.colors[i] = (uint16_t)(c[3 + 2 * i] | c[4 + 2 * i] << 8);
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* e = entries + i * kEntryBytes;
        // The last member is not part of the 5-byte image and starts at 0.
        out->entries[i] = {(uint16_t)(e[0] | e[1] << 8), (uint16_t)(e[2] | e[3] << 8), e[4], 0};
    }
    return size;
}

// The whole payload checked, and decoded into `out` when given.
bool decode_journal(const uint8_t* in, uint32_t length, PpuJournal* out) {
    if (length < kJournalHeadBytes || in[0] > 1 || in[1] > 1 || in[2] > 1 || in[3] > 1) return false;
    uint32_t at = kJournalHeadBytes;
    for (int b = 0; b < 2; b++) {
        // A buffer never takes more than the bytes left, so length - at cannot wrap. With out
        // given, the first buffer is stored before the second is checked, which is why callers
        // make a pass with null first.
        uint32_t took = decode_buffer(in + at, length - at, out ? &out->buffers[b] : nullptr);
        if (!took) return false;
        at += took;
    }
    // The two buffers must use up the payload exactly; even one byte left over means damage.
    if (at != length) return false;
    if (out) {
        out->armed = in[0];
        out->current = in[1];
        out->flipped = in[2];
        out->render_due = in[3];
    }
    return true;
}

// Every reader calls this before using the length, as it is what keeps the payload within
// g_journal_image.
bool read_journal_head(StateStream* stream, uint8_t* head, uint32_t* length) {
    if (memcmp(head, "PPUJ", 4) != 0) {
        fprintf(stderr, "[ppu] state: raster journal block missing\n");
        stream->error = true;
        return false;
    }
    *length = get_u32(head + 4);
    if (*length > kJournalMaxPayload) {
        fprintf(stderr, "[ppu] state: raster journal block of %u bytes is too large\n", (unsigned)*length);
        stream->error = true;
        return false;
    }
    return true;
}

void refuse_damaged_journal(StateStream* stream) {
    fprintf(stderr, "[ppu] state: raster journal block is damaged\n");
    stream->error = true;
}

}  // namespace

void ppu_journal_serialize(Ppu* ppu, StateStream* stream) {
    PpuJournal& j = *ppu->journal;
    uint8_t head[8];
    if (stream->writing) {
        uint8_t* p = g_journal_image;
        p[0] = j.armed ? 1 : 0;
        p[1] = j.current ? 1 : 0;
        p[2] = j.flipped ? 1 : 0;
        p[3] = j.render_due ? 1 : 0;
        uint32_t length = kJournalHeadBytes;
        // The head holds the payload length, known only after both buffers are encoded, so the
        // image is built before anything is sent.
        for (const PpuJournalBuffer& buf : j.buffers) length += encode_buffer(buf, p + length);
        put_head(head, "PPUJ", length);
        stream->transfer(stream, head, sizeof(head));
        stream->transfer(stream, g_journal_image, length);
        return;
    }
    stream->transfer(stream, head, sizeof(head));
    uint32_t length = 0;
    if (stream->error || !read_journal_head(stream, head, &length)) return;
    stream->transfer(stream, g_journal_image, length);
    if (stream->error) return;
    // A full check without a destination comes first, so a damaged payload leaves the live journal
    // unchanged and the decode after it cannot stop halfway.
    if (!decode_journal(g_journal_image, length, nullptr)) {
        refuse_damaged_journal(stream);
        return;
    }
    decode_journal(g_journal_image, length, &j);
    // The replay position is not saved, and a pointer would mean nothing in a later run, so a
    // loaded journal starts with no replay under way.
    j.replaying = 0;
    j.replay = nullptr;
    j.cursor = 0;
    j.pending_hdmaen = 0;
}

// The dry pass applies the same head and payload checks as a load but never touches a journal;
// only the shared image buffer is overwritten.
void ppu_journal_check_skip(StateStream* stream) {
    uint8_t head[8];
    uint32_t length = 0;
    if (stream->error) return;
    if (!stream->peek || !stream->peek(stream, 0, head, sizeof(head))) {
        stream->error = true;
        return;
    }
    if (!read_journal_head(stream, head, &length)) return;
    // The head has only been peeked at, so the payload still lies 8 bytes ahead.
    if (!stream->peek(stream, sizeof(head), g_journal_image, length)) {
        stream->error = true;
        return;
    }
    if (!decode_journal(g_journal_image, length, nullptr)) {
        refuse_damaged_journal(stream);
        return;
    }
    // Head and payload are skipped in one go: a payload of 606 bytes moves the stream by 614.
    stream->transfer(stream, nullptr, sizeof(head) + (uint64_t)length);
}
