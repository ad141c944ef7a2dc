// A Dear ImGui context with no window and no renderer: a fixed display
// size and a built font atlas, enough to lay out and draw into lists.
#pragma once

struct ImGuiContext;

struct HeadlessImGui {
    ImGuiContext* context;
    HeadlessImGui(float width = 1280.0f, float height = 800.0f);
    ~HeadlessImGui();
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;
    // NewFrame and one host window of the given size at the origin.
    void begin_frame(float window_width = 0.0f, float window_height = 0.0f);
    // Ends the window and renders the frame.
    void end_frame();
};
