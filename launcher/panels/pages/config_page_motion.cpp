// The configuration page's motion meter and 3D camera keys (player 1 only).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/panels/pages/config_page_sections.h"
#include "launcher/panels/pages/launcher_config_page.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"
#include "modding/mod_provider.h"

namespace {

// Draws two sections of the controller configuration page. The motion section finds player 1's pad
// in the global pad list, turns its gyro rate into an output value and shows that on a meter whose
// half width stands for kMeterRange. The camera section appears just when an enabled mod feature
// asks for camera controls, and lists one keyboard binding per camera action. Both are rebuilt
// from the launcher context on each call, and changes go back through launcher functions.
constexpr float kMeterRange = 1536.0f;

struct CameraAction {
    const char* name;
    const char* pad_default;
};
// The position is the action's number: the same index picks the key text from camera_labels and is
// given to launcher_capture_camera_key, so reordering rows here would pair names with other
// actions' keys.
const CameraAction kCameraActions[kLauncherCameraKeys] = {
    {"Look up", "Right stick up"}, {"Look down", "Right stick down"}, {"Look left", "Right stick left"},
    {"Look right", "Right stick right"}, {"Roll left", "-"}, {"Roll right", "-"}, {"Zoom in", "-"},
    {"Zoom out", "-"}, {"Sprites smaller", "-"}, {"Sprites larger", "-"}, {"Reset view", "-"},
    {"Toggle Voxel 3D", "-"},
};

ImU32 colour_u32(const LauncherColour& c) { return ImGui::GetColorU32(launcher_vec(c)); }

void draw_meter(const LauncherStyle& s, float output, bool has_gyro) {
    // At most 360 pixels wide and at least 1, because Dear ImGui's InvisibleButton asserts on a
    // zero size. The button draws nothing; it reserves the space and its rectangle frames the
    // drawing.
    const float width = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
    ImGui::InvisibleButton("##gyro_meter", ImVec2(std::max(width, 1.0f), 26.0f));
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    const float w = hi.x - lo.x;
    const float centre = lo.x + w / 2.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(lo, hi, colour_u32(s.free_colour), s.frame_rounding);
    draw->AddRect(lo, hi, colour_u32(s.outline_colour), s.frame_rounding, 0, 1.0f);
    // Tick positions as fractions of the full width: on a 360 pixel meter they fall 72 and 144
    // pixels either side of the centre.
    for (float offset : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
        const float x = centre + offset * w;
        const bool middle = offset == 0.0f;
        draw->AddLine(ImVec2(x, lo.y + 7.0f), ImVec2(x, hi.y - 7.0f),
                      colour_u32(middle ? s.muted_colour : s.outline_colour), middle ? 2.0f : 1.0f);
    }
    // Full output reaches the edge of the meter: with w = 360, an output of -256 puts the marker
    // 256 / 1536 * 180 = 30 pixels left of the centre.
    const float at = centre + output / kMeterRange * w / 2.0f;
    if (output != 0.0f) {
        draw->AddRectFilled(ImVec2(std::min(centre, at), lo.y + 9.0f), ImVec2(std::max(centre, at), hi.y - 9.0f),
                            colour_u32(s.accent_colour), 3.0f);
    }
    draw->AddLine(ImVec2(at, lo.y + 3.0f), ImVec2(at, hi.y - 3.0f), colour_u32(has_gyro ? s.ok_colour : s.warn_colour),
                  3.0f);
}

// The first enabled mod feature that asks for the camera keys.
bool camera_feature_enabled(const LauncherContext* ctx) {
    const ModProvider* provider = ctx->mod_provider;
    if (!provider || !provider->provider_feature_count || !provider->provider_feature_get) return false;
    const int count = provider->provider_feature_count(provider->context);
    for (int i = 0; i < count; i++) {
        // Cleared for each feature so nothing carries over from the previous one; an index the
        // provider declines is skipped without ending the scan.
        ModFeatureInfo info = {};
        if (!provider->provider_feature_get(provider->context, i, &info)) continue;
        if (info.enabled && info.camera_controls) return true;
    }
    return false;
}

}  // namespace

