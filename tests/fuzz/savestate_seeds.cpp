// Writes the seed corpus of fuzz_savestate_load: real state images of the
// demo ROM at a few points of its run, bare and inside the envelope.
// Usage: savestate_seeds ROM FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "host/saves/savestate.h"
#include "host/saves/savestate_envelope.h"
#include "runtime/common/os.h"
#include "tests/fuzz/fuzz_machine.h"

// Ends the whole program with status 1 on a failed write, so callers need no check; seeds written
// before it stay in the folder.
static void write_seed(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (!os_write_file_atomic(path.c_str(), bytes.data(), bytes.size(), &error)) {
        fprintf(stderr, "savestate_seeds: %s\n", error.c_str());
        exit(1);
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: savestate_seeds ROM FOLDER\n");
        return 2;
    }
    fuzz_boot_demo_rom(argv[1]);
    if (!os_make_directories(argv[2])) return 1;
    int at = 0;
    // The frame counts are totals of one run, not separate runs: `at` carries over, so the passes
    // run 1, then 29, then 90 more frames. The list must stay ascending, or a smaller count would
    // save the state already reached.
    for (int frame : {1, 30, 120}) {
        for (; at < frame; at++) {
            snes_run_frame(at % 3 ? 0x80u : 0u);
            snes_render_visible_lines();
        }
        // With no buffer the call only gives the length, which sizes the image; the real save
        // below must return the same number.
        uint64_t length = savestate_save_memory(nullptr, 0);
        std::vector<uint8_t> image(length + kEnvelopeExtraBytes);
        // The state goes in after room for the envelope's head, so the same buffer can be wrapped
        // in place; the bare seed is cut from between head and tail.
        if (!length || savestate_save_memory(image.data() + kEnvelopeHeadBytes, length) != length) return 1;
        std::vector<uint8_t> bare(image.begin() + kEnvelopeHeadBytes, image.begin() + (long)(kEnvelopeHeadBytes + length));
        write_seed(std::string(argv[2]) + "/frame" + std::to_string(frame) + ".sav", bare);
        if (frame == 30) {
            savestate_envelope_wrap(image.data(), image.size(), length, "fuzz");
            write_seed(std::string(argv[2]) + "/guarded" + std::to_string(frame) + ".sav", image);
        }
    }
    return 0;
}
