// Drives the controller configuration page (or the controller tab) in a
// wide headless window (finding an item under the pointer, clicks), over a
// context whose files live in a fresh folder.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "launcher/panels/bindings/keybinds_files.h"
#include "launcher/panels/bindings/pad_binds.h"
#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/pages/config_page_sections.h"
#include "launcher/panels/pages/launcher_config_page.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "runtime/common/text.h"
#include "tests/panels/headless_imgui.h"
#include "tests/panels/page_driver.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

struct ConfigDriver {
    static constexpr float kWidth = 1280.0f;
    static constexpr float kHeight = 1400.0f;
    HeadlessImGui gui{kWidth, kHeight};
    LauncherStyle style = {};
    LauncherContext* ctx;
    void (*page)(LauncherContext*, const LauncherStyle*) = launcher_page_controller_config;

    explicit ConfigDriver(LauncherContext* c) : ctx(c) {
        style.accent_colour = {0.1f, 0.3f, 0.9f, 1.0f};
        style.header_colour = {0.9f, 0.7f, 0.2f, 1.0f};
        style.text_colour = {1.0f, 1.0f, 1.0f, 1.0f};
        style.muted_colour = {0.5f, 0.5f, 0.5f, 1.0f};
        style.ok_colour = {0.2f, 0.8f, 0.2f, 1.0f};
        style.warn_colour = {1.0f, 0.4f, 0.2f, 1.0f};
        style.item_spacing = 8.0f;
        style.column_gap = 12.0f;
        g_launcher_style = &style;
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Escape] = kEscapeKey;
    }
    ~ConfigDriver() { g_launcher_style = nullptr; }
    static constexpr int kEscapeKey = 41;

    std::string frame(ImVec2 pointer = ImVec2(-1.0f, -1.0f), bool down = false, bool right = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer;
        io.MouseDown[0] = down;
        io.MouseDown[1] = right;
        gui.begin_frame();
        ImGui::LogToBuffer();
        page(ctx, &style);
        std::string text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        gui.end_frame();
        return text;
    }

    // Sweeps the pointer over the area until the item is hovered.
    bool locate(ImGuiID id, ImVec2* at, float x0 = 0.0f, float x1 = kWidth, float y0 = 0.0f, float y1 = kHeight) {
        for (float y = y0; y < y1; y += 4.0f) {
            for (float x = x0 + 2.0f; x < x1; x += 24.0f) {
                frame(ImVec2(x, y));
                if (GImGui->HoveredId == id) {
                    *at = ImVec2(x, y);
                    return true;
                }
            }
        }
        return false;
    }

    void click(ImVec2 at, bool right = false) {
        frame(at);
        frame(at, !right, right);
        frame(at);
    }

    bool click_item(ImGuiID id, float x0 = 0.0f, float x1 = kWidth) {
        ImVec2 at;
        if (!locate(id, &at, x0, x1)) return false;
        click(at);
        return true;
    }
};

// A context for one system whose files all live in a fresh folder; the
// page's own state and the pad list are reset when it ends.
struct ConfigPage {
    TempDir dir;
    std::string config = dir.file("config.ini");
    std::string binds = dir.file("keybinds.ini");
    std::unique_ptr<LauncherContext> ctx = make_context();
    // The process-wide key table is loaded again from this page's own file.
    explicit ConfigPage(const char* id, int players = 2) {
        pad_binds_release_stores();
        g_psx_key_table = PsxKeyTable{};
        ctx->descriptor = platform_descriptor_find(id);
        ctx->host_max_players = ctx->player_cap = players;
        ctx->config_path = config.c_str();
        ctx->keybinds_path = binds.c_str();
    }
    ~ConfigPage() {
        pad_binds_release_stores();
        g_psx_key_table = PsxKeyTable{};
        g_config_page = ConfigPageState{};
        g_launcher_auto_map = {-1, -1};
        g_launcher_pad_count = 0;
    }
    void use_pad(int p, const char* key, const char* name) {
        ctx->settings.input_source[p] = 2;
        text_copy(ctx->pad_device_id[p], sizeof ctx->pad_device_id[p], key);
        text_copy(ctx->device_name[p], sizeof ctx->device_name[p], name);
    }
};
