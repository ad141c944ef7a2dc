// The present's own nearest scaling for the software renderer (see the
// header): the probe that asks SDL where each pixel of the place comes
// from, and the copy through its answer.
#include "host/video_sdl_stretch.h"

#include <cstring>

namespace {

// A frame pixel's coordinates as its colour: column in the low 12 bits, row
// in the next 12, within the 24 colour bits of RGB888.
constexpr uint32_t kCoordinateBits = 12, kCoordinateMask = (1u << kCoordinateBits) - 1;

uint32_t coordinate_colour(int32_t x, int32_t y) { return (uint32_t)y << kCoordinateBits | (uint32_t)x; }

// The coordinate frame in a texture of the renderer, drawn to the place.
bool draw_probe(SDL_Renderer* renderer, int32_t frame_w, int32_t frame_h, const SDL_Rect& place) {
    SDL_Texture* probe = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame_w,
                                           frame_h);
    if (!probe) return false;
    SDL_SetTextureBlendMode(probe, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(probe, SDL_ScaleModeNearest);
    void* pixels = nullptr;
    int pitch = 0;
    bool drawn = SDL_LockTexture(probe, nullptr, &pixels, &pitch) == 0;
    if (drawn) {
        for (int32_t y = 0; y < frame_h; y++) {
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + (size_t)y * pitch);
            for (int32_t x = 0; x < frame_w; x++) row[x] = coordinate_colour(x, y);
        }
        SDL_UnlockTexture(probe);
        SDL_FRect dst = {(float)place.x, (float)place.y, (float)place.w, (float)place.h};
        drawn = SDL_RenderCopyF(renderer, probe, nullptr, &dst) == 0;
    }
    SDL_DestroyTexture(probe);
    return drawn;
}

// One row of the place from its frame row. Out of line, so that the frame
// row is one pointer the loop indexes, not a sum it makes again per pixel.
__attribute__((noinline)) void stretch_row(const uint32_t* in, const int32_t* columns, uint32_t* out, int32_t w) {
#pragma GCC unroll 4
    for (int32_t x = 0; x < w; x++) out[x] = in[columns[x]];
}

}  // namespace

bool sdl_stretch_probe(SDL_Renderer* renderer, int32_t frame_w, int32_t frame_h, const SDL_Rect& place,
                       SdlStretch* out) {
    if (frame_w < 1 || frame_h < 1 || (uint32_t)frame_w > kCoordinateMask || (uint32_t)frame_h > kCoordinateMask ||
        place.w < 1 || place.h < 1 || !draw_probe(renderer, frame_w, frame_h, place))
        return false;
    std::vector<uint32_t> shown((size_t)place.w * place.h);
    if (SDL_RenderReadPixels(renderer, &place, SDL_PIXELFORMAT_RGB888, shown.data(), place.w * 4) != 0) return false;
    SdlStretch s;
    s.frame_w = frame_w;
    s.frame_h = frame_h;
    s.place = place;
    s.columns.resize(place.w);
    s.rows.resize(place.h);
    for (int32_t x = 0; x < place.w; x++) s.columns[x] = (int32_t)(shown[x] & kCoordinateMask);
    for (int32_t y = 0; y < place.h; y++)
        s.rows[y] = (int32_t)((shown[(size_t)y * place.w] >> kCoordinateBits) & kCoordinateMask);
    for (int32_t y = 0; y < place.h; y++)
        for (int32_t x = 0; x < place.w; x++) {
            uint32_t colour = shown[(size_t)y * place.w + x] & 0xFFFFFF;
            if (s.columns[x] >= frame_w || s.rows[y] >= frame_h || colour != coordinate_colour(s.columns[x], s.rows[y]))
                return false;
        }
    *out = std::move(s);
    return true;
}

void sdl_stretch_apply(const SdlStretch& s, const uint32_t* frame, int32_t frame_pitch, uint32_t* picture,
                       int32_t pitch) {
    const uint8_t* frame_bytes = reinterpret_cast<const uint8_t*>(frame);
    uint8_t* out_row = reinterpret_cast<uint8_t*>(picture);
    for (int32_t y = 0; y < s.place.h; y++, out_row += pitch) {
        uint32_t* out = reinterpret_cast<uint32_t*>(out_row);
        // A row that shows the same frame row as the one above is its copy.
        if (y > 0 && s.rows[y] == s.rows[y - 1]) {
            memcpy(out, out_row - pitch, (size_t)s.place.w * 4);
            continue;
        }
        const uint32_t* in = reinterpret_cast<const uint32_t*>(frame_bytes + (size_t)s.rows[y] * frame_pitch);
        stretch_row(in, s.columns.data(), out, s.place.w);
    }
}
