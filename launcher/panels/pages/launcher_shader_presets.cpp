/*
 * Lists the shader files under the assets folder and draws the row that picks, browses for or
 * clears the current preset. A scan fills a shared list sorted by name; the row finds the stored
 * path in it and shows the preset's name, "Custom" for a path not listed or "None". A preset
 * picked from the list is turned into its stored form before it goes into the settings, while a
 * browsed file is handed on as picked. The folder path is worked out once, on first use, and
 * functions that read it call locate_folder beforehand. Rescanning rebuilds the list, so pointers
 * into it must be looked up again.
 */
#include "launcher/panels/pages/launcher_shader_presets.h"

#include <imgui.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/os.h"

namespace fs = std::filesystem;

std::vector<LauncherShaderPreset> g_launcher_shader_presets;
std::string g_launcher_shader_folder;

namespace {

constexpr const char kShaderFolder[] = "assets/shaders";
constexpr float kButtonHeight = 30.0f;
constexpr float kBrowseWidth = 78.0f;
constexpr float kFolderWidth = 72.0f;
constexpr float kClearWidth = 64.0f;
constexpr float kMinComboWidth = 120.0f;

// Set even when the folder is missing, so the page does not search the disk again on every frame.
bool g_scanned = false;
// The file manager opener still running, reaped once it ends.
int g_opener = -1;

void locate_folder() {
    static std::once_flag once;
    std::call_once(once, [] { g_launcher_shader_folder = launcher_path_from_base(kShaderFolder); });
}

bool is_shader_file(const fs::path& path) {
    // Lowercased first, so "CRT.GLSL" counts as a shader too.
    std::string ext = launcher_lowercase(path.extension().string().c_str());
    return ext == ".glsl" || ext == ".glslp";
}

// The next button on the same row, or on a new one when it would pass the
// right edge.
void next_button(float width, float spacing) {
    // The remaining width can only be read once the cursor is back on the row, so the row is
    // continued first and broken afterwards if the button does not fit.
    ImGui::SameLine(0.0f, spacing);
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

void reap_opener() {
    // WNOHANG keeps the interface from waiting: 0 means still running, anything else that the
    // child ended or cannot be waited for. The test for a positive id matters, because waitpid(-1)
    // would collect any child of the launcher.
    if (g_opener > 0 && waitpid(g_opener, nullptr, WNOHANG) != 0) g_opener = -1;
}

void open_folder() {
    locate_folder();
    const char* folder = g_launcher_shader_folder.c_str();
    // The folder may not exist yet, and the file manager needs one to open.
    if (!os_make_directories(folder)) {
        fprintf(stderr, "launcher: cannot create %s\n", folder);
        return;
    }
    reap_opener();
    int pid = os_spawn({"xdg-open", g_launcher_shader_folder});
    if (pid < 0) {
        fprintf(stderr, "launcher: cannot open %s: xdg-open did not start\n", folder);
        return;
    }
    g_opener = pid;
}

void choose_preset(LauncherContext* ctx, const LauncherShaderPreset& preset) {
    launcher_set_shader_preset(ctx, launcher_shader_stored_path(ctx, preset.preset_path.c_str()).c_str());
}

}  // namespace

void launcher_scan_shaders() {
    g_launcher_shader_presets.clear();
    g_scanned = true;
    locate_folder();
    std::error_code ec;
    fs::path folder(g_launcher_shader_folder);
    if (!fs::is_directory(folder, ec)) return;
    // Both sides of the relative path below are canonical, so a symbolic link in the folder's own
    // path does not spoil the names.
    fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    // An error while walking ends the loop but keeps what was found so far, which is still sorted
    // below.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // Separate from ec, so one unreadable entry is skipped without ending the walk.
        std::error_code entry_ec;
        if (!entry.is_regular_file(entry_ec) || !is_shader_file(entry.path())) continue;
        fs::path file = fs::weakly_canonical(entry.path(), entry_ec);
        if (entry_ec) continue;
        std::string relative = file.lexically_relative(base).generic_string();
        if (relative.empty() || launcher_path_hidden(relative.c_str())) continue;
        // The name comes from the resolved path, but the stored path is the entry as found in the
        // folder.
        g_launcher_shader_presets.push_back({launcher_preset_display_name(relative.c_str()), entry.path().string()});
    }
    // Directory order is unspecified. The path breaks ties between equal names, so each scan of
    // the same files gives the same list.
    std::sort(g_launcher_shader_presets.begin(), g_launcher_shader_presets.end(),
              [](const LauncherShaderPreset& a, const LauncherShaderPreset& b) {
                  if (a.preset_name != b.preset_name) return a.preset_name < b.preset_name;
                  return a.preset_path < b.preset_path;
              });
}

