// One SDL2 window with an OpenGL 3.3 context and Dear ImGui's SDL2 and
// OpenGL3 backends on it, in the title launcher's fonts and colours; a panel
// is drawn alone in it for a few frames and the last frame read back.
#include <GL/gl.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "launcher/launcher_page_ui.h"
#include "launcher/panels/common/platform_descriptor.h"
#include "tests/support/panel_shots.h"

struct PanelShotWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* gui = nullptr;
    bool sdl_backend = false, gl_backend = false;
    LauncherFonts fonts = {};
    LauncherStyle style = {};
    int width = 0, height = 0;
};

namespace {

// Growing children take their measured height on the second frame; the
// third shows the settled layout.
constexpr int kFramesPerShot = 3;

LauncherStyle launcher_look() {
    LauncherStyle s = {};
    s.accent_colour = {1.0f, 0.463f, 0.0f, 1.0f};
    s.header_colour = {1.0f, 0.62f, 0.25f, 1.0f};
    s.text_colour = {0.95f, 0.96f, 0.98f, 1.0f};
    s.muted_colour = {0.50f, 0.58f, 0.68f, 1.0f};
    s.ok_colour = {0.35f, 0.85f, 0.45f, 1.0f};
    s.warn_colour = {1.0f, 0.38f, 0.30f, 1.0f};
    s.free_colour = {0.094f, 0.141f, 0.231f, 1.0f};
    s.free_hover_colour = {0.137f, 0.20f, 0.322f, 1.0f};
    s.outline_colour = {0.141f, 0.20f, 0.314f, 1.0f};
    s.selected_text_colour = {0.05f, 0.07f, 0.12f, 1.0f};
    s.art_body_colour = {0.20f, 0.22f, 0.27f, 1.0f};
    s.art_label_colour = {0.85f, 0.86f, 0.88f, 1.0f};
    s.art_groove_colour = {0.14f, 0.15f, 0.19f, 1.0f};
    s.art_window_colour = {0.05f, 0.06f, 0.08f, 1.0f};
    s.item_spacing = 12.0f;
    s.column_gap = 16.0f;
    s.label_gap = 8.0f;
    s.frame_rounding = 6.0f;
    return s;
}

// Mesa's driver is unloaded with the last context, and what its globals
// still point to would then read as leaks: it stays loaded to the end.
int keep_loaded(dl_phdr_info* info, size_t, void*) {
    if (std::strstr(info->dlpi_name, "/dri/")) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

void pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
}

}  // namespace

PanelShotWindow* panel_shot_window_open(int width, int height, std::string* why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *why = std::string("SDL video: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    auto* w = new PanelShotWindow;
    w->width = width;
    w->height = height;
    w->window = SDL_CreateWindow("panel shots", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (w->window) w->gl = SDL_GL_CreateContext(w->window);
    if (!w->gl) {
        *why = std::string("OpenGL window: ") + SDL_GetError();
        panel_shot_window_close(w);
        return nullptr;
    }
    dl_iterate_phdr(keep_loaded, nullptr);
    SDL_GL_MakeCurrent(w->window, w->gl);
    SDL_GL_SetSwapInterval(0);
    w->gui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    launcher_ui_load_fonts(&w->fonts, 1.0f);
    launcher_ui_apply_style(1.0f);
    w->sdl_backend = ImGui_ImplSDL2_InitForOpenGL(w->window, w->gl);
    w->gl_backend = w->sdl_backend && ImGui_ImplOpenGL3_Init("#version 330");
    if (!w->gl_backend) {
        *why = "the Dear ImGui backends did not start";
        panel_shot_window_close(w);
        return nullptr;
    }
    w->style = launcher_look();
    g_launcher_style = &w->style;
    return w;
}

void panel_shot_window_close(PanelShotWindow* w) {
    if (!w) return;
    g_launcher_style = nullptr;
    if (w->gl_backend) ImGui_ImplOpenGL3_Shutdown();
    if (w->sdl_backend) ImGui_ImplSDL2_Shutdown();
    if (w->gui) ImGui::DestroyContext(w->gui);
    if (w->gl) SDL_GL_DeleteContext(w->gl);
    if (w->window) SDL_DestroyWindow(w->window);
    SDL_Quit();
    delete w;
}

bool panel_shot_take(PanelShotWindow* w, LauncherContext* ctx, const LauncherPanel* panel, const char* scope,
                     float width, RgbPicture* out, std::string* why) {
    float bottom = 0.0f;
    for (int frame = 0; frame < kFramesPerShot; frame++) {
        pump_events();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // Wherever the X pointer is, nothing is hovered.
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, (float)w->height));
        // A host window of its own per shot: no layout memory crosses over.
        // No border: a panel that draws nothing leaves a picture of one colour.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin(scope, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        panel->draw(ctx, &w->style);
        bottom = ImGui::GetCursorScreenPos().y + ImGui::GetStyle().WindowPadding.y;
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, w->width, w->height);
        glClearColor(kShotClearColour[0] / 255.0f, kShotClearColour[1] / 255.0f, kShotClearColour[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (frame + 1 < kFramesPerShot) SDL_GL_SwapWindow(w->window);
    }
    int shot_width = std::min(w->width, (int)std::ceil(width));
    int shot_height = std::clamp((int)std::ceil(bottom), 1, w->height);
    std::vector<uint8_t> rows((size_t)shot_width * w->height * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, shot_width, w->height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    SDL_GL_SwapWindow(w->window);
    if (glGetError() != GL_NO_ERROR) {
        *why = "reading the framebuffer failed";
        return false;
    }
    // OpenGL rows run bottom to top.
    out->width = shot_width;
    out->height = shot_height;
    out->rgb.resize((size_t)shot_width * shot_height * 3);
    const size_t stride = (size_t)shot_width * 3;
    for (int y = 0; y < shot_height; y++)
        std::memcpy(&out->rgb[y * stride], &rows[(size_t)(w->height - 1 - y) * stride], stride);
    return true;
}
