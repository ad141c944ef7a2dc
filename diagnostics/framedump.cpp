/*
 * Writes chosen frames of a run into a folder as numbered files: work RAM with a JSON note and, on
 * request, the picture and the video memory. framedump_init reads the environment into g_framedump
 * and installs framedump_write_wram as the frame-end hook; the picture and video writers get the
 * frame number from their caller. These writers check the range first and send their files through
 * write_dump_file, where the first failure clears the shared on flag and so silences them all.
 */
#include "diagnostics/framedump.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/bmp_file.h"
#include "diagnostics/dump_files.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "runtime/machine/framebuffer.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/ppu/ppu.h"

FramedumpSettings g_framedump;

constexpr uint32_t kWramBytes = 0x20000;

// Base 0 accepts decimal, 0x hex and octal: "0x10" is 16 and "010" is 8. Unset and empty both give
// the fallback.
static uint32_t env_frame(const char* name, uint32_t fallback) {
    const char* value = getenv(name);
    return value && *value ? (uint32_t)strtoul(value, nullptr, 0) : fallback;
}

static bool env_is_one(const char* name) {
    const char* value = getenv(name);
    return value && strcmp(value, "1") == 0;
}

// The first file that cannot be written ends the dump: said once, with the
// reason, and the run's end says so too.
static void stop_dump(const std::string& why) {
    g_framedump.on = false;
    g_framedump.failed = true;
    fprintf(stderr, "framedump: %s; no further frames are dumped\n", why.c_str());
    fflush(stderr);
}

static void write_dump_file(const std::string& path, const void* data, size_t size) {
    std::string error;
    // on is tested again for each file, because an earlier file of the same frame may just have
    // ended the dump.
    if (g_framedump.on && !os_write_file_atomic(path.c_str(), data, size, &error)) stop_dump(error);
}

// The dump's own names: "frame_", the frame number of at least six digits
// and what of the frame the file holds.
static bool is_dump_file(const std::string& name) {
    const std::string start = "frame_";
    if (name.compare(0, start.size(), start) != 0) return false;
    size_t digits = start.size();
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') digits++;
    // frame_path pads to six digits and larger numbers grow wider, so frame_000123.bmp and
    // frame_1234567.bmp pass while frame_123.bmp does not.
    if (digits - start.size() < 6) return false;
    const std::string rest = name.substr(digits);
    // These must match the suffixes passed to frame_path; a new kind of file has to be added here
    // or its leftovers stay in the folder.
    for (const char* kind : {".json", "_wram.bin", ".bmp", "_vram.bin", "_cgram.bin", "_ppu.json"})
        if (rest == kind) return true;
    return false;
}

void framedump_init(const char* directory) {
    FramedumpSettings& s = g_framedump;
    s.pixels = env_is_one("TESSERA_FRAMEDUMP_PIXELS");
    s.first = env_frame("TESSERA_FRAMEDUMP_START", 0);
    s.last = env_frame("TESSERA_FRAMEDUMP_END", 0xFFFFFFFFu);
    snprintf(s.directory, sizeof s.directory, "%s", directory ? directory : "");
    s.failed = false;
    // Set before the folder is made, so that stop_dump can clear it again on failure.
    s.on = true;
    if (!os_make_directory(s.directory)) {
        // Saved at once, as building the message and os_file_exists may change errno.
        int err = errno;
        stop_dump(std::string("cannot create '") + s.directory + "': " +
                  (os_file_exists(s.directory) ? "it is not a folder" : strerror(err)));
        return;
    }
    // What an earlier run cut short left in the folder; no start lists it.
    std::vector<std::string> removed;
    // The name filter keeps the clean-up away from files that do not belong to a dump.
    os_remove_stale_temporaries_in(s.directory, is_dump_file, &removed);
    for (const std::string& name : removed) printf("framedump: removed %s, left by an interrupted write\n", name.c_str());
    // Installed only once the folder exists; the early return above leaves the hook as it was.
    g_frame_end_hook = framedump_write_wram;
    printf("framedump: writing to '%s' frames %u..%u\n", s.directory, s.first, s.last);
    // Without a last frame the files pile up for as long as the game runs.
    const char* end = getenv("TESSERA_FRAMEDUMP_END");
    if (!end || !*end) {
        // Two files for the note and the RAM, one for the picture, three for the video memory: 2,
        // 3 or 6. The video switch counts only together with pixels, as in framedump_write_video.
        unsigned files = 2 + (s.pixels ? 1 : 0) + (s.pixels && env_is_one("TESSERA_FRAMEDUMP_VIDEO") ? 3 : 0);
        fprintf(stderr, "framedump: %u files a frame until the run ends; TESSERA_FRAMEDUMP_END=<frame> stops them\n",
                files);
    }
}

