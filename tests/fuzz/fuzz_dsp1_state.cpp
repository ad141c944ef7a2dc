// The DSP-1 state block as a loaded save state hands it over: the first
// 716 bytes are the block, the rest is firmware program that then runs on
// the loaded registers and is driven through the host port.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/common/little_endian.h"
#include "runtime/common/state_stream.h"
#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/dsp1_record.h"
#include "tests/fuzz/fuzz_quiet.h"

// Where the block keeps the cycles the chip still owes. A loaded block may
// owe up to a second of DSP time (7.6 million steps), which the first run
// then works off: the target keeps the owed count's sign and low bits so
// the loader's bounds still see both sides, and an input stays a few
// thousand steps.
constexpr size_t kOwedAt = 600;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static Dsp1* dsp = dsp1_create();
    static uint8_t image[kDsp1FirmwareBytes];
    memset(image, 0, sizeof image);
    size_t block = size < kDsp1StateBytes ? size : kDsp1StateBytes;
    if (size > block) memcpy(image, data + block, size - block > sizeof image ? sizeof image : size - block);
    dsp1_unpack_firmware(dsp, image);
    static uint8_t state[kDsp1StateBytes];
    memcpy(state, data, block);
    if (block >= kOwedAt + 8) {
        int64_t owed = (int64_t)get_u64(state + kOwedAt);
        put_u64(state + kOwedAt, (uint64_t)(owed % 8192));
    }
    StateStream s = state_stream_memory(state, block, false);
    dsp1_serialize(dsp, &s);
    dsp1_rebase_clock(dsp, 0);
    for (uint64_t t = 1; t <= 8; t++) {
        dsp1_run(dsp, t * 5000);
        dsp1_write(dsp, (int)(t & 1), (uint8_t)t);
        (void)dsp1_read(dsp, (int)(t >> 1) & 1);
    }
    return 0;
}
