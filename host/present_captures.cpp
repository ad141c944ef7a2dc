// Captures of the presented picture: the one-shot screenshot, the present
// log with its per-present pictures, the screenshot hotkey and the PPM
// writer. They read the picture where the presenter left it; none copies it.
#include <cstdio>
#include <cstdlib>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/osd.h"
#include "host/video.h"
#include "host/video_gl.h"
#include "runtime/common/hashes.h"
#include "runtime/common/host_log.h"

// Settings are looked up at the first capture and kept in one static object, together with the
// open log and the running present number. Each presented picture then passes two independent
// outputs: a single screenshot once a simulation frame is reached, and a CSV row with an optional
// picture for frames within a range. Both picture outputs share the PPM writer. The hotkey request
// takes a separate path through the OpenGL backend or tells the player why it cannot.
struct PresentOptions {
    bool read;
    const char* screenshot;
    long screenshot_frame;
    bool screenshot_written;
    const char* dir;
    const char* log_path;
    long from, to;
    FILE* log;
    uint32_t counter;
};
static PresentOptions g_present;

static long option_number(const char* name, long fallback) {
    const char* v = host_option_lookup(name);
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. The fallback covers an absent option
    // only; text without a number gives 0.
    return v ? strtol(v, nullptr, 0) : fallback;
}

static void read_present_options() {
    if (g_present.read) return;
    g_present.read = true;
    g_present.screenshot = host_option_lookup("SCREENSHOT");
    g_present.screenshot_frame = option_number("SCREENSHOT_FRAME", 1);
    g_present.dir = host_option_lookup("SCREENSHOT_DIR");
    g_present.log_path = host_option_lookup("PRESENT_LOG");
    g_present.from = option_number("SCREENSHOT_FROM", 0);
    g_present.to = option_number("SCREENSHOT_TO", 2147483647L);
}

static const uint32_t* row_of(const FinishedFrame& f, int32_t y) {
    // The pitch counts bytes, so the row offset is applied before the cast back to pixels.
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(f.pixels) + (size_t)y * f.pitch);
}

static void write_one_shot_screenshot(const FinishedFrame& shown) {
    // Compares with "at least", so a present that misses the exact frame number still triggers the
    // screenshot at the next one.
    if (!g_present.screenshot || g_present.screenshot_written || (long)g_last_sim_frame < g_present.screenshot_frame)
        return;
    video_write_ppm(g_present.screenshot, shown.pixels, shown.pitch, shown.width, shown.height, g_last_sim_frame,
                    true);
    // Set whatever the writer returned: there is one attempt per run.
    g_present.screenshot_written = true;
}

// Opened on first use, replacing an earlier file; a failed open is tried again at the next
// present. The caller must have checked that a log path or a directory is set, since the directory
// is used when no path is given.
static FILE* present_log() {
    if (!g_present.log) {
        char path[1100];
        if (g_present.log_path) snprintf(path, sizeof path, "%s", g_present.log_path);
        else snprintf(path, sizeof path, "%s/presents.csv", g_present.dir);
        g_present.log = fopen(path, "w");
        if (g_present.log) fputs("present,frame,alpha,crc32,luma\n", g_present.log);
    }
    return g_present.log;
}

static void append_present_log_row(FILE* log, const FinishedFrame& shown) {
    int32_t w = shown.width, h = shown.height;
    uint32_t crc = 0;
    double luma = 0;
    for (int32_t y = 0; y < h; y++) {
        const uint32_t* row = row_of(shown, y);
        // Chained row by row over the visible pixels only, so padding implied by the pitch does
        // not change the checksum.
        crc = crc32_update(crc, row, (uint64_t)w * 4);
        for (int32_t x = 0; x < w; x++)
            luma += ((row[x] >> 16) & 0xFF) + ((row[x] >> 8) & 0xFF) + (row[x] & 0xFF);
    }
    // The plain mean of the three colour channels, unweighted: a lone pixel 0x00FF8000 gives (255
    // + 128 + 0) / 3 = 127.667. An empty picture gives 0.
    luma = w * h > 0 ? luma / ((double)w * h) / 3.0 : 0;
    fprintf(log, "%u,%u,%.4f,%08x,%.3f\n", g_present.counter, g_last_sim_frame, g_blend_alpha, crc, luma);
    // Flushed per row because nothing here closes the log, and rows already written then outlive a
    // crash.
    fflush(log);
}

static void log_present_and_write_picture(const FinishedFrame& shown) {
    if (!g_present.dir && !g_present.log_path) return;
    long frame = (long)g_last_sim_frame;
    // Both ends are inclusive. Presents outside the range return before the counter moves, so
    // numbering starts at 0 with the first one inside.
    if (frame < g_present.from || frame > g_present.to) return;
    if (FILE* log = present_log()) append_present_log_row(log, shown);
    if (g_present.dir) {
        char path[1100];
        snprintf(path, sizeof path, "%s/present_%06u.ppm", g_present.dir, g_present.counter);
        video_write_ppm(path, shown.pixels, shown.pitch, shown.width, shown.height, g_last_sim_frame, false);
    }
    // Advanced after both outputs, so row 7 and present_000007.ppm describe the same present.
    g_present.counter++;
}

void video_capture_presented(const FinishedFrame& shown) {
    // Has to come first: the two calls after it only look at the cached settings.
    read_present_options();
    write_one_shot_screenshot(shown);
    log_present_and_write_picture(shown);
}

// Each press makes its own file: a held key's repeats never reach here.
void video_request_screenshot() {
    if (g_config.output_method == 2) {
        gl_request_screenshot();
        return;
    }
    printf("Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n");
    fflush(stdout);  // the player pressed the key now, not at exit
    osd_show_toast("Screenshots need OpenGL output", 3000);
}

// The verbose flag governs the closing log line only; a file that cannot be opened is logged
// either way and returns false.
bool video_write_ppm(const char* path, const uint32_t* pixels, int32_t pitch, int32_t w, int32_t h, uint32_t frame,
                     bool verbose) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        host_log("screenshot: cannot open %s", path);
        return false;
    }
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    uint8_t row[kVideoMaxWidth * 3];
    for (int32_t y = 0; y < h; y++) {
        const uint32_t* src =
            reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + (size_t)y * pitch);
        for (int32_t x = 0; x < w && x < kVideoMaxWidth; x++) {
            // PPM wants red, green, blue bytes, so 0xFF204060 becomes 20 40 60 and the top byte is
            // dropped.
            row[x * 3] = (uint8_t)(src[x] >> 16);
            row[x * 3 + 1] = (uint8_t)(src[x] >> 8);
            row[x * 3 + 2] = (uint8_t)src[x];
        }
        fwrite(row, 3, (size_t)w, f);
    }
    bool ok = fclose(f) == 0;
    if (verbose) host_log("screenshot: wrote %s (%dx%d) at frame %u", path, w, h, frame);
    return ok;
}