// Both ends are included: 10 to 12 dumps three frames.
bool framedump_in_range(uint32_t frame) {
    return g_framedump.on && frame >= g_framedump.first && frame <= g_framedump.last;
}

static std::string frame_path(uint32_t frame, const char* suffix) {
    char path[600];
    snprintf(path, sizeof path, "%s/frame_%06u%s", g_framedump.directory, frame, suffix);
    return path;
}

std::string framedump_wram_note(uint32_t frame, const uint8_t* wram) {
    char note[128];
    int n = snprintf(note, sizeof note, "{\n  \"frame\": %u,\n  \"wram_size\": %u,\n  \"crc32_wram\": \"0x%08X\"\n}\n",
                     frame, kWramBytes, crc32_compute(wram, kWramBytes));
    return std::string(note, (size_t)n);
}

void framedump_write_wram(uint32_t frame, uint8_t* wram) {
    if (!wram || !framedump_in_range(frame)) return;
    std::string note = framedump_wram_note(frame, wram);
    // The note goes first; if it cannot be written, the RAM file is not attempted.
    write_dump_file(frame_path(frame, ".json"), note.data(), note.size());
    write_dump_file(frame_path(frame, "_wram.bin"), wram, kWramBytes);
}

bool framedump_write_bmp(const char* path, const void* pixels, int width, int height) {
    // Rows are taken as packed, four bytes a pixel. This ignores the dump's switches and range and
    // reports failure only to its caller.
    return dump_write_bmp_32(path, pixels, width * 4, width, height);
}

void framedump_write_frame_bmp(uint32_t frame, const void* pixels, int pitch, int width, int height) {
    if (!g_framedump.pixels || !framedump_in_range(frame)) return;
    std::vector<uint8_t> file = bmp_file_32(pixels, pitch, width, height);
    // A picture whose size bmp_file_32 refuses is skipped without ending the dump.
    if (!file.empty()) write_dump_file(frame_path(frame, ".bmp"), file.data(), file.size());
}

static std::string ppu_summary(uint32_t frame, const PpuRegisterBlock& r) {
    char line[512];
    snprintf(line, sizeof line,
             "{\"frame\":%u,\"bgmode\":%u,\"bg_tile_address\":%u,\"bg_maps\":[%u,%u,%u,%u],"
             "\"hscroll\":[%u,%u,%u,%u],\"vscroll\":[%u,%u,%u,%u],\"screen_enabled\":[%u,%u],"
             "\"screen_windowed\":[%u,%u],\"cgadsub\":%u,\"cgwsel\":%u,\"fixed_color\":%u,\"windowsel\":%u,"
             "\"window_positions\":[%u,%u,%u,%u]}\n",
             frame, r.bgmode, dump_bg_tile_base(r), r.bgsc[0], r.bgsc[1], r.bgsc[2], r.bgsc[3],
             r.hofs[0], r.hofs[1], r.hofs[2], r.hofs[3], r.vofs[0], r.vofs[1], r.vofs[2], r.vofs[3], r.tm, r.ts,
             r.tmw, r.tsw, r.cgadsub, r.cgwsel, r.coldata, dump_window_select(r), r.wh[0], r.wh[1], r.wh[2], r.wh[3]);
    return line;
}

void framedump_write_video(uint32_t frame, const Ppu* ppu) {
    // The environment is looked up last, so frames outside the range cost no getenv.
    if (!g_framedump.pixels || !ppu || !framedump_in_range(frame) || !env_is_one("TESSERA_FRAMEDUMP_VIDEO")) return;
    std::vector<uint8_t> vram(sizeof ppu->vram), cgram(sizeof ppu->cgram);
    // The counts are words of two bytes, so the buffers need 65,536 and 512 bytes.
    dump_words_le(ppu->vram, 32768, vram.data());
    dump_words_le(ppu->cgram, 256, cgram.data());
    write_dump_file(frame_path(frame, "_vram.bin"), vram.data(), vram.size());
    write_dump_file(frame_path(frame, "_cgram.bin"), cgram.data(), cgram.size());
    std::string summary = ppu_summary(frame, ppu->regs);
    write_dump_file(frame_path(frame, "_ppu.json"), summary.data(), summary.size());
}
