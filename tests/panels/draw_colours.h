// What the last rendered frame drew in a given colour: the vertices whose
// red, green and blue match, with their alpha, read from Dear ImGui's draw
// data. Pages draw their own colours, so a test picks colours nothing else uses.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "launcher/panels/common/platform_descriptor.h"

struct ColouredVertex {
    ImVec2 pos;
    uint8_t alpha;
};

inline uint8_t colour_byte(float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); }

inline std::vector<ColouredVertex> vertices_in(const LauncherColour& c) {
    std::vector<ColouredVertex> out;
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return out;
    const ImU32 rgb = IM_COL32(colour_byte(c.r), colour_byte(c.g), colour_byte(c.b), 0);
    for (int l = 0; l < data->CmdListsCount; l++) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            if ((v.col & ~IM_COL32_A_MASK) == rgb)
                out.push_back({v.pos, static_cast<uint8_t>(v.col >> IM_COL32_A_SHIFT)});
        }
    }
    return out;
}

// How many of them have exactly this alpha (anti-aliased edges fade to 0).
inline int count_alpha(const std::vector<ColouredVertex>& vs, uint8_t alpha) {
    int n = 0;
    for (const ColouredVertex& v : vs) n += v.alpha == alpha;
    return n;
}

// Whether the last frame drew anything in exactly this colour, alpha too.
inline bool drew_colour(const LauncherColour& c) { return count_alpha(vertices_in(c), colour_byte(c.a)) > 0; }
