// One presentation: compose the machine's frame (title hook or row copy),
// blend, diagnostic captures, then hand it to the backend.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/framedump.h"
#include "host/host_config.h"
#include "host/host_profile.h"
#include "host/host_state.h"
#include "host/osd.h"
#include "host/video.h"
#include "runtime/common/frame_count.h"
#include "runtime/common/hashes.h"
#include "runtime/common/host_log.h"
#include "runtime/exec/title_descriptor.h"
#include "runtime/machine/snes_settings.h"
#include "runtime/ppu/ppu.h"

static uint32_t g_staging[kVideoStagingBytes / 4];
static uint32_t g_last_composed[kVideoStagingBytes / 4];
static int32_t g_last_composed_w = 0, g_last_composed_h = 0;
static FrameBlendHistory* g_blend_history = nullptr;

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

static void present_log_and_pictures(const uint32_t* pixels, int32_t w, int32_t h) {
    if (!g_present.dir && !g_present.log_path) return;
    long frame = (long)g_last_sim_frame;
    if (frame < g_present.from || frame > g_present.to) return;
    if (!g_present.log) {
        char path[1100];
        if (g_present.log_path) snprintf(path, sizeof path, "%s", g_present.log_path);
        else snprintf(path, sizeof path, "%s/presents.csv", g_present.dir);
        g_present.log = fopen(path, "w");
        if (g_present.log) fputs("present,frame,alpha,crc32,luma\n", g_present.log);
    }
    if (g_present.log) {
        uint32_t crc = 0;
        double luma = 0;
        for (int32_t y = 0; y < h; y++) {
            const uint32_t* row = pixels + (size_t)y * w;
            crc = crc32_update(crc, row, (uint64_t)w * 4);
            for (int32_t x = 0; x < w; x++)
                luma += ((row[x] >> 16) & 0xFF) + ((row[x] >> 8) & 0xFF) + (row[x] & 0xFF);
        }
        luma = w * h > 0 ? luma / ((double)w * h) / 3.0 : 0;
        fprintf(g_present.log, "%u,%u,%.4f,%08x,%.3f\n", g_present.counter, g_last_sim_frame, g_blend_alpha, crc,
                luma);
        fflush(g_present.log);
    }
    if (g_present.dir) {
        char path[1100];
        snprintf(path, sizeof path, "%s/present_%06u.ppm", g_present.dir, g_present.counter);
        video_write_ppm(path, pixels, w * 4, w, h, g_last_sim_frame, false);
    }
    g_present.counter++;
}

void video_present_frame() {
    double t0 = host_seconds_now();
    video_update_output_geometry();
    int32_t w = g_video_output_width, h = g_video_output_height;
    void* backend_pixels = nullptr;
    int32_t backend_pitch = 0;
    g_backend_ops.begin_frame(w, h, &backend_pixels, &backend_pitch);
    double t1 = host_seconds_now();
    host_profile_record(kStageSurfaceAcquire, t1 - t0);
    if (!backend_pixels) {
        g_backend_ops.end_frame();
        return;
    }
    // Every accepted size fits the staging buffer.
    int32_t pitch = w * 4;
    const TitleDescriptor* t = g_title_descriptor;
    bool composed = t && t->compose_hook &&
                    t->compose_hook(g_staging, pitch, g_host_framebuffer, w, h, (float)g_blend_alpha);
    if (!composed) framedump_publish_frame(g_staging, pitch, g_host_framebuffer, w, h);
    int64_t bytes = (int64_t)w * h * 4;
    if (g_config.frame_blend && g_blend_history && bytes <= 768000) {
        if (g_last_sim_frame == g_last_presented_frame) {
            video_frame_blend_in_place(g_blend_history, g_staging, w, h, pitch);
        } else {
            video_frame_blend(g_blend_history, g_staging, w, h, pitch);
            g_last_presented_frame = g_last_sim_frame;
        }
    }
    memcpy(g_last_composed, g_staging, (size_t)bytes);
    g_last_composed_w = w;
    g_last_composed_h = h;
    osd_draw(g_staging, pitch, w, h, 2);
    uint32_t dump_frame = g_frame_counter ? g_frame_counter - 1 : 0;
    framedump_write_frame_bmp(dump_frame, g_staging, pitch, w, h);
    framedump_write_video(dump_frame, g_ppu);

    read_present_options();
    if (g_present.screenshot && !g_present.screenshot_written && (long)g_last_sim_frame >= g_present.screenshot_frame) {
        video_write_ppm(g_present.screenshot, g_staging, pitch, w, h, g_last_sim_frame, true);
        g_present.screenshot_written = true;
    }
    present_log_and_pictures(g_staging, w, h);

    for (int32_t y = 0; y < h; y++)
        memcpy(static_cast<uint8_t*>(backend_pixels) + (size_t)y * backend_pitch, g_staging + (size_t)y * w,
               (size_t)w * 4);
    double t2 = host_seconds_now();
    host_profile_record(kStageCompose, t2 - t1);
    g_backend_ops.end_frame();
    double t3 = host_seconds_now();
    host_profile_record(kStageUploadPresent, t3 - t2);
    host_profile_append_row(t3, g_last_sim_frame, snes_apu_frame_progress());
}

