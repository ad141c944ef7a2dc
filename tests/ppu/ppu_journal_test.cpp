// Raster journal: writes recorded with their beam line during the CPU's
// frame show from the next line on when the render replays them.
#include "tests/ppu/ppu_fixture.h"

namespace {

class PpuJournalTest : public PpuTest {
protected:
    // Mode 1, BG1 a solid red tile over the whole map.
    void SetUp() override {
        PpuTest::SetUp();
        hide_sprites();
        reg(0x00, 0x0F);
        reg(0x05, 0x01);
        reg(0x0B, 0x01);
        reg(0x2C, 0x01);
        fill_map(0, 1);
        solid_tile_4bpp(0x1010, 3);
        color(3, 31, 0, 0);
        ppu_journal_begin(ppu);
    }
    void cpu_write(int line, uint8_t r, uint8_t v) {
        snes.vpos = (uint16_t)line;
        reg(r, v);
    }
    // Colour `index` through the palette port during beam line `line`.
    void palette_write(int line, uint8_t index, int red, int green, int blue) {
        uint16_t c = (uint16_t)(red | (green << 5) | (blue << 10));
        cpu_write(line, 0x21, index);
        cpu_write(line, 0x22, (uint8_t)c);
        cpu_write(line, 0x22, (uint8_t)(c >> 8));
    }
    // End of line 224, then the render loop as the frame driver runs it.
    void flip_and_render(std::vector<uint8_t>* hdmaen = nullptr, std::vector<int>* hdmaen_line = nullptr) {
        ppu_journal_flip(ppu);
        render_frame(hdmaen, hdmaen_line);
    }
    void render_frame(std::vector<uint8_t>* hdmaen = nullptr, std::vector<int>* hdmaen_line = nullptr) {
        ppu_journal_restore(ppu);
        ppu_render_line(ppu, 0);
        for (int l = 1; l <= 224; l++) {
            ppu_journal_replay_to_line(ppu, l - 1);
            uint8_t v;
            if (ppu_journal_take_hdmaen(ppu, &v) && hdmaen) {
                hdmaen->push_back(v);
                hdmaen_line->push_back(l);
            }
            ppu_render_line(ppu, l);
        }
        ppu_journal_replay_rest(ppu);
    }
};

TEST_F(PpuJournalTest, WritesShowFromTheNextLine) {
    cpu_write(230, 0x00, 0x00);  // vertical blank: dark from line 1
    cpu_write(0, 0x00, 0x0F);    // line 0: bright again, also from line 1
    cpu_write(100, 0x00, 0x80);  // forced blank from line 101
    std::vector<uint8_t> values;
    std::vector<int> lines;
    flip_and_render(&values, &lines);
    EXPECT_EQ(px(1, 0), rgb(31, 0, 0));
    EXPECT_EQ(px(100, 0), rgb(31, 0, 0));
    EXPECT_EQ(px(101, 0), 0u);
    EXPECT_EQ(px(224, 0), 0u);
    EXPECT_EQ(ppu->regs.inidisp, 0x80) << "live registers hold the CPU's last value";
}

TEST_F(PpuJournalTest, HdmaenIsHandedOverNotWritten) {
    snes.vpos = 50;
    ppu_journal_record(ppu, 0x420C, 50, 0x03);
    std::vector<uint8_t> values;
    std::vector<int> lines;
    flip_and_render(&values, &lines);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], 0x03);
    EXPECT_EQ(lines[0], 51);
}

TEST_F(PpuJournalTest, ReplayLeavesTheCpusOamAddress) {
    cpu_write(10, 0x02, 0x40);
    cpu_write(11, 0x04, 0x12);  // toggle 1, latch $12
    flip_and_render();
    EXPECT_EQ(ppu->oam_addr, 0x40);
    EXPECT_EQ(ppu->oam_toggle, 1);
    EXPECT_EQ(ppu->oam_latch, 0x12);
}

TEST_F(PpuJournalTest, OverflowKeepsLiveRegisters) {
    snes.vpos = 20;
    for (int i = 0; i < kPpuJournalCapacity; i++) reg(0x2C, 0x01);
    cpu_write(20, 0x05, 0x03);  // the 4,097th: live, not in the replay
    EXPECT_EQ(ppu->journal->buffers[ppu->journal->current].overflow, 1);
    flip_and_render();
    EXPECT_EQ(px(100, 0), rgb(31, 0, 0)) << "the replay lacks the mode change";
    EXPECT_EQ(ppu->regs.bgmode, 0x03) << "the live block keeps the CPU's write";
}

