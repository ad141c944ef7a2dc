// Save-state pieces: "PPU0" and the port-state block round trip.
#include <cstring>

#include "runtime/common/state_stream.h"
#include "tests/ppu/ppu_fixture.h"

using PpuState = PpuTest;

namespace {

// The image has room for exactly two blocks, each an 8-byte header and its payload, so ending on
// the last byte confirms both sizes.
std::vector<uint8_t> save_both(Ppu* ppu) {
    std::vector<uint8_t> image(8 + kPpuChunkPayload + 8 + kPpuPortStatePayload);
    StateStream s = state_stream_memory(image.data(), image.size(), true);
    ppu_serialize(ppu, &s);
    ppu_serialize_port_state(ppu, &s);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.pos, image.size());
    return image;
}

// Reads the blocks in the order save_both wrote them. It returns the result instead of expecting
// success, because some images must be refused.
bool load_both(Ppu* ppu, std::vector<uint8_t>& image) {
    StateStream s = state_stream_memory(image.data(), image.size(), false);
    ppu_serialize(ppu, &s);
    ppu_serialize_port_state(ppu, &s);
    return !s.error;
}

}  // namespace

TEST_F(PpuState, RoundTripRendersTheSameScene) {
    // Mode 3 (8bpp BG1) with a remapping VMAIN and ports left mid-pair.
    hide_sprites();
    reg(0x00, 0x0F);
    reg(0x05, 0x03);
    reg(0x0B, 0x01);
    reg(0x2C, 0x01);
    reg(0x0F, 0x34);  // scroll latches hold $34
    fill_map(0, 1);
    for (int plane = 0; plane < 8; plane += 2)
        for (int row = 0; row < 8; row++) ppu->vram[0x1000 + 32 + plane * 4 + row] = 0x0F0F;
    color(0x55, 10, 20, 30);
    // $85 means: increment after the high byte, remap mode 1, step 32.
    reg(0x15, 0x85);
    vram_address(0x4321);
    reg(0x21, 0x44);
    // A single write leaves the colour half done, with $99 in the latch, and the load must restore
    // that state.
    reg(0x22, 0x99);  // CGRAM toggle 1
    ppu->field = 1;
    render_all();
    std::vector<uint32_t> expected = framebuffer;
    std::vector<uint8_t> image = save_both(ppu);
    EXPECT_EQ(memcmp(image.data(), "PPU0", 4), 0);
    EXPECT_EQ(image[4] | (image[5] << 8) | (image[6] << 16), (int)kPpuChunkPayload);

    // A fresh PPU takes over in the fixture and the machine, so the scene can reach it only
    // through the image. The old one stays for comparison and is freed at the end.
    Ppu* saved = ppu;
    ppu = ppu_create();
    ppu_reset(ppu);
    snes.ppu = ppu;
    ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, 0);
    ASSERT_TRUE(load_both(ppu, image));
    ppu_reset_obj_cache(ppu);
    EXPECT_EQ(ppu->regs.bgmode, 0x03);
    EXPECT_EQ(ppu->vram_step, 32);
    EXPECT_EQ(ppu->vram_remap, 1);
    EXPECT_EQ(ppu->vram_inc_high, 1);
    EXPECT_EQ(ppu->vram_addr, 0x4321);
    EXPECT_EQ(ppu->vram_prefetch, saved->vram_prefetch);
    EXPECT_EQ(ppu->cgram_toggle, 1);
    EXPECT_EQ(ppu->cgram_latch, 0x99);
    EXPECT_EQ(ppu->scroll_latch, 0x34);
    EXPECT_EQ(ppu->field, saved->field);
    EXPECT_EQ(ppu->vram_changes, 1u) << "the load changed VRAM";
    EXPECT_EQ(ppu->oam_changes, 1u);
    // Both PPUs draw into the same buffer, so the first picture is wiped; otherwise a render that
    // drew nothing would still match.
    std::fill(framebuffer.begin(), framebuffer.end(), 0xDEADBEEF);
    render_all();
    EXPECT_EQ(memcmp(framebuffer.data(), expected.data(), expected.size() * 4), 0);
    free_test_ppu(saved);
}

// A load counts a VRAM or OAM change only when the contents differ, and here they are already
// equal.
TEST_F(PpuState, LoadOfUnchangedMemoriesCountsNothing) {
    color(3, 1, 2, 3);
    std::vector<uint8_t> image = save_both(ppu);
    ppu->cgram[3] = 0;  // only CGRAM differs
    ASSERT_TRUE(load_both(ppu, image));
    EXPECT_EQ(ppu->cgram[3], 1 | (2 << 5) | (3 << 10));
    EXPECT_EQ(ppu->vram_changes, 0u);
    EXPECT_EQ(ppu->oam_changes, 0u);
}

TEST_F(PpuState, BadPortBlocksAreRefused) {
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // The port block follows the whole first block. In its payload, byte 4 holds the step, for
    // which VMAIN offers only 1, 32 or 128.
    const size_t port = 8 + kPpuChunkPayload;
    const Case cases[] = {
        {"wrong tag", port + 0, 'X'},
        {"wrong length", port + 4, 31},
        {"increment step that VMAIN cannot give", port + 8 + 4, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        reg(0x15, 0x01);
        std::vector<uint8_t> image = save_both(ppu);
        image[c.offset] = c.value;
        // The image was saved with step 32. Step 128 and address $1111 are set afterwards, so
        // finding them intact shows that the refused block changed neither.
        reg(0x15, 0x02);
        vram_address(0x1111);
        EXPECT_FALSE(load_both(ppu, image)) << c.what;
        EXPECT_EQ(ppu->vram_step, 128) << c.what << ": nothing of the port state applied";
        EXPECT_EQ(ppu->vram_addr, 0x1111) << c.what;
    }
}

TEST_F(PpuState, ShortImageSetsTheError) {
    std::vector<uint8_t> image = save_both(ppu);
    // The missing byte is the last of the port block, so the first block is still complete and the
    // second read has to fail.
    image.resize(image.size() - 1);
    StateStream s = state_stream_memory(image.data(), image.size(), false);
    ppu_serialize(ppu, &s);
    ppu_serialize_port_state(ppu, &s);
    EXPECT_TRUE(s.error);
}
