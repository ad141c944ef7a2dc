/*
 * Boots a cartridge image into the global machine, steps it through the registered frame hooks,
 * and hands out its memory hashes, picture, sound and saved state for comparison. A boot has to
 * succeed before the calls that work on the machine. The machine, the framebuffer and the NMI
 * count are shared by the whole process, so one run at a time can use them.
 */
#include "tests/support/headless_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/audio/apu.h"
#include "runtime/audio/dsp.h"
#include "runtime/common/frame_count.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/exec/snes_state.h"
#include "runtime/hooks.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/picture_compare.h"

uint32_t g_headless_nmi_count = 0;

// Holds 240 rows, 16 more than the picture takes; the picture hash covers them all.
static uint32_t g_framebuffer[256 * 240];

static void headless_run_frame() {
    // Sampled before the frame runs, since the program can switch NMIs on or off during it.
    // Nothing is counted while the frame counter is 0.
    bool nmi = g_snes->nmi_enabled && g_frame_counter > 0;
    interp_frame_run();
    if (nmi) g_headless_nmi_count++;
}

// Static because its address is handed over at boot. The braces zero the fields that are not set
// here.
static GameInfo g_headless_game_info = [] {
    GameInfo info{};
    info.title_id = "headless";
    info.run_frame = headless_run_frame;
    info.render_lines = snes_render_visible_lines;
    return info;
}();

std::string headless_rom_path(const char* relative) {
    // A variable that is set but empty counts as not set.
    const char* root = getenv("TESSERA_TEST_ROMS");
    std::string path = std::string(root && *root ? root : TESSERA_DEFAULT_TEST_ROMS) + "/" + relative;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "";
    fclose(f);
    return path;
}

static bool read_file(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool headless_boot(const std::string& path, std::string* why) {
    std::vector<uint8_t> image;
    if (!read_file(path, &image) || image.empty()) {
        if (why) *why = "cannot read " + path;
        return false;
    }
    g_headless_nmi_count = 0;
    snes_set_game_info(&g_headless_game_info);
    // Unit fixtures point g_snes at partial machines (an APU alone...); the
    // first build must not adopt one of those.
    g_snes = nullptr;
    if (!SnesInit(image.data(), (int32_t)image.size())) {
        if (why) *why = "the cartridge refused " + path;
        return false;
    }
    interp_frame_reset();
    // Clears the picture of an earlier run, so that hashes do not depend on what ran before.
    memset(g_framebuffer, 0, sizeof g_framebuffer);
    ppu_set_output(g_snes->ppu, g_framebuffer, 256 * 4, 0);
    return true;
}

void headless_set_render_options(uint32_t options) {
    ppu_set_output(g_snes->ppu, g_framebuffer, 256 * 4, options);
}

const uint32_t* headless_framebuffer() { return g_framebuffer; }

void headless_run_frames(int n, uint32_t input, bool render) {
    for (int i = 0; i < n; i++) {
        snes_run_frame(input);
        if (render) snes_render_visible_lines();
    }
}

RgbPicture headless_picture() { return picture_from_framebuffer(g_framebuffer, 256 * 4, 0, 0, 256, 224); }

static uint64_t fnv1a64(const uint8_t* p, size_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    // The product wraps modulo 2^64, as FNV-1a expects.
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

uint64_t headless_wram_hash() { return fnv1a64(g_snes->ram, sizeof g_snes->ram); }
uint64_t headless_vram_hash() {
    return fnv1a64(reinterpret_cast<const uint8_t*>(g_snes->ppu->vram), sizeof g_snes->ppu->vram);
}

uint64_t headless_picture_hash() {
    return fnv1a64(reinterpret_cast<const uint8_t*>(g_framebuffer), sizeof g_framebuffer);
}

std::string headless_demo_rom_path() {
    FILE* f = fopen(TESSERA_DEMO_ROM, "rb");
    if (!f) return "";
    fclose(f);
    return TESSERA_DEMO_ROM;
}

std::vector<uint8_t> headless_save_body(uint32_t version) {
    snes_set_state_version(version);
    // The first pass only counts bytes and the second writes into a buffer of exactly that size.
    // Both must run under the same version and on an unchanged machine, or the size would not fit.
    StateStream counter = state_stream_size_counter();
    snes_serialize(g_snes, &counter);
    std::vector<uint8_t> body(counter.pos);
    StateStream out = state_stream_memory(body.data(), body.size(), true);
    snes_serialize(g_snes, &out);
    if (out.error) body.clear();
    snes_set_state_version(0);
    return body;
}

bool headless_load_body(const std::vector<uint8_t>& body, uint32_t version) {
    uint32_t saved = snes_state_version_get();
    snes_set_state_version(version);
    StateStream dry = state_stream_skip(body.data(), body.size());
    snes_serialize(g_snes, &dry);
    // The body must be used up exactly: bytes left over refuse it just as a short body does. The
    // machine is written to only after this.
    bool ok = !dry.error && dry.pos == body.size();
    if (ok) {
        StateStream in = state_stream_memory(const_cast<uint8_t*>(body.data()), body.size(), false);
        snes_serialize(g_snes, &in);
        ok = !in.error;
        // The machine's clock is taken from the CPU state, so that the two agree when the next
        // frame starts.
        g_snes->clock = g_snes->cpu_state.master_clock;
    }
    // Put back on failure too, so a load leaves the caller's version as it was.
    snes_set_state_version(saved);
    return ok;
}

void headless_drain_audio(std::vector<int16_t>* out) {
    audio_lock();
    Dsp* dsp = g_snes->apu->dsp;
    // The count is taken once under the lock, and exactly that many are consumed after the copy.
    // Peeking removes nothing. Each entry adds two values to out, so 500 entries append 1000,
    // after whatever out already holds.
    uint32_t n = dsp_ring_available(dsp);
    for (uint32_t i = 0; i < n; i++) {
        int16_t l, r;
        dsp_ring_peek(dsp, i, &l, &r);
        out->push_back(l);
        out->push_back(r);
    }
    dsp_ring_consume(dsp, n);
    audio_unlock();
}
