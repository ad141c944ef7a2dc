// Drives one page under the headless Dear ImGui context: frames with the
// pointer at a place, the texts a frame drew, where an item is, and clicks;
// and the ids of items inside a window's children, tables and popups.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "launcher/launcher_page_ui.h"
#include "launcher/panels/common/platform_descriptor.h"
#include "tests/panels/headless_imgui.h"

// One step of an id path: a text or an integer scope.
struct IdPart {
    const char* text;
    int number;
    IdPart(const char* t) : text(t), number(0) {}
    IdPart(int n) : text(nullptr), number(n) {}
};

// A window and the seed its items hash from.
struct Scope {
    std::string name;
    ImGuiID seed;
    ImGuiID id(std::initializer_list<IdPart> path) const {
        ImGuiID h = seed;
        for (const IdPart& part : path) {
            h = part.text ? ImHashStr(part.text, 0, h) : ImHashData(&part.number, sizeof part.number, h);
        }
        return h;
    }
    // A child begun with an id text in this scope.
    Scope child(const char* id_text) const {
        char name_buf[256];
        snprintf(name_buf, sizeof name_buf, "%s/%08X", name.c_str(), ImHashStr(id_text, 0, seed));
        return Scope{name_buf, ImHashStr(name_buf, 0, 0)};
    }
    // Items inside a table of this scope.
    Scope table(const char* id_text) const { return Scope{name, ImHashStr(id_text, 0, seed)}; }
};

inline Scope host_scope() { return Scope{"host", ImHashStr("host", 0, 0)}; }
inline Scope popup_scope(const char* title) { return Scope{title, ImHashStr(title, 0, 0)}; }

struct PageDriver {
    static constexpr float kWidth = 700.0f;
    static constexpr float kHeight = 1400.0f;
    HeadlessImGui gui{kWidth, kHeight};
    LauncherStyle style = {};
    std::function<void(const LauncherStyle*)> draw;
    float window_width = 0.0f;  // 0: the whole display

    PageDriver() {
        style.header_colour = {0.9f, 0.7f, 0.2f, 1.0f};
        style.muted_colour = {0.5f, 0.5f, 0.5f, 1.0f};
        style.warn_colour = {1.0f, 0.4f, 0.2f, 1.0f};
        style.item_spacing = 8.0f;
        style.column_gap = 12.0f;
        g_launcher_style = &style;
    }
    ~PageDriver() { g_launcher_style = nullptr; }

    // One frame; the texts it drew up to the first tooltip or popup (their
    // windows end the log).
    std::string frame(ImVec2 pointer = ImVec2(-1.0f, -1.0f), bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer;
        io.MouseDown[0] = down;
        gui.begin_frame(window_width);
        ImGui::LogToBuffer();
        draw(&style);
        std::string text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        gui.end_frame();
        return text;
    }

    // The id of an item drawn in the page's window under the given scopes.
    static ImGuiID id_under(ImGuiID seed, std::initializer_list<const char*> path) {
        for (const char* part : path) seed = ImHashStr(part, 0, seed);
        return seed;
    }
    static ImGuiID page_id(std::initializer_list<const char*> path) { return id_under(ImHashStr("host", 0, 0), path); }
    // A row of an open combo's list (rows are pushed by index).
    static ImGuiID combo_row_id(int index, const char* label) {
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        if (!popup) return 0;
        return ImHashStr(label, 0, ImHashData(&index, sizeof(index), popup->ID));
    }

    // Walks the pointer down the column at x until the item is hovered.
    bool locate(ImGuiID id, float x, ImVec2* at, float from_y = 0.0f) {
        for (float y = from_y; y < kHeight; y += 3.0f) {
            frame(ImVec2(x, y));
            if (GImGui->HoveredId == id) {
                *at = ImVec2(x, y);
                return true;
            }
        }
        return false;
    }

    void click(ImVec2 at) {
        frame(at);
        frame(at, true);
        frame(at);
    }

    // Finds the item in the column at x and clicks it.
    bool click_item(ImGuiID id, float x) {
        ImVec2 at;
        if (!locate(id, x, &at)) return false;
        click(at);
        return true;
    }

    // The text of the tooltip shown in the last frame, judged by its size;
    // false when none is shown.
    static bool tooltip_is(const char* text) {
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        if (!tip || !tip->Active) return false;
        ImVec2 size = ImGui::CalcTextSize(text);
        return tip->ContentSize.x == size.x && tip->ContentSize.y == size.y;
    }

    // The right edge where right-aligned controls end, less a little.
    static float right_column() { return kWidth - 14.0f; }
    // Where the host window's content ends on the right.
    static float content_right() { return kWidth - ImGui::GetStyle().WindowPadding.x; }

    // The title launcher's look: its frame padding and spacing, and text as
    // tall as its 19-pixel face (the built-in font is 13 pixels).
    static void use_launcher_look() {
        launcher_ui_apply_style(1.0f);
        ImGui::GetIO().FontGlobalScale = 19.0f / 13.0f;
    }

    // The first and last x at which the item is hovered on the line at y;
    // false when it is not there.
    bool span_at(ImGuiID id, float y, float* left, float* right) {
        bool found = false;
        for (float x = 0.0f; x < kWidth; x += 1.0f) {
            frame(ImVec2(x, y));
            if (GImGui->HoveredId != id) continue;
            if (!found) *left = x;
            *right = x;
            found = true;
        }
        return found;
    }
};
