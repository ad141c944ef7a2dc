// The HG51B's data ROM: 1,024 constants computed from their closed forms,
// cross-checked against a dump when one lies beside the program.
#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/coproc/cx4_record.h"

// Builds six tables of 24-bit words: reciprocals, square roots, sine, arcsine, tangent and cosine.
// cx4_load_firmware fills the record's table first, because cx4_verify_data_rom compares a file
// against it and overwrites it on a mismatch. cx4_rdrom then serves the core's lookups from that
// table into ROMDR.
static uint32_t isqrt64(uint64_t v) {
    // The double cannot hold all large 64-bit values exactly, so its root may be off; the two
    // loops move it to the exact floor.
    uint64_t r = (uint64_t)std::sqrt((double)v);
    while (r * r > v) r--;
    while ((r + 1) * (r + 1) <= v) r++;
    return (uint32_t)r;
}

// The mask wraps rather than saturates: 2^24 becomes 0, so callers must cap a value that can reach
// it.
static uint32_t floor24(double v) { return (uint32_t)(int64_t)std::floor(v) & kCx4Mask24; }

void cx4_synthesize_data_rom(uint32_t words[1024]) {
    // Entry 0 has no reciprocal and gets the largest word instead of a division by zero.
    words[0] = 0xFFFFFF;
    for (uint32_t i = 1; i < 256; i++) words[i] = (8388608u / i) & kCx4Mask24;
    // Shifting by 40 before the root scales the result by 2^20: entry 2 is $16A09E.
    for (uint32_t j = 0; j < 256; j++) words[256 + j] = isqrt64((uint64_t)j << 40) & kCx4Mask24;
    for (uint32_t k = 0; k < 128; k++) {
        double angle = k * 3.141592653589793 * 0.00390625;
        words[512 + k] = floor24(std::sin(angle) * 16777216.0);
        words[640 + k] = floor24(std::asin(k * 0.0078125) * 5340353.715440872);
        // Entry 64 is the tangent of a quarter of pi, exactly 1. Rounding could put it just below
        // and floor it to $FFFF, so it is fixed.
        words[768 + k] = k == 64 ? 0x10000 : floor24(std::tan(angle) * 65536.0);
        double c = std::floor(std::cos(angle) * 16777216.0);
        // At k = 0 the cosine is 1 and scales to 2^24, which floor24 would wrap to 0.
        words[896 + k] = c > 16777215.0 ? 0xFFFFFF : floor24(c);
    }
}

// True means the table now agrees with the file, either because it matched or because it was
// replaced; false means the file was not used.
bool cx4_verify_data_rom(Cx4* cx4, const char* path) {
    if (!cx4 || !path || !*path) return false;
    std::string error;
    uint64_t size = 0;
    // Any size is measured, none but 3,072 bytes is read: a file of another
    // size is some other dump, never a data ROM to trust over the synthesis.
    FILE* file = os_open_bounded_file(path, UINT64_MAX, &size, &error);
    if (!file) return false;
    uint8_t bytes[kCx4DataRomBytes];
    // For a wrong size nothing is read and got carries the size, so the message below can print
    // it.
    uint64_t got = size == sizeof bytes ? os_read_measured(file, path, bytes, sizeof bytes, &error) : size;
    fclose(file);
    if (got != sizeof bytes) {
        if (got == UINT64_MAX) fprintf(stderr, "[cx4] %s — ignoring\n", error.c_str());
        else fprintf(stderr, "[cx4] %s is %llu bytes, expected 3072 — ignoring\n", path, (unsigned long long)got);
        return false;
    }
    uint32_t file_words[kCx4DataRomWords];
    uint32_t differ = 0, first = 0;
    for (uint32_t i = 0; i < kCx4DataRomWords; i++) {
        // Words are stored low byte first: bytes $56 $34 $12 make $123456.
        file_words[i] = bytes[3 * i] | bytes[3 * i + 1] << 8 | (uint32_t)bytes[3 * i + 2] << 16;
        // The count goes up on a mismatch only, so first keeps the index of the earliest one.
        if (file_words[i] != cx4->data_rom[i] && differ++ == 0) first = i;
    }
    if (differ == 0) {
        fprintf(stderr, "[cx4] data ROM synthesis VERIFIED bit-exact against %s (1024/1024)\n", path);
        return true;
    }
    fprintf(stderr,
            "\n[cx4] ***  SYNTHESIS MISMATCH  ***\n[cx4] %u of 1024 synthesized entries differ from %s (first at %u:\n"
            "[cx4] synth=%#08x file=%#08x). Trusting the FILE and continuing.\n[cx4] This means the closed-form "
            "model is wrong on this platform's\n[cx4] libm — please report it; see "
            "tests/coproc/test_cx4_datarom.cpp.\n\n",
            differ, path, first, cx4->data_rom[first], file_words[first]);
    for (uint32_t i = 0; i < kCx4DataRomWords; i++) cx4->data_rom[i] = file_words[i];
    return true;
}

bool cx4_load_firmware(Cx4* cx4, const char* path) {
    if (!cx4) return false;
    cx4_synthesize_data_rom(cx4->data_rom);
    cx4->data_rom_ready = true;
    // The const reference keeps the chosen string alive for the whole function, which the c_str()
    // pointer in the list relies on.
    const std::string& named = path ? std::string(path) : g_runtime_options.cx4_rom;
    const char* candidates[] = {named.c_str(), "cx4.rom", "cx4.data.rom", "firmware/cx4.rom"};
    for (const char* candidate : candidates)
        if (cx4_verify_data_rom(cx4, candidate)) return true;
    fprintf(stderr, "[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check against; "
                    "none is required)\n");
    // Succeeds without a file, since the computed table is in place; false is returned for a null
    // record alone.
    return true;
}

// Uses the low 10 bits of the index, so larger values wrap. The warning is printed once per record
// and the lookup still goes ahead.
void cx4_rdrom(Cx4* cx4, uint32_t index) {
    if (!cx4->data_rom_ready && !cx4->rdrom_warned) {
        cx4->rdrom_warned = true;
        fprintf(stderr, "[cx4] RDROM executed before the HG51B S169 data ROM was initialized —\n[cx4] every result "
                        "derived from it will be wrong (reading zeros).\n[cx4] Call cx4_load_firmware() during "
                        "cartridge initialization.\n");
    }
    cx4->romdr = cx4->data_rom[index & 0x3FF];
}