// ---- Frame blending ----

FrameBlendHistory* video_frame_blend_create() {
    return static_cast<FrameBlendHistory*>(calloc(1, sizeof(FrameBlendHistory)));
}

void video_frame_blend_free(FrameBlendHistory* history) {
    if (!history) return;
    free(history->pixels);
    free(history);
}

void video_frame_blend_reset(FrameBlendHistory* history) {
    if (history) history->valid = 0;
}

static bool blend_args_ok(const FrameBlendHistory* history, const uint32_t* pixels, int32_t w, int32_t h,
                          int32_t pitch) {
    return history && pixels && w >= 1 && h >= 1 && pitch >= w * 4;
}

static inline uint32_t average(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

// False when the buffer cannot grow; a new size invalidates the history.
static bool fit_history(FrameBlendHistory* history, int32_t w, int32_t h) {
    if (history->pixels && history->width == w && history->height == h) return true;
    int64_t need = (int64_t)w * h;
    if (need > history->capacity) {
        uint32_t* grown = static_cast<uint32_t*>(realloc(history->pixels, (size_t)need * 4));
        if (!grown) return false;
        history->pixels = grown;
        history->capacity = need;
    }
    history->width = w;
    history->height = h;
    history->valid = 0;
    return true;
}

int video_frame_blend(FrameBlendHistory* history, uint32_t* pixels, int32_t w, int32_t h, int32_t pitch) {
    if (!blend_args_ok(history, pixels, w, h, pitch) || !fit_history(history, w, h)) return 0;
    bool blended = history->valid != 0;
    for (int32_t y = 0; y < h; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + (size_t)y * pitch);
        uint32_t* prev = history->pixels + (size_t)y * w;
        for (int32_t x = 0; x < w; x++) {
            uint32_t cur = row[x];
            if (blended) row[x] = average(prev[x], cur);
            prev[x] = cur;
        }
    }
    history->valid = 1;
    return blended ? 1 : 0;
}

int video_frame_blend_in_place(FrameBlendHistory* history, uint32_t* pixels, int32_t w, int32_t h, int32_t pitch) {
    if (!blend_args_ok(history, pixels, w, h, pitch)) return 0;
    bool same_size = history->pixels && history->width == w && history->height == h;
    if (!same_size) {
        fit_history(history, w, h);
        return 0;
    }
    if (!history->valid) return 0;
    for (int32_t y = 0; y < h; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + (size_t)y * pitch);
        const uint32_t* prev = history->pixels + (size_t)y * w;
        for (int32_t x = 0; x < w; x++) row[x] = average(row[x], prev[x]);
    }
    return 1;
}

void video_frame_blend_enable() {
    if (g_config.frame_blend) {
        if (!g_blend_history) g_blend_history = video_frame_blend_create();
        if (!g_blend_history) {
            printf("[video] frame blending unavailable (out of memory)\n");
            g_config.frame_blend = 0;
            return;
        }
        video_frame_blend_reset(g_blend_history);
        g_last_presented_frame = 0;
        host_log("frame blending on ([Graphics] FrameBlend)");
    } else {
        if (g_blend_history) video_frame_blend_reset(g_blend_history);
        g_last_presented_frame = 0;
    }
}

bool video_frame_blend_allocated() { return g_blend_history != nullptr; }

void video_frame_blend_shutdown() {
    video_frame_blend_free(g_blend_history);
    g_blend_history = nullptr;
}

void video_frame_blend_reset_active() { video_frame_blend_reset(g_blend_history); }
