// Per-pixel renderer: scenes set up directly in VRAM, CGRAM and registers.
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "tests/ppu/ppu_fixture.h"

namespace {

// Mode 1 scene: BG1 map at word 0, characters at $1000 (tile 1 solid colour
// 3 of palette 0); BG3 map at $0800, characters at $2000 (tile 1 solid 1).
class PpuRender : public PpuTest {
protected:
    // Leaves $2C to the caller, which picks the layers before rendering. Both maps hold entry
    // $0001 throughout (tile 1, palette 0, no priority), so a pixel's colour tells which layer
    // won.
    void mode1_scene() {
        hide_sprites();
        reg(0x00, 0x0F);
        reg(0x05, 0x01);
        reg(0x07, 0x00);        // BG1 map at 0, 32x32
        reg(0x09, 0x08);        // BG3 map at $0800
        reg(0x0B, 0x01);        // BG1 characters at $1000
        reg(0x0C, 0x02);        // BG3 characters at $2000
        fill_map(0x0000, 0x0001);
        fill_map(0x0800, 0x0001);
        // Character addresses count words: a 4bpp tile takes 16 and a 2bpp tile 8, hence the two
        // offsets for tile 1.
        solid_tile_4bpp(0x1000 + 16, 3);
        solid_tile_2bpp(0x2000 + 8, 1);
        color(0, 1, 2, 3);      // backdrop
        color(1, 0, 31, 0);     // BG3 palette 0 colour 1
        color(3, 31, 0, 0);     // BG1 palette 0 colour 3
    }
};

// Register changes between render calls affect only the lines drawn after them, so one frame holds
// four separate checks.
TEST_F(PpuRender, LayerOrderAndMaskInMode1) {
    mode1_scene();
    reg(0x2C, 0x05);  // BG1 and BG3 on the main screen
    frame_start();
    render(1);
    EXPECT_EQ(px(1, 0), rgb(31, 0, 0)) << "BG1 in front of BG3";
    reg(0x2C, 0x04);
    render(2);
    EXPECT_EQ(px(2, 10), rgb(0, 31, 0));
    reg(0x2C, 0x00);
    render(3);
    EXPECT_EQ(px(3, 10), rgb(1, 2, 3)) << "backdrop";
    // Bit 0 of the mask stands for BG1. The mask is a global outside the fixture, so it goes back
    // to $FF at once and later tests see every layer.
    g_runtime_options.layer_mask = 0xFE;
    reg(0x2C, 0x01);
    render(4);
    g_runtime_options.layer_mask = 0xFF;
    EXPECT_EQ(px(4, 10), rgb(1, 2, 3)) << "the layer mask hides BG1";
}

TEST_F(PpuRender, ForcedBlankAndBrightness) {
    mode1_scene();
    reg(0x2C, 0x01);
    ppu_set_widescreen(ppu, 32);
    // Forced blank must win over brightness 15 in the same register and must blank the margins
    // too: 32 columns on either side make 320 pixels.
    reg(0x00, 0x80 | 0x0F);
    frame_start();
    render(1);
    for (int p = 0; p < 256 + 64; p++) ASSERT_EQ(row_pixel(1, p), 0u) << p;
    reg(0x00, 0x00);
    render(2);
    EXPECT_EQ(px(2, 100), 0u) << "brightness 0 is black";
    reg(0x00, 0x07);
    render(3);
    // Brightness N scales a channel by N / 15: red 31 expands to 255, and 7 * 255 / 15 = 119 lands
    // in bits 16-23.
    EXPECT_EQ(px(3, 100), (uint32_t)(7 * 255 / 15) << 16);
}

TEST_F(PpuRender, WidescreenMarginsAndExtents) {
    mode1_scene();
    reg(0x2C, 0x05);
    // A margin alone widens the row without drawing into it: 64 + 256 + 64 = 384 pixels, black on
    // both sides. row_pixel counts from the row's left end, px from picture column 0.
    ppu_set_widescreen_margin(ppu, 64);
    frame_start();
    render(1);
    EXPECT_EQ(row_pixel(1, 0), 0u);
    EXPECT_EQ(row_pixel(1, 63), 0u);
    EXPECT_EQ(row_pixel(1, 64), rgb(31, 0, 0));
    EXPECT_EQ(row_pixel(1, 319), rgb(31, 0, 0));
    EXPECT_EQ(row_pixel(1, 320), 0u);
    EXPECT_EQ(row_pixel(1, 383), 0u);

    ppu_set_widescreen(ppu, 64);
    render(2);
    EXPECT_EQ(px(2, -64), rgb(31, 0, 0)) << "BG1 continues into the margins";
    EXPECT_EQ(px(2, 319), rgb(31, 0, 0));
    reg(0x2C, 0x04);
    render(3);
    EXPECT_EQ(px(3, -1), rgb(0, 31, 0)) << "the per-pixel renderer draws every layer into the extents";

    reg(0x05, 0x05);  // mode 5: only columns 0-255
    reg(0x2C, 0x01);
    render(4);
    EXPECT_EQ(px(4, -1), 0u);
    EXPECT_EQ(px(4, 256), 0u);

    // A request above the limit is cut to 272, for the margin and both extents alike.
    ppu_set_widescreen(ppu, 300);
    EXPECT_EQ(ppu->ws_margin, 272);
    EXPECT_EQ(ppu->ws_left, 272);
    EXPECT_EQ(ppu->ws_right, 272);
}

// The selector nibble holds an invert and an enable bit for window 1 (bits 0 and 1) and for window
// 2 (bits 2 and 3). A left edge above the right one makes an empty window, which inversion turns
// into the whole picture width. The logic value matters only when both windows are enabled.
TEST_F(PpuRender, WindowMasks) {
    struct Case {
        const char* what;
        uint8_t sel;  // W12SEL nibble for BG1
        uint8_t wh[4];
        uint8_t logic;
        int x;
        int masked;
    };
    const Case cases[] = {
        {"no window enabled", 0x0, {10, 20, 0, 0}, 0, 15, 0},
        {"inside window 1", 0x2, {10, 20, 0, 0}, 0, 10, 1},
        {"right edge inclusive", 0x2, {10, 20, 0, 0}, 0, 20, 1},
        {"outside window 1", 0x2, {10, 20, 0, 0}, 0, 21, 0},
        {"inverted", 0x3, {10, 20, 0, 0}, 0, 21, 1},
        {"left above right covers nothing", 0x2, {20, 10, 0, 0}, 0, 15, 0},
        {"left above right inverted covers all", 0x3, {20, 10, 0, 0}, 0, 255, 1},
        {"OR", 0xA, {0, 10, 20, 30}, 0, 25, 1},
        {"AND", 0xA, {0, 10, 5, 30}, 1, 7, 1},
        {"AND outside one", 0xA, {0, 10, 5, 30}, 1, 20, 0},
        {"XOR both inside", 0xA, {0, 10, 5, 30}, 2, 7, 0},
        {"XNOR both inside", 0xA, {0, 10, 5, 30}, 3, 7, 1},
        {"window 2 alone", 0x8, {0, 0, 100, 120}, 0, 110, 1},
        {"columns outside the picture are never masked", 0x3, {20, 10, 0, 0}, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        reg(0x23, c.sel);
        for (int i = 0; i < 4; i++) reg((uint8_t)(0x26 + i), c.wh[i]);
        reg(0x2A, c.logic);
        EXPECT_EQ(ppu_window_test(ppu, 0, c.x), c.masked) << c.what;
    }
    // The colour window uses WOBJSEL's high nibble and WOBJLOG bits 2-3.
    SetUp();
    // $A enables both windows uninverted: column 7 lies in 0-10 and in 5-30, column 20 only in the
    // second.
    reg(0x25, 0xA0);
    reg(0x26, 0);
    reg(0x27, 10);
    reg(0x28, 5);
    reg(0x29, 30);
    reg(0x2B, 0x04);  // AND
    EXPECT_EQ(ppu_window_test(ppu, kPpuWindowColor, 7), 1);
    EXPECT_EQ(ppu_window_test(ppu, kPpuWindowColor, 20), 0);
}

// Two registers must agree: $23 applies window 1 to BG1, and $2E lets that window remove BG1 from
// the main screen. Both edges belong to the window, so column 110 is the first to show BG1 again.
TEST_F(PpuRender, MainScreenWindowHidesLayer) {
    mode1_scene();
    reg(0x2C, 0x05);
    reg(0x2E, 0x01);  // BG1 windowed on the main screen
    reg(0x23, 0x02);
    reg(0x26, 100);
    reg(0x27, 109);
    frame_start();
    render(1);
    EXPECT_EQ(px(1, 99), rgb(31, 0, 0));
    EXPECT_EQ(px(1, 100), rgb(0, 31, 0)) << "BG3 shows through the window";
    EXPECT_EQ(px(1, 110), rgb(31, 0, 0));
}

// Channels clamp at 31 and 0: 10 + 30 gives 31, 10 - 30 gives 0. Halving comes before the clamp,
// so half add gives (10 + 30) / 2 = 20, not 15.
TEST_F(PpuRender, ColourMath) {
    struct Case {
        const char* what;
        uint8_t tm, ts, cgwsel, cgadsub;
        uint8_t obj_palette;  // 8 = no sprite
        uint32_t expected;
    };
    // Main: BG1 (20, 10, 4); sub: BG3 (6, 30, 2); fixed colour (1, 2, 3).
    const Case cases[] = {
        {"no math", 0x01, 0x04, 0x02, 0x00, 8, rgb(20, 10, 4)},
        {"add the sub screen", 0x01, 0x04, 0x02, 0x01, 8, rgb(26, 31, 6)},
        {"subtract the sub screen", 0x01, 0x04, 0x02, 0x81, 8, rgb(14, 0, 2)},
        {"half add", 0x01, 0x04, 0x02, 0x41, 8, rgb(13, 20, 3)},
        {"add the fixed colour", 0x01, 0x04, 0x00, 0x01, 8, rgb(21, 12, 7)},
        {"half against the sub backdrop adds the fixed colour, not halved", 0x01, 0x00, 0x02, 0x41, 8,
         rgb(21, 12, 7)},
        {"math prevented everywhere", 0x01, 0x04, 0x32, 0x01, 8, rgb(20, 10, 4)},
        {"clip main to black always", 0x01, 0x04, 0xC2, 0x01, 8, rgb(6, 30, 2)},
        {"backdrop bit", 0x00, 0x04, 0x02, 0x20, 8, rgb(7, 31, 5)},
        {"OBJ palette 2 never takes math", 0x11, 0x04, 0x02, 0x11, 2, rgb(9, 9, 9)},
        {"OBJ palette 4 takes math", 0x11, 0x04, 0x02, 0x11, 4, rgb(15, 31, 11)},
    };
    for (const Case& c : cases) {
        SetUp();
        mode1_scene();
        color(3, 20, 10, 4);
        color(1, 6, 30, 2);
        // The fixed colour is set one channel per write: bits 5, 6 and 7 select red, green and
        // blue, and the low five bits give the values 1, 2 and 3.
        reg(0x32, 0x21);
        reg(0x32, 0x42);
        reg(0x32, 0x83);
        reg(0x2C, c.tm);
        reg(0x2D, c.ts);
        reg(0x30, c.cgwsel);
        reg(0x31, c.cgadsub);
        if (c.obj_palette < 8) {
            reg(0x01, 0x03);  // OBJ characters at $6000
            solid_tile_4bpp(0x6000, 1);
            sprite(0, 0, 0, (uint16_t)(0x3000 | (c.obj_palette << 9)));
            // Sprite palettes start at CGRAM entry 128 with 16 colours each, so colour 1 of
            // palette 2 is entry 161 and of palette 4 entry 193.
            color(128 + 16 * c.obj_palette + 1, 9, 9, 9);
        }
        frame_start();
        render(1);
        EXPECT_EQ(px(1, 3), c.expected) << c.what;
    }
}

TEST_F(PpuRender, MosaicRepeatsTheBlockCorner) {
    hide_sprites();
    reg(0x00, 0x0F);
    reg(0x05, 0x01);
    reg(0x0B, 0x01);
    reg(0x2C, 0x01);
    // Tile 1: column c has colour c + 1 (4bpp, planes 0-3).
    for (int row = 0; row < 8; row++) {
        uint16_t p01 = 0, p23 = 0;
        for (int col = 0; col < 8; col++) {
            // Bit 7 is the leftmost pixel, and a word holds two planes with the lower one in its
            // low byte. Column 4 has colour 5 (binary 0101), so it sets bit 3 of both p01 and p23.
            int colour = col + 1, bit = 7 - col;
            p01 |= (uint16_t)(((colour & 1) << bit) | (((colour >> 1) & 1) << (8 + bit)));
            p23 |= (uint16_t)((((colour >> 2) & 1) << bit) | (((colour >> 3) & 1) << (8 + bit)));
        }
        ppu->vram[0x1010 + row] = p01;
        ppu->vram[0x1018 + row] = p23;
    }
    fill_map(0, 1);
    for (int i = 1; i <= 8; i++) color(i, i, 0, 0);
    reg(0x06, 0x31);  // size 4 on BG1
    frame_start();
    render(1);
    // Columns 0-3 repeat column 0 (colour 1) and columns 4-7 repeat column 4 (colour 5).
    for (int x = 0; x < 8; x++) EXPECT_EQ(px(1, x), rgb(x < 4 ? 1 : 5, 0, 0)) << x;
}

TEST_F(PpuRender, Mode7OutsideThePlane) {
    struct Case {
        uint8_t m7sel;
        uint32_t outside;
    };
    // The top two bits of M7SEL choose what lies past the plane: $00 wraps round to tile 1, $80 is
    // transparent and shows the backdrop, $C0 fills with tile 0.
    const Case cases[] = {{0x00, rgb(0, 0, 20)}, {0x80, rgb(1, 1, 1)}, {0xC0, rgb(20, 0, 0)}};
    for (const Case& c : cases) {
        SetUp();
        hide_sprites();
        reg(0x00, 0x0F);
        reg(0x05, 0x07);
        reg(0x2C, 0x01);
        reg16(0x1B, 0x0100);
        reg16(0x1E, 0x0100);
        reg16(0x0D, 1020);  // columns 0-3 inside, from 4 on past the plane's right edge
        reg(0x1A, c.m7sel);
        // Mode 7 keeps a map cell in the low byte of a word and a pixel in the high byte. Words
        // 0-127 serve as both here, so the two loops below must preserve the low byte.
        for (int i = 0; i < 16384; i++) ppu->vram[i] = 0x0001;        // every map cell tile 1
        for (int i = 0; i < 64; i++) ppu->vram[i] |= 0x0900;          // tile 0 pixels colour 9
        for (int i = 64; i < 128; i++) ppu->vram[i] = (uint16_t)((ppu->vram[i] & 0xFF) | 0x0500);
        color(0, 1, 1, 1);
        color(5, 0, 0, 20);
        color(9, 20, 0, 0);
        frame_start();
        render(1);
        EXPECT_EQ(px(1, 3), rgb(0, 0, 20)) << "M7SEL " << (int)c.m7sel;
        EXPECT_EQ(px(1, 4), c.outside) << "M7SEL " << (int)c.m7sel;
        EXPECT_EQ(px(1, 200), c.outside) << "M7SEL " << (int)c.m7sel;
    }
}

TEST_F(PpuRender, Mode7FlipAndMatrix) {
    hide_sprites();
    reg(0x00, 0x0F);
    reg(0x05, 0x07);
    reg(0x2C, 0x01);
    reg16(0x1B, 0x0100);
    reg16(0x1E, 0x0100);
    // Map cell (0, 0) tile 1, the rest tile 0; tile 1 colour 5, tile 0 colour 9.
    for (int i = 0; i < 64; i++) ppu->vram[i] = 0x0900;
    for (int i = 64; i < 128; i++) ppu->vram[i] = 0x0500;
    ppu->vram[0] |= 1;
    color(5, 0, 0, 20);
    color(9, 20, 0, 0);
    frame_start();
    render(7);  // plane row 7 (the first line shows row 1)
    EXPECT_EQ(px(7, 7), rgb(0, 0, 20));
    EXPECT_EQ(px(7, 8), rgb(20, 0, 0));
    reg(0x1A, 0x01);  // horizontal flip: column 255 reads plane column 0
    render(7);
    EXPECT_EQ(px(7, 255), rgb(0, 0, 20));
    EXPECT_EQ(px(7, 0), rgb(20, 0, 0));
    reg(0x1A, 0x00);
    // Each screen column now advances half a plane column: column 15 reads plane column 7, still
    // in tile 1, and column 16 reads 8, in tile 0. The vertical scale stays 1, so the line still
    // shows row 7.
    reg16(0x1B, 0x0080);  // half scale: 16 columns per plane tile
    render(7);
    EXPECT_EQ(px(7, 15), rgb(0, 0, 20));
    EXPECT_EQ(px(7, 16), rgb(20, 0, 0));
}

TEST_F(PpuRender, EveryVramFetchStaysInside15Bits) {
    hide_sprites();
    reg(0x00, 0x0F);
    reg(0x05, 0x03);   // BG1 8bpp
    reg(0x0B, 0x0F);   // characters at 15 x 4,096: wraps to $7000
    // The map base wraps as well: $3F x $400 = $FC00, which is $7C00 in 15 bits.
    reg(0x07, 0xFC);   // map at $7C00
    reg(0x2C, 0x01);
    fill_map(0x7C00, 0x03FF);
    // Tile $3FF at 8bpp: $7000 + $3FF x 32 wraps to $6FE0; plane 6-7 word at +24.
    uint32_t base = (0x7000u + 0x3FFu * 32u) & 0x7FFF;
    for (int row = 0; row < 8; row++) ppu->vram[(base + 24 + row) & 0x7FFF] = 0x00FF;  // plane 6
    // Plane 6 alone gives colour byte 1 << 6 = 64, so this colour appears only if the fetch
    // wrapped to the right words.
    color(64, 0, 31, 31);
    frame_start();
    render(1);
    EXPECT_EQ(px(1, 0), rgb(0, 31, 31));
}

// Direct colour reads the pixel byte as BBGGGRRR and takes no colour from CGRAM. For $FF with
// palette 5, red is 28 + 2 = 30, green 28 + 0 = 28 and blue 24 + 4 = 28.
TEST_F(PpuRender, DirectColourIn8bpp) {
    hide_sprites();
    reg(0x00, 0x0F);
    reg(0x05, 0x03);
    reg(0x0B, 0x01);
    reg(0x2C, 0x01);
    reg(0x30, 0x01);
    fill_map(0, 0x0001 | (5 << 10));  // palette 5: bits of red (1) and blue (4)
    // Colour byte $FF: every plane set.
    for (int plane = 0; plane < 8; plane += 2)
        for (int row = 0; row < 8; row++) ppu->vram[0x1000 + 32 + plane * 4 + row] = 0xFFFF;
    frame_start();
    render(1);
    EXPECT_EQ(px(1, 0), rgb(30, 28, 28)) << "palette bits give the low red and blue bits";
}

}  // namespace