// Makes the path relative to the working directory, or for the one system title tested here to the
// shader folder, with "assets/shaders" put in front. In that second case crt/a.glsl inside the
// folder becomes assets/shaders/crt/a.glsl whatever the working directory is. When a step fails
// the path is returned as given.
std::string launcher_shader_stored_path(const LauncherContext* ctx, const char* preset_path) {
    std::string full = launcher_text_or_empty(preset_path);
    locate_folder();
    bool snes = ctx && ctx->system_title && strcmp(ctx->system_title, "SUPER NINTENDO") == 0;
    std::error_code ec;
    fs::path file = fs::weakly_canonical(full, ec);
    if (ec) return full;
    fs::path base = snes ? fs::path(g_launcher_shader_folder) : fs::current_path(ec);
    if (ec) return full;
    base = fs::weakly_canonical(base, ec);
    if (ec) return full;
    fs::path relative = file.lexically_relative(base);
    // Empty when no relative form exists, for example between different roots.
    if (relative.empty()) return full;
    return (snes ? fs::path(kShaderFolder) / relative : relative).generic_string();
}

// The result points into the preset list and is valid until the next scan. Null means no preset is
// stored or the stored one is not listed.
const LauncherShaderPreset* launcher_shader_current(const LauncherContext* ctx) {
    const char* stored = ctx ? ctx->settings.shader_preset_path : "";
    if (!stored[0]) return nullptr;
    for (const LauncherShaderPreset& preset : g_launcher_shader_presets) {
        if (launcher_same_path(stored, preset.preset_path.c_str())) return &preset;
    }
    return nullptr;
}

void launcher_page_shader_preset(LauncherContext* ctx, const LauncherStyle* style, float x) {
    if (!ctx || !ctx->shader_offer) return;
    // Called on every drawn frame, so a closed opener does not linger as a zombie while the page
    // is shown.
    reap_opener();
    launcher_row_label("Shader", style, x);
    // The folder is read when the list first shows and whenever it opens,
    // not on every frame.
    if (!g_scanned) launcher_scan_shaders();
    const char* stored = ctx->settings.shader_preset_path;
    const LauncherShaderPreset* current = launcher_shader_current(ctx);
    // A copy of the name, so a rescan while the combo is open cannot leave it dangling.
    std::string preview = current ? current->preset_name : (stored[0] ? "Custom" : "None");
    float spacing = launcher_item_spacing(style);
    // In a column too narrow for the list and its three buttons the buttons
    // go under the list, so none of them is cut off at the edge.
    const float buttons = kBrowseWidth + kFolderWidth + kClearWidth + 2.0f * spacing;
    const float avail = ImGui::GetContentRegionAvail().x;
    // With a spacing of 8 the buttons need 78 + 72 + 64 + 16 = 230. At 400 available the list gets
    // 162 and they share the row; at 340 it would get 102, under 120, so the list takes all 340
    // and the buttons go below.
    const bool buttons_below = avail - buttons - spacing < kMinComboWidth;
    const float combo_x = ImGui::GetCursorPosX();
    float w = buttons_below ? std::max(kMinComboWidth, avail) : avail - buttons - spacing;
    ImGui::PushID("shader");
    ImGui::SetNextItemWidth(w);
    if (ImGui::BeginCombo("##shader_preset", preview.c_str())) {
        // True on the first frame of the open list. The scan replaces the entries, so current has
        // to be found again before it is compared below.
        if (ImGui::IsWindowAppearing()) {
            launcher_scan_shaders();
            current = launcher_shader_current(ctx);
        }
        if (ImGui::Selectable("None", !stored[0])) launcher_clear_shader_preset(ctx);
        for (size_t i = 0; i < g_launcher_shader_presets.size(); i++) {
            const LauncherShaderPreset& preset = g_launcher_shader_presets[i];
            ImGui::PushID(static_cast<int>(i));
            // Selection is tested by address, which works because current points into this same
            // list. The pushed index keeps presets with equal names apart.
            if (ImGui::Selectable(preset.preset_name.c_str(), &preset == current)) choose_preset(ctx, preset);
            launcher_item_tooltip_delayed(preset.preset_path.c_str());
            ImGui::PopID();
        }
        // Shown for information: a stored path outside the list stays visible as the selection but
        // cannot be clicked.
        if (stored[0] && !current) ImGui::Selectable("Custom", true, ImGuiSelectableFlags_Disabled);
        ImGui::EndCombo();
    }
    if (stored[0]) launcher_item_tooltip_delayed(stored);
    // Below the list, the buttons line up with its left edge if all three fit in its width;
    // otherwise they start at the left of the new line and wrap one by one.
    if (!buttons_below)
        ImGui::SameLine(0.0f, spacing);
    else if (avail >= buttons)
        ImGui::SetCursorPosX(combo_x);
    if (launcher_button("Browse", kBrowseWidth, kButtonHeight)) {
        // The callback keeps the bare context pointer, so the context must outlive the picker. A
        // null choice leaves the setting as it was.
        launcher_picker_open_file(ctx, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                                  [ctx](const char* chosen) {
                                      if (chosen) launcher_set_shader_preset(ctx, chosen);
                                  });
    }
    next_button(kFolderWidth, spacing);
    if (launcher_button("Folder", kFolderWidth, kButtonHeight)) open_folder();
    launcher_item_tooltip_delayed("Open assets/shaders to add presets.");
    next_button(kClearWidth, spacing);
    ImGui::BeginDisabled(!stored[0]);
    if (launcher_button("Clear", kClearWidth, kButtonHeight)) launcher_clear_shader_preset(ctx);
    ImGui::EndDisabled();
    ImGui::PopID();
}
