// The picture unit record: write-side registers, port latches, the three
// memories, line buffers, renderer caches and the host's output settings.
// Register writes change the live block at once; the raster journal
// (ppu_journal.h) lets the renderer replay them line by line.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;
struct PpuJournal;
struct PpuWriteLog;

constexpr int PPU_LINE_WIDTH = 800;   // 272 + 256 + 272 columns
constexpr int PPU_MAX_MARGIN = 272;
constexpr int PPU_LINE_ORIGIN = 272;  // line buffer position of picture column 0
constexpr uint32_t PPU_OPT_SPAN_RENDERER = 1u << 0;
constexpr uint32_t PPU_OPT_NO_SPRITE_LIMITS = 1u << 3;

// 64 bytes, also the first 64 bytes of the "PPU0" payload.
struct PpuRegisterBlock {
    uint8_t inidisp;     // 0
    uint8_t obsel;       // 1
    uint8_t oamaddl;     // 2
    uint8_t oamaddh;     // 3
    uint8_t bgmode;      // 4
    uint8_t mosaic;      // 5
    uint8_t bgsc[4];     // 6
    uint8_t bg12nba;     // 10
    uint8_t bg34nba;     // 11
    uint8_t m7sel;       // 12
    uint8_t setini;      // 13
    uint16_t hofs[4];    // 14
    uint16_t vofs[4];    // 22
    int16_t m7a, m7b, m7c, m7d;  // 30
    uint16_t m7x, m7y;           // 38
    uint16_t m7hofs, m7vofs;     // 42
    uint16_t coldata;    // 46, BGR555
    uint8_t w12sel;      // 48
    uint8_t w34sel;
    uint8_t wobjsel;
    uint8_t reserved;    // always 0
    uint8_t wh[4];       // 52
    uint8_t wbglog;      // 56
    uint8_t wobjlog;
    uint8_t tm, ts, tmw, tsw;  // 58
    uint8_t cgadsub;     // 62
    uint8_t cgwsel;      // 63
};
static_assert(sizeof(PpuRegisterBlock) == 64);
static_assert(offsetof(PpuRegisterBlock, hofs) == 14);
static_assert(offsetof(PpuRegisterBlock, m7a) == 30);
static_assert(offsetof(PpuRegisterBlock, coldata) == 46);
static_assert(offsetof(PpuRegisterBlock, wh) == 52);
static_assert(offsetof(PpuRegisterBlock, cgadsub) == 62);

// The run-ahead snapshot's copy of the OAM port and the sprite cache.
struct PpuSnapshotExtra {
    uint8_t oam_addr;
    uint8_t oam_high;
    uint8_t oam_toggle;
    uint8_t oam_latch;
    int16_t obj_last_line;
    int16_t obj_last_x[128];
    uint8_t pad[2];
    uint32_t obj_id[128];
    uint8_t obj_seen[16];
    uint8_t obj_motion[128];
};
static_assert(sizeof(PpuSnapshotExtra) == 920);
static_assert(offsetof(PpuSnapshotExtra, obj_id) == 264);
static_assert(offsetof(PpuSnapshotExtra, obj_seen) == 776);

struct Ppu {
    PpuRegisterBlock regs;

    // Port state.
    uint16_t vram_addr;
    uint8_t vram_inc_high;   // VMAIN bit 7: advance after the high byte
    uint8_t vram_remap;      // 0-3
    uint8_t vram_step;       // 1, 32 or 128
    uint16_t vram_prefetch;
    uint8_t cgram_addr;
    uint8_t cgram_toggle;
    uint8_t cgram_latch;
    uint8_t oam_addr;
    uint8_t oam_high;
    uint8_t oam_toggle;
    uint8_t oam_latch;
    uint8_t time_over;
    uint8_t range_over;
    uint8_t scroll_latch;    // last byte of any BGnHOFS/BGnVOFS
    uint8_t hscroll_latch;   // last byte of any BGnHOFS
    uint8_t mosaic_start_line;
    uint8_t m7_latch;
    int32_t m7_origin_x;
    int32_t m7_origin_y;
    uint8_t field;
    uint8_t pal;             // the host's PAL flag (the title clears it before every frame)
    uint8_t cart_pal;        // the cartridge header's region flag, given at load
    uint8_t overscan_latch;
    uint8_t interlace_latch;
    uint16_t latched_h;
    uint16_t latched_v;
    uint8_t h_toggle;
    uint8_t v_toggle;
    uint8_t counter_latched;

    // Widescreen geometry, 0-272 each.
    uint16_t ws_left;
    uint16_t ws_right;
    uint16_t ws_margin;

    // Sprite pre-evaluation cache.
    uint8_t obj_cache_valid;
    int16_t obj_last_line;
    int16_t obj_last_x[128];
    uint32_t obj_id[128];
    uint8_t obj_seen[16];
    uint8_t obj_motion[128];

