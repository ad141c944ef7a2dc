// The S-DD1 state block as a loaded save state hands it over: the first
// 118 bytes are the block, the rest is the ROM its restored channels and
// a read stream then decompress from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/common/little_endian.h"
#include "runtime/common/state_stream.h"
#include "runtime/coproc/sdd1.h"
#include "runtime/coproc/sdd1_record.h"
#include "tests/fuzz/fuzz_quiet.h"

// An armed channel decompresses its whole count on its first byte, and a
// block may arm all eight with 64 KiB each: the target keeps each count's
// low ten bits so an input decodes a few KiB, not half a megabyte. (The
// loader's bound on larger counts is one compare.)
constexpr size_t kChannelsAt = 6, kChannelBytes = 14, kCountAt = 9;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    size_t block = size < kSdd1StateBytes ? size : kSdd1StateBytes;
    std::vector<uint8_t> rom(0x1000, 0);
    if (size > block) memcpy(rom.data(), data + block, size - block > rom.size() ? rom.size() : size - block);
    Sdd1* sdd1 = sdd1_create(rom.data(), (uint32_t)rom.size(), nullptr, 0);
    sdd1_reset(sdd1);
    uint8_t state[kSdd1StateBytes];
    memcpy(state, data, block);
    for (size_t channel = 0; channel < 8; channel++) {
        size_t at = kChannelsAt + kChannelBytes * channel + kCountAt;
        if (at + 4 <= block) put_u32(state + at, get_u32(state + at) & 0x3FF);
    }
    StateStream s = state_stream_memory(state, block, false);
    sdd1_serialize(sdd1, &s);
    for (int channel = 0; channel < 8; channel++)
        for (int i = 0; i < 64 && sdd1_channel_active(sdd1, channel); i++) (void)sdd1_dma_read(sdd1, channel, 0, 0x18);
    sdd1_shadow_dma_write(sdd1, 0x4302, 0x00);
    sdd1_shadow_dma_write(sdd1, 0x4303, 0x80);
    sdd1_shadow_dma_write(sdd1, 0x4304, 0xC0);
    sdd1_shadow_dma_write(sdd1, 0x4305, 0x40);
    sdd1_write_register(sdd1, 0, 0x01);
    sdd1_write_register(sdd1, 1, 0x01);
    uint8_t out;
    for (int i = 0; i < 80; i++) (void)sdd1_cpu_read(sdd1, 0xC08000, &out);
    sdd1_destroy(sdd1);
    return 0;
}
