// The SDL renderer backend under the software renderer: a presented frame
// reaches the window unchanged at scale 1 and as whole pixel blocks when
// scaled by a whole number with nearest filtering; a letterboxed frame gets
// black borders whatever the window showed before.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/video.h"
#include "tests/host/sdl_hint.h"

namespace {

// Distinct colours in every channel, the unused byte set to show it is
// ignored.
uint32_t pattern(int x, int y) { return 0xFF000000u | (uint32_t)(x * 7 + y) << 16 | (uint32_t)(x ^ y) << 8 | (uint32_t)(y * 3); }

constexpr int kW = 256, kH = 224;

// A software-renderer backend on a dummy-driver window of w x h.
void start_backend(int w, int h, bool keep_aspect) {
    {
        // SDL reads the driver when its video starts: the hint goes with the
        // start, or a later case's video (an OpenGL window's) would be dummy.
        ScopedSdlHint driver(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    g_window = SDL_CreateWindow("video_sdl_test", 0, 0, w, h, 0);
    ASSERT_NE(g_window, nullptr) << SDL_GetError();
    g_config = HostConfig{};
    g_config.output_method = 1;  // software renderer
    g_config.ignore_aspect_ratio = keep_aspect ? 0 : 1;
    g_video_output_width = kW;
    g_video_output_height = kH;
    ASSERT_TRUE(video_sdl_init());
}

void present_pattern() {
    void* pixels = nullptr;
    int32_t pitch = 0;
    video_sdl_begin_frame(kW, kH, &pixels, &pitch);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + (size_t)y * pitch)[x] = pattern(x, y);
    video_sdl_end_frame();
}

uint32_t shown_rgb(SDL_Surface* shown, int x, int y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(shown->pixels) + (size_t)y * shown->pitch);
    uint8_t r, g, b;
    SDL_GetRGB(row[x], shown->format, &r, &g, &b);
    return (uint32_t)r << 16 | (uint32_t)g << 8 | b;
}

void stop_backend() {
    video_sdl_shutdown();
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(VideoSdl, SoftwareRendererKeepsThePicture) {
    struct Case {
        int scale;
    };
    const Case cases[] = {{1}, {2}, {3}};
    for (const Case& c : cases) {
        start_backend(kW * c.scale, kH * c.scale, false);
        present_pattern();
        SDL_Surface* shown = SDL_GetWindowSurface(g_window);
        ASSERT_NE(shown, nullptr);
        int wrong = 0;
        for (int y = 0; y < kH * c.scale && wrong < 5; y++)
            for (int x = 0; x < kW * c.scale && wrong < 5; x++) {
                uint32_t got = shown_rgb(shown, x, y), want = pattern(x / c.scale, y / c.scale) & 0xFFFFFF;
                if (got == want) continue;
                ADD_FAILURE() << "scale " << c.scale << " window (" << x << ", " << y << "): " << std::hex << got
                              << " instead of " << want;
                wrong++;
            }
        stop_backend();
    }
}

// 256 x 224 at the 8:7 pixel aspect in a 512 x 224 window: about 299
// columns in the middle, the rest border.
TEST(VideoSdl, LetterboxBordersAreClearedEachPresent) {
    start_backend(512, 224, true);
    SDL_Surface* shown = SDL_GetWindowSurface(g_window);
    ASSERT_NE(shown, nullptr);
    for (int round = 0; round < 2; round++) {
        SDL_FillRect(shown, nullptr, SDL_MapRGB(shown->format, 255, 255, 255));
        present_pattern();
        EXPECT_EQ(shown_rgb(shown, 0, 0), 0u) << "round " << round;
        EXPECT_EQ(shown_rgb(shown, 511, 223), 0u) << "round " << round;
        EXPECT_EQ(shown_rgb(shown, 256, 100), pattern(128, 100) & 0xFFFFFF) << "round " << round;
    }
    stop_backend();
}

// The backend scales the frame itself under the software renderer; the
// picture must be SDL's own nearest scaling of it, at whole and fractional
// scales, stretched or letterboxed: the reference is an SDL software
// renderer of its own drawing the same frame to the same place.
TEST(VideoSdl, ScaledPictureIsSdlsOwnScaling) {
    struct Case {
        int w, h;
        bool keep_aspect;
    };
    const Case cases[] = {{320, 240, true}, {320, 240, false}, {299, 224, true}, {700, 500, true},
                          {511, 447, false}, {640, 480, true}, {257, 225, false}, {1000, 300, true}};
    for (const Case& c : cases) {
        start_backend(c.w, c.h, c.keep_aspect);
        present_pattern();
        SDL_Surface* shown = SDL_GetWindowSurface(g_window);
        ASSERT_NE(shown, nullptr);

        SDL_Surface* reference = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(reference, nullptr);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(reference);
        SDL_Texture* frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
        std::vector<uint32_t> pixels((size_t)kW * kH);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) pixels[(size_t)y * kW + x] = pattern(x, y);
        SDL_UpdateTexture(frame, nullptr, pixels.data(), kW * 4);
        SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        VideoRect place = video_fit_rect(kW, kH, c.w, c.h, !c.keep_aspect, g_config.display_aspect);
        SDL_FRect dst = {(float)place.x, (float)place.y, (float)place.w, (float)place.h};
        SDL_RenderCopyF(renderer, frame, nullptr, &dst);
        SDL_RenderPresent(renderer);

        int wrong = 0;
        for (int y = 0; y < c.h && wrong < 5; y++)
            for (int x = 0; x < c.w && wrong < 5; x++) {
                uint32_t got = shown_rgb(shown, x, y), want = shown_rgb(reference, x, y);
                if (got == want) continue;
                ADD_FAILURE() << c.w << " x " << c.h << (c.keep_aspect ? " kept" : " stretched") << " window (" << x
                              << ", " << y << "): " << std::hex << got << " instead of " << want;
                wrong++;
            }
        SDL_DestroyTexture(frame);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(reference);
        stop_backend();
    }
}

}  // namespace
