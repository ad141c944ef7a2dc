// The player's DSP-1 firmware: where it is looked for, how a candidate is
// accepted and how the 8,192 bytes become program and data ROM.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/dsp1_record.h"
#include "runtime/hooks.h"

namespace {

// Finds a firmware image, accepts it by size alone and unpacks it into program_rom and data_rom.
// dsp1_load_firmware tries either the path it is given or, without one, the configured path and
// then these names in order; the first accepted file ends the search. Each candidate goes through
// dsp1_read_firmware_file, and an accepted one through dsp1_unpack_firmware, which also resets the
// DSP. If none is accepted, registers and clock are cleared and the rejections are joined into one
// message for the hooks.
const char* const kSearchNames[] = {"dsp1b.rom",          "dsp1.rom",          "dsp1.bin",
                                    "firmware/dsp1b.rom", "firmware/dsp1.rom", "firmware/dsp1.bin"};

// One particular first word is recognised in either order. Other images count as little-endian
// unless b[0] is at least 0xC0 while b[2] is below it.
bool little_endian_image(const uint8_t* b) {
    uint32_t w = b[0] | b[1] << 8 | (uint32_t)b[2] << 16;
    if (w == 0x97C000) return true;
    if (b[0] == 0x97 && b[1] == 0xC0 && b[2] == 0x00) return false;
    return (w >> 22) == 3 || b[0] < 0xC0;
}

void append(std::string* text, const char* piece) {
    if (!text->empty()) *text += ' ';
    *text += piece;
}

}  // namespace

bool dsp1_unpack_firmware(Dsp1* d, const uint8_t* b) {
    bool little = little_endian_image(b);
    for (int i = 0; i < kDsp1ProgramWords; i++) {
        const uint8_t* w = b + 3 * i;
        d->program_rom[i] = little ? (w[0] | w[1] << 8 | (uint32_t)w[2] << 16)
                                   : ((uint32_t)w[0] << 16 | w[1] << 8 | w[2]);
    }
    for (int j = 0; j < kDsp1DataRomWords; j++) {
        // The 2,048 program words of 3 bytes fill the first 6,144 bytes, and the 1,024 data words
        // of 2 bytes fill the remaining 2,048.
        const uint8_t* w = b + 6144 + 2 * j;
        d->data_rom[j] = little ? (uint16_t)(w[0] | w[1] << 8) : (uint16_t)(w[0] << 8 | w[1]);
    }
    d->firmware_present = true;
    dsp1_reset(d);
    return little;
}

bool dsp1_read_firmware_file(Dsp1* d, const char* path, char* why, size_t why_size) {
    // The text stays empty when the file cannot be opened, which is how the search tells a missing
    // file from one of the wrong size.
    if (why && why_size) why[0] = 0;
    if (!d || !path) return false;
    FILE* f = os_open_regular_file(path, nullptr);
    if (!f) return false;
    uint8_t image[kDsp1FirmwareBytes];
    size_t got = fread(image, 1, sizeof image, f);
    uint8_t extra;
    // Trying for one byte past the image shows that a file is too long without reading the rest of
    // it.
    bool more = fread(&extra, 1, 1, f) == 1;
    fclose(f);
    if (got < kDsp1FirmwareBytes || more) {
        unsigned size = (unsigned)got + (more ? 1u : 0u);
        fprintf(stderr, "[dsp1] %s is %u bytes, expected 8192 - ignoring\n", path, size);
        if (why && why_size) snprintf(why, why_size, "%s is %u bytes, expected 8192.", path, size);
        return false;
    }
    bool little = dsp1_unpack_firmware(d, image);
    fprintf(stderr, "[dsp1] loaded %s (%s firmware byte order)\n", path, little ? "standard" : "reversed");
    return true;
}

bool dsp1_load_firmware(Dsp1* d, const char* path) {
    if (!d) return false;
    // An image loaded earlier stops counting here; only dsp1_unpack_firmware sets the flag again.
    d->firmware_present = false;
    fprintf(stderr, "[dsp1] implementation=%s (build-fixed)\n", "LLE");
    const std::string& from_env = g_runtime_options.dsp1_rom;
    std::string rejected;
    char why[1200];
    if (path) {
        if (dsp1_read_firmware_file(d, path, why, sizeof why)) return true;
        append(&rejected, why);
    } else {
        if (!from_env.empty()) {
            if (dsp1_read_firmware_file(d, from_env.c_str(), why, sizeof why)) return true;
            if (why[0]) append(&rejected, why);
        }
        for (const char* name : kSearchNames) {
            if (dsp1_read_firmware_file(d, name, why, sizeof why)) return true;
            if (why[0]) append(&rejected, why);
        }
    }
    dsp1_clear_registers(d);
    d->owed = 0;
    d->remainder = 0;
    d->stamp = 0;
    fprintf(stderr,
            "[dsp1] LLE build requires an 8192-byte DSP-1 firmware image. Set TESSERA_DSP1_ROM or place "
            "dsp1b.rom/dsp1.rom nearby. DSP-1 will not execute without firmware.\n");
    std::string message = "This game needs the DSP-1 firmware file dsp1b.rom (8,192 bytes). Looked for: "
                          "TESSERA_DSP1_ROM (" +
                          (from_env.empty() ? std::string("not set") : from_env) +
                          "), then dsp1b.rom, dsp1.rom, dsp1.bin in " + os_full_path(".") + " and in firmware/.";
    if (!rejected.empty()) message += " " + rejected;
    g_hooks.coprocessor_problem("DSP-1", message.c_str());
    return false;
}
