// The DSP-1 state block as a loaded save state hands it over: the first
// 716 bytes are the block, the rest is firmware program that then runs on
// the loaded registers and is driven through the host port. A loaded
// block never owes more than one catch-up runs.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/common/state_stream.h"
#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/dsp1_record.h"
#include "tests/fuzz/fuzz_quiet.h"

namespace {

// A loaded block may owe up to a second of DSP time (7.6 million steps),
// which the first run would work off: the loader sees the owed count as it
// stands, the run only its low bits. Each of the eight port rounds then
// runs a few hundred steps.
constexpr int64_t kOwedRun = 1024;
constexpr uint64_t kRound = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    // The chip lives for the process. Unpacking the firmware resets the
    // registers and the clock; the data RAM, which a reset keeps and a
    // short block does not load, is cleared as a fresh chip has it.
    static Dsp1* dsp = dsp1_create();
    static uint8_t image[kDsp1FirmwareBytes];
    memset(image, 0, sizeof image);
    size_t block = size < kDsp1StateBytes ? size : kDsp1StateBytes;
    if (size > block) memcpy(image, data + block, size - block > sizeof image ? sizeof image : size - block);
    dsp1_unpack_firmware(dsp, image);
    memset(dsp->data_ram, 0, sizeof dsp->data_ram);
    static uint8_t state[kDsp1StateBytes];
    memcpy(state, data, block);
    StateStream s = state_stream_memory(state, block, false);
    dsp1_serialize(dsp, &s);
    if (dsp->owed < 0 || dsp->owed > kDsp1MaxRun) abort();
    dsp->owed %= kOwedRun;
    dsp1_rebase_clock(dsp, 0);
    for (uint64_t t = 1; t <= 8; t++) {
        dsp1_run(dsp, t * kRound);
        dsp1_write(dsp, (int)(t & 1), (uint8_t)t);
        (void)dsp1_read(dsp, (int)(t >> 1) & 1);
    }
    return 0;
}