TEST_F(PpuJournalTest, RearmAfterLoadRendersTheLoadedRegisters) {
    cpu_write(5, 0x2C, 0x00);
    ppu_journal_flip(ppu);  // a frame recorded with BG1 off
    // A state load sets the live registers directly, then re-arms.
    ppu->regs.tm = 0x01;
    ppu->regs.bgmode = 0x01;
    ppu->scroll_latch = 0x77;
    ppu_journal_record(ppu, 0x420C, 3, 0x01);
    ppu_journal_rearm(ppu);
    for (const PpuJournalBuffer& b : ppu->journal->buffers) {
        EXPECT_EQ(memcmp(&b.regs, &ppu->regs, sizeof(b.regs)), 0);
        EXPECT_EQ(b.latches.scroll, 0x77);
        EXPECT_EQ(b.count, 0);
        EXPECT_EQ(b.overflow, 0);
    }
    EXPECT_EQ(ppu->journal->pending_hdmaen, 0);
    ppu_journal_restore(ppu);
    ppu_render_line(ppu, 0);
    ppu_journal_replay_to_line(ppu, 0);
    uint8_t v;
    EXPECT_EQ(ppu_journal_take_hdmaen(ppu, &v), 0);
    ppu_render_line(ppu, 1);
    ppu_journal_replay_rest(ppu);
    EXPECT_EQ(px(1, 0), rgb(31, 0, 0));
}

TEST_F(PpuJournalTest, UnjournalledPortsAndReplaySourceAreNotRecorded) {
    int before = ppu->journal->buffers[0].count;
    cpu_write(3, 0x15, 0x80);
    cpu_write(230, 0x21, 0x00);  // palette port in vertical blank
    cpu_write(230, 0x22, 0x00);
    cpu_write(3, 0x34, 0x00);
    ppu->write_source = 3;
    cpu_write(3, 0x00, 0x0F);
    ppu->write_source = 0;
    EXPECT_EQ(ppu->journal->buffers[0].count, before);
    cpu_write(3, 0x33, 0x00);
    EXPECT_EQ(ppu->journal->buffers[0].count, before + 1);
    EXPECT_EQ(ppu->journal->buffers[0].entries[before].key, 3 + 37);
}

TEST_F(PpuJournalTest, WriteLogKeepsSourcesAndFrames) {
    uint32_t start = ppu->write_log->count;
    g_frame_counter = 7;
    ppu->write_source = 1;
    reg(0x2C, 0x11);
    ppu->write_source = 0;
    reg(0x22, 0x00);  // CGDATA is not logged
    g_frame_counter = 8;
    ppu_render_line(ppu, 40);  // render markers: frame 8, line 41
    reg(0x2D, 0x01);
    EXPECT_EQ(ppu->write_log->count, start + 2);
    std::vector<PpuWriteLogEntry> out(16);
    uint8_t overflow = 9;
    uint32_t n = ppu_write_log_query(ppu, 8, out.data(), 16, &overflow);
    EXPECT_EQ(overflow, 0);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(out[n - 1].address, 0x212D);
    EXPECT_EQ(out[n - 1].line, 41);
    n = ppu_write_log_query(ppu, 7, out.data(), 16, nullptr);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(out[n - 1].address, 0x212C);
    EXPECT_EQ(out[n - 1].source, 1);
    EXPECT_EQ(out[n - 1].line, 0);
}

// BG1 with mosaic size 4 written in vertical blank: the first block starts
// at line 1 (lines 1-4 show line 1's row), as the frame bookkeeping set it.
TEST_F(PpuJournalTest, MosaicWrittenInVerticalBlankKeepsTheFirstBlockAtTheTop) {
    // Row 0 of the map red, the rest a tile with colour 0 (transparent).
    for (int i = 32; i < 1024; i++) {
        vram_address((uint16_t)i);
        reg16(0x18, 0);
    }
    cpu_write(230, 0x06, 0x31);
    flip_and_render();
    EXPECT_EQ(ppu->mosaic_start_line, 1);
    // Lines 1-4 take row 1, lines 5-8 row 5: all inside map row 0 (rows 0-7),
    // lines 9-12 row 9: map row 1, transparent.
    EXPECT_EQ(px(4, 0), rgb(31, 0, 0));
    EXPECT_EQ(px(8, 0), rgb(31, 0, 0));
    EXPECT_NE(px(9, 0), rgb(31, 0, 0));
}

// Palette port writes made during the visible lines, by the CPU, general DMA
// or HDMA, show from the next line with either renderer; those made before
// the first of them are in the palette the frame starts with.
TEST_F(PpuJournalTest, PaletteWritesShowFromTheNextLine) {
    for (uint32_t options : {0u, PPU_OPT_SPAN_RENDERER}) {
        for (uint8_t source : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "options " << options << " source " << (int)source);
            SetUp();
            ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, options);
            ppu->write_source = source;
            palette_write(230, 3, 0, 0, 31);
            EXPECT_EQ(ppu->journal->buffers[0].count, 0) << "vertical blank writes are not journalled";
            palette_write(60, 3, 0, 31, 0);
            palette_write(150, 3, 31, 31, 31);
            ppu->write_source = 0;
            flip_and_render();
            EXPECT_EQ(px(1, 10), rgb(0, 0, 31));
            EXPECT_EQ(px(60, 10), rgb(0, 0, 31));
            EXPECT_EQ(px(61, 10), rgb(0, 31, 0));
            EXPECT_EQ(px(150, 10), rgb(0, 31, 0));
            EXPECT_EQ(px(151, 10), rgb(31, 31, 31));
            EXPECT_EQ(ppu->cgram[3], 0x7FFF) << "the live palette holds the CPU's last colour";
            EXPECT_EQ(ppu->cgram_addr, 4);
            // The next frame writes nothing and draws the last colour throughout.
            flip_and_render();
            EXPECT_EQ(px(1, 10), rgb(31, 31, 31));
            EXPECT_EQ(px(224, 10), rgb(31, 31, 31));
        }
    }
}

