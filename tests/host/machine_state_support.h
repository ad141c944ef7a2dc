// Helpers of the save-state, snapshot and rewind tests: a ROM booted
// headless (the test skips when it is absent), a digest of the whole
// machine, and the S-DSP output drained frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/audio/apu.h"
#include "runtime/audio/dsp.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/snes.h"
#include "tests/support/cx4_counter_rom.h"
#include "tests/support/headless_machine.h"

// The demo ROM and three test ROMs that make sound.
inline const char* const kResumeRoms[] = {"demo", "peterlemon/audio-demos/Twinkle.sfc",
                                          "peterlemon/audio-demos/PlayNoise.sfc", "blargg-spc/spc_dsp6.sfc"};

// "demo", "cx4 counter" (made by the tests) or a test ROM's path.
inline std::string rom_for(const char* name) {
    if (std::string(name) == "demo") return headless_demo_rom_path();
    if (std::string(name) == "cx4 counter") return cx4_counter_rom_path();
    return headless_rom_path(name);
}

// Boots twice: the first build of a process starts from other leftovers
// than every later one, and each run of a test must start alike.
inline bool boot_or_skip(const char* name, std::string* why) {
    std::string path = rom_for(name);
    if (path.empty()) {
        *why = std::string("test ROM not found: ") + name;
        return false;
    }
    return headless_boot(path, why) && headless_boot(path, why);
}

inline uint64_t digest(const uint8_t* p, size_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Every byte a state file would hold of the machine.
inline uint64_t machine_digest() {
    std::vector<uint8_t> body = headless_save_body();
    return digest(body.data(), body.size());
}

inline uint64_t aram_digest() { return digest(g_snes->apu->aram, sizeof g_snes->apu->aram); }

// What an uninterrupted run and a resumed one must agree on.
struct RunRecord {
    uint64_t wram, vram, aram, picture;
    std::vector<int16_t> audio;
    bool operator==(const RunRecord&) const = default;
};

// Runs frames with a changing input, drawing each, and records the end.
inline RunRecord run_and_record(int frames, int first_input = 0) {
    RunRecord r{};
    for (int i = 0; i < frames; i++) {
        snes_run_frame((first_input + i) % 5 == 0 ? 0x80u : 0u);
        snes_render_visible_lines();
        headless_drain_audio(&r.audio);
    }
    r.wram = headless_wram_hash();
    r.vram = headless_vram_hash();
    r.aram = aram_digest();
    r.picture = headless_picture_hash();
    return r;
}
