// Register ports: scroll latches, VRAM, OAM and CGRAM access, the
// multiplier and the status registers.
#include <cstring>

#include "tests/ppu/ppu_fixture.h"

using PpuRegisters = PpuTest;

// Registers $0D to $14 pair up as horizontal and vertical offset for layers 0 to 3. A horizontal
// write takes its byte as the high part, bits 3-7 from the latch all scroll ports share and bits
// 0-2 from a latch that only horizontal writes move. In the third case $00, $F8 and $07 give $0FF,
// while the vertical write joins $F8 and $07 to $F807, cut to 10 bits: $007.
TEST_F(PpuRegisters, ScrollLatchesShareBitsBetweenWrites) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, uint8_t>> writes;
        int layer;
        // Both offsets are checked, so a case that writes one axis also shows that the other stays
        // 0.
        uint16_t hofs, vofs;
    };
    const Case cases[] = {
        {"HOFS keeps latch bits 3-7 and horizontal bits 0-2", {{0x0F, 0x12}, {0x0F, 0x01}}, 1, 0x112, 0},
        {"HOFS is 10 bits", {{0x11, 0xFF}, {0x11, 0xFF}}, 2, 0x3FF, 0},
        {"a VOFS write between moves only the shared latch",
         {{0x13, 0x07}, {0x14, 0xF8}, {0x13, 0x00}}, 3, 0x0FF, 0x007},
        {"VOFS takes the whole shared latch", {{0x10, 0x34}, {0x10, 0x02}}, 1, 0, 0x234},
    };
    for (const Case& c : cases) {
        // The last case needs a fresh unit: it expects hofs[1] to be 0, and the first case leaves
        // $112 there.
        SetUp();
        for (auto [r, v] : c.writes) reg(r, v);
        EXPECT_EQ(ppu->regs.hofs[c.layer], c.hofs) << c.what;
        EXPECT_EQ(ppu->regs.vofs[c.layer], c.vofs) << c.what;
    }
}

TEST_F(PpuRegisters, Bg1ScrollAlsoFeedsMode7Scroll) {
    reg(0x1B, 0x34);  // the mode 7 latch now holds $34
    reg(0x0D, 0x12);
    EXPECT_EQ(ppu->regs.m7hofs, 0x1234 & 0x1FFF);
    // The write to $0D left $12 in both the mode 7 latch and the shared scroll latch, so this one
    // builds $FF12 twice: 13 bits of it ($1F12) for mode 7, 10 bits ($312) for BG1.
    reg(0x0E, 0xFF);  // latch $12
    EXPECT_EQ(ppu->regs.m7vofs, 0xFF12 & 0x1FFF);
    EXPECT_EQ(ppu->regs.vofs[0], 0x312);
}

// VMAIN bits 0-1 choose the step, bits 2-3 the remap, and bit 7 moves the address on after the
// high byte instead of the low one.
TEST_F(PpuRegisters, VmainStepAndRemap) {
    struct Case {
        uint8_t vmain;
        uint16_t address;
        uint16_t stored_at;  // word the first write lands in
        // The step is added to the address as written, not to the remapped one.
        uint16_t next_address;
    };
    // The remaps rotate the low 8, 9 or 10 address bits left by 3 and leave the rest. For $8C,
    // $1A87 has low ten bits $287: the lower seven (7) move up to $38, the top three (5) drop to
    // the bottom, giving $3D above the untouched $1800.
    const Case cases[] = {
        {0x80, 0x1234, 0x1234, 0x1235},
        {0x81, 0x1234, 0x1234, 0x1254},
        {0x82, 0x1234, 0x1234, 0x12B4},
        {0x83, 0x1234, 0x1234, 0x12B4},  // 3 steps 128 like 2
        {0x84, 0x1A23, 0x1A19, 0x1A24},  // remap 1: ((a & $1F) << 3) | ((a >> 5) & 7)
        {0x88, 0x1A47, 0x1A39, 0x1A48},
        {0x8C, 0x1A87, 0x183D, 0x1A88},
        {0x80, 0xFFFF, 0x7FFF, 0x0000},  // index masked to 15 bits, address wraps at 16
    };
    for (const Case& c : cases) {
        SetUp();
        reg(0x15, c.vmain);
        vram_address(c.address);
        reg(0x18, 0xCD);
        reg(0x19, 0xAB);
        EXPECT_EQ(ppu->vram[c.stored_at], 0xABCD) << "VMAIN " << (int)c.vmain;
        EXPECT_EQ(ppu->vram_addr, c.next_address) << "VMAIN " << (int)c.vmain;
        // The counter goes up with each byte written, so one word counts as 2.
        EXPECT_EQ(ppu->vram_changes, 2u);
    }
}

// With VMAIN bit 7 clear the high byte must come first: in the other order the low byte would move
// the address on and $11 would land in word $0101.
TEST_F(PpuRegisters, VmainLowByteIncrement) {
    reg(0x15, 0x00);
    vram_address(0x0100);
    reg(0x19, 0x11);  // high byte first: no advance
    reg(0x18, 0x22);  // low byte: advance
    EXPECT_EQ(ppu->vram[0x0100], 0x1122);
    EXPECT_EQ(ppu->vram_addr, 0x0101);
}

