// Video output: the backend table, the output geometry handed to the
// machine, the per-present pipeline, frame blending, window size and
// the renderer choice.
#pragma once
#include <cstdint>

#include "runtime/machine/framebuffer.h"

struct SDL_Window;

struct VideoBackendOps {
    bool (*init)();
    void (*shutdown)();
    void (*output_size)(int32_t* w, int32_t* h);
    void (*begin_frame)(int32_t w, int32_t h, void** pixels, int32_t* pitch);
    void (*end_frame)();
    void (*apply_settings)();
};
extern VideoBackendOps g_backend_ops;
extern const VideoBackendOps kVideoSdlOps;

// The largest frame any title may ask for: the machine's framebuffer holds it.
constexpr int32_t kVideoMaxWidth = kFramebufferMaxWidth;
constexpr int32_t kVideoMaxHeight = kFramebufferMaxHeight;
// Frames up to 800 x 240 are blended.
constexpr int64_t kFrameBlendMaxBytes = 768000;

extern int32_t g_video_output_width;
extern int32_t g_video_output_height;
extern int32_t g_widescreen_margin;
extern uint32_t g_render_options;

struct VideoRect {
    int32_t x, y, w, h;
};
// Where a w x h frame goes in an E x D output (letterboxed by the display
// aspect unless ignored).
VideoRect video_fit_rect(int32_t w, int32_t h, int32_t out_w, int32_t out_h, bool ignore_aspect,
                         uint8_t display_aspect);
// The accepted frame size for a request (256 x 224 for what is refused).
void video_accept_frame_size(int32_t* w, int32_t* h, bool widescreen_capable);

// The flags the SDL output's window needs for the render driver SDL will
// pick (an OpenGL one asks for its context); the driver index to create
// the renderer in that window with, -1 for SDL's own choice.
uint32_t video_sdl_window_flags();
int video_sdl_driver_index(SDL_Window* window);
bool video_sdl_init();
void video_sdl_shutdown();
void video_sdl_output_size(int32_t* w, int32_t* h);
void video_sdl_begin_frame(int32_t w, int32_t h, void** pixels, int32_t* pitch);
void video_sdl_end_frame();
void video_sdl_apply_settings();
const char* video_sdl_renderer_name();

struct HostConfig;
// Re-applies what differs between before and the current configuration.
void host_apply_changed_settings(const HostConfig& before);

void video_update_output_geometry();
void video_present_frame();
// Blends the on-screen display into a frame whose rows lie pitch bytes apart.
void video_draw_osd(uint32_t* pixels, int32_t pitch, int32_t w, int32_t h, int32_t divisor);
// The composed game picture for a thumbnail; false without a compose hook or room.
bool video_capture_thumbnail_frame(uint32_t* pixels, int32_t capacity, int32_t* w, int32_t* h);
// The window's size at scale 1 for an output width (the title's hooks,
// else 5/4 of it by 240), and for the output the game starts with.
void video_window_base_size(int32_t output_width, int32_t* w, int32_t* h);
void video_start_window_base_size(int32_t* w, int32_t* h);
// One scale up (+1) or down (-1), or the current one again (0).
void video_set_window_scale(int32_t delta);
// Shift and a double click: the window's frame off or on again.
void video_toggle_window_border();
// The window scales go up to this, and no further than the screen takes.
constexpr int32_t kLargestWindowScale = 10;
// The largest scale whose game window, with a usual frame, fits the first
// screen's usable area (kLargestWindowScale when it is not known); at least 1.
int32_t video_largest_start_scale();
// The scale the first window opens at for a wanted one: the largest that
// fits (video_largest_start_scale()) when the wanted one is larger.
int32_t video_start_scale(int32_t wanted, int32_t largest);
int video_window_hit_test(int x, int y, int w, int h, bool fullscreen, bool ctrl_held);
int32_t video_vsync_choice();
double video_title_refresh_hz();
double video_display_refresh_hz();
void video_request_screenshot();
// The screenshot, present log and per-present pictures of the picture just
// presented.
void video_capture_presented(const FinishedFrame& shown);
bool video_write_ppm(const char* path, const uint32_t* pixels, int32_t pitch, int32_t w, int32_t h, uint32_t frame,
                     bool verbose);

struct RendererEntry {
    char name[32];
    char display_name[32];
};
void video_renderer_display_name();
// The display names of that list (built on first use) and their count.
const char* const* video_renderer_labels(int* count);
// The renderer row the settings choose; 0 (Auto), said when asked, when
// this build has no such renderer.
int video_renderer_available(bool report_missing = true);
// Sets the output (0 SDL, 1 SDL software, 2 OpenGL), unless the settings
// already choose it, without a Renderer that would override it.
void video_choose_output_method(uint8_t method);
void video_choose_renderer(int index);

struct FrameBlendHistory {
    uint32_t* pixels;
    int64_t capacity;
    int32_t width;
    int32_t height;
    int32_t valid;
};
FrameBlendHistory* video_frame_blend_create();
void video_frame_blend_free(FrameBlendHistory* history);
void video_frame_blend_reset(FrameBlendHistory* history);
int video_frame_blend(FrameBlendHistory* history, uint32_t* pixels, int32_t w, int32_t h, int32_t pitch);
int video_frame_blend_in_place(FrameBlendHistory* history, uint32_t* pixels, int32_t w, int32_t h, int32_t pitch);
// One present's blending when FrameBlend is on: the frame in src, blended
// with the active history, lands in dst (src may be dst). -1 when dst was
// not written (blending off, too large, refused).
int video_frame_blend_present(const uint32_t* src, int32_t src_pitch, uint32_t* dst, int32_t dst_pitch, int32_t w,
                              int32_t h);
void video_frame_blend_enable();
void video_frame_blend_shutdown();
bool video_frame_blend_allocated();
// Forgets the active blend history (after a state load or reset).
void video_frame_blend_reset_active();