// A colour takes effect with its second byte, whose line counts; a pair the
// CPU began before the visible lines goes on from the port state it left.
TEST_F(PpuJournalTest, PaletteWritePairsSplitAcrossLines) {
    struct Case {
        const char* name;
        int address_line, low_line, high_line;
        int first_changed;
    };
    const Case cases[] = {
        {"pair split inside the picture", 99, 99, 120, 121},
        {"pair begun in vertical blank", 230, 230, 100, 101},
        {"address in vertical blank", 230, 40, 41, 42},
    };
    for (uint32_t options : {0u, PPU_OPT_SPAN_RENDERER}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", options " << options);
            SetUp();
            ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, options);
            cpu_write(c.address_line, 0x21, 3);
            cpu_write(c.low_line, 0x22, 0xE0);  // green $03E0
            cpu_write(c.high_line, 0x22, 0x03);
            flip_and_render();
            EXPECT_EQ(px(c.first_changed - 1, 0), rgb(31, 0, 0));
            EXPECT_EQ(px(c.first_changed, 0), rgb(0, 31, 0));
            EXPECT_EQ(ppu->cgram[3], 0x03E0);
            EXPECT_EQ(ppu->cgram_addr, 4);
            EXPECT_EQ(ppu->cgram_toggle, 0);
        }
    }
}

// A palette read between writes moves the port the writes go on from.
TEST_F(PpuJournalTest, PaletteReadsMoveTheReplayedPort) {
    cpu_write(40, 0x21, 2);
    snes.vpos = 41;
    ppu_read_register(ppu, 0x3B);
    ppu_read_register(ppu, 0x3B);  // address 3
    cpu_write(50, 0x22, 0xE0);
    cpu_write(50, 0x22, 0x03);
    flip_and_render();
    EXPECT_EQ(px(50, 0), rgb(31, 0, 0));
    EXPECT_EQ(px(51, 0), rgb(0, 31, 0));
    EXPECT_EQ(ppu->cgram_addr, 4);
}

// Writes made after the flip and before the render belong to the next
// frame: the flipped frame does not show them, the live palette keeps them
// and the next frame shows them from its first line.
TEST_F(PpuJournalTest, PaletteWritesAfterTheFlipWaitForTheNextFrame) {
    for (bool frame_writes : {true, false}) {
        SCOPED_TRACE(frame_writes ? "the frame wrote the palette" : "the frame left the palette alone");
        SetUp();
        if (frame_writes) palette_write(100, 3, 0, 31, 0);
        ppu_journal_flip(ppu);
        palette_write(226, 3, 0, 0, 31);
        render_frame();
        EXPECT_EQ(px(100, 0), rgb(31, 0, 0));
        EXPECT_EQ(px(101, 0), frame_writes ? rgb(0, 31, 0) : rgb(31, 0, 0));
        EXPECT_EQ(ppu->cgram[3], 0x7C00);
        EXPECT_EQ(ppu->cgram_addr, 4);
        flip_and_render();
        EXPECT_EQ(px(1, 0), rgb(0, 0, 31));
        EXPECT_EQ(px(224, 0), rgb(0, 0, 31));
    }
}

// Drawing the same frame twice draws the same picture.
TEST_F(PpuJournalTest, PaletteReplayRepeats) {
    palette_write(80, 3, 0, 31, 0);
    ppu_journal_flip(ppu);
    palette_write(230, 3, 0, 0, 31);
    render_frame();
    std::vector<uint32_t> first = framebuffer;
    render_frame();
    EXPECT_EQ(first, framebuffer);
    EXPECT_EQ(ppu->cgram[3], 0x7C00);
}

// A journal full of palette writes leaves the live palette and port as the
// CPU left them.
TEST_F(PpuJournalTest, PaletteOverflowKeepsTheCpusPalette) {
    cpu_write(10, 0x21, 0);
    for (int i = 0; i < kPpuJournalCapacity + 9; i++) cpu_write(10, 0x22, (uint8_t)i);
    EXPECT_GT(ppu->journal->buffers[0].overflow, 0);
    std::vector<uint16_t> palette(ppu->cgram, ppu->cgram + 256);
    uint8_t addr = ppu->cgram_addr, toggle = ppu->cgram_toggle, latch = ppu->cgram_latch;
    flip_and_render();
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), ppu->cgram));
    EXPECT_EQ(ppu->cgram_addr, addr);
    EXPECT_EQ(ppu->cgram_toggle, toggle);
    EXPECT_EQ(ppu->cgram_latch, latch);
}

}  // namespace
