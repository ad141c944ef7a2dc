// One present through a backend that hands out its own surface: the
// finished frame lands in it once, row by row across the two pitches,
// blending happens in that same pass without touching the machine's frame,
// and the per-present pictures and the present log read what was presented.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/osd.h"
#include "host/video.h"
#include "runtime/common/hashes.h"
#include "runtime/exec/title_descriptor.h"
#include "runtime/machine/framebuffer.h"
#include "runtime/machine/snes.h"
#include "tests/host/program_runner.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace {

// A surface pitch unlike both the frame's width and the machine's pitch.
constexpr int32_t kSurfaceExtra = 13;

struct FakeBackend {
    std::vector<uint32_t> pixels;
    int32_t pitch = 0, w = 0, h = 0;
    int begins = 0, ends = 0;
};
FakeBackend g_fake_backend;

void fake_output_size(int32_t* w, int32_t* h) {
    *w = 1280;
    *h = 720;
}
void fake_begin(int32_t w, int32_t h, void** pixels, int32_t* pitch) {
    g_fake_backend.w = w;
    g_fake_backend.h = h;
    g_fake_backend.pitch = (w + kSurfaceExtra) * 4;
    g_fake_backend.pixels.assign((size_t)(w + kSurfaceExtra) * h, 0xDEADBEEFu);
    g_fake_backend.begins++;
    *pixels = g_fake_backend.pixels.data();
    *pitch = g_fake_backend.pitch;
}
void fake_end() { g_fake_backend.ends++; }

// The present options are read at the first present of the process.
TempDir& captures_dir() {
    static TempDir dir;
    return dir;
}

uint32_t surface_pixel(int x, int y) { return g_fake_backend.pixels[(size_t)y * (g_fake_backend.pitch / 4) + x]; }

