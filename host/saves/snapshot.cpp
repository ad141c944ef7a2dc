// Snapshot capture and restore. The image goes through the ordinary load
// (with g_snapshot_restoring set, so the output ring and the resampler are
// kept); the block then puts back what the image does not carry.
#include "host/saves/snapshot.h"

#include <cstdio>
#include <cstring>

#include "host/saves/savestate.h"
#include "runtime/audio/apu.h"
#include "runtime/audio/msu1.h"
#include "runtime/common/frame_count.h"
#include "runtime/common/little_endian.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"
#include "runtime/ppu/ppu.h"

namespace {

// Offsets in the block.
enum : uint32_t {
    // The tag and the version take bytes 0-7. Five 16-bit registers follow from 8 and end at 18 (8
    // + 5 * 2), where the two bank bytes start.
    kCpuWords = 8,
    kCpuBanks = 18,
    kCpuHostReturn = 20,
    kCpuP = 21,
    // Nine flag bytes, 22 to 30, in the order of the flags arrays in fill_cpu and apply_cpu; the
    // open-bus byte at 31 follows directly.
    kCpuFlags = 22,
    kCpuOpenBus = 31,
    kCpuWram = 32,
    kCpuCycles = 40,
    kCpuMaster = 48,
    kCpuInsnClock = 56,
    kPortQueue = 64,
    kSnesClock = 16504,
    kPortTouches = 16512,
    kPortTouchesSeen = 16520,
    kLastTouchMaster = 16528,
    kFrameBaseMaster = 16536,
    kIoTouches = 16544,
    kFrameCounter = 16552,
    kFramesStarted = 16556,
    kBridge = 16560,
    kMsu1 = 17144,  // in the 440 bytes after the bridge record
    kFastRom = 17584,
    kHdmaenLast = 17585,
    kInInterp = 17586,
    // The 64-bit fields sit on multiples of 8, which leaves bytes 17587-17591 unused; the fill
    // zeroes them.
    kRefreshRemainder = 17592,
    kRefreshMark = 17600,
    kPendingHdma = 17608,
    kPpuExtra = 17616,
    kGuestBaseMaster = 18536,
    kFrameApuBase = 18544,
    kNextFrameApuBase = 18552,
    kLastFrameApuCycles = 18560,
};
// The port queue and the picture record must end exactly where the next field starts, while the
// bridge and MSU-1 records only have to fit their room (584 and 440 bytes). A record that outgrows
// its place stops the build instead of overlapping its neighbour. Fields that merely swap places
// pass these checks, so such a change needs a new kSnapshotBlockVersion.
static_assert(kPortQueue + kApuPortQueueSnapshotSize == kSnesClock);
static_assert(kBridge + sizeof(InterpSavedState) <= kMsu1);
static_assert(kMsu1 + sizeof(Msu1Snapshot) <= kFastRom);
static_assert(kPpuExtra + sizeof(PpuSnapshotExtra) == kGuestBaseMaster);
static_assert(kLastFrameApuCycles + 8 == kSnapshotBlockBytes);

// Writes the CPU part at fixed offsets and leaves the header bytes alone. The order of the words
// and flags arrays is part of the format: apply_cpu lists the same fields in the same order, and
// the two must change together.
void fill_cpu(uint8_t* b, const CpuState& c) {
    const uint16_t words[5] = {c.A, c.X, c.Y, c.S, c.D};
    for (int i = 0; i < 5; i++) put_u16(b + kCpuWords + 2 * i, words[i]);
    b[kCpuBanks] = c.DB;
    b[kCpuBanks + 1] = c.PB;
    b[kCpuHostReturn] = c.host_return_valid;
    b[kCpuP] = c.P;
    // The flags are stored beside P, one byte each, because the context holds them as separate
    // fields; neither is worked out from the other here.
    const uint8_t flags[9] = {c.flag_m, c.flag_x, c.flag_e, c.flag_n, c.flag_v, c.flag_z, c.flag_c, c.flag_i, c.flag_d};
    memcpy(b + kCpuFlags, flags, sizeof flags);
    b[kCpuOpenBus] = c.open_bus;
    // An address in this process, which apply_cpu does not read back.
    put_u64(b + kCpuWram, (uint64_t)(uintptr_t)c.wram);
    put_u64(b + kCpuCycles, c.cpu_cycles);
    put_u64(b + kCpuMaster, c.master_clock);
    put_u64(b + kCpuInsnClock, c.insn_clock);
}

// The work-RAM pointer keeps its live value.
void apply_cpu(const uint8_t* b, CpuState* c) {
    // Pointers in the order fill_cpu wrote the values: X is entry 1, so it comes from bytes 10 and
    // 11.
    uint16_t* words[5] = {&c->A, &c->X, &c->Y, &c->S, &c->D};
    for (int i = 0; i < 5; i++) *words[i] = get_u16(b + kCpuWords + 2 * i);
    c->DB = b[kCpuBanks];
    c->PB = b[kCpuBanks + 1];
    c->host_return_valid = b[kCpuHostReturn];
    c->P = b[kCpuP];
    uint8_t* flags[9] = {&c->flag_m, &c->flag_x, &c->flag_e, &c->flag_n, &c->flag_v,
                         &c->flag_z, &c->flag_c, &c->flag_i, &c->flag_d};
    for (int i = 0; i < 9; i++) *flags[i] = b[kCpuFlags + i];
    c->open_bus = b[kCpuOpenBus];
    c->cpu_cycles = get_u64(b + kCpuCycles);
    c->master_clock = get_u64(b + kCpuMaster);
    c->insn_clock = get_u64(b + kCpuInsnClock);
}

// The tag is in bytes 0-3 and the version in bytes 4-7. The version must match exactly, so a block
// laid out for another version is refused rather than read at the wrong offsets.
bool block_header_valid(const uint8_t* b) {
    return memcmp(b, "XSNP", 4) == 0 && get_u32(b + 4) == kSnapshotBlockVersion;
}

}  // namespace

