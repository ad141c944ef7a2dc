// The SuperFX state block from any bytes: a load may fail, but it never
// reads or writes outside the record, the budget it leaves is within a
// step's cost below zero and a frame above, and the chip runs a grant in
// bounded work. The masks are settled: saving and loading again changes
// nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/common/state_stream.h"
#include "runtime/coproc/gsu_core.h"

namespace {

constexpr size_t kBlockSize = 696;
// What a load may leave in the budget: within a step's cost below zero and
// a frame's grant above it.
constexpr int64_t kBudgetFloor = -4096;
constexpr int64_t kBudgetCeiling = 357368;
// The run after the load: the loaded budget's sign and low bits, and a
// grant of a few thousand master cycles. A frame's worth of steps per input
// showed nothing more and was most of the target's time.
constexpr int64_t kBudgetRun = 4096;
constexpr uint64_t kGrant = 2000;

// Fills out with period copies of the first bytes of from (which may be out).
void tile(const uint8_t* from, size_t period, uint8_t* out, size_t size) {
    size_t done = period < size ? period : size;
    if (from != out) memcpy(out, from, done);
    while (done < size) {
        size_t step = done < size - done ? done : size - done;
        memcpy(out + done, out, step);
        done += step;
    }
}

std::vector<uint8_t> save(Gsu* gsu) {
    std::vector<uint8_t> block(kBlockSize);
    StateStream out = state_stream_memory(block.data(), block.size(), true);
    gsu_serialize(gsu, &out, 0);
    if (out.error) abort();
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // ROM and RAM hold the input too, so the loaded program has something to
    // run. Both live for the process; each is periodic in the input's size,
    // so one period is made and copied on: a loop over every byte of both
    // was most of the target's time.
    static std::vector<uint8_t> rom(0x8000), ram(0x4000);
    if (size) {
        tile(data, size, rom.data(), rom.size());
        size_t period = size < ram.size() ? size : ram.size();
        for (size_t i = 0; i < period; i++) ram[i] = data[(i * 7) % size];
        tile(ram.data(), period, ram.data(), ram.size());
    } else {
        memset(rom.data(), 0, rom.size());
        memset(ram.data(), 0, ram.size());
    }
    // The chip lives for the process too; a reset gives each input the
    // power-on record a new chip has, which a failed load keeps.
    static Gsu* gsu = gsu_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size());
    if (!gsu) abort();
    gsu_reset(gsu);

    static uint8_t input[kBlockSize];
    size_t taken = size < kBlockSize ? size : kBlockSize;
    memcpy(input, data, taken);
    StateStream in = state_stream_memory(input, taken, false);
    gsu_serialize(gsu, &in, 0);
    if (!in.error) {
        if (gsu->budget < kBudgetFloor || gsu->budget > kBudgetCeiling) abort();
        std::vector<uint8_t> first = save(gsu);
        StateStream again = state_stream_memory(first.data(), first.size(), false);
        gsu_serialize(gsu, &again, 0);
        if (again.error || save(gsu) != first) abort();
    }

    gsu->budget %= kBudgetRun;
    uint64_t steps = gsu->steps;
    gsu_catch_up(gsu, gsu_stamp(gsu) + kGrant);
    // Every step costs at least one master cycle.
    if (gsu->steps - steps > kGrant + kBudgetRun) abort();
    for (uint16_t a = 0x3000; a < 0x3300; a++) gsu_read_register(gsu, a);
    return 0;
}
