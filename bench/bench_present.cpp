// The presenter's time per frame into a memory surface: plain, then with
// a toast, then with the frame-rate meter and a toast over it (the meter's
// number changes nearly every present here, so its panel is redrawn each time). The headline is the second as a
// share of the first (target: at most 105 %).
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "host/osd.h"
#include "host/video.h"
#include "runtime/common/os.h"
#include "runtime/machine/framebuffer.h"

static std::vector<uint32_t> g_surface((size_t)kFramebufferMaxWidth * kFramebufferMaxHeight);
static constexpr int kFrames = 4000;

static void output_size(int32_t* w, int32_t* h) {
    *w = 512;
    *h = 448;
}
static void begin(int32_t w, int32_t, void** pixels, int32_t* pitch) {
    *pixels = g_surface.data();
    *pitch = w * 4;
}
static void end() {}

static double ns_per_present() {
    uint64_t best = ~0ull;
    for (int round = 0; round < 5; round++) {
        uint64_t start = os_monotonic_ns();
        for (int i = 0; i < kFrames; i++) {
            osd_fps_tick();
            video_present_frame();
        }
        uint64_t ns = os_monotonic_ns() - start;
        if (ns < best) best = ns;
    }
    return (double)best / kFrames;
}

int main() {
    g_backend_ops = VideoBackendOps{nullptr, nullptr, output_size, begin, end, nullptr};
    uint32_t* fb = snes_framebuffer();
    for (int i = 0; i < kFramebufferMaxWidth * 224; i++) fb[i] = (uint32_t)i * 2654435761u;
    double plain = ns_per_present();
    osd_show_toast("Slot 2 saved", 1 << 30);
    double toast_only = ns_per_present();
    osd_set_fps_visible(true);
    double with_osd = ns_per_present();
    printf("present plain (us): %.2f\n", plain / 1000);
    printf("present with toast (us): %.2f\n", toast_only / 1000);
    printf("present with fps meter and toast (us): %.2f\n", with_osd / 1000);
    printf("present with osd vs plain (%%): %.1f\n", plain > 0 ? 100.0 * with_osd / plain : 0.0);
    return 0;
}
