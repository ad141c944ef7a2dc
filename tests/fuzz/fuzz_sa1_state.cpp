// The SA-1's save block as a state load hands it over: the first 2,238
// bytes (zero-padded) load into the chip over a small ROM with a program
// and a cleared BW-RAM; the chip is rebased as a load does, then runs
// while the rest of the input drives both processors' register and memory
// accesses. A load that parses must leave a chip that runs and answers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/common/state_stream.h"
#include "runtime/coproc/sa1_record.h"
#include "tests/fuzz/fuzz_quiet.h"

namespace {

// Open I-RAM, enable every interrupt, count and read the bit port.
const uint8_t kProgram[] = {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xA9, 0xF0, 0x8D, 0x0A, 0x22, 0x58,
                            0xEE, 0x00, 0x30, 0xAD, 0x0D, 0x23, 0x80, 0xF8};

// Master cycles run after each access and after the last. A few hundred
// instructions show whatever the loaded state does wrong; thousands more
// per input only slowed the search.
constexpr uint64_t kAfterAccess = 16;
constexpr uint64_t kAfterAccessStep = 4;
constexpr uint64_t kAfterLast = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    // The chip lives for the process: the load replaces every field of its
    // record (it is always given a whole block), and nothing writes the
    // ROM. Only BW-RAM, which the chip writes, starts each input cleared.
    static std::vector<uint8_t> rom = [] {
        std::vector<uint8_t> bytes(0x10000, 0xEA);
        memcpy(bytes.data(), kProgram, sizeof kProgram);
        return bytes;
    }();
    static std::vector<uint8_t> bwram(0x8000);
    static Sa1* sa1 = sa1_create(rom.data(), (uint32_t)rom.size(), bwram.data(), (uint32_t)bwram.size());
    if (!sa1) abort();
    memset(bwram.data(), 0, bwram.size());

    uint8_t block[kSa1SerializedSize] = {};
    size_t taken = size < sizeof block ? size : sizeof block;
    memcpy(block, data, taken);
    StateStream s = state_stream_memory(block, sizeof block, false);
    sa1_serialize(sa1, &s, true);
    if (s.error) abort();
    sa1_rebase_clock(sa1, 0);
    uint64_t now = 0;
    for (size_t i = taken; i + 3 <= size; i += 3) {
        uint8_t kind = data[i], value = data[i + 2];
        uint16_t address = (uint16_t)(0x2200 | data[i + 1]);
        switch (kind & 7) {
        case 0: sa1_cpu_write(sa1, 0x00, address, value); break;
        case 1: sa1_bus_write(sa1, address, value); break;
        case 2: sa1_cpu_read(sa1, 0x00, (uint16_t)(0x2300 | (data[i + 1] & 1)), 0); break;
        case 3: sa1_bus_read(sa1, (uint32_t)(0x2300 | (data[i + 1] & 0x0F))); break;
        case 4: sa1_cpu_read(sa1, (uint8_t)(0x40 | (value & 0x0F)), (uint16_t)(data[i + 1] << 8), 0); break;
        case 5: sa1_bus_read(sa1, (uint32_t)(0x60 | (value & 0x0F)) << 16 | data[i + 1]); break;
        default: break;
        }
        now += kAfterAccess + (kind >> 3) * kAfterAccessStep;
        sa1_set_cpu_address(sa1, (uint32_t)value << 16 | 0x8000);
        sa1_run(sa1, now);
    }
    sa1_run(sa1, now + kAfterLast);
    sa1_irq_to_cpu(sa1);
    return 0;
}