TEST_F(PpuRegisters, VramReadsGoThroughThePrefetch) {
    ppu->vram[0x2000] = 0x1111;
    ppu->vram[0x2001] = 0x2222;
    reg(0x15, 0x80);
    vram_address(0x2000);  // loads the prefetch with $1111
    ppu->vram[0x2000] = 0x3333;  // changed after the address write: not seen
    EXPECT_EQ(ppu_read_register(ppu, 0x39), 0x11);
    EXPECT_EQ(ppu_read_register(ppu, 0x3A), 0x11);  // then reloads from $2000, advances
    EXPECT_EQ(ppu->vram_addr, 0x2001);
    // The reload came before the step, so it fetched $2000 again, now $3333. The word at $2001 is
    // fetched only by the next high byte read and shows in the one after that.
    EXPECT_EQ(ppu_read_register(ppu, 0x39), 0x33);
    EXPECT_EQ(ppu_read_register(ppu, 0x3A), 0x33);
    EXPECT_EQ(ppu_read_register(ppu, 0x3A), 0x22);
}

TEST_F(PpuRegisters, OamTwoStepWritesAndHighTable) {
    reg(0x02, 0x00);
    reg(0x03, 0x00);
    for (int i = 0; i < 256; i++) {
        reg(0x04, (uint8_t)i);
        reg(0x04, (uint8_t)(i ^ 0xFF));
    }
    EXPECT_EQ(ppu->oam[5], (uint16_t)(((5 ^ 0xFF) << 8) | 5));
    EXPECT_EQ(ppu->oam_addr, 0);
    EXPECT_EQ(ppu->oam_high, 1) << "256 words wrap into the high table";
    for (int i = 0; i < 34; i++) reg(0x04, (uint8_t)(0x40 + i));
    EXPECT_EQ(ppu->oam_high_table[0], 0x40 + 32) << "writes wrap inside the 32-byte table";
    EXPECT_EQ(ppu->oam_high_table[31], 0x40 + 31);
    // The low table counts one change per stored word, the high table one per byte.
    EXPECT_EQ(ppu->oam_changes, 256u + 34u);

    // A lone first byte only latches.
    reg(0x02, 0x10);
    reg(0x04, 0x99);
    EXPECT_EQ(ppu->oam[0x10], (uint16_t)(((0x10 ^ 0xFF) << 8) | 0x10));
    // Reads share the address and toggle.
    reg(0x02, 0x05);
    // The lone write left the pair half done in the high table's wake. Writing $02 starts the pair
    // over and goes back to the low table, so word 5 reads low byte first.
    EXPECT_EQ(ppu_read_register(ppu, 0x38), 5);
    EXPECT_EQ(ppu_read_register(ppu, 0x38), 5 ^ 0xFF);
    EXPECT_EQ(ppu->oam_addr, 6);
}

TEST_F(PpuRegisters, CgramTwoStepAccess) {
    reg(0x21, 0x10);
    reg(0x22, 0x34);
    EXPECT_EQ(ppu->cgram[0x10], 0) << "the first byte only latches";
    reg(0x22, 0xF2);
    EXPECT_EQ(ppu->cgram[0x10], 0xF234) << "all 16 bits stored";
    EXPECT_EQ(ppu->cgram_addr, 0x11);
    reg(0x21, 0x10);
    EXPECT_EQ(ppu_read_register(ppu, 0x3B), 0x34);
    EXPECT_EQ(ppu_read_register(ppu, 0x3B), 0x72) << "bit 15 reads as 0";
    EXPECT_EQ(ppu->cgram_addr, 0x11);
    EXPECT_EQ(ppu->vram_changes, 0u);
    EXPECT_EQ(ppu->oam_changes, 0u);
    reg(0x21, 0xFF);
    reg16(0x22, 0x1234);
    EXPECT_EQ(ppu->cgram_addr, 0) << "address wraps at 256";
}

// M7A is a signed 16-bit factor, the last byte written to $1C a signed 8-bit one: $FFFF x $80 is
// -1 x -128 = 128. Each case rewrites both factors, so no reset is needed between them.
TEST_F(PpuRegisters, MultiplierIsSigned) {
    struct Case {
        uint16_t m7a;
        uint8_t b_high;
        int32_t product;
    };
    const Case cases[] = {{0xFFFF, 0x80, 128}, {0x7FFF, 0x7F, 0x7FFF * 0x7F},
                          {0x8000, 0x7F, -32768 * 127}, {0x0100, 0xFF, -256}};
    for (const Case& c : cases) {
        reg16(0x1B, c.m7a);
        reg(0x1C, 0x00);
        reg(0x1C, c.b_high);
        uint32_t got = ppu_read_register(ppu, 0x34) | (ppu_read_register(ppu, 0x35) << 8) |
                       (ppu_read_register(ppu, 0x36) << 16);
        // The product is read as 24 bits, so -256 comes back as $FFFF00.
        EXPECT_EQ(got, (uint32_t)c.product & 0xFFFFFF) << c.m7a << " x " << (int)c.b_high;
    }
}