// Gathers the state from the machine, the APU, the bridge, the MSU-1, the DMA and the PPU into one
// byte array. It needs an installed machine, and capture calls it with the audio lock held. A
// field added here needs its counterpart in savestate_snapshot_block_apply.
void savestate_snapshot_block_fill(SnapshotBlock* block) {
    uint8_t* b = block->bytes;
    // Clearing first gives the gaps between fields a fixed value instead of what an earlier
    // capture left in the reused block.
    memset(b, 0, sizeof block->bytes);
    memcpy(b, "XSNP", 4);
    put_u32(b + 4, kSnapshotBlockVersion);
    fill_cpu(b, g_snes->cpu_state);
    ApuPortQueueSnapshot queue;
    apu_export_port_queue(g_snes->apu, &queue);
    memcpy(b + kPortQueue, queue.bytes, sizeof queue.bytes);
    const ApuTiming& t = g_snes->apu_timing;
    put_u64(b + kSnesClock, g_snes->clock);
    put_u64(b + kPortTouches, t.port_touches);
    put_u64(b + kPortTouchesSeen, t.port_touches_seen);
    put_u64(b + kLastTouchMaster, t.last_touch_master);
    put_u64(b + kFrameBaseMaster, t.frame_base_master);
    put_u64(b + kIoTouches, t.io_touches);
    put_u32(b + kFrameCounter, g_frame_counter);
    b[kFramesStarted] = g_snes->apu_timing.frames_started ? 1 : 0;
    // Records are exported into a local and then copied, because a place in a byte array need not
    // have the alignment the structure wants.
    InterpSavedState bridge;
    interp_save_state(&bridge);
    memcpy(b + kBridge, &bridge, sizeof bridge);
    Msu1Snapshot msu1;
    msu1_snapshot_export(&g_snes->msu1, &msu1);
    memcpy(b + kMsu1, &msu1, sizeof msu1);
    b[kFastRom] = g_snes->fastrom;
    b[kHdmaenLast] = g_snes->hdmaen_last;
    b[kInInterp] = g_snes->in_interp ? 1 : 0;
    uint64_t remainder = 0, mark = 0;
    snes_dram_refresh_get(&remainder, &mark);
    put_u64(b + kRefreshRemainder, remainder);
    put_u64(b + kRefreshMark, mark);
    b[kPendingHdma] = dma_pending_hdma(g_snes->dma);
    PpuSnapshotExtra extra;
    ppu_export_snapshot_extra(g_snes->ppu, &extra);
    memcpy(b + kPpuExtra, &extra, sizeof extra);
    // These four counters come after the picture record and fill the block to its end: 18536 + 4 *
    // 8 = 18568.
    put_u64(b + kGuestBaseMaster, t.guest_base_master);
    put_u64(b + kFrameApuBase, t.frame_apu_base);
    put_u64(b + kNextFrameApuBase, t.next_frame_apu_base);
    put_u64(b + kLastFrameApuCycles, t.last_frame_apu_cycles);
}