// Searches the pad list by pad id or device key; the first entry matching either way wins. A zero
// pad id and an empty device id count as unset and match nothing. Returns null for a null context,
// an input source other than 2, or no match. The result points into the global list, so it must
// not be kept once that list changes.
const LauncherPadInfo* launcher_motion_pad(const LauncherContext* ctx) {
    if (!ctx || ctx->settings.input_source[0] != 2) return nullptr;
    const int count = std::clamp(g_launcher_pad_count, 0, kLauncherPadListMax);
    for (int i = 0; i < count; i++) {
        const LauncherPadInfo& pad = g_launcher_pad_list[i];
        if (ctx->pad_index[0] != 0 && pad.pad_id == ctx->pad_index[0]) return &pad;
        if (ctx->pad_device_id[0][0] && strcmp(pad.device_key, ctx->pad_device_id[0]) == 0) return &pad;
    }
    return nullptr;
}

// A rate of 2 rad/s at 1x sensitivity gives -2 * 128 = -256, and 12 rad/s reaches the limit of
// 1536. The sign is flipped, so a positive rate moves the meter left.
float launcher_motion_output(float rate, float sensitivity) {
    // Adding 0 turns the -0 of a still sensor into 0, which prints as "+0".
    const float output = -rate * 128.0f * sensitivity + 0.0f;
    // Only NaN differs from itself; std::clamp would let it through to the meter's coordinates.
    if (!(output == output)) return 0.0f;
    return std::clamp(output, -kMeterRange, kMeterRange);
}

void config_motion_section(LauncherContext* ctx, const LauncherStyle& s) {
    launcher_begin_growing_child("cfg_motion", 0.0f, true);
    launcher_section_header("MOTION");
    launcher_row_label("Gyro sensitivity", &s, 0.0f);
    float sensitivity = ctx->gyro_sensitivity;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderFloat("##gyrosens", &sensitivity, 0.25f, 4.0f, "%.2fx")) launcher_set_gyro_sensitivity(ctx, sensitivity);

    const LauncherPadInfo* pad = launcher_motion_pad(ctx);
    const bool has_gyro = pad && pad->has_gyro;
    const float rate = has_gyro ? pad->gyro_rate : 0.0f;
    // Uses the context's sensitivity, read after the slider's setter has run, not the local copy.
    const float output = launcher_motion_output(rate, ctx->gyro_sensitivity);
    if (!pad) {
        ImGui::TextUnformatted("No gyro controller detected");
    } else if (!has_gyro) {
        ImGui::TextUnformatted("Selected controller has no gyro sensor");
    } else {
        ImGui::TextUnformatted(pad->pad_name);
    }
    draw_meter(s, output, has_gyro);
    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", output, rate);
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(s.muted_colour));
    ImGui::TextWrapped("A compatible controller motion sensor is used automatically. Mouse drag remains available as a fallback.");
    ImGui::PopStyleColor();
    launcher_end_growing_child();
}

void config_camera_section(LauncherContext* ctx, const LauncherStyle& s) {
    if (!camera_feature_enabled(ctx)) return;
    launcher_nes_camera_labels_refresh(ctx);
    launcher_begin_growing_child("cfg_camera", 0.0f, true);
    launcher_section_header("3D CAMERA");
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(s.muted_colour));
    ImGui::TextWrapped(
        "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; keyboard actions use "
        "the numpad.");
    ImGui::PopStyleColor();
    const LauncherCapture& cap = ctx->capture;
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int j = 0; j < kLauncherCameraKeys; j++) {
            // Several keys can show the same text, and Dear ImGui derives a button's ID from its
            // text, so the row index keeps them apart.
            ImGui::PushID(j);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(kCameraActions[j].name);
            ImGui::TableNextColumn();
            const bool listening = cap.capturing_camera_key && cap.camera_key_index == j;
            if (config_button(listening ? "[ press a key... ]" : ctx->camera_labels[j],
                              ImVec2(ImGui::GetContentRegionAvail().x, 0.0f), listening ? &s.accent_colour : nullptr)) {
                launcher_capture_camera_key(ctx, j);
            }
            ImGui::TableNextColumn();
            launcher_coloured_text(s.muted_colour, kCameraActions[j].pad_default);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("Reset Camera Bindings")) launcher_nes_camera_reset(ctx);
    if (cap.capturing_camera_key) launcher_coloured_text(s.warn_colour, "Listening... (Esc cancels, Backspace unbinds)");
    launcher_end_growing_child();
}
