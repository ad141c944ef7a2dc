// Where the OpenGL output puts the frame in the window.
#include "host/video_gl.h"

void gl_fit_rect(int32_t w, int32_t h, int32_t window_w, int32_t window_h, uint8_t mode, bool stretch, bool integer,
                 VideoRect* out) {
    const int32_t W = window_w > 1 ? window_w : 1, H = window_h > 1 ? window_h : 1;
    *out = VideoRect{0, 0, W, H};
    if (stretch || w < 1 || h < 1 || window_w < 1 || window_h < 1) return;
    static const int32_t kAspect[4][2] = {{7, 6}, {1, 1}, {1, 1}, {7, 8}};
    const int32_t* nd = kAspect[mode > 3 ? 0 : mode];
    double g = (double)w * nd[0] / nd[1];
    double scale = (double)W / g < (double)H / h ? (double)W / g : (double)H / h;
    if (integer && scale >= 1) scale = (double)(int32_t)scale;
    int32_t width = (int32_t)(g * scale + 0.5), height = (int32_t)(h * scale + 0.5);
    if (!integer) {
        // A leftover of less than about one frame pixel is filled.
        if (W > width && W - width <= (W + w - 1) / w) width = W;
        if (H > height && H - height <= (H + h - 1) / h) height = H;
    }
    *out = VideoRect{(W - width) / 2, (H - height) / 2, width, height};
}
