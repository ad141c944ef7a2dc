/*
 * Sets up a Dear ImGui context for tests and wraps the caller's widgets in one frame and one host
 * window, so every begin_frame needs its end_frame before the next.
 */
#include "tests/panels/headless_imgui.h"

#include <imgui.h>

HeadlessImGui::HeadlessImGui(float width, float height) {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from reading or writing its settings and log files during a test run.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which has to be done before the first NewFrame.
    // The pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

HeadlessImGui::~HeadlessImGui() { ImGui::DestroyContext(context); }

void HeadlessImGui::begin_frame(float window_width, float window_height) {
    ImGui::NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(window_width > 0 ? window_width : io.DisplaySize.x,
                                    window_height > 0 ? window_height : io.DisplaySize.y));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
}

void HeadlessImGui::end_frame() {
    ImGui::End();
    ImGui::Render();
}
