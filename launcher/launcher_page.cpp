// launcher_main: the title launcher page's life - settings and ROM read
// first, then its own window with an OpenGL 3.3 context and a Dear ImGui
// frame loop, then everything closed before the files are written.
#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cstdio>

#include "launcher/launcher.h"
#include "launcher/launcher_catalogue.h"
#include "launcher/launcher_page_ui.h"
#include "launcher/launcher_window_title.h"

namespace {

struct DesktopMode {
    int width, height, refresh;
};

DesktopMode desktop_mode() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return DesktopMode{1920, 1080, 60};
    return DesktopMode{mode.w, mode.h, mode.refresh_rate > 0 ? mode.refresh_rate : 60};
}

SDL_Window* open_window(const char* title, const DesktopMode& desktop) {
    const uint32_t gl = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desktop.width,
                                          desktop.height, gl | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window) return window;
    std::fprintf(stderr, "[Launcher] Fullscreen window failed (%s); trying 1280x720\n", SDL_GetError());
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, gl);
}

void toggle_fullscreen(SDL_Window* window, float s) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, (int)(1280 * s), (int)(720 * s));
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
}

void handle_event(const SDL_Event& e, LauncherUi* ui, LauncherPage* page) {
    if (e.type == SDL_QUIT) {
        page->result = kLauncherQuit;
        page->running = false;
        return;
    }
    if (e.type != SDL_KEYDOWN) return;
    switch (e.key.keysym.sym) {
    case SDLK_RETURN:
        // Alt+Return switches the window, as the footer says.
        if (e.key.keysym.mod & KMOD_ALT) toggle_fullscreen(ui->window, ui->s);
        else launcher_ui_confirm(ui, page);
        break;
    case SDLK_KP_ENTER: launcher_ui_confirm(ui, page); break;
    case SDLK_ESCAPE:
        page->result = kLauncherQuit;
        page->running = false;
        break;
    case SDLK_F11: toggle_fullscreen(ui->window, ui->s); break;
    default: break;
    }
}

void render(SDL_Window* window) {
    ImGui::Render();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.047f, 0.071f, 0.122f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
}

// Fonts are rasterised at the scale's sizes: a new scale needs new ones.
void set_scale(LauncherUi* ui, float s) {
    ui->s = s;
    ImGui::GetIO().Fonts->Clear();
    launcher_ui_load_fonts(&ui->fonts, s);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    ImGui::GetStyle() = ImGuiStyle();
    launcher_ui_apply_style(s);
}

// The page changes only with the player's input, and Dear ImGui settles a
// layout over a few frames: it draws every refresh while the player acts
// and for a moment after, and otherwise waits for the next event, so that
// a page left open costs next to nothing (each frame was a whole redraw).
// A field being typed in keeps drawing, for its blinking cursor; waiting,
// the page still looks again twice a second.
constexpr uint32_t kSettleMs = 1000;
constexpr uint32_t kIdleWakeMs = 500;

void take_event(const SDL_Event& e, LauncherUi* ui, LauncherPage* page) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (page->running) handle_event(e, ui, page);
}

void run_frames(LauncherUi* ui, LauncherPage* page) {
    SDL_Cursor* hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    SDL_Cursor* shown = nullptr;
    const uint32_t period_ms = 1000u / (uint32_t)(ui->desktop_refresh > 0 ? ui->desktop_refresh : 60);
    uint32_t last_event = SDL_GetTicks();
    while (page->running) {
        SDL_Event e;
        bool idle = SDL_GetTicks() - last_event > kSettleMs && !ImGui::GetIO().WantTextInput;
        if (idle && SDL_WaitEventTimeout(&e, kIdleWakeMs)) {
            take_event(e, ui, page);
            last_event = SDL_GetTicks();
        }
        uint32_t start = SDL_GetTicks();
        while (SDL_PollEvent(&e)) {
            take_event(e, ui, page);
            last_event = start;
        }
        int w = 0, h = 0;
        SDL_GetWindowSize(ui->window, &w, &h);
        float scale = launcher_ui_scale(w, h);
        if (scale != ui->s) set_scale(ui, scale);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        if (size.x > 0 && size.y > 0) ui->width = size.x, ui->height = size.y;
        launcher_ui_draw(ui, page);
        SDL_Cursor* wanted = ui->pointer_wanted ? hand : arrow;
        if (wanted && wanted != shown) SDL_SetCursor(shown = wanted);
        render(ui->window);
        // Where the driver does not wait for the display, the loop still
        // draws no more than one frame per refresh.
        uint32_t spent = SDL_GetTicks() - start;
        if (spent < period_ms) SDL_Delay(period_ms - spent);
    }
    SDL_FreeCursor(hand);
    SDL_FreeCursor(arrow);
}

}  // namespace

LauncherAction launcher_main(const char* window_title, LauncherSettings* settings, const LauncherProfile* profile,
                             const char*, const char* rom_hint, char* rom_out, size_t rom_capacity) {
    const char* config_path = profile && profile->config_path && profile->config_path[0] ? profile->config_path
                                                                                       : "config.ini";
    LauncherPage page;
    launcher_page_start(&page, settings);
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "[Launcher] SDL video failed: %s\n", SDL_GetError());
        return kLauncherNoWindow;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The screen first: the card marked is the one the game opens as on it.
    launcher_page_probe_machine(&page);
    launcher_page_read_config(&page, config_path);
    const char* name = profile && profile->display_name ? profile->display_name : nullptr;
    launcher_page_choose_rom(&page, rom_hint, name ? name : window_title ? window_title : "");
    DesktopMode desktop = desktop_mode();
    const char* title = window_title && window_title[0] ? window_title
                        : name                          ? name
                                                        : "Super Nintendo - Modern Launcher";
    SDL_Window* window = open_window(title, desktop);
    if (!window) {
        std::fprintf(stderr, "[Launcher] No launcher window: %s\n", SDL_GetError());
        return kLauncherNoWindow;
    }
    launcher_set_window_title(window, title);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        // Without OpenGL 3.3 nothing can be drawn: as if no window opened.
        std::fprintf(stderr, "[Launcher] No OpenGL 3.3 context: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        return kLauncherNoWindow;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(1);

    LauncherUi ui{};
    ui.window = window;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    ui.width = (float)w;
    ui.height = (float)h;
    ui.s = launcher_ui_scale(w, h);
    ui.desktop_refresh = desktop.refresh;
    ui.profile = profile;
    ui.title_text = name ? name : kLauncherDefaultTitle;
    ui.caption = launcher_caption_for(ui.title_text);
    launcher_control_set(ui.title_text, nullptr, ui.controls);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NoMouseCursorChange;
    io.IniFilename = nullptr;
    launcher_ui_load_fonts(&ui.fonts, ui.s);
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 330");
    ui.poster = launcher_ui_load_poster(profile ? profile->poster_path : nullptr);
    launcher_ui_apply_style(ui.s);

    run_frames(&ui, &page);

    launcher_texture_release(&ui.poster);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);

    launcher_page_finish(&page, config_path, settings, rom_out, rom_capacity);
    return page.result;
}
