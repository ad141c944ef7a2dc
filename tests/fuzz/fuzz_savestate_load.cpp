// State loads of any bytes into the demo ROM's machine, and the envelope
// reader on the same bytes. A refused image changes nothing: the machine
// serialized after it is byte for byte the one before. An accepted one must
// run: the first lines of a frame (NMI, main program, HDMA, the scheduler
// and the frame's share of the sound unit on the loaded values) and a
// render pass that replays every line and draws every 32nd. Every input
// starts from the same machine.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/saves/savestate.h"
#include "host/saves/savestate_envelope.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/snes_state.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/fuzz/fuzz_quiet.h"

// Both images live for the whole run: a state image is some 300 KiB, and
// making one anew per input was most of the target's time.
static std::vector<uint8_t> g_pristine, g_now;

// A whole frame and a whole picture after each load were most of the
// target's own time; a few lines of each run the same code on the loaded
// values.
constexpr uint32_t kLinesRun = 8;
constexpr int kDrawEveryNthLine = 32;

static void machine_image(std::vector<uint8_t>* image) {
    size_t size = savestate_save_memory(nullptr, 0);
    if (!size) abort();
    if (image->size() != size) image->resize(size);
    if (savestate_save_memory(image->data(), size) != size) abort();
}

static void run_first_lines() {
    uint64_t part = g_snes->clock + (uint64_t)kLinesRun * kMasterCyclesPerLine;
    interp_frame_run_until(std::min(interp_frame_deadline(), part));
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_quiet_program_output();
    fuzz_boot_demo_rom(TESSERA_DEMO_ROM);
    for (int i = 0; i < 30; i++) snes_run_frame(0);
    machine_image(&g_pristine);
    g_game_info->run_frame = run_first_lines;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* inner = nullptr;
    uint64_t inner_length = 0;
    if (savestate_envelope_unwrap(data, size, "fuzz", &inner, &inner_length) &&
        (inner < data + kEnvelopeHeadBytes || inner_length + kEnvelopeExtraBytes != size))
        abort();

    if (!savestate_load_memory(data, size)) {
        machine_image(&g_now);
        if (g_now != g_pristine) abort();  // a refused load changed the machine
        return 0;
    }
    snes_run_frame(0x80);
    snes_render_every_nth_line(kDrawEveryNthLine);
    if (!savestate_load_memory(g_pristine.data(), g_pristine.size())) abort();
    return 0;
}
