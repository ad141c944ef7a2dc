// One presentation: the finished frame goes into the backend's surface in a
// single pass (the title's compose hook, or a row copy that blends when
// frame blending is on), then the on-screen display, the frame dumps and
// captures, and the hand-over to the backend.
#include <cstring>

#include "diagnostics/framedump.h"
#include "host/host_profile.h"
#include "host/host_state.h"
#include "host/video.h"
#include "runtime/common/frame_count.h"
#include "runtime/exec/title_descriptor.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"
#include "runtime/ppu/ppu.h"

// The backend's pixels for this present.
struct PresentSurface {
    uint32_t* pixels;
    int32_t pitch;
};

static bool acquire_surface(const FinishedFrame& frame, PresentSurface* surface) {
    void* pixels = nullptr;
    int32_t pitch = 0;
    g_backend_ops.begin_frame(frame.width, frame.height, &pixels, &pitch);
    *surface = PresentSurface{static_cast<uint32_t*>(pixels), pitch};
    return pixels != nullptr;
}

static bool title_composes(const FinishedFrame& frame, const PresentSurface& surface) {
    const TitleDescriptor* t = g_title_descriptor;
    return t && t->compose_hook && t->compose_hook(surface.pixels, surface.pitch, &frame, (float)g_blend_alpha);
}

static void copy_rows(const FinishedFrame& frame, const PresentSurface& surface) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(frame.pixels);
    uint8_t* out = reinterpret_cast<uint8_t*>(surface.pixels);
    for (int32_t y = 0; y < frame.height; y++)
        memcpy(out + (size_t)y * surface.pitch, in + (size_t)y * frame.pitch, (size_t)frame.width * 4);
}

// The only copy of the frame: blending, when on, reads the finished frame
// and writes the surface in the same pass.
static void compose_into_surface(const FinishedFrame& frame, const PresentSurface& surface) {
    if (title_composes(frame, surface)) {
        video_frame_blend_present(surface.pixels, surface.pitch, surface.pixels, surface.pitch, frame.width,
                                  frame.height);
        return;
    }
    if (video_frame_blend_present(frame.pixels, frame.pitch, surface.pixels, surface.pitch, frame.width,
                                  frame.height) < 0)
        copy_rows(frame, surface);
    framedump_publish_frame(frame);
}

// The dimmed pause: black at alpha 159 over the game, under the panels.
static void dim_surface(const FinishedFrame& frame, const PresentSurface& surface) {
    for (int32_t y = 0; y < frame.height; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(surface.pixels) + (size_t)y * surface.pitch);
        for (int32_t x = 0; x < frame.width; x++) {
            uint32_t p = row[x];
            row[x] = (p & 0xFF000000u) | ((p >> 16 & 0xFF) * 96 / 255) << 16 | ((p >> 8 & 0xFF) * 96 / 255) << 8 |
                     (p & 0xFF) * 96 / 255;
        }
    }
}

static void write_frame_dumps(const FinishedFrame& shown) {
    uint32_t dump_frame = g_frame_counter ? g_frame_counter - 1 : 0;
    framedump_write_frame_bmp(dump_frame, shown.pixels, shown.pitch, shown.width, shown.height);
    framedump_write_video(dump_frame, g_snes ? g_snes->ppu : nullptr);
}

void video_present_frame() {
    double t0 = host_seconds_now();
    video_update_output_geometry();
    FinishedFrame frame = snes_finished_frame();
    PresentSurface surface;
    bool acquired = acquire_surface(frame, &surface);
    double t1 = host_seconds_now();
    host_profile_record(kStageSurfaceAcquire, t1 - t0);
    if (!acquired) {
        g_backend_ops.end_frame();
        return;
    }
    compose_into_surface(frame, surface);
    if (g_paused && g_pause_dimmed) dim_surface(frame, surface);
    video_draw_osd(surface.pixels, surface.pitch, frame.width, frame.height, 2);
    FinishedFrame shown = {surface.pixels, frame.width, frame.height, surface.pitch};
    write_frame_dumps(shown);
    video_capture_presented(shown);
    double t2 = host_seconds_now();
    host_profile_record(kStageCompose, t2 - t1);
    g_backend_ops.end_frame();
    double t3 = host_seconds_now();
    host_profile_record(kStageUploadPresent, t3 - t2);
    host_profile_append_row(t3, g_last_sim_frame, snes_apu_frame_progress());
}
