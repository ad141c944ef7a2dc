// Window size and hit test, refresh rates, vsync and renderer choice.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/osd.h"
#include "host/video.h"
#include "runtime/common/host_log.h"
#include "runtime/exec/title_descriptor.h"

// Sizes and places the game window in whole multiples of a base size, classifies pointer positions
// for SDL's window hit test, and turns the config into a vsync value and a renderer. A size change
// runs from the base size (title hooks or built-in defaults) through the largest scale that fits
// the usable display area to a resize and, where needed, a move. The renderer functions share one
// table, built on first use, and callers refer to its entries by index. Chosen renderers end up in
// g_config, the current scale in g_window_scale.
void video_window_base_size(int32_t output_width, int32_t* w, int32_t* h) {
    const TitleDescriptor* t = g_title_descriptor;
    // Without a hook the width is stretched by 5/4, and the +2 rounds to the nearest whole number:
    // 256 gives 1282 / 4 = 320, which with the default height makes 320 x 240.
    int32_t base_w = t && t->window_width_hook ? t->window_width_hook(output_width) : (output_width * 5 + 2) / 4;
    int32_t base_h = t && t->window_height_hook ? t->window_height_hook() : 240;
    *w = base_w < 1 ? 1 : base_w;
    *h = base_h < 1 ? 1 : base_h;
}

void video_start_window_base_size(int32_t* w, int32_t* h) {
    const TitleDescriptor* t = g_title_descriptor;
    // Before a game runs, the title's declared width stands in for the live output width; 256 is
    // used when there is no title or its width is below 1.
    video_window_base_size(t && t->output_width >= 1 ? t->output_width : 256, w, h);
}

// A key that asks for a larger window than there is room for says so.
static void say_largest(int32_t scale, bool screen_known) {
    if (screen_known) {
        host_log("window scale: %dx is the largest that fits the screen", scale);
        osd_show_toast("Largest window for this screen", 2000);
    } else {
        host_log("window scale: %dx is the largest", scale);
        osd_show_toast("Largest window scale", 2000);
    }
}

// The window's frame before a window manager says what it draws: a title bar
// and thin edges.
constexpr int kGuessedFrameTop = 31, kGuessedFrameEdge = 1;

// Divides the space left after the frame by the base size and takes the tighter axis. With 1920 x
// 1040 usable, a 320 x 240 base and the guessed frame, the width allows 1918 / 320 = 5 and the
// height 1008 / 240 = 4, so 4 is the result before the cap. The base sizes must be at least 1,
// which video_window_base_size ensures.
static int32_t largest_scale_within(const SDL_Rect& usable, int32_t base_w, int32_t base_h, int top, int left,
                                    int bottom, int right) {
    // The whole window, its frame included, inside the usable area.
    int32_t by_w = (usable.w - left - right) / base_w;
    int32_t by_h = (usable.h - bottom - top) / base_h;
    int32_t largest = by_w < by_h ? by_w : by_h;
    // An area too small for even one base size gives 0 or less, which becomes 1.
    return largest < 1 ? 1 : largest > kLargestWindowScale ? kLargestWindowScale : largest;
}

// Along one axis, where the window's inside starts so that it lies, with
// the frame before and after it, within the span: where it starts now when
// that fits, else the nearest place that does (the leading edge when the
// span is too short).
static int inside_span(int start, int size, int before, int after, int span_start, int span_length) {
    // The furthest start that still leaves room for the frame after the window. A 640 wide window
    // at 1500 in a span of 1920 with edges of 1 is pulled back to 1920 - 1 - 640 = 1279.
    int last = span_start + span_length - after - size;
    start = start < last ? start : last;
    // The leading edge is applied last, so it wins when both limits cannot be met.
    return start > span_start + before ? start : span_start + before;
}

// Works without a window: it measures display 0 and uses the guessed frame, as there is no real
// one to ask about.
int32_t video_largest_start_scale() {
    int32_t base_w = 1, base_h = 1;
    video_start_window_base_size(&base_w, &base_h);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return kLargestWindowScale;
    return largest_scale_within(usable, base_w, base_h, kGuessedFrameTop, kGuessedFrameEdge, kGuessedFrameEdge,
                                kGuessedFrameEdge);
}

// Limits only the upper end: 5 wanted with 4 as the largest gives 4, while 2 stays 2.
int32_t video_start_scale(int32_t wanted, int32_t largest) { return wanted > largest ? largest : wanted; }

