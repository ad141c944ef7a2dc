// State loads into the demo ROM's machine, and the envelope reader on the
// same bytes. The first byte of an input picks its file: 0 to 5 one of the
// images the machine makes of itself at start (frames 1, 30 and 120, bare
// and in the envelope), which the rest of the input edits; any other value
// takes the whole input as the file. A refused file changes nothing: the
// machine serialized after it is byte for byte the one before. An accepted
// one must run: the first lines of a frame (NMI, main program, HDMA, the
// scheduler and the frame's share of the sound unit on the loaded values)
// and a render pass that replays every line and draws every 56th; inputs of
// odd length run it as run-ahead does, without the sound unit's frame end.
// Every input starts from the same machine.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/saves/savestate.h"
#include "host/saves/savestate_envelope.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/snes_state.h"
#include "runtime/machine/snes_settings.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/fuzz/fuzz_quiet.h"

namespace {

// A state image is some 300 KiB. Given as inputs, every run copied one into
// fresh pages (most of the run's time); as edits of images kept here, an
// input is a few bytes and the file is built in a buffer kept between runs.
constexpr int kBases = 6;
std::vector<uint8_t> g_bases[kBases];
std::vector<uint8_t> g_pristine, g_now, g_file;

// A whole frame and a whole picture after each load were most of the
// target's own time; a few lines of each run the same code on the loaded
// values.
constexpr uint32_t kLinesRun = 8;
constexpr int kDrawEveryNthLine = 56;

void machine_image(std::vector<uint8_t>* image) {
    size_t size = savestate_save_memory(nullptr, 0);
    if (!size) abort();
    if (image->size() != size) image->resize(size);
    if (savestate_save_memory(image->data(), size) != size) abort();
}

void wrapped(const std::vector<uint8_t>& bare, std::vector<uint8_t>* out) {
    out->assign(bare.size() + kEnvelopeExtraBytes, 0);
    memcpy(out->data() + kEnvelopeHeadBytes, bare.data(), bare.size());
    if (!savestate_envelope_wrap(out->data(), out->size(), bare.size(), "fuzz")) abort();
}

void run_first_lines() {
    uint64_t part = g_snes->clock + (uint64_t)kLinesRun * kMasterCyclesPerLine;
    interp_frame_run_until(std::min(interp_frame_deadline(), part));
}

// The edits after the first byte: three bytes of offset, a count and that
// many bytes written there; a count of 0 ends the file at the offset.
void build_file(const std::vector<uint8_t>& base, const uint8_t* data, size_t size) {
    g_file.assign(base.begin(), base.end());
    for (size_t i = 1; i + 4 <= size && !g_file.empty();) {
        size_t at = (size_t)data[i] | (size_t)data[i + 1] << 8 | (size_t)data[i + 2] << 16, count = data[i + 3];
        i += 4;
        if (count == 0) {
            g_file.resize(at % (g_file.size() + 1));
            continue;
        }
        count = std::min(count, size - i);
        at %= g_file.size();
        memcpy(g_file.data() + at, data + i, std::min(count, g_file.size() - at));
        i += count;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_quiet_program_output();
    fuzz_boot_demo_rom(TESSERA_DEMO_ROM);
    int at = 0, made = 0;
    for (int frame : {1, 30, 120}) {
        for (; at < frame; at++) {
            snes_run_frame(at % 3 ? 0x80u : 0u);
            snes_render_visible_lines();
        }
        machine_image(&g_bases[made]);
        wrapped(g_bases[made], &g_bases[made + 1]);
        made += 2;
    }
    if (!savestate_load_memory(g_bases[2].data(), g_bases[2].size())) abort();
    machine_image(&g_pristine);
    g_game_info->run_frame = run_first_lines;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool as_run_ahead = size & 1;
    if (size && data[0] < kBases) {
        build_file(g_bases[data[0]], data, size);
        data = g_file.data();
        size = g_file.size();
    }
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
    // The sound unit's frame end was a quarter of the run: half the inputs
    // leave it out.
    snes_set_audio_suppressed(as_run_ahead);
    snes_run_frame(0x80);
    snes_set_audio_suppressed(false);
    snes_render_every_nth_line(kDrawEveryNthLine);
    if (!savestate_load_memory(g_pristine.data(), g_pristine.size())) abort();
    return 0;
}
