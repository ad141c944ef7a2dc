// The coprocessor firmware files a player puts beside the game: the input,
// after its first byte, is the file, and bit 0 of that byte picks the
// reader (the CX4 data ROM or the DSP-1 firmware). Only a file of exactly
// the right size may be taken, and a data ROM taken holds the file's words.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/coproc/cx4.h"
#include "runtime/coproc/cx4_record.h"
#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/dsp1_record.h"
#include "tests/fuzz/fuzz_quiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    // A file in memory, opened by its path as the loaders open theirs: no
    // disk is written, so the run is as fast as the readers.
    static const int fd = memfd_create("firmware.rom", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static Cx4* cx4 = cx4_create(nullptr, 0, nullptr, 0);
    static Dsp1* dsp = dsp1_create();
    static uint32_t synth[kCx4DataRomWords];
    static const bool synthesized = (cx4_synthesize_data_rom(synth), true);
    (void)synthesized;
    if (size < 1) return 0;
    const uint8_t* file = data + 1;
    const size_t length = size - 1;
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, file, length, 0) != (ssize_t)length) abort();
    if (data[0] & 1) {
        char why[1200];
        bool taken = dsp1_read_firmware_file(dsp, path.c_str(), why, sizeof why);
        if (taken != (length == kDsp1FirmwareBytes) || (!taken && !why[0])) abort();
        return 0;
    }
    memcpy(cx4->data_rom, synth, sizeof synth);
    bool taken = cx4_verify_data_rom(cx4, path.c_str());
    if (taken != (length == kCx4DataRomBytes)) abort();
    for (uint32_t i = 0; i < kCx4DataRomWords; i++) {
        uint32_t expected =
            taken ? file[3 * i] | file[3 * i + 1] << 8 | (uint32_t)file[3 * i + 2] << 16 : synth[i];
        if (cx4->data_rom[i] != expected) abort();
    }
    return 0;
}
