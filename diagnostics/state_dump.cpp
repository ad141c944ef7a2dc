// The state-dump bundle an input script asks for: every file in order,
// and whether the essential ones were all written.
#include "diagnostics/state_dump.h"

#include <cstring>
#include <vector>

#include "diagnostics/dump_files.h"
#include "runtime/audio/apu.h"
#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"

// Writes one bundle of files that share a directory and a prefix. state_dump first checks the
// prefix, the folder and the machine, then goes through the files, remembering the failure of an
// essential one without stopping, so the later ones are still tried. Memory blocks go out through
// state_dump_write, while text built with fprintf needs state_dump_open, a test of the stream, and
// state_dump_commit at the end. Both routes take their names from state_dump_path, where an empty
// result means the name is too long and is handled as a file that cannot be opened.
std::string state_dump_path(const char* directory, const char* prefix, const char* suffix) {
    std::string path = directory ? directory : "";
    if (!path.empty()) path += "/";
    path += prefix;
    path += suffix;
    return path.size() <= 1023 ? path : std::string();
}

// An overlong path comes back empty, so the message falls back to prefix and suffix and still
// names a file.
void state_dump_cannot_open(const char* directory, const char* prefix, const char* suffix) {
    std::string path = state_dump_path(directory, prefix, suffix);
    if (path.empty()) path = std::string(prefix) + suffix;
    fprintf(stderr, "state_dump: cannot open '%s'\n", path.c_str());
}

StateDumpFile state_dump_open(const char* directory, const char* prefix, const char* suffix) {
    StateDumpFile file;
    file.path = state_dump_path(directory, prefix, suffix);
    std::string error;
    // An empty path leaves the stream null, which takes the same failure route as a refused open.
    if (!file.path.empty()) file.stream = os_atomic_begin(file.path.c_str(), &error);
    if (!file.stream) state_dump_cannot_open(directory, prefix, suffix);
    return file;
}

// False without a message for a null stream, because the open has already reported it. The stream
// is cleared whether or not the commit succeeds, so a second call cannot use the old handle.
bool state_dump_commit(StateDumpFile* file) {
    if (!file->stream) return false;
    std::string error;
    bool ok = os_atomic_commit(file->stream, &error);
    file->stream = nullptr;
    if (!ok) fprintf(stderr, "state_dump: cannot write '%s': %s\n", file->path.c_str(), error.c_str());
    return ok;
}

bool state_dump_write(const char* directory, const char* prefix, const char* suffix, const void* data, size_t size) {
    std::string path = state_dump_path(directory, prefix, suffix);
    if (!path.empty() && dump_write_file(path, data, size)) return true;
    state_dump_cannot_open(directory, prefix, suffix);
    return false;
}

// Refuses null, empty, either kind of slash, and ".." anywhere, so even "a..b" is turned down.
bool state_dump_prefix_ok(const char* prefix) {
    return prefix && *prefix && !strchr(prefix, '/') && !strchr(prefix, '\\') && !strstr(prefix, "..");
}

// The file holds two bytes a word, then the tail unchanged: OAM's 256 words and 32 high-table
// bytes make 544 bytes.
static bool write_words(const char* directory, const char* prefix, const char* suffix, const uint16_t* words,
                        size_t count, const uint8_t* tail = nullptr, size_t tail_size = 0) {
    std::vector<uint8_t> bytes(count * 2 + tail_size);
    dump_words_le(words, count, bytes.data());
    if (tail_size) memcpy(bytes.data() + count * 2, tail, tail_size);
    return state_dump_write(directory, prefix, suffix, bytes.data(), bytes.size());
}

// Uses g_snes without a null test, so it must run after state_dump has found a machine. A height
// of 0 in the note means no picture was supplied.
static void write_info(const char* directory, const char* prefix, int32_t pitch, int32_t margin, int32_t height,
                       bool picture, uint32_t frame) {
    StateDumpFile info = state_dump_open(directory, prefix, ".info.json");
    if (!info.stream) return;
    const Snes* snes = g_snes;
    const Cart* cart = snes->cart;
    fprintf(info.stream,
            "{\"frame\": %u, \"fb_width\": %d, \"fb_height\": %d, \"pixel_format\": \"BGRX8888\", \"source\": "
            "\"tessera\", \"layer_mask\": %u, \"sram_size\": %u, \"master_clock\": %llu, \"vpos\": %u, \"hpos\": %u}\n",
            frame, state_dump_picture_area(pitch, margin).width, picture ? height : 0,
            (unsigned)g_runtime_options.layer_mask, cart ? cart->sram_size : 0,
            (unsigned long long)snes->cpu_state.master_clock, snes->vpos, snes->hpos);
    state_dump_commit(&info);
}

int32_t state_dump(const char* directory, const char* prefix, const void* picture, int32_t pitch,
                   int32_t widescreen_margin, int32_t height, uint32_t frame) {
    if (!directory) directory = "";
    if (!state_dump_prefix_ok(prefix)) {
        fprintf(stderr, "state_dump: refused name '%s': it must stay inside the dump folder\n", prefix ? prefix : "");
        return 1;
    }
    // An empty directory skips this test, and the names are then relative to the current folder.
    if (*directory && !os_is_directory(directory)) {
        // Remembers the last folder complained about, so a script dumping repeatedly into the same
        // missing folder prints one line, while a different folder prints again.
        static std::string reported;
        if (reported != directory) fprintf(stderr, "state_dump: no folder '%s'; nothing written\n", directory);
        reported = directory;
        return 1;
    }
    const Snes* snes = g_snes;
    if (!snes) {
        fprintf(stderr, "state_dump: no machine; nothing written\n");
        return 1;
    }
    int32_t result = 0;
    // Having no picture is not a failure: the picture files are left out and the result can still
    // be 0.
    const bool has_picture = picture && height > 0;
    if (has_picture && state_dump_framebuffer(directory, prefix, picture, pitch, widescreen_margin, height) != 0)
        result = -1;
    if (!state_dump_write(directory, prefix, ".wram.bin", snes->wram, 0x20000)) result = -1;
    if (const Ppu* ppu = snes->ppu) {
        if (!write_words(directory, prefix, ".vram.bin", ppu->vram, 32768)) result = -1;
        if (!write_words(directory, prefix, ".cgram.bin", ppu->cgram, 256)) result = -1;
        if (!write_words(directory, prefix, ".oam.bin", ppu->oam, 256, ppu->oam_high_table, 32)) result = -1;
    }
    const Cart* cart = snes->cart;
    // A cartridge without save RAM gets no .sram.bin, and that does not make the bundle partial.
    if (cart && cart->sram && cart->sram_size > 0 &&
        !state_dump_write(directory, prefix, ".sram.bin", cart->sram, cart->sram_size))
        result = -1;
    // From here on failures are printed but leave the result alone, since these files are not
    // among the essential ones.
    if (snes->apu) state_dump_write(directory, prefix, ".apu_ram.bin", snes->apu->aram, sizeof snes->apu->aram);
    state_dump_regs(directory, prefix, frame);
    state_dump_tables(directory, prefix, frame);
    write_info(directory, prefix, pitch, widescreen_margin, height, has_picture, frame);
    return result;
}
