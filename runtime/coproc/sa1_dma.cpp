// The data movers: normal DMA between ROM, BW-RAM and I-RAM, character
// conversion 1 (packed bitmap in BW-RAM read as bit-plane tiles) and 2
// (one row of the bitmap register file per write), and the 2/4 bpp
// bitmap views of BW-RAM. Each works at once inside the access that
// starts it; its cost goes to the extra wait cycles.
#include "runtime/coproc/sa1_record.h"

namespace {

inline uint8_t bit(uint8_t value, int n) { return (value >> n) & 1; }

constexpr uint32_t kAddressMask = 0xFFFFFF;

// cc_depth 0, 1 and 2 give 8, 4 and 2 planes. The depth must stay at 2 or below, as the $2231
// write keeps it, or the shift count would go negative.
inline uint32_t planes(const Sa1* sa1) { return 2u << (2 - sa1->r.cc_depth); }
inline uint32_t tile_bytes(const Sa1* sa1) { return 1u << (6 - sa1->r.cc_depth); }

uint8_t dma_source_byte(Sa1* sa1, uint32_t source) {
    switch (sa1->r.dma_source) {
    // This goes through the shared map, so a vector byte replaced for the S-CPU is copied in its
    // replaced form.
    case 0: return sa1_shared_read(sa1, (uint8_t)(source >> 16), (uint16_t)source, sa1->open_bus);
    case 1: return sa1_bwram_read(sa1, source);
    case 2: return sa1->iram[source & 0x7FF];
    default: return sa1->open_bus;
    }
}

// One tile of character conversion 1: the tile the BW-RAM index a lies
// in, as bit planes into I-RAM at the destination.
void convert_tile(Sa1* sa1, uint32_t a) {
    const Sa1Registers& r = sa1->r;
    uint32_t p_count = planes(sa1);
    uint32_t source = r.dma_source_address;
    uint32_t e = sa1->bwram_size ? sa1_reduce(a - source, sa1->bwram_size) : 0;
    // Tiles are numbered row by row across a bitmap 1 << cc_size tiles wide. With 4 bits per pixel
    // and cc_size 2, offset 160 is tile 5: column 1, tile row 1, 16 bytes per line, so its pixels
    // start at source + 1 * 4 + 1 * 16 * 8 = source + 132.
    uint32_t tile = e >> (6 - r.cc_depth);
    uint32_t column = tile & ((1u << r.cc_size) - 1);
    uint32_t tile_row = tile >> r.cc_size;
    uint32_t line_bytes = (8u << r.cc_size) >> r.cc_depth;
    uint32_t g = source + column * p_count + tile_row * line_bytes * 8;
    for (uint32_t i = 0; i < 8; i++, g += line_bytes) {
        uint64_t v = 0;
        // Eight pixels of p_count bits fill exactly p_count bytes, the first pixel in the lowest
        // bits.
        for (uint32_t b = 0; b < p_count; b++) v |= (uint64_t)sa1_bwram_read(sa1, g + b) << (8 * b);
        uint8_t plane[8] = {};
        for (uint32_t k = 0; k < 8; k++) {
            uint32_t pixel = (uint32_t)(v >> (k * p_count));
            // The leftmost pixel, k = 0, goes to bit 7 of each plane byte.
            for (uint32_t p = 0; p < p_count; p++) plane[p] |= (uint8_t)(((pixel >> p) & 1) << (7 - k));
        }
        // Planes lie in pairs, 16 bytes to a pair, two bytes to a row: plane 5 of row 3 goes to 2
        // * 16 + 3 * 2 + 1 = 39. The mask wraps the tile inside the 2 KiB of I-RAM.
        for (uint32_t p = 0; p < p_count; p++)
            sa1->iram[(r.dma_dest_address + (p >> 1) * 16 + i * 2 + (p & 1)) & 0x7FF] = plane[p];
    }
}

}  // namespace

void sa1_normal_dma(Sa1* sa1) {
    Sa1Registers& r = sa1->r;
    // A count of 0 stands for the full 65,536 bytes.
    uint32_t n = r.dma_count ? r.dma_count : 65536;
    uint32_t wait = (r.dma_source == 0 && !r.dma_dest_bwram) ? 1 : 2;
    uint32_t s = r.dma_source_address, d = r.dma_dest_address;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t value = dma_source_byte(sa1, s);
        s = (s + 1) & kAddressMask;
        // A BW-RAM byte under protection is dropped, but the addresses still advance and the wait
        // is still charged.
        if (r.dma_dest_bwram) sa1_bwram_write(sa1, d, value);
        else sa1->iram[d & 0x7FF] = value;
        sa1->extra_wait += wait;
        d = (d + 1) & kAddressMask;
    }
    // The registers end up just past the block. The count is left at 0, so a new start without a
    // new count moves 65,536 bytes.
    r.dma_source_address = s;
    r.dma_dest_address = d;
    r.dma_count = 0;
    r.dma_flag = 1;
}

uint8_t sa1_char_conversion(Sa1* sa1, uint32_t bwram_index) {
    uint32_t r = bwram_index & (tile_bytes(sa1) - 1);
    // Only a read at a tile boundary converts. With 32-byte tiles, index 0x40 converts the tile
    // and 0x41 to 0x5F are served from I-RAM, so a tile has to be read from its first byte. Each
    // tile overwrites the one before it.
    if (r == 0) convert_tile(sa1, bwram_index);
    return sa1->iram[(sa1->r.dma_dest_address + r) & 0x7FF];
}

