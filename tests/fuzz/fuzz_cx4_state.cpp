// The CX4's save-state block from outside: the input's first 4,337 bytes
// are loaded as the block (short inputs padded with zeros), the rest is a
// program of S-CPU register writes (offset from $7F40, value), each
// followed by a catch-up of an eighth of a scanline. The chip then runs a
// line more.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/common/state_stream.h"
#include "runtime/coproc/cx4.h"
#include "tests/fuzz/fuzz_quiet.h"

namespace {

constexpr size_t kBlock = 4337;
// Master cycles run after each write and after the last. A thousand
// instructions show whatever the loaded state does wrong; 16 lines per
// input were nearly all the target's time.
constexpr uint64_t kLine = 1364;
constexpr uint64_t kAfterWrite = kLine / 8;
constexpr uint64_t kAfterLast = kLine;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    // A ROM and save RAM of odd sizes: the chip's bus must reduce any
    // address into them.
    static std::vector<uint8_t> rom = [] {
        std::vector<uint8_t> bytes(0x6000);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 37 + (i >> 9));
        return bytes;
    }();
    static std::vector<uint8_t> sram(0x1800);
    // The chip lives for the process: a reset and the load replace its
    // processor, control and RAM state; the save RAM it writes starts each
    // input cleared.
    static Cx4* cx4 = [] {
        Cx4* chip = cx4_create(rom.data(), (uint32_t)rom.size(), sram.data(), (uint32_t)sram.size());
        cx4_load_firmware(chip, "");
        return chip;
    }();
    cx4_reset(cx4);
    memset(sram.data(), 0, sram.size());

    static uint8_t block[kBlock];
    size_t taken = size < kBlock ? size : kBlock;
    memcpy(block, data, taken);
    memset(block + taken, 0, kBlock - taken);
    StateStream in = state_stream_memory(block, kBlock, false);
    cx4_serialize(cx4, &in);
    if (in.error) abort();

    uint64_t now = 1000;
    cx4_rebase_clock(cx4, now);
    for (size_t i = kBlock; i + 1 < size; i += 2) {
        uint16_t address = (uint16_t)(0x7F40 + data[i] % 0xC0);
        cx4_cpu_write(cx4, address, data[i + 1]);
        (void)cx4_cpu_read(cx4, (uint16_t)(0x7F40 + data[i + 1] % 0xC0));
        now += kAfterWrite;
        cx4_catch_up(cx4, now);
    }
    now += kAfterLast;
    cx4_catch_up(cx4, now);
    (void)cx4_irq_pending(cx4);
    if (cx4_vectors_active(cx4)) (void)cx4_vector_read(cx4, 0xFFEA);

    // What it saves again must load again.
    StateStream out = state_stream_memory(block, kBlock, true);
    cx4_serialize(cx4, &out);
    if (out.error || out.pos != kBlock) abort();
    return 0;
}