// A size key where the window's size is the screen's or the window
// manager's says why nothing changed.
static void say_no_window_size(uint32_t flags) {
    if (flags & SDL_WINDOW_FULLSCREEN) osd_show_toast("No window size in fullscreen", 2000);
    else if (flags & SDL_WINDOW_MAXIMIZED) osd_show_toast("No window size while maximized", 2000);
}

// Moves the scale by delta steps and resizes the window to match. A delta of 0 applies the current
// scale again, still limited to what fits, and shows no toast.
void video_set_window_scale(int32_t delta) {
    if (!g_window) return;
    uint32_t flags = SDL_GetWindowFlags(g_window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) {
        if (delta != 0) say_no_window_size(flags);
        return;
    }
    int32_t base_w = 1, base_h = 1;
    video_window_base_size(g_video_output_width, &base_w, &base_h);
    int32_t largest = kLargestWindowScale;
    int display = SDL_GetWindowDisplayIndex(g_window);
    SDL_Rect usable;
    // usable is filled in only when this is true, so the later uses of it depend on bounds.
    bool bounds = display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0;
    int top = kGuessedFrameTop, left = kGuessedFrameEdge, bottom = kGuessedFrameEdge, right = kGuessedFrameEdge;
    if (bounds) {
        // SDL zeroes the border sizes when it cannot tell them, so the guesses have to be put back
        // after a failure.
        if (SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right) != 0)
            top = kGuessedFrameTop, left = bottom = right = kGuessedFrameEdge;
        largest = largest_scale_within(usable, base_w, base_h, top, left, bottom, right);
    }
    int32_t scale = g_window_scale + delta;
    if (scale > largest) scale = largest;
    if (scale < 2) scale = 1;
    int32_t w = base_w * scale, h = base_h * scale;
    // Compares the limited scale with the old one to see whether the key had any effect. At scale
    // 4 with 4 as the largest, +1 is cut back to 4 and the limit is reported. If the largest has
    // dropped to 3, the same key shrinks the window and still reports the limit.
    if (delta > 0 && scale <= g_window_scale) {
        say_largest(scale, bounds);
    } else if (delta < 0 && scale >= g_window_scale) {
        osd_show_toast("Smallest window", 2000);
    } else if (delta != 0) {
        char text[48];
        snprintf(text, sizeof text, "Window %dx (%d x %d)", scale, w, h);
        osd_show_toast(text, 2000);
    }
    g_window_scale = (uint8_t)scale;
    // The window keeps its place (its top-left corner), moved only as far
    // as its frame must to lie inside the usable area.
    int x = 0, y = 0;
    // The position is read before the resize, so the fit is worked out from where the window
    // stood.
    SDL_GetWindowPosition(g_window, &x, &y);
    SDL_SetWindowSize(g_window, w, h);
    if (!bounds) return;
    int fit_x = inside_span(x, w, left, right, usable.x, usable.w);
    int fit_y = inside_span(y, h, top, bottom, usable.y, usable.h);
    if (fit_x != x || fit_y != y) SDL_SetWindowPosition(g_window, fit_x, fit_y);
}

void video_toggle_window_border() {
    if (!g_window) return;
    if (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) {
        osd_show_toast("No window border in fullscreen", 2000);
        return;
    }
    // The flag in g_window_flags is the remembered state, and the window is then set from it
    // rather than the other way round.
    g_window_flags ^= SDL_WINDOW_BORDERLESS;
    bool bordered = !(g_window_flags & SDL_WINDOW_BORDERLESS);
    SDL_SetWindowBordered(g_window, bordered ? SDL_TRUE : SDL_FALSE);
    osd_show_toast(bordered ? "Window border on" : "Window border off", 2000);
}

// Corners are tested before edges, since a point in a corner also lies in two edge bands. With a
// width of 640, x from 0 to 19 is the left band and x from 620 up is the right one. Holding Ctrl
// makes the whole window draggable, bands included.
int video_window_hit_test(int x, int y, int w, int h, bool fullscreen, bool ctrl_held) {
    if (fullscreen) return SDL_HITTEST_NORMAL;
    if (ctrl_held) return SDL_HITTEST_DRAGGABLE;
    const int band = 20;
    bool left = x < band, right = x >= w - band, top = y < band, bottom = y >= h - band;
    if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
    if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
    if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    if (top) return SDL_HITTEST_RESIZE_TOP;
    if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
    if (left) return SDL_HITTEST_RESIZE_LEFT;
    if (right) return SDL_HITTEST_RESIZE_RIGHT;
    return SDL_HITTEST_NORMAL;
}

