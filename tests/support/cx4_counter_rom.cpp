#include "tests/support/cx4_counter_rom.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/common/os.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/picture_compare.h"

namespace {

// At $00:8000: set the CX4 program base to $00:9000 and page 0, start it
// at word 0, then copy $6000-$6001 to $0000-$0001 for ever.
const uint8_t kCpuProgram[] = {
    0x78, 0x18, 0xFB,                    // SEI; CLC; XCE
    0xA9, 0x00, 0x8D, 0x49, 0x7F,        // LDA #$00; STA $7F49
    0xA9, 0x90, 0x8D, 0x4A, 0x7F,        // LDA #$90; STA $7F4A
    0xA9, 0x00, 0x8D, 0x4B, 0x7F,        // LDA #$00; STA $7F4B
    0x8D, 0x4D, 0x7F, 0x8D, 0x4E, 0x7F,  // STA $7F4D; STA $7F4E
    0x8D, 0x4F, 0x7F,                    // STA $7F4F: the CX4 starts
    0xAD, 0x00, 0x60, 0x8D, 0x00, 0x00,  // loop: LDA $6000; STA $0000
    0xAD, 0x01, 0x60, 0x8D, 0x01, 0x00,  // LDA $6001; STA $0001
    0x80, 0xF2,                          // BRA loop
};

// At ROM offset $1000: A = A + 1; RAMDR = A; RAM[0] and RAM[1] = its low
// bytes; jump to word 0.
const uint16_t kCx4Program[] = {0x8401, 0xE00C, 0xEC00, 0xED01, 0x0800};

}  // namespace

std::string cx4_counter_rom_path() {
    // One file per process: the cases of a suite run side by side, and a
    // second writer of the same name would publish the first one's half file.
    std::string path = picture_output_dir() + "/cx4_counter_" + std::to_string(getpid()) + ".sfc";
    TestHeader header;
    header.name = "CX4 COUNTER          ";
    header.type_byte = 0xF3;  // custom chip, ROM and save RAM and battery
    header.developer = 0x33;
    header.subtype = 0x10;    // the CX4
    std::vector<uint8_t> image = make_test_rom(0x10000, header, 0x7FC0, 0x00);
    memcpy(image.data(), kCpuProgram, sizeof kCpuProgram);
    for (size_t i = 0; i < sizeof kCx4Program / sizeof kCx4Program[0]; i++) {
        image[0x1000 + 2 * i] = (uint8_t)kCx4Program[i];
        image[0x1000 + 2 * i + 1] = (uint8_t)(kCx4Program[i] >> 8);
    }
    std::string error;
    if (!os_write_file_atomic(path.c_str(), image.data(), image.size(), &error)) return "";
    return path;
}
