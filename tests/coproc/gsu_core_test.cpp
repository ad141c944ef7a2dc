// The GSU instruction core on small programs: the pipeline byte after
// jumps, prefixes carried through branches, the odd-address word store,
// the arithmetic corner cases, the pixel caches and the clock charges.
#include <gtest/gtest.h>

#include <vector>

#include "tests/coproc/gsu_rig.h"

namespace {

struct ProgramCase {
    const char* what;
    std::vector<uint8_t> code;  // at $00:8000
    // Expected register values. Each INC adds one to its register, so they count how often that
    // INC ran.
    uint16_t r1, r2, r3;
};

// INC R1 = $D1, INC R2 = $D2, INC R3 = $D3, STOP = $00.
const ProgramCase kPipelineCases[] = {
    {"BRA runs the byte after it, then the target", {0x05, 0x02, 0xD1, 0xD2, 0xD3, 0x00, 0x01}, 1, 0, 1},
    {"IWT R15 runs the byte after it", {0xFF, 0x05, 0x80, 0xD1, 0xD2, 0xD3, 0x00, 0x01}, 1, 0, 1},
    {"JMP R8 runs the byte after it",
     {0xF8, 0x06, 0x80, 0x98, 0xD1, 0xD2, 0xD3, 0x00, 0x01}, 1, 0, 1},
    {"a branch not taken consumes its operand", {0xD1, 0x09, 0x01, 0xD2, 0xD3, 0x00, 0x01}, 1, 1, 1},
    // IBT R2's opcode sits after the branch, its operand at the target.
    {"an instruction split by a branch takes its operand from the target",
     {0x05, 0x02, 0xA2, 0x55, 0x07, 0x00, 0x01}, 0, 7, 0},
    {"LOOP runs the byte after it on every pass",
     {0xFC, 0x03, 0x00, 0x2F, 0x1D, 0xD1, 0x3C, 0xD2, 0x00, 0x01}, 3, 3, 0},
};

// In the BRA case the displacement 2 counts from $D1 at $8002, so the target is $D3 at $8004. $D1
// is already in the pipeline and runs, and $D2 is jumped over, giving 1, 0, 1. In the LOOP case
// R12 starts at 3, so the INC before LOOP and the one after it both run three times.
TEST(GsuPipeline, TheByteAfterAJumpRunsBeforeTheTarget) {
    for (const ProgramCase& c : kPipelineCases) {
        GsuRig rig;
        // ROM offset 0 is what the GSU sees at $00:8000, where the program starts.
        std::copy(c.code.begin(), c.code.end(), rig.rom.begin());
        rig.start();
        ASSERT_TRUE(rig.run_to_stop()) << c.what;
        EXPECT_EQ(rig.gsu->r[1], c.r1) << c.what;
        EXPECT_EQ(rig.gsu->r[2], c.r2) << c.what;
        EXPECT_EQ(rig.gsu->r[3], c.r3) << c.what;
    }
}

TEST(GsuPipeline, StopLeavesR15TwoPastItAndANopInThePipeline) {
    GsuRig rig;
    rig.load({0x01, 0x00, 0xD1});
    rig.start();
    ASSERT_TRUE(rig.run_to_stop());
    // STOP is at $8001 and the byte fetched behind it at $8002, so R15 already points at $8003.
    EXPECT_EQ(rig.gsu->r[15], 0x8003);
    // The $D1 that was waiting has been replaced by a NOP, so a later start would not run a stale
    // byte.
    EXPECT_EQ(rig.gsu->pipeline, 0x01);
    EXPECT_EQ(rig.gsu->r[1], 0) << "the byte after STOP is fetched, not run";
}

struct PrefixCase {
    const char* what;
    std::vector<uint8_t> code;
    // The register to check after the program stops, then its expected value and the expected POR.
    unsigned reg;
    uint16_t value;
    uint8_t por;
};

const PrefixCase kPrefixCases[] = {
    // ALT1 + $4E is CMODE (POR = R0), plain $4E is COLOR.
    {"ALT1 before a branch reaches the byte after it", {0xA0, 0x13, 0x3D, 0x05, 0x00, 0x4E, 0x00, 0x01}, 0, 0x13,
     0x13},
    {"TO before a branch selects the destination after it",
     {0xA0, 0x13, 0x15, 0x05, 0x00, 0x4F, 0x00, 0x01}, 5, 0xFFEC, 0},
    {"WITH before a branch makes the byte after it a MOVE",
     {0xA1, 0x44, 0x21, 0x05, 0x00, 0x12, 0x00, 0x01}, 2, 0x44, 0},
    {"a TO is consumed by the next instruction", {0xA0, 0x13, 0x15, 0x4F, 0x4F, 0x00, 0x01}, 0, 0xFFEC, 0},
    {"FROM selects the source", {0xA3, 0x21, 0xB3, 0x4F, 0x00, 0x01}, 0, 0xFFDE, 0},
    {"MOVES sets flags and moves", {0xA4, 0x80, 0x26, 0xB4, 0x00, 0x01}, 6, 0xFF80, 0},
};

// In the second case TO R5 is followed by a branch and then NOT, so R5 receives the inverse of
// 0x13, 0xFFEC. In the fourth, the first NOT writes R5 and uses up the TO, so the second one falls
// back to R0.
TEST(GsuPrefixes, SelectorsAndAltsReachTheInstructionTheyPrefix) {
    for (const PrefixCase& c : kPrefixCases) {
        GsuRig rig;
        std::copy(c.code.begin(), c.code.end(), rig.rom.begin());
        rig.start();
        ASSERT_TRUE(rig.run_to_stop()) << c.what;
        EXPECT_EQ(rig.gsu->r[c.reg], c.value) << c.what;
        EXPECT_EQ(rig.gsu->por, c.por) << c.what;
        // A prefix lasts until the first instruction that is neither a prefix nor a branch. By the
        // time of STOP the flags must be clear and both selectors back at R0.
        EXPECT_EQ(rig.gsu->sfr & (kSfrAlt1 | kSfrAlt2 | kSfrB), 0) << c.what;
        EXPECT_EQ(rig.gsu->sreg | rig.gsu->dreg, 0) << c.what;
    }
}

struct StoreCase {
    const char* what;
    uint8_t opcode_prefix;  // 0 none, or ALT1 for STB
    uint16_t address;
    uint8_t at[2];          // bytes expected at address & ~1 and (address & ~1) + 1
};

TEST(GsuStores, WordStoresPairAddressesByXorOne) {
    const StoreCase cases[] = {
        {"STW at an even address", 0, 0x0100, {0xAA, 0xBB}},
        {"STW at an odd address writes its high byte below it", 0, 0x0101, {0xBB, 0xAA}},
        {"STB writes the low byte only", 0x3D, 0x0101, {0x00, 0xAA}},
    };
    for (const StoreCase& c : cases) {
        GsuRig rig;
        // IWT R1 with the address, then IWT R0 with $BBAA, so the low byte to store is $AA and the
        // high byte $BB.
        std::vector<uint8_t> code = {0xF1, (uint8_t)c.address, (uint8_t)(c.address >> 8), 0xF0, 0xAA, 0xBB};
        if (c.opcode_prefix) code.push_back(c.opcode_prefix);
        code.insert(code.end(), {0x31, 0x00, 0x01});
        std::copy(code.begin(), code.end(), rig.rom.begin());
        rig.start();
        ASSERT_TRUE(rig.run_to_stop()) << c.what;
        // The low byte goes to the address itself and the high byte to the address with bit 0
        // flipped. For $0101 that puts $AA at $0101 and $BB at $0100.
        EXPECT_EQ(rig.ram[0x100], c.at[0]) << c.what;
        EXPECT_EQ(rig.ram[0x101], c.at[1]) << c.what;
        // The remembered address keeps its odd bit; it is not rounded down to the pair.
        EXPECT_EQ(rig.gsu->last_ram_address, c.address) << c.what;
    }
}

// Nothing stands between STW and LDW in this program. If the load did not take account of the
// write still in the buffer, it would return the old RAM contents.
TEST(GsuStores, LoadAfterStoreSeesTheBufferedWrite) {
    GsuRig rig;
    // IWT R1,#$0200; IWT R0,#$1234; STW (R1); TO R2; LDW (R1); STOP.
    rig.load({0xF1, 0x00, 0x02, 0xF0, 0x34, 0x12, 0x31, 0x12, 0x41, 0x00, 0x01});
    rig.start();
    ASSERT_TRUE(rig.run_to_stop());
    EXPECT_EQ(rig.gsu->r[2], 0x1234);
}

struct AluCase {
    const char* what;
    std::vector<uint8_t> code;  // runs with R0 = in, R7 and R8 as given
    uint16_t in, r7, r8;
    uint16_t out;
    uint16_t flags;  // S, Z, CY, OV expected set (others clear)
};

TEST(GsuAlu, CornerCases) {
    // MERGE joins the high bytes of R7 and R8, so 0x0000 and 0x1000 give 0x0010. MULT takes the
    // low byte 0xFE as -2 and gives -6, 0xFFFA; UMULT takes it as 254 and gives 762, 0x02FA. After
    // a subtraction a clear CY means a borrow, as in 0 - 1.
    const AluCase cases[] = {
        {"ASR of $FFFF stays $FFFF", {0x96}, 0xFFFF, 0, 0, 0xFFFF, kSfrS | kSfrCy},
        {"DIV2 of $FFFF gives 0", {0x3D, 0x96}, 0xFFFF, 0, 0, 0x0000, kSfrZ | kSfrCy},
        {"DIV2 of 5 rounds down", {0x3D, 0x96}, 0x0005, 0, 0, 0x0002, kSfrCy},
        {"MERGE of $8000 and 0 sets all four", {0x70}, 0, 0x8000, 0x0000, 0x8000, kSfrS | kSfrZ | kSfrCy | kSfrOv},
        {"MERGE of 0 and 0 sets none", {0x70}, 0, 0x0000, 0x0000, 0x0000, 0},
        {"MERGE Z means some top nibble is set", {0x70}, 0, 0x0000, 0x1000, 0x0010, kSfrZ},
        {"ADD overflows into the sign", {0x3E, 0x51}, 0x7FFF, 0, 0, 0x8000, kSfrS | kSfrOv},
        {"CMP sets flags and keeps R0", {0x3F, 0x60}, 0x0005, 0, 0, 0x0005, kSfrZ | kSfrCy},
        {"SUB #n borrows", {0x3E, 0x61}, 0x0000, 0, 0, 0xFFFF, kSfrS},
        {"signed MULT of the low bytes", {0x87}, 0x00FE, 0x0003, 0, 0xFFFA, kSfrS},
        {"UMULT of the low bytes", {0x3D, 0x87}, 0x00FE, 0x0003, 0, 0x02FA, 0},
        {"LOB takes the sign from bit 7", {0x9E}, 0x1280, 0, 0, 0x0080, kSfrS},
        {"SEX extends bit 7", {0x95}, 0x0080, 0, 0, 0xFF80, kSfrS},
    };
    for (const AluCase& c : cases) {
        GsuRig rig;
        // IWT loads R0, R7 and R8 without touching the flags, so the flags read at the end come
        // from the tested instruction alone.
        std::vector<uint8_t> code = {0xF0, (uint8_t)c.in,        (uint8_t)(c.in >> 8), 0xF7, (uint8_t)c.r7,
                                     (uint8_t)(c.r7 >> 8), 0xF8, (uint8_t)c.r8,        (uint8_t)(c.r8 >> 8)};
        code.insert(code.end(), c.code.begin(), c.code.end());
        code.insert(code.end(), {0x00, 0x01});
        std::copy(code.begin(), code.end(), rig.rom.begin());
        rig.start();
        ASSERT_TRUE(rig.run_to_stop()) << c.what;
        EXPECT_EQ(rig.gsu->r[0], c.out) << c.what;
        // Masked because SFR also holds bits unrelated to the result, such as the ones STOP
        // changes.
        EXPECT_EQ(rig.gsu->sfr & (kSfrS | kSfrZ | kSfrCy | kSfrOv), c.flags) << c.what;
    }
}

// 4 bits per pixel at 128 lines: the tile row of (0, 0) has its planes at
// RAM $0000, $0001, $0010 and $0011.
struct FlushCase {
    const char* what;
    int pixels;             // plotted from x = 0 in colour 2
    int64_t cycles;         // the flush's charge at the fast clock
    uint8_t planes[4];      // over RAM that held $FF
};

TEST(GsuPlot, AFullRowIsWrittenWithoutReadingAPartRowIsMerged) {
    // Colour 2 sets plane 1 only. A full row needs no old data: 4 writes at 5 cycles make 20. A
    // single pixel must keep its seven neighbours, so 4 reads and 4 writes make 40. Pixel x = 0 is
    // bit 7, hence $FF becomes $7F in the planes where the colour has a 0.
    const FlushCase cases[] = {
        {"8 pixels: four plane writes", 8, 4 * 5, {0x00, 0xFF, 0x00, 0x00}},
        {"1 pixel: four reads and four writes", 1, 8 * 5, {0x7F, 0xFF, 0x7F, 0x7F}},
    };
    for (const FlushCase& c : cases) {
        GsuRig rig;
        Gsu* g = rig.gsu;
        g->scmr = 0x01;
        g->clsr = 1;
        g->colr = 2;
        for (uint32_t a : {0x00u, 0x01u, 0x10u, 0x11u}) rig.ram[a] = 0xFF;
        for (int i = 0; i < c.pixels; i++) gsu_plot(g);
        // A row may have moved on to the secondary cache by now, while a part row can still be in
        // the primary one. This picks whichever holds the pixels.
        GsuPixelCache* row = g->secondary.pending ? &g->secondary : &g->primary;
        int64_t before = g->budget;
        gsu_plot_flush(g, row);
        // The last plane write may still be in the RAM buffer. Waiting for it makes both the
        // charge and the RAM contents complete before they are checked.
        gsu_wait_ram_buffer(g);
        EXPECT_EQ(before - g->budget, c.cycles) << c.what;
        const uint32_t at[4] = {0x00, 0x01, 0x10, 0x11};
        for (int i = 0; i < 4; i++) EXPECT_EQ(rig.ram[at[i]], c.planes[i]) << c.what << ", plane " << i;
        EXPECT_EQ(g->r[1], c.pixels) << c.what;
    }
}

TEST(GsuPlot, TransparentColoursAreSkippedUnlessAsked) {
    GsuRig rig;
    Gsu* g = rig.gsu;
    g->scmr = 0x01;
    g->colr = 0x10;  // low nibble 0: transparent at 4 bits per pixel
    gsu_plot(g);
    EXPECT_EQ(g->primary.pending, 0);
    EXPECT_EQ(g->r[1], 1) << "a skipped plot still moves right";
    g->por = 0x01;
    gsu_plot(g);
    // Pending bits run from bit 7 at x = 0. The skipped plot had already moved R1 to 1, so this
    // pixel is bit 6, 0x40.
    EXPECT_EQ(g->primary.pending, 0x40);
}

TEST(GsuPlot, RpixReadsBackWhatPlotWrote) {
    GsuRig rig;
    Gsu* g = rig.gsu;
    g->scmr = 0x03;  // 8 bits per pixel
    g->colr = 0xA5;
    g->r[1] = 13;
    g->r[2] = 9;
    gsu_plot(g);
    // PLOT has moved R1 on to 14, so it is set back to read the same pixel. RPIX writes its result
    // to the register chosen by dreg, here R3.
    g->r[1] = 13;
    g->dreg = 3;
    gsu_rpix(g);
    EXPECT_EQ(g->r[3], 0xA5);
    EXPECT_EQ(g->primary.pending | g->secondary.pending, 0) << "RPIX flushes both rows first";
}

TEST(GsuPlot, TileRowAddressesFollowTheScreenLayout) {
    // In the column layouts the tile number is x / 8 times the tiles per column, plus y / 8. At
    // 128 lines x = 8 is tile 16, and 16 bytes per tile at 2 bits per pixel give an offset of 256.
    // In the OBJ layout the tile number is built from bits: x = 136 gives 1 and 1 << 8, y = 8
    // gives 1 << 4, and y = 128 gives 1 << 9.
    struct Case {
        uint8_t scmr, por, scbr, x, y;
        uint32_t address;
    } cases[] = {
        {0x00, 0, 0, 8, 0, 0x700000 + 16 * 16},            // 2 bpp, 128 lines: 16 tiles a column
        {0x04, 0, 0, 8, 0, 0x700000 + 20 * 16},            // 160 lines
        {0x20, 0, 0, 8, 0, 0x700000 + 24 * 16},            // 192 lines
        {0x01, 0, 0, 0, 9, 0x700000 + 1 * 32 + 2},         // 4 bpp, second tile down, row 1
        {0x03, 0, 2, 0, 0, 0x700000 + 2 * 1024},           // screen base in 1 KB steps
        {0x01, 0x10, 0, 136, 8, 0x700000 + (1 | 1 << 4 | 1 << 8) * 32},  // OBJ layout
        {0x25, 0, 0, 0, 128, 0x700000 + (1 << 9) * 32},    // height mode 3 is the OBJ layout
    };
    for (const Case& c : cases) {
        GsuRig rig;
        rig.gsu->scmr = c.scmr;
        rig.gsu->por = c.por;
        rig.gsu->scbr = c.scbr;
        EXPECT_EQ(gsu_plot_address(rig.gsu, c.x, c.y), c.address)
            << "scmr " << (int)c.scmr << " por " << (int)c.por << " at " << (int)c.x << "," << (int)c.y;
    }
}

struct CacheCostCase {
    uint8_t clsr;
    int64_t fill, hit;
};

TEST(GsuCache, LineFillsAndHitsCostByTheClock) {
    // A miss pays for a whole 16-byte line: 16 * 6 = 96 cycles at the slow clock, 16 * 5 = 80 at
    // the fast one.
    for (const CacheCostCase& c : {CacheCostCase{0, 96, 2}, CacheCostCase{1, 80, 1}}) {
        GsuRig rig;
        Gsu* g = rig.gsu;
        g->clsr = c.clsr;
        rig.rom[0x0005] = 0x77;
        int64_t before = g->budget;
        EXPECT_EQ(gsu_cache_fill(g, 0x0005), 0x77);
        EXPECT_EQ(before - g->budget, c.fill) << "clsr " << (int)c.clsr;
        before = g->budget;
        // $0006 lies in the line just filled, so this access costs only a hit.
        gsu_cache_fill(g, 0x0006);
        EXPECT_EQ(before - g->budget, c.hit) << "clsr " << (int)c.clsr;
        EXPECT_EQ(g->line_valid[0], 1);
        EXPECT_EQ(g->line_valid[1], 0);
    }
}

TEST(GsuCache, CacheInstructionMovesTheBaseAndDropsTheLines) {
    GsuRig rig;
    Gsu* g = rig.gsu;
    rig.load({0x01, 0x01, 0x01, 0x02, 0x01, 0x00, 0x01});  // CACHE at $8003
    rig.start();
    ASSERT_TRUE(rig.run_to_stop());
    // CACHE rounds R15 down to a multiple of 16, so running it at $8003 gives the base $8000.
    EXPECT_EQ(g->cbr, 0x8000);
    EXPECT_EQ(g->line_valid[0], 1) << "the code after CACHE ran from the cache";
}

TEST(GsuBuffers, GetbWaitsForTheRomBufferStartedByR14) {
    GsuRig rig;
    // Bank $00's upper half starts at ROM offset 0, so $9234 is offset 0x1234.
    rig.rom[0x1234] = 0x9C;  // $00:9234
    // IWT R14,#$9234; GETB; STOP.
    rig.load({0xFE, 0x34, 0x92, 0xEF, 0x00, 0x01});
    rig.start();
    ASSERT_TRUE(rig.run_to_stop());
    EXPECT_EQ(rig.gsu->r[0], 0x9C);
    // The flag marks a ROM read in progress. It has to be clear once GETB has waited for the byte.
    EXPECT_EQ(rig.gsu->sfr & kSfrRomRead, 0);
}

TEST(GsuBus, TheMapSeenByTheGsu) {
    GsuRig rig;
    rig.rom[0x0123] = 0x11;
    rig.rom[0x8123] = 0x22;
    rig.ram[0x0456] = 0x33;
    // Each bank from $00 up shows 32 KB of ROM, so $01:8123 is offset 0x8123, and bank $00 repeats
    // it in its lower half. Bank $40 is linear and reaches the same byte at $8123. In this rig
    // bank $71 repeats the RAM of bank $70, and the last two addresses map to nothing and read 0.
    const struct {
        uint32_t address;
        uint8_t value;
    } cases[] = {
        {0x008123, 0x11}, {0x000123, 0x11}, {0x018123, 0x22}, {0x408123, 0x22},
        {0x700456, 0x33}, {0x710456, 0x33}, {0x600000, 0x00}, {0x7E0000, 0x00},
    };
    for (const auto& c : cases) EXPECT_EQ(gsu_rom_read(rig.gsu, c.address), c.value) << std::hex << c.address;
}

}  // namespace