// Returns 0 for "no rate of its own", which covers a missing title, a missing hook and a hook
// result that is not positive.
double video_title_refresh_hz() {
    const TitleDescriptor* t = g_title_descriptor;
    if (!t || !t->refresh_hook) return 0;
    double r = t->refresh_hook(0);
    return r > 0 ? r : 0;
}

// Falls back to 60 whenever SDL cannot name a rate; SDL reports 0 for an unspecified one.
double video_display_refresh_hz() {
    if (!g_window) return 60.0;
    int display = SDL_GetWindowDisplayIndex(g_window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return 60.0;
    return mode.refresh_rate;
}

// A title with its own refresh rate, or a disabled frame delay, turns vsync off whatever the
// setting says. Otherwise 2 becomes -1, SDL's swap interval for adaptive vsync, and other nonzero
// settings become 1.
int32_t video_vsync_choice() {
    if (video_title_refresh_hz() > 0 || g_config.disable_frame_delay) return 0;
    if (g_config.vsync == 0) return 0;
    return g_config.vsync == 2 ? -1 : 1;
}

// ---- Renderer list ----

static RendererEntry g_renderers[12];
// Points into the entries of g_renderers, which are static, so the labels handed out stay valid.
static const char* g_renderer_display_names[12];
static int g_renderer_count = 0;

static const char* display_name_of(const char* id) {
    static const char* const kNames[][2] = {{"direct3d", "Direct3D 9"}, {"direct3d11", "Direct3D 11"},
                                            {"direct3d12", "Direct3D 12"}, {"vulkan", "Vulkan"},
                                            {"metal", "Metal"},           {"gpu", "SDL3_GPU"},
                                            {"software", "Software"}};
    for (const auto& n : kNames)
        if (!strcmp(id, n[0])) return n[1];
    return id;
}

// Does not check for room; the caller must keep g_renderer_count below 12.
static void add_renderer(const char* id, const char* display) {
    RendererEntry* e = &g_renderers[g_renderer_count];
    snprintf(e->name, sizeof e->name, "%.31s", id);
    snprintf(e->display_name, sizeof e->display_name, "%.31s", display);
    g_renderer_display_names[g_renderer_count] = e->display_name;
    g_renderer_count++;
}

// Builds the table and returns nothing. A nonzero count means it is already built, so the other
// renderer functions call it freely. "auto" must come first, because index 0 is the fallback
// elsewhere.
void video_renderer_display_name() {
    if (g_renderer_count) return;
    add_renderer("auto", "Auto");
    add_renderer("opengl", "OpenGL");
    for (int i = 0; i < SDL_GetNumRenderDrivers() && g_renderer_count < 12; i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0 || !info.name || !*info.name) continue;
        // OpenGL already has its fixed entry, and the ES drivers are left off the list.
        if (!strcmp(info.name, "opengl") || !strcmp(info.name, "opengles2") || !strcmp(info.name, "opengles")) continue;
        add_renderer(info.name, display_name_of(info.name));
    }
}

const char* const* video_renderer_labels(int* count) {
    video_renderer_display_name();
    *count = g_renderer_count;
    return g_renderer_display_names;
}

// Returns the table index of the configured renderer, not a yes or no; 0 means Auto, either chosen
// or as the fallback.
int video_renderer_available(bool report_missing) {
    video_renderer_display_name();
    const char* id = config_renderer_choice(g_config);
    for (int i = 0; i < g_renderer_count; i++)
        if (!strcmp(g_renderers[i].name, id)) return i;
    if (report_missing && strcmp(id, "auto"))
        printf("[video] Renderer '%s' is not available in this build; using Auto\n", id);
    return 0;
}

void video_choose_output_method(uint8_t method) {
    // A Renderer of another output would override the choice.
    const char* id = method == 2 ? "opengl" : method == 1 ? "software" : "auto";
    // When the configured choice already comes to this id, nothing is touched, so a matching
    // renderer setting survives.
    if (!strcmp(config_renderer_choice(g_config), id)) return;
    g_config.output_method = method;
    snprintf(g_config.renderer, sizeof g_config.renderer, "auto");
}

// An index outside the table counts as 0, Auto. The renderer name and output_method are set
// together so that they agree.
void video_choose_renderer(int index) {
    video_renderer_display_name();
    if (index < 0 || index >= g_renderer_count) index = 0;
    const char* id = g_renderers[index].name;
    snprintf(g_config.renderer, sizeof g_config.renderer, "%.31s", id);
    g_config.output_method = !strcmp(id, "opengl") ? 2 : !strcmp(id, "software") ? 1 : 0;
    if (strcmp(id, "auto")) SDL_SetHint(SDL_HINT_RENDER_DRIVER, id);
}