void sa1_char_conversion2_row(Sa1* sa1) {
    const Sa1Registers& r = sa1->r;
    uint32_t p_count = planes(sa1);
    // The register file holds two rows of eight pixels, one byte each; even rows use the first
    // half, odd rows the second.
    const uint8_t* pixels = r.bitmap_file + (sa1->cc2_row & 1) * 8;
    // The destination is aligned to two tiles. Rows 8 to 15 go to the second: at 4 planes, row 11
    // starts at 8 * 4 + 3 * 2 = 38.
    uint32_t base = (r.dma_dest_address & (~0u << (7 - r.cc_depth))) + (sa1->cc2_row & 8) * p_count +
                    (sa1->cc2_row & 7) * 2;
    for (uint32_t p = 0; p < p_count; p++) {
        uint8_t byte = 0;
        for (uint32_t k = 0; k < 8; k++) byte |= (uint8_t)(((pixels[k] >> p) & 1) << (7 - k));
        sa1->iram[(base + (p & 1) + (p & 6) * 8) & 0x7FF] = byte;
    }
    // After 16 rows, two tiles, the next row starts over at the first.
    sa1->cc2_row = (uint8_t)((sa1->cc2_row + 1) & 15);
}

uint8_t sa1_bwram_bitmap_read(const Sa1* sa1, uint32_t pixel_index) {
    bool two = sa1->r.bitmap_2bpp;
    // The lowest pixel sits in the lowest bits: at 2 bits per pixel, pixel 7 is byte 1, shift 6.
    uint32_t byte_index = two ? pixel_index >> 2 : pixel_index >> 1;
    uint32_t shift = two ? (pixel_index & 3) * 2 : (pixel_index & 1) * 4;
    uint8_t mask = two ? 3 : 0xF;
    return (uint8_t)((sa1_bwram_read(sa1, byte_index) >> shift) & mask);
}

void sa1_bwram_bitmap_write(Sa1* sa1, uint32_t pixel_index, uint8_t value) {
    bool two = sa1->r.bitmap_2bpp;
    uint32_t byte_index = two ? pixel_index >> 2 : pixel_index >> 1;
    uint32_t shift = two ? (pixel_index & 3) * 2 : (pixel_index & 1) * 4;
    uint8_t mask = two ? 3 : 0xF;
    // Protection is tested on the byte's index, not the pixel's. The byte is changed in place
    // here, so the checks of sa1_bwram_write have to be repeated.
    if (!sa1->bwram || sa1->bwram_size == 0 || !sa1_bwram_write_allowed(sa1, byte_index)) return;
    uint8_t& byte = sa1->bwram[sa1_reduce(byte_index, sa1->bwram_size)];
    byte = (uint8_t)((byte & ~(mask << shift)) | (value & mask) << shift);
}

void sa1_dma_register_write(Sa1* sa1, uint16_t address, uint8_t value) {
    Sa1Registers& r = sa1->r;
    switch (address) {
    case 0x2230:
        r.dma_source = value & 3;
        r.dma_dest_bwram = bit(value, 2);
        r.dma_type1 = bit(value, 4);
        r.dma_char_conversion = bit(value, 5);
        r.dma_priority = bit(value, 6);
        r.dma_enable = bit(value, 7);
        if (!r.dma_enable) sa1->cc2_row = 0;
        break;
    case 0x2231: {
        uint8_t depth = value & 3, size = (value >> 2) & 7;
        // Depth 3 becomes 2 and sizes 6 and 7 become 5, which keeps the conversion shifts in
        // range.
        r.cc_depth = depth > 2 ? 2 : depth;
        r.cc_size = size > 5 ? 5 : size;
        r.cc_end = bit(value, 7);
        if (r.cc_end) sa1->cc1_active = 0;
        break;
    }
    case 0x2232: r.dma_source_address = (r.dma_source_address & 0xFFFF00) | value; break;
    case 0x2233: r.dma_source_address = (r.dma_source_address & 0xFF00FF) | (uint32_t)value << 8; break;
    case 0x2234: r.dma_source_address = (r.dma_source_address & 0x00FFFF) | (uint32_t)value << 16; break;
    case 0x2235: r.dma_dest_address = (r.dma_dest_address & 0xFFFF00) | value; break;
    case 0x2236:
        // This byte completes an I-RAM address, so it starts transfers to I-RAM. Source, count and
        // the low byte must already be written.
        r.dma_dest_address = (r.dma_dest_address & 0xFF00FF) | (uint32_t)value << 8;
        if (!r.dma_enable) break;
        // Conversion 1 moves nothing yet: the tiles are made later, as the S-CPU reads BW-RAM.
        if (r.dma_char_conversion && r.dma_type1) {
            sa1->cc1_active = 1;
            r.cpu_chdma_irq_flag = 1;
        } else if (!r.dma_char_conversion && !r.dma_dest_bwram) {
            sa1_normal_dma(sa1);
        }
        break;
    case 0x2237:
        r.dma_dest_address = (r.dma_dest_address & 0x00FFFF) | (uint32_t)value << 16;
        // A BW-RAM destination needs its high byte too, so that transfer starts here instead.
        if (r.dma_enable && !r.dma_char_conversion && r.dma_dest_bwram) sa1_normal_dma(sa1);
        break;
    case 0x2238: r.dma_count = (uint16_t)((r.dma_count & 0xFF00) | value); break;
    case 0x2239: r.dma_count = (uint16_t)((r.dma_count & 0x00FF) | value << 8); break;
    case 0x223F: r.bitmap_2bpp = bit(value, 7); break;
    default:
        if (address >= 0x2240 && address <= 0x224F) {
            r.bitmap_file[address - 0x2240] = value;
            // The last byte of either half completes a row and converts it.
            if ((address == 0x2247 || address == 0x224F) && r.dma_enable && r.dma_char_conversion && !r.dma_type1)
                sa1_char_conversion2_row(sa1);
        }
        break;
    }
}
