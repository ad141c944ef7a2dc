// MSU-1 pack and track reading: a data file and three tracks made from the
// input (parts split at 0xFF bytes), found by the base path or by pack
// detection in the folder, then driven by the last part as a register
// program (write, read, or mix a block at a host rate).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/msu1.h"
#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

const char* const kFiles[] = {"pack.msu", "pack-1.pcm", "pack-2.pcm", "other-1.pcm"};
const double kRates[4] = {44100.0, 48000.0, 32040.0, 11025.0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    if (size < 1) return 0;
    size_t part = 0, start = 1;
    for (size_t i = 1; i <= size && part < 4; i++) {
        if (i < size && data[i] != 0xFF) continue;
        std::string path = folder.path + "/" + kFiles[part++];
        fuzz_put_file(path, data + start, i - start);
        start = i + 1;
    }
    for (; part < 4; part++) os_remove_tree((folder.path + "/" + kFiles[part]).c_str());
    // Bit 0: the folder itself, so that the pack is detected.
    std::string base = data[0] & 1 ? folder.path : folder.path + "/pack";
    g_runtime_options.msu1 = base;
    static Msu1 msu;  // kept for the process, as the machine keeps its own
    msu1_init(&msu);
    if (!msu1_active(&msu)) abort();

    std::vector<int16_t> block;
    for (size_t i = start; i + 1 < size; i += 2) {
        uint8_t op = data[i], value = data[i + 1];
        if (op == 0x7F) {
            g_host_audio_rate = kRates[value & 3];
            int frames = 1 + (value >> 2) * 16;
            block.assign((size_t)frames * 2, (int16_t)(value * 97));
            msu1_mix(&msu, block.data(), frames);
        } else if (op & 0x80) {
            msu1_write_register(&msu, 0x2000 + (op & 7), value);
        } else if ((op & 7) == 0 && (msu1_read_register(&msu, 0x2000) & 0xC0) != 0) {
            abort();  // never busy
        } else {
            msu1_read_register(&msu, 0x2000 + (op & 7));
        }
    }
    return 0;
}
