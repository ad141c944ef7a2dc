// Rules both renderers share (offset-per-tile, mosaic blocks), the span
// renderer's own widescreen rules, and the lines it leaves to the per-pixel
// renderer.
#include "tests/ppu/ppu_fixture.h"

namespace {

struct Renderer {
    const char* name;
    uint32_t options;
};
constexpr Renderer kRenderers[] = {{"per-pixel", 0}, {"span", PPU_OPT_SPAN_RENDERER}};

class SpanRender : public PpuTest {
protected:
    void use(const Renderer& r) { ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, r.options); }

    // 4bpp tile whose row r has colour r + 1.
    void row_coded_tile(uint32_t base) {
        for (int row = 0; row < 8; row++) {
            int c = row + 1;
            ppu->vram[base + row] = (uint16_t)(((c & 1) ? 0xFF : 0) | ((c & 2) ? 0xFF00 : 0));
            ppu->vram[base + 8 + row] = (uint16_t)(((c & 4) ? 0xFF : 0) | ((c & 8) ? 0xFF00 : 0));
        }
    }
    // 4bpp tile whose column c has colour c + 1.
    void column_coded_tile(uint32_t base) {
        for (int row = 0; row < 8; row++) {
            uint16_t p01 = 0, p23 = 0;
            for (int col = 0; col < 8; col++) {
                int c = col + 1, bit = 7 - col;
                p01 |= (uint16_t)(((c & 1) << bit) | (((c >> 1) & 1) << (8 + bit)));
                p23 |= (uint16_t)((((c >> 2) & 1) << bit) | (((c >> 3) & 1) << (8 + bit)));
            }
            ppu->vram[base + row] = p01;
            ppu->vram[base + 8 + row] = p23;
        }
    }
    void red_palette() {
        for (int i = 0; i < 16; i++) color(i, i, 0, 0);
    }
    static uint32_t red(int i) { return rgb(i, 0, 0); }
};

// BG3's map row at BG3VOFS holds the horizontal offsets, the row 8 lines
// further the vertical ones; a vertical entry replaces BG1VOFS as it is.
TEST_F(SpanRender, OffsetPerTileRowsAndVerticalEntry) {
    for (const Renderer& renderer : kRenderers) {
        SetUp();
        use(renderer);
        hide_sprites();
        red_palette();
        reg(0x00, 0x0F);
        reg(0x05, 0x02);
        reg(0x07, 0x00);  // BG1 map at 0
        reg(0x09, 0x10);  // BG3 map at $1000
        reg(0x0B, 0x02);  // BG1 characters at $2000
        reg(0x2C, 0x01);
        reg16(0x12, 16);  // BG3VOFS: offsets in BG3 rows 2 and 3
        // Map column k of BG1 shows tile 2 + (k & 3), solid colour 10 + (k & 3).
        for (int t = 0; t < 4; t++) solid_tile_4bpp(0x2000 + 16 * (2 + t), 10 + t);
        for (int i = 0; i < 1024; i++) ppu->vram[i] = (uint16_t)(2 + (i & 3));
        ppu->vram[0x1000 + 1 * 32] = 0x2000 | 16;  // row 1: not an offset row
        ppu->vram[0x1000 + 2 * 32] = 0x2000 | 8;   // horizontal: one tile on
        frame_start();
        render(10);
        EXPECT_EQ(px(10, 3), red(10)) << renderer.name << ": the first tile keeps its scroll";
        EXPECT_EQ(px(10, 12), red(12)) << renderer.name << ": column 1 shows map column 2";
        EXPECT_EQ(px(10, 20), red(12)) << renderer.name << ": column 2 has no entry";

        row_coded_tile(0x2000 + 16);
        fill_map(0, 1);
        ppu->vram[0x1000 + 2 * 32] = 0;
        ppu->vram[0x1000 + 3 * 32] = 0x2000 | 5;  // vertical: row 10 + 5
        render(10);
        EXPECT_EQ(px(10, 3), red(3)) << renderer.name;
        EXPECT_EQ(px(10, 12), red(8)) << renderer.name << ": line 10 reads layer row 15";
        ppu->vram[0x1000 + 3 * 32] = 0x4000 | 5;  // for BG2 only
        render(10);
        EXPECT_EQ(px(10, 12), red(3)) << renderer.name << ": the entry does not apply to BG1";
    }
}

