/*
 * Owns the one static pixel buffer and the last requested frame geometry. Setting a geometry
 * stores it first, then re-points the picture unit only when its state differs; the finished frame
 * is described from the stored geometry.
 */
#include "runtime/machine/framebuffer.h"

#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_widescreen.h"

static uint32_t g_framebuffer[kFramebufferMaxWidth * kFramebufferMaxHeight];
static FrameGeometry g_geometry = {256, 224, 0, 0};

uint32_t* snes_framebuffer() { return g_framebuffer; }

static bool ppu_holds(const Ppu* ppu, const FrameGeometry& g) {
    // An oversized margin is compared at PPU_MAX_MARGIN, so a unit already holding that maximum
    // counts as unchanged.
    uint32_t margin = g.margin > (uint32_t)PPU_MAX_MARGIN ? (uint32_t)PPU_MAX_MARGIN : g.margin;
    return ppu->framebuffer == g_framebuffer && ppu->pitch == (uint32_t)kFramebufferPitch &&
           ppu->options == g.render_options && ppu->ws_margin == margin;
}

bool snes_set_frame_geometry(Snes* snes, const FrameGeometry& geometry) {
    g_geometry = geometry;
    Ppu* ppu = snes ? snes->ppu : nullptr;
    if (!ppu || ppu_holds(ppu, geometry)) return false;
    ppu_set_output(ppu, g_framebuffer, (uint32_t)kFramebufferPitch, geometry.render_options);
    ppu_set_widescreen_margin(ppu, geometry.margin);
    return true;
}

FinishedFrame snes_finished_frame() {
    return FinishedFrame{g_framebuffer, g_geometry.width, g_geometry.height, kFramebufferPitch};
}
