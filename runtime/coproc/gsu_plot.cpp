// PLOT and RPIX: pixels gather in two 8-pixel row caches and reach the
// bit-plane tiles in GSU RAM a row at a time.
#include "runtime/coproc/gsu_core.h"

namespace {

inline unsigned plane_count(const Gsu* g) {
    static const uint8_t kPlanes[4] = {2, 4, 4, 8};
    return kPlanes[g->scmr & 3];
}

// Byte of plane i within a tile row: planes go in pairs, 16 bytes apart.
inline uint32_t plane_offset(unsigned i) { return (i & 1) + (i >> 1) * 16; }

inline bool in_ram_banks(uint32_t address) { return (address >> 16) == 0x70 || (address >> 16) == 0x71; }

// With eight planes the whole of COLR must be zero, unless POR bit 0x08 narrows the test to the
// low nibble: 0x30 is then transparent.
bool transparent(const Gsu* g) {
    if ((g->scmr & 3) == 3) return (g->por & 0x08) ? (g->colr & 0x0F) == 0 : g->colr == 0;
    return (g->colr & 0x0F) == 0;
}

// The secondary row goes out and the primary takes its place.
void push_primary(Gsu* g) {
    // The old secondary row must be written before it is replaced. The primary keeps its key, so
    // later pixels of the same row gather there again.
    gsu_plot_flush(g, &g->secondary);
    g->secondary = g->primary;
    g->primary.pending = 0;
}

}  // namespace

// With 16 tiles to a column, four planes and SCBR 0, the pixel (9, 10) lies in tile 17, row 2:
// 0x700000 + 4 + 17 * 32 = 0x700224.
uint32_t gsu_plot_address(const Gsu* gsu, uint8_t x, uint8_t y) {
    unsigned height = ((gsu->scmr >> 5) & 1) << 1 | ((gsu->scmr >> 2) & 1);
    uint32_t tile;
    if ((gsu->por & 0x10) || height == 3) {
        // OBJ layout: four 16 x 16-tile quarters.
        tile = ((x >> 3) & 0x0F) | ((y >> 3) & 0x0F) << 4 | (uint32_t)(x >> 7) << 8 | (uint32_t)(y >> 7) << 9;
    } else {
        static const uint8_t kColumnTiles[3] = {16, 20, 24};
        tile = (uint32_t)(y >> 3) + (uint32_t)(x >> 3) * kColumnTiles[height];
    }
    return 0x700000u + gsu->scbr * 1024u + (uint32_t)(y & 7) * 2 + tile * plane_count(gsu) * 8;
}

void gsu_plot_flush(Gsu* gsu, GsuPixelCache* cache) {
    if (!cache->pending) return;
    // The cut to eight bits drops y from the shifted key: 321 gives x = 8 and y = 10. SCBR, SCMR
    // and POR count as they stand now, not as they were at the PLOT.
    uint32_t row = gsu_plot_address(gsu, (uint8_t)(cache->key << 3), (uint8_t)(cache->key >> 5));
    uint32_t m = gsu_memory_cycles(gsu);
    unsigned planes = plane_count(gsu);
    for (unsigned i = 0; i < planes; i++) {
        uint8_t byte = 0;
        for (unsigned k = 0; k < 8; k++) byte |= (uint8_t)(((cache->pixels[k] >> i) & 1) << k);
        uint32_t address = row + plane_offset(i);
        // A partly filled row keeps the pixels already in RAM.
        if (cache->pending != 0xFF) {
            uint8_t old = gsu_rom_read(gsu, address);
            gsu_tick(gsu, m);
            byte = (uint8_t)((byte & cache->pending) | (old & ~cache->pending));
        }
        // The access is charged even when the address falls outside the RAM banks and nothing is
        // stored.
        gsu_tick(gsu, m);
        if (in_ram_banks(address)) gsu->ram[address & gsu->ram_mask] = byte;
    }
    cache->pending = 0;
}

void gsu_plot(Gsu* gsu) {
    uint16_t x = gsu->r[1], y = gsu->r[2];
    if ((gsu->por & 0x01) || !transparent(gsu)) {
        uint8_t colour = gsu->colr;
        // Dithering picks a nibble of COLR by the parity of x + y.
        if ((gsu->por & 0x02) && (gsu->scmr & 3) != 3)
            colour = ((x ^ y) & 1) ? (uint8_t)(gsu->colr >> 4) : (uint8_t)(gsu->colr & 0x0F);
        uint16_t key = (uint16_t)((y & 0xFF) << 5 | (x & 0xFF) >> 3);
        if (key != gsu->primary.key) {
            push_primary(gsu);
            gsu->primary.key = key;
        }
        unsigned slot = ~x & 7;
        gsu->primary.pixels[slot] = colour;
        gsu->primary.pending |= (uint8_t)(1u << slot);
        if (gsu->primary.pending == 0xFF) push_primary(gsu);
    }
    // R1 advances for a transparent pixel too.
    gsu_write_reg(gsu, 1, (uint16_t)(x + 1));
}

void gsu_rpix(Gsu* gsu) {
    // The secondary row is older and may be the same row as the primary, so it goes first and the
    // newer pixels win.
    gsu_plot_flush(gsu, &gsu->secondary);
    gsu_plot_flush(gsu, &gsu->primary);
    uint8_t x = (uint8_t)gsu->r[1];
    uint32_t row = gsu_plot_address(gsu, x, (uint8_t)gsu->r[2]);
    uint32_t m = gsu_memory_cycles(gsu);
    unsigned bit = ~x & 7;
    uint16_t value = 0;
    for (unsigned i = 0, planes = plane_count(gsu); i < planes; i++) {
        uint8_t byte = gsu_rom_read(gsu, row + plane_offset(i));
        gsu_tick(gsu, m);
        value |= (uint16_t)(((byte >> bit) & 1) << i);
    }
    gsu_write_reg(gsu, gsu->dreg, value);
    gsu->sfr = (uint16_t)((gsu->sfr & ~(kSfrS | kSfrZ)) | (value == 0 ? kSfrZ : 0));
}
