// The machine's framebuffer: the picture unit draws every frame into it at
// one fixed pitch, wide enough for the widest accepted frame, so a new frame
// size never moves or re-lays it; the host reads the finished frame from it.
#pragma once
#include <cstdint>

struct Snes;

constexpr int32_t kFramebufferMaxWidth = 1024;
constexpr int32_t kFramebufferMaxHeight = 240;
constexpr int32_t kFramebufferPitch = kFramebufferMaxWidth * 4;

// What the picture unit draws: the frame size, the widescreen margin on each
// side and the render-option word.
struct FrameGeometry {
    int32_t width;
    int32_t height;
    uint32_t margin;
    uint32_t render_options;
};

// One finished frame: width x height pixels (B, G, R, 0), rows pitch bytes apart.
struct FinishedFrame {
    const uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t pitch;
};

// Where the picture unit and the title's frame hooks draw.
uint32_t* snes_framebuffer();
// Keeps the geometry (at most the maximum size) and points the machine's
// picture unit at the framebuffer with it unless the unit already holds
// exactly that; a reset clears the margin, so it counts as a change. True
// when it re-pointed.
bool snes_set_frame_geometry(Snes* snes, const FrameGeometry& geometry);
FinishedFrame snes_finished_frame();
