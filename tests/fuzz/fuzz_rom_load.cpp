// The ROM loader (header candidates, board type, copier header, mirroring,
// save-RAM size), the host's rule for what is no ROM to play, and its
// header scoring and identification, on the
// input as a file and spread over an image of a ROM's size, so that every
// header candidate and reset vector lands on fuzzed bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/rom_choice.h"
#include "host/rom_identify.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/rom_load.h"
#include "runtime/machine/snes.h"
#include "tests/fuzz/fuzz_quiet.h"

namespace {

const KnownDump kDumps[] = {
    {"Seed (USA)", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", nullptr, "01234567", "A note."},
    {"Other", nullptr, "0123456789012345678901234567890123456789", nullptr, nullptr},
};
const char kExpected[] = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

bool power_of_two(uint32_t n) { return n && !(n & (n - 1)); }

void load(Snes* snes, const uint8_t* image, size_t size) {
    // The loader's check refuses only what the loader refuses (the loader
    // may still fail to start a coprocessor); the rule for what is played
    // refuses all of that, says why whenever it refuses, and refuses more
    // only as plainly no ROM.
    bool loadable = rom_image_loadable(image, size, nullptr);
    std::string why;
    RomRefusal refusal = rom_image_refusal(image, size, &why);
    if ((refusal == kRomPlayable) != why.empty()) abort();
    if (!loadable && refusal == kRomPlayable) abort();
    if (loadable && refusal != kRomPlayable && refusal != kRomText && refusal != kRomNoHeader) abort();
    if (snes_load(snes, image, (int32_t)size)) {
        if (!loadable) abort();
        const Cart* cart = snes->cart;
        if (cart->sram_size > kSramMaximumSize) abort();
        if (!power_of_two(cart->rom_size) || cart->rom_size < cart->file_size) abort();
        if (cart->file_size != size && cart->file_size != size - kCopierHeaderSize) abort();
        if (cart->sram_size && !cart->sram) abort();
    }
    char text[1536];
    RomIdentity identity;
    int32_t verdict = rom_identify(image, size, kDumps, 2, kExpected, "Seed", "A hint.", &identity, text, sizeof text);
    if (verdict < 0 || verdict > kRomUnreadable || identity.verdict != verdict) abort();
    if (strnlen(text, sizeof text) == sizeof text) abort();
    for (bool short_form : {false, true}) {
        char header[320];
        if (!rom_header_text(image, size, short_form, header, sizeof header) && header[0]) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static Snes* snes = snes_create_with_bridge();
    load(snes, data, size);
    if (size < 2) return 0;
    // 32 or 64 KiB reach both header places; a larger image only hashes
    // and copies more, which left the target a few dozen inputs a second.
    static std::vector<uint8_t> image;
    uint32_t image_size = (0x8000u << (data[0] & 1)) + ((data[0] & 4) ? kCopierHeaderSize : 0);
    image.resize(image_size);
    for (uint32_t at = 0; at < image_size; at += (uint32_t)(size - 1))
        memcpy(image.data() + at, data + 1, std::min<size_t>(size - 1, image_size - at));
    load(snes, image.data(), image.size());
    return 0;
}