// Blocks of size + 1 lines from the mosaic start line (line 1 after the
// frame start, 0 after a MOSAIC write), and of size + 1 columns aligned to
// column 0 on both sides of it.
TEST_F(SpanRender, MosaicBlocks) {
    struct Case {
        const char* what;
        bool rewrite_mosaic;  // MOSAIC written before the line
        bool columns;         // column-coded tile, else row-coded
        int line, x, colour;
    };
    const Case cases[] = {
        {"line 6 of blocks from line 1 shows row 5", false, false, 6, 10, 6},
        {"line 4 starts no block", false, false, 4, 10, 2},
        {"line 5 starts a block", false, false, 5, 10, 6},
        {"after a MOSAIC write the blocks start at line 0", true, false, 6, 10, 5},
        {"column 3 shows column 0", false, true, 1, 3, 1},
        {"column 4 starts a block", false, true, 1, 6, 5},
        {"column -1 shows column -4", false, true, 1, -1, 5},
        {"column -4 starts a block", false, true, 1, -4, 5},
        {"column -5 shows column -8", false, true, 1, -5, 1},
    };
    for (const Renderer& renderer : kRenderers) {
        for (const Case& c : cases) {
            SetUp();
            use(renderer);
            hide_sprites();
            red_palette();
            ppu_set_widescreen(ppu, 16);
            reg(0x00, 0x0F);
            reg(0x05, 0x01);
            reg(0x0B, 0x01);
            reg(0x2C, 0x01);
            reg(0x06, 0x31);  // size 4 on BG1
            fill_map(0, 1);
            if (c.columns) column_coded_tile(0x1010);
            else row_coded_tile(0x1010);
            frame_start();
            if (c.rewrite_mosaic) reg(0x06, 0x31);
            render(c.line);
            EXPECT_EQ(px(c.line, c.x), red(c.colour)) << renderer.name << ": " << c.what;
        }
    }
}

TEST_F(SpanRender, WidescreenExtents) {
    use(kRenderers[1]);
    hide_sprites();
    ppu_set_widescreen(ppu, 64);
    reg(0x00, 0x0F);
    reg(0x05, 0x01);
    reg(0x09, 0x08);  // BG3 map at $0800
    reg(0x0B, 0x01);
    reg(0x0C, 0x02);
    fill_map(0x0000, 0x0001);
    fill_map(0x0800, 0x0001);
    solid_tile_4bpp(0x1000 + 16, 3);
    solid_tile_2bpp(0x2000 + 8, 1);
    color(0, 1, 2, 3);
    color(1, 0, 31, 0);
    color(3, 31, 0, 0);

    reg(0x2C, 0x04);  // BG3 alone
    frame_start();
    render(1);
    EXPECT_EQ(px(1, -1), rgb(1, 2, 3)) << "BG3 stays inside columns 0-255";
    EXPECT_EQ(px(1, 0), rgb(0, 31, 0));
    EXPECT_EQ(px(1, 256), rgb(1, 2, 3));

    reg(0x2C, 0x01);  // BG1, windowed by window 1 over 0-9
    reg(0x2E, 0x01);
    reg(0x23, 0x02);
    reg(0x26, 0);
    reg(0x27, 9);
    render(2);
    EXPECT_EQ(px(2, -64), rgb(1, 2, 3)) << "a window from column 0 reaches to the end of the extent";
    EXPECT_EQ(px(2, 9), rgb(1, 2, 3));
    EXPECT_EQ(px(2, 10), rgb(31, 0, 0));
    EXPECT_EQ(px(2, 319), rgb(31, 0, 0));

    reg(0x30, 0x40);  // colour window over 0-255 clips outside: nothing, as it runs on
    reg(0x25, 0x20);
    reg(0x26, 0);
    reg(0x27, 255);
    reg(0x2E, 0x00);
    render(3);
    EXPECT_EQ(px(3, -64), rgb(31, 0, 0));
    EXPECT_EQ(px(3, 319), rgb(31, 0, 0));
}