TEST_F(PpuRegisters, CounterLatchAndStatus) {
    snes.hpos = 1363;
    snes.vpos = 261;
    EXPECT_EQ(ppu_read_register(ppu, 0x37), 0);
    // The horizontal counter is the beam position divided by 4: 1363 / 4 = 340 = $154, read as $54
    // and then 1. The vertical one, 261 = $105, has its own toggle.
    EXPECT_EQ(ppu_read_register(ppu, 0x3C), (1363 / 4) & 0xFF);
    EXPECT_EQ(ppu_read_register(ppu, 0x3C), ((1363 / 4) >> 8) & 1);
    EXPECT_EQ(ppu_read_register(ppu, 0x3D), 261 & 0xFF);
    EXPECT_EQ(ppu_read_register(ppu, 0x3D), 1);
    EXPECT_EQ(ppu_read_register(ppu, 0x3C), (1363 / 4) & 0xFF) << "toggle wrapped to the low byte";
    // STAT78 shows the latch once, then clears it and both toggles.
    EXPECT_EQ(ppu_read_register(ppu, 0x3F), 0x40 | 0x03);
    // Three reads of $3C had left this toggle at 1.
    EXPECT_EQ(ppu->h_toggle, 0);
    EXPECT_EQ(ppu->v_toggle, 0);
    EXPECT_EQ(ppu_read_register(ppu, 0x3F), 0x03);
    // The region is PAL when the host's flag or the cartridge's is set.
    const uint8_t regions[2][2] = {{0x03, 0x13}, {0x13, 0x13}};  // [host][cartridge]
    for (uint8_t host = 0; host < 2; host++)
        for (uint8_t cart = 0; cart < 2; cart++) {
            ppu_set_pal_flag(ppu, host);
            ppu_set_cart_pal_flag(ppu, cart);
            EXPECT_EQ(ppu_read_register(ppu, 0x3F), regions[host][cart])
                << "host " << (int)host << " cartridge " << (int)cart;
        }
    ppu->field = 1;
    // The loops end with both region flags set, hence the $10 that stays in the value.
    EXPECT_EQ(ppu_read_register(ppu, 0x3F), 0x80 | 0x13);
    ppu->time_over = 1;
    EXPECT_EQ(ppu_read_register(ppu, 0x3E), 0x81);
}

// Bits 5-7 select which channels take the 5-bit value, and channels not selected keep theirs, so
// three writes build up $0D5F.
TEST_F(PpuRegisters, FixedColourFieldsAndIgnoredPorts) {
    reg(0x32, 0x20 | 0x1F);  // red
    reg(0x32, 0x40 | 0x0A);  // green
    reg(0x32, 0x80 | 0x03);  // blue
    EXPECT_EQ(ppu->regs.coldata, 0x1F | (0x0A << 5) | (0x03 << 10));
    reg(0x32, 0xE0);  // all three to 0
    EXPECT_EQ(ppu->regs.coldata, 0);
    PpuRegisterBlock before = ppu->regs;
    reg(0x34, 0xFF);
    reg(0x3F, 0xFF);
    EXPECT_EQ(memcmp(&before, &ppu->regs, sizeof(before)), 0);
    EXPECT_EQ(ppu_read_register(ppu, 0x00), 0);
}

TEST_F(PpuRegisters, ResetKeepsHostSettingsOnly) {
    ppu_set_pal_flag(ppu, 7);
    ppu_set_cart_pal_flag(ppu, 5);
    ppu->options = PPU_OPT_NO_SPRITE_LIMITS;
    ppu_set_widescreen(ppu, 64);
    reg(0x05, 0x03);
    ppu_reset(ppu);
    // The setters reduce the flags to 0 or 1, so 7 and 5 both read back as 1.
    EXPECT_EQ(ppu->pal, 1);
    EXPECT_EQ(ppu->cart_pal, 1);
    EXPECT_EQ(ppu->framebuffer, framebuffer.data());
    EXPECT_EQ(ppu->options, PPU_OPT_NO_SPRITE_LIMITS);
    EXPECT_EQ(ppu->ws_margin, 0);
    EXPECT_EQ(ppu->regs.bgmode, 0);
    EXPECT_EQ(ppu->vram_step, 1);
    EXPECT_EQ(ppu->obj_last_line, -1);
}

TEST_F(PpuRegisters, FrameLatchReloadsOamAddressUnlessBlanked) {
    reg(0x02, 0x20);
    reg(0x03, 0x01);
    reg16(0x04, 0);  // moves the address on
    ppu_latch_frame(ppu);
    EXPECT_EQ(ppu->oam_addr, 0x20);
    EXPECT_EQ(ppu->oam_high, 1);
    // Moves the address off $20 again, so that a reload would show.
    reg16(0x04, 0);
    reg(0x00, 0x80);
    // Taken after the forced blank write, so the comparison covers the latch call alone.
    uint8_t moved = ppu->oam_addr;
    ppu_latch_frame(ppu);
    EXPECT_EQ(ppu->oam_addr, moved);
}