// Runs after the image load and overwrites the fields it covers. It does not look at the header,
// so the caller must have checked it, as savestate_snapshot_restore does. The CPU context goes
// first because the clock rebase at the end reads the restored master_clock.
void savestate_snapshot_block_apply(const SnapshotBlock* block) {
    const uint8_t* b = block->bytes;
    apply_cpu(b, &g_snes->cpu_state);
    ApuPortQueueSnapshot queue;
    memcpy(queue.bytes, b + kPortQueue, sizeof queue.bytes);
    apu_import_port_queue(g_snes->apu, &queue);
    ApuTiming& t = g_snes->apu_timing;
    g_snes->clock = get_u64(b + kSnesClock);
    t.port_touches = get_u64(b + kPortTouches);
    t.port_touches_seen = get_u64(b + kPortTouchesSeen);
    t.last_touch_master = get_u64(b + kLastTouchMaster);
    t.frame_base_master = get_u64(b + kFrameBaseMaster);
    t.io_touches = get_u64(b + kIoTouches);
    g_frame_counter = get_u32(b + kFrameCounter);
    g_snes->apu_timing.frames_started = b[kFramesStarted] != 0;
    // A nonzero byte becomes 1, whatever its value; hdmaen_last below is a full byte and is taken
    // as it is.
    g_snes->fastrom = b[kFastRom] ? 1 : 0;
    g_snes->hdmaen_last = b[kHdmaenLast];
    g_snes->in_interp = b[kInInterp] ? 1 : 0;
    snes_dram_refresh_set(get_u64(b + kRefreshRemainder), get_u64(b + kRefreshMark));
    InterpSavedState bridge;
    memcpy(&bridge, b + kBridge, sizeof bridge);
    interp_load_state(&bridge);
    Msu1Snapshot msu1;
    memcpy(&msu1, b + kMsu1, sizeof msu1);
    msu1_snapshot_import(&g_snes->msu1, &msu1);
    dma_set_pending_hdma(g_snes->dma, b[kPendingHdma]);
    PpuSnapshotExtra extra;
    memcpy(&extra, b + kPpuExtra, sizeof extra);
    ppu_import_snapshot_extra(g_snes->ppu, &extra);
    t.guest_base_master = get_u64(b + kGuestBaseMaster);
    t.frame_apu_base = get_u64(b + kFrameApuBase);
    t.next_frame_apu_base = get_u64(b + kNextFrameApuBase);
    t.last_frame_apu_cycles = get_u64(b + kLastFrameApuCycles);
    // The coprocessor counts from the restored time, as after a load.
    cart_rebase_clocks(g_snes->cart, g_snes->cpu_state.master_clock);
}