    // Renderer caches.
    uint8_t mosaic_cached;   // mosaic size + 1 the table was built for
    uint8_t bright_cached;
    uint8_t line_has_sprites;
    // The background the span renderer draws first onto a screen line of
    // backdrop words only, or 0xFF.
    uint8_t span_fresh_layer;
    // The colour math channels of each CGRAM entry (which no brightness
    // changes) and its output pixel at each brightness level, each made from
    // the copy of CGRAM beside it (all zero is right at any brightness).
    // Lines that step the brightness come back to the same few levels: each
    // level keeps its output pixels (bit n of cgram_rgb_levels: level n has
    // them), so a line converts only the entries changed since its level's
    // last. cgram_rgb points at the current level's.
    uint32_t cgram_channels[256];
    uint16_t cgram_channels_source[256];
    const uint32_t* cgram_rgb;
    uint16_t cgram_rgb_levels;
    uint32_t cgram_rgb_by_level[16][256];
    uint16_t cgram_rgb_level_source[16][256];
    // Bit n of obj_rows[L] is set when sprite n's rows include line L,
    // made from the copy of OAM beside it at the sprite size select and
    // interlace obj_rows_key names (0: not made).
    uint8_t obj_rows_key;
    uint16_t obj_rows_source[272];
    uint64_t obj_rows[256][2];

    uint32_t options;

    uint16_t main_line[PPU_LINE_WIDTH];
    uint16_t sub_line[PPU_LINE_WIDTH];
    uint16_t obj_line[PPU_LINE_WIDTH];

    // Output, given by the host.
    uint32_t pitch;
    uint32_t* framebuffer;

    // 0-62 channel sums at the current brightness, 63-126 halved sums,
    // 127-382 the mosaic column table.
    uint8_t color_lut[383];

    uint32_t vram_changes;
    uint32_t oam_changes;

    // Saved as one run: CGRAM, OAM low and high table, VRAM.
    uint16_t cgram[256];
    uint16_t oam[256];
    uint8_t oam_high_table[32];
    uint16_t vram[32768];

    // The machine's beam (master cycles into the line, the line), read by
    // journalled register writes and the counter latch; null reads as 0.
    const uint16_t* beam_hpos;
    const uint16_t* beam_vpos;

    // Who writes a picture register now: 0 CPU, 1 DMA, 2 HDMA, 3 journal
    // replay; the write log records it.
    uint8_t write_source;
    // The raster journal and the write log (ppu_journal.h), made with the
    // unit; a reset keeps them.
    PpuJournal* journal;
    PpuWriteLog* write_log;
};
static_assert(offsetof(Ppu, oam) == offsetof(Ppu, cgram) + 512);
static_assert(offsetof(Ppu, oam_high_table) == offsetof(Ppu, oam) + 512);
static_assert(offsetof(Ppu, vram) == offsetof(Ppu, oam_high_table) + 32);

constexpr uint32_t kPpuMemoryBytes = 512 + 512 + 32 + 65536;  // 66,592
constexpr uint32_t kPpuChunkPayload = 64 + kPpuMemoryBytes;     // 66,656

// A zeroed unit with its journal and write log.
Ppu* ppu_create();
void ppu_reset(Ppu* ppu);
void ppu_set_output(Ppu* ppu, uint32_t* framebuffer, uint32_t pitch, uint32_t options);
void ppu_set_pal_flag(Ppu* ppu, uint8_t flag);
// The cartridge's region as its header gives it: STAT78 reads PAL when
// either flag is set. Kept by reset, as the PAL flag is.
void ppu_set_cart_pal_flag(Ppu* ppu, uint8_t flag);
void ppu_set_beam(Ppu* ppu, const uint16_t* hpos, const uint16_t* vpos);
inline uint16_t ppu_beam_hpos(const Ppu* ppu) { return ppu->beam_hpos ? *ppu->beam_hpos : 0; }
inline uint16_t ppu_beam_vpos(const Ppu* ppu) { return ppu->beam_vpos ? *ppu->beam_vpos : 0; }
void ppu_latch_overscan(Ppu* ppu);
void ppu_latch_frame(Ppu* ppu);

void ppu_write_register(Ppu* ppu, uint8_t reg, uint8_t value);
uint8_t ppu_read_register(Ppu* ppu, uint8_t reg);
uint16_t ppu_vram_remap_address(const Ppu* ppu);
// The current VRAM word address before remapping, for DMA diagnostics.
inline uint16_t ppu_vram_address(const Ppu* ppu) { return ppu->vram_addr; }

// The "PPU0" chunk: register block and memories.
void ppu_serialize(Ppu* ppu, StateStream* stream);
// The port state that "PPU0" leaves out (VRAM/CGRAM/OAM ports, scroll and
// mode 7 latches, mosaic start line, field parity, counter latches); saved
// after the "PPU0" chunk from state version 11 on.
constexpr uint32_t kPpuPortStatePayload = 32;
void ppu_serialize_port_state(Ppu* ppu, StateStream* stream);
// The dry pass of a load: checks the port-state block in the image and skips it.
void ppu_port_state_check_skip(StateStream* stream);

void ppu_export_snapshot_extra(const Ppu* ppu, PpuSnapshotExtra* out);
void ppu_import_snapshot_extra(Ppu* ppu, const PpuSnapshotExtra* in);
