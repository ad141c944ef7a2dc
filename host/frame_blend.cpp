// Frame blending: each presented pixel is the per-byte average of this frame
// and the last one, kept in a history. The presenter blends while it copies
// the finished frame into the backend's surface, so blending costs no copy
// of its own.
#include <cstdio>
#include <cstdlib>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/video.h"
#include "runtime/common/host_log.h"

static FrameBlendHistory* g_blend_history = nullptr;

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

static bool blend_args_ok(const FrameBlendHistory* history, const uint32_t* src, int32_t src_pitch,
                          const uint32_t* dst, int32_t dst_pitch, int32_t w, int32_t h) {
    return history && src && dst && w >= 1 && h >= 1 && src_pitch >= w * 4 && dst_pitch >= w * 4;
}

static inline uint32_t average(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

static inline const uint32_t* row_at(const uint32_t* pixels, int32_t pitch, int32_t y) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + (size_t)y * pitch);
}

static inline uint32_t* row_at(uint32_t* pixels, int32_t pitch, int32_t y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + (size_t)y * pitch);
}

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

// dst gets src blended with the history (or src itself while the history is
// not valid) and the history gets src. -1 when refused: dst untouched.
static int blend_with_history(FrameBlendHistory* history, const uint32_t* src, int32_t src_pitch, uint32_t* dst,
                              int32_t dst_pitch, int32_t w, int32_t h) {
    if (!blend_args_ok(history, src, src_pitch, dst, dst_pitch, w, h) || !fit_history(history, w, h)) return -1;
    bool blended = history->valid != 0;
    for (int32_t y = 0; y < h; y++) {
        const uint32_t* in = row_at(src, src_pitch, y);
        uint32_t* out = row_at(dst, dst_pitch, y);
        uint32_t* prev = history->pixels + (size_t)y * w;
        for (int32_t x = 0; x < w; x++) {
            uint32_t cur = in[x];
            out[x] = blended ? average(prev[x], cur) : cur;
            prev[x] = cur;
        }
    }
    history->valid = 1;
    return blended ? 1 : 0;
}

// dst gets src averaged with the history, which stays as it is. -1 when
// refused, the history is not valid, or the size changed (the history is
// re-sized): dst untouched.
static int blend_again(FrameBlendHistory* history, const uint32_t* src, int32_t src_pitch, uint32_t* dst,
                       int32_t dst_pitch, int32_t w, int32_t h) {
    if (!blend_args_ok(history, src, src_pitch, dst, dst_pitch, w, h)) return -1;
    bool same_size = history->pixels && history->width == w && history->height == h;
    if (!same_size) {
        fit_history(history, w, h);
        return -1;
    }
    if (!history->valid) return -1;
    for (int32_t y = 0; y < h; y++) {
        const uint32_t* in = row_at(src, src_pitch, y);
        uint32_t* out = row_at(dst, dst_pitch, y);
        const uint32_t* prev = history->pixels + (size_t)y * w;
        for (int32_t x = 0; x < w; x++) out[x] = average(in[x], prev[x]);
    }
    return 1;
}

int video_frame_blend(FrameBlendHistory* history, uint32_t* pixels, int32_t w, int32_t h, int32_t pitch) {
    return blend_with_history(history, pixels, pitch, pixels, pitch, w, h) == 1 ? 1 : 0;
}

int video_frame_blend_in_place(FrameBlendHistory* history, uint32_t* pixels, int32_t w, int32_t h, int32_t pitch) {
    return blend_again(history, pixels, pitch, pixels, pitch, w, h) == 1 ? 1 : 0;
}

int video_frame_blend_present(const uint32_t* src, int32_t src_pitch, uint32_t* dst, int32_t dst_pitch, int32_t w,
                              int32_t h) {
    if (!g_config.frame_blend || !g_blend_history || (int64_t)w * h * 4 > kFrameBlendMaxBytes) return -1;
    // The same guest frame shown again blends with the history it already
    // left, so a repeated present does not fade towards itself.
    if (g_last_sim_frame == g_last_presented_frame)
        return blend_again(g_blend_history, src, src_pitch, dst, dst_pitch, w, h);
    g_last_presented_frame = g_last_sim_frame;
    return blend_with_history(g_blend_history, src, src_pitch, dst, dst_pitch, w, h);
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
