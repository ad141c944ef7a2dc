// The CX4's save-state block: its fixed size, a save while a program runs
// that continues exactly in a fresh machine, older versions without the
// block, and a damaged block that loads only what the chip can hold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/common/little_endian.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/snes_state.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "tests/coproc/cx4_chip.h"
#include "tests/support/cx4_counter_rom.h"
#include "tests/support/headless_machine.h"

namespace {

// The owed cycles start at byte 4325 and take 8 bytes, so 4 more bytes follow them to fill the
// block. A field added to the block changes this size and may move that offset.
constexpr size_t kBlock = 4337;

// The buffer is 16 bytes larger than the block, so a block that grew a little comes back with its
// real length and fails the size check instead of only overrunning the stream.
std::vector<uint8_t> save_block(Cx4* cx4) {
    std::vector<uint8_t> block(kBlock + 16);
    StateStream out = state_stream_memory(block.data(), block.size(), true);
    cx4_serialize(cx4, &out);
    EXPECT_FALSE(out.error);
    block.resize(out.pos);
    return block;
}

// The block is taken by value because the stream wants a writable pointer; the caller's copy stays
// as it was for later comparison.
bool load_block(Cx4* cx4, std::vector<uint8_t> block) {
    StateStream in = state_stream_memory(block.data(), block.size(), false);
    cx4_serialize(cx4, &in);
    return !in.error;
}

// An ASSERT here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// the test as well.
void boot_counter() {
    std::string path = cx4_counter_rom_path();
    ASSERT_FALSE(path.empty());
    std::string why;
    ASSERT_TRUE(headless_boot(path, &why)) << why;
    ASSERT_NE(g_snes->cart->cx4, nullptr);
}

// One hash is kept per frame, so comparing two lists also catches a run that strays and later
// comes back to the same memory.
std::vector<uint64_t> frames_of_wram(int n) {
    std::vector<uint64_t> hashes;
    for (int i = 0; i < n; i++) {
        headless_run_frames(1);
        hashes.push_back(headless_wram_hash());
    }
    return hashes;
}

TEST(Cx4State, TheBlockHasItsFixedSizeAndRoundTrips) {
    Chip chip;
    chip.put(0, 0, op(33, 1));
    chip.put(0, 1, op(2, 0));
    chip.start(0, 0);
    chip.run(123457);
    chip.reg(0x7F60, 0x42);
    chip.reg(0x7F56, 0);  // suspended for 32 cycles
    std::vector<uint8_t> block = save_block(chip.cx4);
    ASSERT_EQ(block.size(), kBlock);

    Chip fresh;
    ASSERT_TRUE(load_block(fresh.cx4, block));
    // Saving again and comparing bytes covers every field in the block. The direct comparisons
    // below cover what this cannot see: a field missing from the block would leave both saves
    // equal.
    EXPECT_EQ(save_block(fresh.cx4), block);
    EXPECT_EQ(fresh.cx4->a, chip.cx4->a);
    EXPECT_EQ(fresh.cx4->owed, chip.cx4->owed);
    EXPECT_EQ(fresh.cx4->remainder, chip.cx4->remainder);
    EXPECT_EQ(fresh.reg(0x7F60), 0x42);
    EXPECT_EQ(fresh.reg(0x7F5E), 0x41) << "running and suspended";
}

TEST(Cx4State, ADamagedBlockLoadsOnlyWhatTheChipHolds) {
    Chip chip;
    std::vector<uint8_t> block(kBlock, 0xFF);
    // Owed cycles: a huge positive count would run the chip for ever.
    put_u64(block.data() + 4325, 0x7FFFFFFFFFFFFFFFull);
    // Values out of range are no stream error: the load must succeed and cut them down to what the
    // checks below allow.
    ASSERT_TRUE(load_block(chip.cx4, block));
    Cx4* x = chip.cx4;
    struct Field {
        const char* what;
        uint64_t value, limit;
    } fields[] = {
        {"PB", x->pb, 0x7FFF},          {"P", x->p, 0x7FFF},
        {"A", x->a, 0xFFFFFF},          {"MUL", x->mul, 0xFFFFFFFFFFFF},
        {"MAR", x->mar, 0xFFFFFF},      {"R15", x->r[15], 0xFFFFFF},
        {"stack 0", x->stack[0], 0x7FFFFF}, {"stack 7", x->stack[7], 0x7FFFFF},
        {"tag 1", x->cache_tag[1], 0xFFFFFF}, {"page", x->cache_page, 1},
        {"ROM wait", x->rom_wait, 7},   {"RAM wait", x->ram_wait, 7},
        {"program page", x->program_page, 0x7FFF}, {"DMA source", x->dma_source, 0xFFFFFF},
        {"pending address", x->bus_address, 0xFFFFFF}, {"halted", x->halted, 1},
        {"IRQ line", x->irq_line, 1},   {"remainder", x->remainder, 21477271},
    };
    // EXPECT lets the loop go on, so one run names every field that is out of range.
    for (const Field& f : fields) EXPECT_LE(f.value, f.limit) << f.what;
    // Owed is checked apart from the table because it is signed: a permitted negative count would
    // look huge as a uint64_t.
    EXPECT_LE(x->owed, 0);
    // Whatever it holds, the next catch-up ends.
    chip.run(21477272);
    // Reaching this line is the check itself, since a catch-up that did not end would hang the
    // test.
    SUCCEED();
}

TEST(Cx4State, SavedWhileRunningContinuesInAFreshMachine) {
    ASSERT_NO_FATAL_FAILURE(boot_counter());
    headless_run_frames(20);
    // The body is taken before the reference frames run, so both lists of hashes start from the
    // same moment.
    std::vector<uint8_t> body = headless_save_body();
    ASSERT_FALSE(body.empty());
    std::vector<uint64_t> uninterrupted = frames_of_wram(30);
    // If WRAM never changed, the final comparison would hold for a load that restored nothing.
    ASSERT_NE(uninterrupted.front(), uninterrupted.back()) << "the CX4 keeps counting";

    ASSERT_NO_FATAL_FAILURE(boot_counter());
    headless_run_frames(3);  // somewhere else in time
    ASSERT_TRUE(headless_load_body(body));
    EXPECT_EQ(frames_of_wram(30), uninterrupted);
}

TEST(Cx4State, VersionTwelveBodiesHaveNoBlockAndStillLoad) {
    ASSERT_NO_FATAL_FAILURE(boot_counter());
    headless_run_frames(5);
    std::vector<uint8_t> current = headless_save_body();
    // From here the serializer writes the version 12 layout. No frame runs between the two saves,
    // so their sizes differ by the layout alone.
    snes_set_state_version(12);
    // A first pass only counts bytes, so the buffer for the second pass has exactly the size
    // needed.
    StateStream counter = state_stream_size_counter();
    snes_serialize(g_snes, &counter);
    std::vector<uint8_t> old(counter.pos);
    StateStream out = state_stream_memory(old.data(), old.size(), true);
    snes_serialize(g_snes, &out);
    // Back to 0 before the ASSERT, which could otherwise leave the test with the old version still
    // set for later ones.
    snes_set_state_version(0);
    ASSERT_FALSE(out.error);
    EXPECT_EQ(current.size(), old.size() + kBlock);
    EXPECT_TRUE(headless_load_body(old, 12));
    EXPECT_FALSE(headless_load_body(old, 13)) << "a version 13 body carries the block";
}

}  // namespace