// Direct colour in mode 3 and mosaic in modes 2 and 3 are drawn by the
// per-pixel renderer even with the span renderer on.
TEST_F(SpanRender, LinesLeftToThePerPixelRenderer) {
    struct Case {
        const char* what;
        uint8_t bgmode, mosaic, cgwsel;
        int x;
        uint32_t expected;
    };
    const Case cases[] = {
        // Colour 3 of palette 0 as a direct colour: red 12, green 0, blue 0.
        {"mode 3 direct colour", 0x03, 0x00, 0x01, 0, rgb(12, 0, 0)},
        {"mode 3 without direct colour", 0x03, 0x00, 0x00, 0, rgb(31, 31, 0)},
        {"mode 2 mosaic", 0x02, 0x11, 0x00, 1, rgb(1, 0, 0)},
        {"mode 3 mosaic", 0x03, 0x11, 0x00, 1, rgb(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SetUp();
        use(kRenderers[1]);
        hide_sprites();
        reg(0x00, 0x0F);
        reg(0x05, c.bgmode);
        reg(0x06, c.mosaic);
        reg(0x0B, 0x01);
        reg(0x2C, 0x01);
        reg(0x30, c.cgwsel);
        fill_map(0, 1);
        if (c.mosaic) {
            column_coded_tile(c.bgmode == 3 ? 0x1020 : 0x1010);
            for (int i = 1; i <= 8; i++) color(i, i, 0, 0);
        } else {
            // 8bpp tile 1 of colour 3 (planes 0 and 1).
            for (int row = 0; row < 8; row++) ppu->vram[0x1020 + row] = 0xFFFF;
            color(3, 31, 31, 0);
        }
        frame_start();
        render(1);
        EXPECT_EQ(px(1, c.x), c.expected) << c.what;
    }
}

// The span renderer keeps CGRAM entries as output pixels: a colour written
// through the port, one poked into CGRAM, a brightness change and a colour
// put back to an earlier value must each show on the next line, in plain
// pixels and in colour math.
TEST_F(SpanRender, CachedColoursFollowCgramAndBrightness) {
    use(kRenderers[1]);
    hide_sprites();
    reg(0x00, 0x0F);
    reg(0x2C, 0x00);  // backdrop only
    auto port_colour = [&](uint16_t c) {
        reg(0x21, 0);
        reg(0x22, (uint8_t)c);
        reg(0x22, (uint8_t)(c >> 8));
    };
    frame_start();
    color(0, 31, 0, 0);
    render(1);
    EXPECT_EQ(px(1, 100), rgb(31, 0, 0));
    port_colour(0x03E0);  // green
    render(2);
    EXPECT_EQ(px(2, 0), rgb(0, 31, 0));
    color(0, 0, 0, 31);
    render(3);
    EXPECT_EQ(px(3, 255), rgb(0, 0, 31));
    reg(0x00, 0x07);
    render(4);
    EXPECT_EQ(px(4, 7), (uint32_t)(7 * 255 / 15));
    color(0, 31, 0, 0);
    reg(0x00, 0x0F);
    render(5);
    EXPECT_EQ(px(5, 50), rgb(31, 0, 0));
    reg(0x31, 0x20);  // add the fixed colour to the backdrop
    reg(0x32, 0x25);  // red 5
    color(0, 10, 0, 0);
    render(6);
    EXPECT_EQ(px(6, 50), rgb(15, 0, 0));
    port_colour(0x0014);  // red 20
    render(7);
    EXPECT_EQ(px(7, 50), rgb(25, 0, 0));
}

}  // namespace