// A call without a buffer asks savestate_save_memory for the image length alone. An image of
// 300000 bytes with 100 bytes of title data gives 300000 + 100 + 18572 = 318672.
uint64_t savestate_snapshot_size_bound() {
    if (!g_snes) return 0;
    uint64_t image = savestate_save_memory(nullptr, 0);
    if (image == 0) return 0;
    uint64_t extra = g_game_info && g_game_info->snapshot_extra_size ? g_game_info->snapshot_extra_size() : 0;
    return image + extra + kSnapshotTailBytes;
}

// Lays out the image, the title's extra data, the length of that data and the block, in that
// order. The image is written first because its length decides where the rest goes. On a 0 return
// the buffer may already be partly written.
uint64_t savestate_snapshot_capture(uint8_t* buffer, uint64_t capacity) {
    if (!buffer || !g_snes) return 0;
    uint64_t image = savestate_save_memory(buffer, capacity);
    // This must come before the title's writer is called: the room passed to it is an unsigned
    // difference that would wrap if the tail did not fit.
    if (image == 0 || capacity < image + kSnapshotTailBytes) return 0;
    uint64_t extra = 0;
    if (g_game_info && g_game_info->snapshot_extra_writer) {
        extra = g_game_info->snapshot_extra_writer(buffer + image, capacity - image - kSnapshotTailBytes);
        // A writer that returns 0 has failed, and the capture fails with it. A title without a
        // writer is fine and records a length of 0. The length must also fit the 32-bit field in
        // the tail.
        if (extra == 0 || extra > UINT32_MAX) return 0;
    }
    uint8_t* tail = buffer + image + extra;
    // The length stands right before the block, so restore can find it by counting back from the
    // end.
    put_u32(tail, (uint32_t)extra);
    static SnapshotBlock block;  // 18 KB: kept off the stack; filled under the lock
    // The lock covers both the fill and the copy out of the static block.
    audio_lock();
    savestate_snapshot_block_fill(&block);
    memcpy(tail + 4, block.bytes, sizeof block.bytes);
    audio_unlock();
    return image + extra + kSnapshotTailBytes;
}

// Works from the end of the buffer, where the block and the length have fixed places. The header
// and the length are checked before anything is loaded, so a snapshot refused there leaves the
// machine as it was.
bool savestate_snapshot_restore(const uint8_t* buffer, uint64_t length) {
    if (!buffer || !g_snes || length <= kSnapshotTailBytes) return false;
    static SnapshotBlock block;
    memcpy(block.bytes, buffer + length - kSnapshotBlockBytes, sizeof block.bytes);
    if (!block_header_valid(block.bytes)) {
        fprintf(stderr, "[saves] snapshot refused: its block is damaged\n");
        return false;
    }
    uint32_t extra = get_u32(buffer + length - kSnapshotTailBytes);
    // The length was checked against the tail above, so the difference cannot wrap. With 20000
    // bytes in all, 1428 remain for image and title data; a larger extra would make the image
    // length below wrap.
    if (extra > length - kSnapshotTailBytes) {
        fprintf(stderr, "[saves] snapshot refused: its title data does not fit\n");
        return false;
    }
    uint64_t image = length - kSnapshotTailBytes - extra;
    // The flag goes back to its earlier value rather than to 0, so a caller that had already set
    // it keeps it set.
    uint8_t restoring = g_snapshot_restoring;
    uint64_t generation = g_snes->state_generation;
    g_snapshot_restoring = 1;
    bool ok = savestate_load_memory(buffer, image);
    g_snapshot_restoring = restoring;
    // Put back whether or not the load worked, so a restore does not show as a new generation.
    g_snes->state_generation = generation;
    // With a length of 0 the reader is not called at all. Data that is present needs a reader that
    // accepts it, or the restore fails before the block is applied.
    if (ok && extra) {
        GameInfo* info = g_game_info;
        if (!info || !info->snapshot_extra_reader || !info->snapshot_extra_reader(buffer + image, extra)) return false;
    }
    if (!ok) return false;
    // The block goes last, so that neither the image load nor the title's reader can overwrite
    // what it sets.
    audio_lock();
    savestate_snapshot_block_apply(&block);
    audio_unlock();
    return true;
}
