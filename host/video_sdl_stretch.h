// The software renderer's nearest scaling of a frame to its place in the
// window, done in the present's own pass instead of by SDL, whose scaler
// costs several times as much per pixel. Which frame column and row each
// pixel of the place shows is asked of SDL itself, once per geometry, by
// letting it scale a frame of coordinates: the picture is SDL's own.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

struct SdlStretch {
    int32_t frame_w = 0, frame_h = 0;
    SDL_Rect place = {0, 0, 0, 0};
    std::vector<int32_t> columns;  // the frame column each column of the place shows
    std::vector<int32_t> rows;     // the frame row each row of the place shows
};

// The stretch of a frame_w x frame_h frame to the place (inside the
// renderer's output), from the renderer's own nearest scaling of a frame in
// the RGB888 format; false when SDL's picture is not one of whole frame
// columns and rows, or cannot be read back. The probe draws in the output,
// which the next present covers.
bool sdl_stretch_probe(SDL_Renderer* renderer, int32_t frame_w, int32_t frame_h, const SDL_Rect& place,
                       SdlStretch* out);
// The frame (rows frame_pitch bytes apart) scaled into a picture of the
// place's size (rows pitch bytes apart).
void sdl_stretch_apply(const SdlStretch& s, const uint32_t* frame, int32_t frame_pitch, uint32_t* picture,
                       int32_t pitch);
