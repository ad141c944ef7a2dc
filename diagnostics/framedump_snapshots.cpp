// BMP snapshots of the emulated picture at presentation: one file rewritten
// every 60 presented frames or written once at a chosen frame
// (TESSERA_FRAME_BMP, _FRAME), and a numbered series in a directory
// (TESSERA_FRAME_BMP_DIR, _START, _END, _STEP).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagnostics/dump_files.h"
#include "diagnostics/framedump.h"
#include "runtime/common/frame_count.h"
#include "runtime/machine/framebuffer.h"

namespace {

// Writes presented pictures out as BMP files, steered by one static settings block that the first
// publish fills from the environment. Two independent modes share that block: a single path,
// rewritten periodically or written once, and a numbered series whose next due number moves
// forward as pictures are taken. A publish can therefore write no file, one, or several.
struct Snapshots {
    bool read = false;
    std::string path;
    int32_t frame = -1;
    std::string directory;
    int64_t next = -1;
    int64_t last = 2147483647;
    int64_t step = 60;
    uint32_t presented = 0;
    bool written_once = false;
};
Snapshots g_snapshots;

std::string env_text(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

int32_t env_int(const char* name, int32_t fallback) {
    const char* value = getenv(name);
    return value && *value ? atoi(value) : fallback;
}

void read_settings(Snapshots& s) {
    s.read = true;
    s.path = env_text("TESSERA_FRAME_BMP");
    s.frame = env_int("TESSERA_FRAME_BMP_FRAME", -1);
    s.directory = env_text("TESSERA_FRAME_BMP_DIR");
    // Leaving here keeps next at -1, which the publish reads as no series; a negative start value
    // has the same effect.
    if (s.directory.empty()) return;
    s.next = env_int("TESSERA_FRAME_BMP_START", 0);
    s.last = env_int("TESSERA_FRAME_BMP_END", 2147483647);
    s.step = env_int("TESSERA_FRAME_BMP_STEP", 60);
    if (s.step < 1) s.step = 60;
}

bool write_picture(const char* path, const FinishedFrame& frame) {
    return dump_write_bmp_32(path, frame.pixels, frame.pitch, frame.width, frame.height);
}

}  // namespace

void framedump_publish_frame(const FinishedFrame& frame) {
    Snapshots& s = g_snapshots;
    if (!s.read) read_settings(s);
    if (!s.path.empty()) {
        if (s.frame < 0) {
            // Counts publishes, not emulated frames, so the first file appears at the 60th call.
            if (++s.presented % 60 == 0) write_picture(s.path.c_str(), frame);
        } else if (!s.written_once && g_frame_counter >= (uint32_t)s.frame) {
            // The test is at-or-past: with 100 chosen and publishes at 98 and 103, the picture is
            // taken at 103.
            s.written_once = true;
            write_picture(s.path.c_str(), frame);
        }
    }
    if (s.directory.empty() || s.next < 0) return;
    // Catches up on skipped numbers with the same picture: next 0, step 60 and counter 130 write
    // 000000, 000060 and 000120, leaving next at 180. The 64-bit next cannot wrap when a step
    // carries it beyond last.
    while ((int64_t)g_frame_counter >= s.next && s.next <= s.last) {
        char path[512];
        snprintf(path, sizeof path, "%s/frame_%06d.bmp", s.directory.c_str(), (int)s.next);
        write_picture(path, frame);
        s.next += s.step;
    }
}
