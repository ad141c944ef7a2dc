// Sprites: limits and flags, placement, order, rows and the pre-evaluation
// cache, checked in the OBJ line buffer and on screen.
#include "tests/ppu/ppu_fixture.h"

namespace {

class PpuObj : public PpuTest {
protected:
    void SetUp() override {
        PpuTest::SetUp();
        hide_sprites();
        reg(0x00, 0x0F);
        reg(0x01, 0x00);  // 8/16 sizes, characters at 0
        reg(0x2C, 0x10);
        solid_tile_4bpp(0x0000 + 16 * 1, 1);  // tile 1 colour 1
        solid_tile_4bpp(0x0000 + 16 * 2, 2);  // tile 2 colour 2
        frame_start();
    }
    uint16_t obj(int x) const { return ppu->obj_line[PPU_LINE_ORIGIN + x]; }
    int colour_at(int x) const { return obj(x) == kPpuBackdropWord ? 0 : obj(x) & 15; }
};

TEST_F(PpuObj, PixelWordCarriesPaletteAndPriority) {
    sprite(0, 10, 20, 0x0001 | (2 << 9) | (1 << 12));
    sprite(1, 30, 20, 0x0001 | (5 << 9) | (3 << 12));
    render(21);
    EXPECT_EQ(obj(10), 0x80 | (2 << 4) | 0x600 | 0x2000 | (1 << 14) | 1);
    EXPECT_EQ(obj(30), 0x80 | (5 << 4) | 0x400 | 0x2000 | (3 << 14) | 1);
    EXPECT_EQ(obj(9), kPpuBackdropWord);
}

TEST_F(PpuObj, ThirtyThreeSpritesOnALine) {
    for (int n = 0; n < 33; n++) sprite(n, n * 7, 50, 0x0001);
    render(51);
    EXPECT_EQ(colour_at(31 * 7), 1);
    EXPECT_EQ(colour_at(32 * 7 + 7), 0) << "the 33rd sprite is dropped";
    EXPECT_EQ(ppu_read_register(ppu, 0x3E) & 0x40, 0x40);

    ppu->options |= PPU_OPT_NO_SPRITE_LIMITS;
    frame_start();
    EXPECT_EQ(ppu->range_over, 0) << "frame bookkeeping clears the flag";
    render(51);
    EXPECT_EQ(colour_at(32 * 7 + 7), 1);
    EXPECT_EQ(ppu->range_over, 0);
}

TEST_F(PpuObj, RotationStartsTheListAtOamaddl) {
    for (int n = 0; n < 33; n++) sprite(n, n * 7, 50, 0x0001);
    reg(0x02, 2);     // sprite 1 first
    reg(0x03, 0x80);  // priority rotation
    render(51);
    EXPECT_EQ(colour_at(32 * 7 + 7), 1) << "sprite 32 is now the 32nd listed";
    EXPECT_EQ(colour_at(0), 0) << "sprite 0 is the 33rd";
}

TEST_F(PpuObj, ThirtyFiveTilesOnALine) {
    // 18 large (16x16) sprites are 36 tiles.
    for (int n = 0; n < 18; n++) sprite(n, n * 14, 80, 0x0001, true);
    render(81);
    EXPECT_EQ(colour_at(0), 0) << "the first-listed sprite loses its tiles";
    EXPECT_NE(colour_at(14), 0);
    EXPECT_EQ(ppu_read_register(ppu, 0x3E) & 0x80, 0x80);
    EXPECT_EQ(ppu->range_over, 0);
}

TEST_F(PpuObj, NinthBitOfXAndTheRightExtent) {
    sprite(0, 500, 30, 0x0001, true);
    render(31);
    EXPECT_NE(colour_at(0), 0);
    EXPECT_NE(colour_at(3), 0);
    EXPECT_EQ(colour_at(4), 0) << "X9 500 starts at column -12";
    EXPECT_EQ(ppu_obj_x(ppu, 0), -12);
    ppu_set_widescreen(ppu, 256);
    EXPECT_EQ(ppu_obj_x(ppu, 0), 500);
    render(31);
    EXPECT_EQ(colour_at(0), 0);
    EXPECT_NE(colour_at(500), 0);
    EXPECT_NE(colour_at(515), 0);
}

TEST_F(PpuObj, LowerIndexIsInFrontWhateverPriority) {
    sprite(0, 40, 10, 0x0001 | (0 << 12));
    sprite(1, 44, 10, 0x0002 | (3 << 12));
    render(11);
    EXPECT_EQ(colour_at(44), 1);
    EXPECT_EQ(colour_at(48), 2);
}

TEST_F(PpuObj, SpriteWrapsFromTheBottomOfTheLineCounter) {
    // A 16-pixel sprite at Y = 250: lines 1-10 show its rows 6-15.
    solid_tile_4bpp(16 * 0x11, 3);  // lower half of tile 1
    sprite(0, 0, 250, 0x0001, true);
    struct Case {
        int line, colour;
    };
    const Case cases[] = {{1, 1}, {2, 1}, {3, 3}, {10, 3}, {11, 0}};
    for (const Case& c : cases) {
        render(c.line);
        EXPECT_EQ(colour_at(0), c.colour) << "line " << c.line;
    }
}

TEST_F(PpuObj, TileRowStaysInItsNameTable) {
    // Tile $F0 of table 0, 16 pixels high: its lower half is tile $00 of the
    // same table, not tile $100.
    solid_tile_4bpp(16 * 0xF0, 1);
    solid_tile_4bpp(16 * 0x00, 2);
    solid_tile_4bpp(16 * 0x100, 3);
    sprite(0, 0, 100, 0x00F0, true);
    render(101 + 8);
    EXPECT_EQ(colour_at(0), 2);
}

TEST_F(PpuObj, ColumnsLeftOfTheExtentAreNotCounted) {
    // 30 large sprites at column -12 show one tile each; with two more on
    // screen the line has 34 tiles, within the limit.
    for (int n = 0; n < 30; n++) sprite(n, 500, 60, 0x0001, true);
    sprite(30, 100, 60, 0x0001, true);
    sprite(31, 120, 60, 0x0001, true);
    sprite(32, 504, 60, 0x0001);  // an 8-pixel sprite at column -8 is not even listed
    render(61);
    EXPECT_EQ(ppu->time_over, 0);
    EXPECT_EQ(ppu->range_over, 0);
    EXPECT_NE(colour_at(3), 0);
    EXPECT_NE(colour_at(100), 0);
}

TEST_F(PpuObj, PreEvaluationCountsMotion) {
    sprite(5, 100, 10, 0x0001);
    ppu_reset_obj_cache(ppu);
    ppu_preevaluate_obj(ppu, 0);
    EXPECT_EQ(ppu->obj_motion[5], 0);
    EXPECT_EQ(ppu->obj_last_x[5], 100);
    sprite(5, 104, 10, 0x0001);
    ppu_preevaluate_obj(ppu, 5);  // the line went up: only the line is stored
    EXPECT_EQ(ppu->obj_last_x[5], 100);
    ppu_preevaluate_obj(ppu, 0);  // next frame
    EXPECT_EQ(ppu->obj_motion[5], 4);
    ppu_preevaluate_obj(ppu, 3);
    ppu_preevaluate_obj(ppu, 0);  // not moved: counts down
    EXPECT_EQ(ppu->obj_motion[5], 3);

    PpuSnapshotExtra extra;
    ppu_export_snapshot_extra(ppu, &extra);
    ppu_reset_obj_cache(ppu);
    EXPECT_EQ(ppu->obj_motion[5], 0);
    ppu_import_snapshot_extra(ppu, &extra);
    EXPECT_EQ(ppu->obj_motion[5], 3);
    EXPECT_EQ(ppu->obj_last_line, 0);
}

// Every input of which sprites reach a line, changed between two renders
// of the same line: the second one must see the change.
TEST_F(PpuObj, LineSpritesFollowOamSizeAndInterlace) {
    struct Case {
        const char* change;
        int y;
        bool large;
        int y_after;
        bool large_after;
        uint8_t obsel_after, setini_after;
        int colour_before, colour_after;  // at column 40 of line 70
    };
    const Case cases[] = {
        {"Y moved onto the line", 60, false, 66, false, 0x00, 0x00, 0, 1},
        {"Y moved off the line", 66, false, 50, false, 0x00, 0x00, 1, 0},
        {"large size selected", 60, false, 60, true, 0x00, 0x00, 0, 1},
        {"larger sizes chosen", 60, false, 60, false, 0x60, 0x00, 0, 1},
        {"interlace halves the rows", 60, true, 60, true, 0x00, 0x02, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        solid_tile_4bpp(16 * 0x11, 1);  // the lower half of tile 1
        sprite(3, 40, c.y, 0x0001, c.large);
        render(71);
        EXPECT_EQ(colour_at(40), c.colour_before) << c.change;
        sprite(3, 40, c.y_after, 0x0001, c.large_after);
        reg(0x01, c.obsel_after);
        reg(0x33, c.setini_after);
        render(71);
        EXPECT_EQ(colour_at(40), c.colour_after) << c.change;
    }
}

// OBSEL sizes 6 and 7 make sprites twice as tall as wide (small, and large
// with size 6); the others are square.
TEST_F(PpuObj, SpriteWidthAndHeightBySize) {
    struct Case {
        uint8_t obsel;
        bool large;
        int width, height;
    };
    const Case cases[] = {
        {0x00, false, 8, 8},   {0x00, true, 16, 16},  {0xA0, true, 64, 64},
        {0xC0, false, 16, 32}, {0xC0, true, 32, 64},  {0xE0, false, 16, 32}, {0xE0, true, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "OBSEL " << std::hex << (int)c.obsel << (c.large ? " large" : " small"));
        SetUp();
        for (int t = 0; t < 256; t++) solid_tile_4bpp(16 * t, 1);
        reg(0x01, c.obsel);
        sprite(0, 40, 60, 0x0000, c.large);
        render(61);
        EXPECT_EQ(colour_at(40 + c.width - 1), 1);
        EXPECT_EQ(colour_at(40 + c.width), 0);
        render(60 + c.height);
        EXPECT_EQ(colour_at(40), 1) << "last row";
        render(61 + c.height);
        EXPECT_EQ(colour_at(40), 0) << "below the sprite";
    }
}

}  // namespace