uint32_t average(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

// Every pixel of the machine's frame gets a value made from (x, y, seed).
void paint_framebuffer(uint32_t seed) {
    uint32_t* fb = snes_framebuffer();
    for (int y = 0; y < kFramebufferMaxHeight; y++)
        for (int x = 0; x < kFramebufferMaxWidth; x++)
            fb[(size_t)y * (kFramebufferPitch / 4) + x] = ((uint32_t)x * 2654435761u ^ (uint32_t)y * 40503u ^ seed) &
                                                          0x00FFFFFFu;
}

uint32_t frame_pixel(int x, int y) { return snes_framebuffer()[(size_t)y * (kFramebufferPitch / 4) + x]; }

class Present : public ::testing::Test {
protected:
    // Only this case's presents are pictured: the programs later cases start
    // inherit this environment.
    EnvGuard screenshots{"TESSERA_SCREENSHOT_DIR", captures_dir().path.c_str()};
    void SetUp() override {
        saved_config = g_config;
        saved_ops = g_backend_ops;
        saved_snes = g_snes;
        g_snes = nullptr;
        g_backend_ops = VideoBackendOps{nullptr, nullptr, fake_output_size, fake_begin, fake_end, nullptr};
        title.display_name = "present test";
        title.widescreen_output = 1;
        g_title_descriptor = &title;
        g_config.frame_blend = 0;
        video_frame_blend_enable();
        g_fake_backend = FakeBackend{};
        // The surface is compared pixel for pixel: no toast of an earlier
        // case may be drawn over it.
        osd_reset();
    }
    void TearDown() override {
        g_config = saved_config;
        video_frame_blend_enable();
        video_frame_blend_shutdown();
        g_backend_ops = saved_ops;
        g_snes = saved_snes;
        g_title_descriptor = nullptr;
        g_last_sim_frame = 0;
        g_last_presented_frame = 0;
    }
    // Presents guest frame n; returns the index of its per-present picture.
    uint32_t present(uint32_t frame) {
        g_last_sim_frame = frame;
        video_present_frame();
        return presents++;
    }
    // The surface's RGB bytes as the PPM writer would write them.
    std::string surface_rgb() const {
        std::string rgb;
        for (int y = 0; y < g_fake_backend.h; y++)
            for (int x = 0; x < g_fake_backend.w; x++) {
                uint32_t p = surface_pixel(x, y);
                rgb += (char)(p >> 16);
                rgb += (char)(p >> 8);
                rgb += (char)p;
            }
        return rgb;
    }
    std::string picture(uint32_t index) const {
        char name[32];
        snprintf(name, sizeof name, "present_%06u.ppm", index);
        std::string ppm = read_all(captures_dir().file(name));
        char header[32];
        snprintf(header, sizeof header, "P6\n%d %d\n255\n", g_fake_backend.w, g_fake_backend.h);
        if (ppm.compare(0, strlen(header), header) != 0) return "bad header: " + ppm.substr(0, 16);
        return ppm.substr(strlen(header));
    }
    static inline uint32_t presents = 0;
    TitleDescriptor title{};
    HostConfig saved_config;
    VideoBackendOps saved_ops;
    Snes* saved_snes;
};

TEST_F(Present, TheFinishedFrameLandsInTheSurfaceOnceAndTheCapturesReadIt) {
    struct Case {
        int32_t output_width;
    } cases[] = {{256}, {384}, {800}};
    for (const Case& c : cases) {
        title.output_width = c.output_width;
        paint_framebuffer((uint32_t)c.output_width);
        uint32_t index = present(1);
        ASSERT_EQ((std::vector<int>{g_fake_backend.begins, g_fake_backend.ends, g_fake_backend.w, g_fake_backend.h}),
                  (std::vector<int>{1, 1, c.output_width, 224}));
        g_fake_backend.begins = g_fake_backend.ends = 0;
        int differing = 0, beyond_row = 0;
        for (int y = 0; y < 224; y++) {
            for (int x = 0; x < c.output_width; x++) differing += surface_pixel(x, y) != frame_pixel(x, y);
            for (int x = c.output_width; x < c.output_width + kSurfaceExtra; x++)
                beyond_row += surface_pixel(x, y) != 0xDEADBEEFu;
        }
        EXPECT_EQ(differing, 0) << c.output_width;
        EXPECT_EQ(beyond_row, 0) << "the copy wrote past the row, width " << c.output_width;
        EXPECT_TRUE(picture(index) == surface_rgb()) << "the per-present picture, width " << c.output_width;
    }
    // The log's CRC-32 is chained over the presented rows.
    FinishedFrame shown = {g_fake_backend.pixels.data(), g_fake_backend.w, g_fake_backend.h, g_fake_backend.pitch};
    uint32_t crc = 0;
    for (int y = 0; y < shown.height; y++)
        crc = crc32_update(crc, &g_fake_backend.pixels[(size_t)y * (shown.pitch / 4)], (uint64_t)shown.width * 4);
    std::string log = read_all(captures_dir().file("presents.csv"));
    char crc_text[16];
    snprintf(crc_text, sizeof crc_text, ",%08x,", crc);
    EXPECT_NE(log.rfind(crc_text), std::string::npos) << log;
}

TEST_F(Present, BlendingHappensInTheSamePassAndLeavesTheMachinesFrame) {
    g_config.frame_blend = 1;
    video_frame_blend_enable();
    title.output_width = 384;
    auto check = [&](const char* what, uint32_t (*expected)(int x, int y, const std::vector<uint32_t>& a,
                                                            const std::vector<uint32_t>& b),
                     const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t index) {
        int differing = 0;
        for (int y = 0; y < 224; y++)
            for (int x = 0; x < 384; x++) differing += surface_pixel(x, y) != expected(x, y, a, b);
        EXPECT_EQ(differing, 0) << what;
        EXPECT_TRUE(picture(index) == surface_rgb()) << what << ": the per-present picture";
    };
    auto snapshot = [] {
        std::vector<uint32_t> v(384 * 224);
        for (int y = 0; y < 224; y++)
            for (int x = 0; x < 384; x++) v[(size_t)y * 384 + x] = frame_pixel(x, y);
        return v;
    };
    auto first = [](int x, int y, const std::vector<uint32_t>& a, const std::vector<uint32_t>&) {
        return a[(size_t)y * 384 + x];
    };
    auto mixed = [](int x, int y, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        return average(a[(size_t)y * 384 + x], b[(size_t)y * 384 + x]);
    };

    paint_framebuffer(1);
    std::vector<uint32_t> a = snapshot();
    check("the first frame only fills the history", first, a, a, present(1));
    paint_framebuffer(2);
    std::vector<uint32_t> b = snapshot();
    check("the next frame is averaged with the last", mixed, a, b, present(2));
    EXPECT_TRUE(snapshot() == b) << "blending wrote into the machine's frame";
    // The same guest frame again blends with the history it left (b).
    paint_framebuffer(3);
    std::vector<uint32_t> c = snapshot();
    check("a repeated guest frame blends with the kept history", mixed, b, c, present(2));
}

}  // namespace
