// The display page: the video settings of the launched system, in a long
// layout for hosts with the longer display offers and a short one for the
// rest. Every change goes through the state model, except the three thread
// switches, which are plain on/off cells of the context.
#include <imgui.h>

#include <algorithm>

#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/pages/launcher_shader_presets.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"

namespace {

// Draws the video settings as rows of ImGui widgets, rebuilt from the context each frame.
// launcher_page_display picks one layout, which calls the row functions in screen order; many of
// them test their own offer flag and draw nothing when it is unset. A row takes the current
// setting, draws its widget and calls a setter or toggle when the user changes it. The option
// tables here pair stored values with labels and feed the combos. VSync has an extra path:
// launcher_page_vsync_override may draw a greyed row in place of the normal one.
const LauncherOption kWindowScales[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const LauncherOption kRunAhead[] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
const LauncherOption kFullscreen[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
// The numbers are stored vsync_mode values, not positions, and they are out of numeric order on
// purpose of display: Off is first but stands for 2. row_vsync_checkbox relies on 2 meaning off,
// so renumbering must cover both.
const LauncherOption kVsyncModes[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};

// Takes the table by reference, so the count comes from its type: kWindowScales gives 6. A plain
// pointer does not compile here, which keeps a count from drifting away from its table.
template <size_t N>
constexpr int rows_of(const LauncherOption (&)[N]) {
    return static_cast<int>(N);
}

constexpr float kHdPathGap = 14.0f;
constexpr float kBrowseWidth = 78.0f;
constexpr float kButtonHeight = 30.0f;
constexpr float kThreadLabelWidth = 150.0f;
constexpr float kExperimentalGap = 8.0f;
constexpr float kStrengthSliderWidth = 150.0f;
constexpr size_t kHdPathShown = 192;

const char kRunAheadTip[] =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of depth\n"
    "costs one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during netplay,\n"
    "where a peer's input cannot be predicted.";
const char kResolutionTip[] =
    "Renders the game at this height, not an upscale.\nCost grows with the square of the scale.\n"
    "Match display uses your monitor's full resolution.\nApplies when the game starts.\n"
    "Auto renders at your monitor's resolution and steps down\nwhen the game would miss frames, then back up.\n"
    "Netplay: your view only; other players are unaffected.";
const char kSupersamplingTip[] =
    "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality via GPU "
    "FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
const char kFrameBlendTip[] =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";
const char kFmvNearestTip[] = "Antialiasing is off, so video is presented with hard pixels.";
const char kScanlinesTip[] =
    "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; cleanest "
    "when the\nwindow is at least twice the console's line count tall.";
// The three hex escapes form one em dash in UTF-8. A hex escape swallows each hex digit after it,
// so the character that follows must not be one; here it is a space.
const char kVsyncModeTip[] =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
    "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
    "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game "
    "fast.";
const char kVsyncTip[] =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
    "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run "
    "the game fast.";
const char kRewindTip[] =
    "Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off clears the stored "
    "history.";
const char kRewindBufferTip[] =
    "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history uses more memory.\n"
    "Takes effect on the next launch.";
const char kRewindIntervalTip[] =
    "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nSmaller intervals give finer control when choosing a "
    "moment.\nTakes effect on the next launch.";
const char kRenderThreadTip[] =
    "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see stutter or "
    "glitches. Applies at next launch.";
const char kPresentThreadTip[] =
    "Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds Render "
    "thread. Applies at next launch.";
const char kSmoothMotionTip[] =
    "Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to one frame of "
    "delay. Needs Render thread. Applies at next launch.";

// The text is passed as an argument or unformatted, not as a format string, so percent signs in a
// host's note or a folder name print as they are. Both branches reach the pop, which keeps the
// colour stack balanced.
void muted_text(const char* text, const LauncherStyle* style, bool wrapped) {
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_muted_colour(style));
    if (wrapped) {
        ImGui::TextWrapped("%s", text);
    } else {
        ImGui::TextUnformatted(text);
    }
    ImGui::PopStyleColor();
}

// The row is given a plain bool, and the toggle runs just in the frame of a click. The toggle is
// not told the new value, so calling it twice for one click would undo the change.
void checkbox_row(LauncherContext* ctx, const LauncherStyle* style, const char* label, const char* id, int32_t value,
                  LauncherCycleOp toggle) {
    if (launcher_row_checkbox(label, style, id, value != 0)) toggle(ctx);
}

// A combo over the host's indexed labels; empty labels are no rows. The
// index chosen this frame, else -1.
int index_combo(const LauncherContext* ctx, const LauncherStyle* style, const char* label, const char* id, int count,
                const char* (*label_at)(const LauncherContext*, int), int current, const char* preview) {
    // The labels are measured before anything is drawn, so the combo is sized for the widest
    // choice and does not change width when another one is picked.
    float widest = 0.0f;
    for (int i = 0; i < count; i++) launcher_widest_label(label_at(ctx, i), &widest);
    float w = launcher_cycle_width(label, style, widest, true);
    launcher_row_label_right(label, style, w);
    ImGui::SetNextItemWidth(w);
    int chosen = -1;
    if (ImGui::BeginCombo(id, preview)) {
        for (int i = 0; i < count; i++) {
            const char* row = label_at(ctx, i);
            // Skipped entries keep their place in the numbering: with labels A, empty and C,
            // picking C returns 2, the host's own index. The first character is read without a
            // null test, so label_at has to return a string for each index below count.
            if (!row[0]) continue;
            ImGui::PushID(i);
            if (ImGui::Selectable(row, i == current)) chosen = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return chosen;
}

void row_window_scale(LauncherContext* ctx, const LauncherStyle* style) {
    // A stored scale below 1 is shown as 1x. The comparison below uses this raised value, so
    // drawing the row does not by itself write a stored 0 back as 1.
    int current = std::max(1, static_cast<int>(ctx->settings.window_scale));
    int chosen = launcher_row_option_combo("Window scale", style, "##window_scale", kWindowScales,
                                           rows_of(kWindowScales), current);
    if (chosen != current) launcher_set_window_scale(ctx, chosen);
}

void row_integer_scaling(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx->integer_scaling_offer) {
        checkbox_row(ctx, style, "Integer scaling", "##intscale", ctx->integer_scaling,
                     launcher_toggle_integer_scaling);
    }
}

void row_renderer(LauncherContext* ctx, const LauncherStyle* style) {
    if (!launcher_renderer_offered(ctx)) return;
    int chosen = index_combo(ctx, style, "Renderer", "##renderer", launcher_renderer_count(ctx),
                             launcher_renderer_label, ctx->settings.renderer_index,
                             launcher_renderer_current_label(ctx));
    // The tooltip call names no widget and refers to the item drawn last, so it has to come
    // straight after the combo and before the note adds another item.
    launcher_item_tooltip_delayed(launcher_renderer_current_label(ctx));
    // Index 0 is a real choice and -1 means nothing was picked this frame, hence the comparison
    // with zero instead of a truth test.
    if (chosen >= 0) launcher_set_renderer(ctx, chosen);
    // Asked for after the setter, so the note is looked up with the new renderer already in place.
    const char* note = launcher_renderer_note(ctx);
    if (note[0]) muted_text(note, style, false);
}

// A list of internal resolutions takes precedence. The supersampling row is the fallback for a
// host that sets resolution_offer without offering the list, so the two do not appear together.
void row_resolution(LauncherContext* ctx, const LauncherStyle* style) {
    if (launcher_resolution_offered(ctx)) {
        int chosen = index_combo(ctx, style, "Internal resolution", "##internal_resolution",
                                 launcher_resolution_count(ctx), launcher_resolution_label,
                                 launcher_resolution_index(ctx), launcher_resolution_current_label(ctx));
        launcher_item_tooltip_delayed(kResolutionTip);
        if (chosen >= 0) launcher_set_resolution(ctx, chosen);
        const char* note = launcher_resolution_note(ctx);
        if (note[0]) muted_text(note, style, true);
    } else if (ctx->resolution_offer) {
        launcher_row_cycle(ctx, style, "Supersampling", "supersampling", launcher_cycle_supersampling,
                           launcher_supersampling_label);
        launcher_item_tooltip_delayed(kSupersamplingTip);
    }
}

void row_screen_layout(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx->screen_layouts && ctx->screen_layout_count >= 1) {
        launcher_row_cycle(ctx, style, "Screen layout", "screen_layout", launcher_cycle_screen_layout,
                           launcher_screen_layout_label);
    }
}

void row_linear_filter(LauncherContext* ctx, const LauncherStyle* style) {
    // This flag works the other way round from the offer flags: zero shows the row and a set flag
    // hides it.
    if (!ctx->no_linear_filter) {
        checkbox_row(ctx, style, "Linear filtering", "##filter", ctx->settings.linear_filter,
                     launcher_toggle_linear_filter);
    }
}

void row_frame_blend(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx->frame_blend_offer) return;
    checkbox_row(ctx, style, "Frame blending", "##frame_blend", ctx->settings.frame_blend,
                 launcher_toggle_frame_blend);
    launcher_item_tooltip_delayed(kFrameBlendTip);
}

void row_affine_smoothing(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx->affine_smoothing_offer) {
        checkbox_row(ctx, style, "Affine background smoothing", "##affine_filter", ctx->affine_smoothing,
                     launcher_toggle_affine_smoothing);
    }
}

void row_fmv_filter(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx->fmv_filter_offer) return;
    // An antialiasing value of 0 counts just when the host offers that setting. Without the offer
    // the value is ignored and the normal cycle row is drawn.
    if (!(ctx->antialiasing_offer && ctx->antialiasing == 0)) {
        launcher_row_cycle(ctx, style, "FMV filtering", "fmv_filter", launcher_cycle_fmv_filter,
                           launcher_fmv_filter_label);
        return;
    }
    // Without antialiasing video has hard pixels whatever the filter says.
    float w = launcher_cycle_row_width(ctx, style, "FMV filtering", launcher_cycle_fmv_filter,
                                       launcher_fmv_filter_label);
    launcher_row_label_right("FMV filtering", style, w);
    ImGui::PushID("fmv_filter");
    // The button shows a fixed text and its result is ignored; the stored filter is left alone and
    // shows again once antialiasing is on.
    ImGui::BeginDisabled();
    launcher_cycle_button("Nearest", w);
    ImGui::EndDisabled();
    launcher_item_tooltip(kFmvNearestTip, true);
    ImGui::PopID();
}

void row_scanlines(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx->scanlines_offer) return;
    launcher_row_label("Scanlines", style, 0.0f);
    bool on = ctx->scanlines != 0;
    if (ImGui::Checkbox("##scanlines", &on)) launcher_toggle_scanlines(ctx);
    launcher_item_tooltip_delayed(kScanlinesTip);
    // Reads the context again and not the local bool, so the strength row follows what the toggle
    // stored, within the same frame.
    if (!ctx->scanlines) return;
    launcher_row_label("Scanline strength", style, 0.0f);
    ImGui::PushID("scanline_strength");
    int strength = launcher_scanline_strength(ctx);
    ImGui::SetNextItemWidth(kStrengthSliderWidth);
    // The slider starts at 1 because turning the effect off is the check box's job. The doubled
    // percent sign in the format prints a single one, so 45 appears as 45%.
    if (ImGui::SliderInt("##scanline_strength", &strength, 1, 100, "%d%%")) {
        launcher_set_scanline_strength(ctx, strength);
    }
    ImGui::PopID();
}

void row_frame_interp(LauncherContext* ctx, const LauncherStyle* style) {
    // Renderer index 0 hides these rows even when the host offers interpolation. The test reads
    // the current setting, so a renderer picked in the row above counts in the same frame.
    if (!ctx->frame_interp_offer || ctx->settings.renderer_index == 0) return;
    checkbox_row(ctx, style, "Frame interpolation", "##fi", ctx->frame_interp, launcher_toggle_frame_interp);
    if (ctx->frame_interp) {
        launcher_row_cycle(ctx, style, "Presentation target", nullptr, launcher_cycle_present_target,
                           launcher_present_target_label);
    }
}

void row_vsync_mode(LauncherContext* ctx, const LauncherStyle* style) {
    // The override call is more than a test: when it returns true it has already drawn a VSync
    // row. It must therefore come after the offer check, and nothing more may be drawn here once
    // it succeeds.
    if (!ctx->vsync_mode_offer || launcher_page_vsync_override(ctx, style)) return;
    int current = ctx->settings.vsync_mode;
    int chosen = launcher_row_option_combo("VSync", style, "##vsync_mode", kVsyncModes, rows_of(kVsyncModes), current);
    launcher_item_tooltip_delayed(kVsyncModeTip);
    // The setter runs on a real change alone; re-selecting the current mode does nothing.
    if (chosen != current) launcher_set_vsync_mode(ctx, chosen);
}

void row_vsync_checkbox(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx->vsync_mode_offer || launcher_page_vsync_override(ctx, style)) return;
    // Only 2 means off, so both On (1) and Adaptive (3) show a ticked box. The short layout thus
    // cannot tell those two apart on screen.
    checkbox_row(ctx, style, "VSync", "##vsync", ctx->settings.vsync_mode != 2, launcher_toggle_vsync);
    launcher_item_tooltip_delayed(kVsyncTip);
}

void row_rewind(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx->rewind_offer) return;
    checkbox_row(ctx, style, "Rewind", "##rewind_enabled", ctx->settings.rewind_enabled, launcher_toggle_rewind);
    launcher_item_tooltip_delayed(kRewindTip);
    // Read after the check box has run, so the two rows below follow a click at once. They stay
    // visible but greyed while rewind is off, and their values are kept.
    ImGui::BeginDisabled(!ctx->settings.rewind_enabled);
    launcher_row_cycle(ctx, style, "Rewind buffer", nullptr, launcher_cycle_rewind_buffer,
                       launcher_rewind_buffer_label);
    launcher_item_tooltip_delayed(kRewindBufferTip);
    launcher_row_cycle(ctx, style, "Rewind interval", nullptr, launcher_cycle_rewind_interval,
                       launcher_rewind_interval_label);
    launcher_item_tooltip_delayed(kRewindIntervalTip);
    ImGui::EndDisabled();
}

// The pack's folder name: the text after the last separator that has more
// text behind it.
const char* last_component(const char* path) {
    // Returns a pointer into the argument, so nothing is copied and the path must outlive the
    // result. For packs/hires/ the first slash moves the name on, but the last has nothing behind
    // it, so the result is hires/ with its slash. A path without separators comes back whole.
    const char* name = path;
    for (const char* c = path; *c; c++) {
        if ((*c == '/' || *c == '\\') && c[1]) name = c + 1;
    }
    return name;
}

void row_hd_textures(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx->hd_textures_offer) return;
    bool on = ctx->hd_textures != 0;
    if (ImGui::Checkbox("HD textures", &on)) launcher_toggle_hd_textures(ctx);
    ImGui::SameLine(0.0f, kHdPathGap);
    const char* path = ctx->hd_pack_path;
    char shown[kHdPathShown];
    // The folder name is shortened to the width left on the line, and the buffer's size limits it
    // as well. The full path remains available in the tooltip below, which is added just when a
    // path is set.
    launcher_text_ellipsis(path[0] ? last_component(path) : "(none selected)", ImGui::GetContentRegionAvail().x,
                           shown, sizeof(shown));
    muted_text(shown, style, false);
    if (path[0]) launcher_item_tooltip(path);
}

void row_hd_pack(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx->hd_textures_offer) return;
    ImGui::PushID("hd_pack");
    bool on = ctx->hd_textures != 0;
    if (ImGui::Checkbox("HD texture pack", &on)) launcher_toggle_hd_textures(ctx);
    ImGui::SameLine(0.0f, kHdPathGap);
    float spacing = launcher_item_spacing(style);
    // The path gets what is left after the Browse button and one gap, but at least 50 pixels: 400
    // free with a spacing of 8 gives 400 - 78 - 8 = 314.
    float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - kBrowseWidth - spacing);
    char shown[kHdPathShown];
    launcher_text_ellipsis(ctx->hd_pack_path[0] ? ctx->hd_pack_path : "(not set)", room, shown, sizeof(shown));
    muted_text(shown, style, false);
    // This first call, with no gap, moves the cursor right behind the path so that the next one
    // can measure the space still free. The second then pushes the button to the right edge,
    // keeping at least one normal spacing before it.
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SameLine(0.0f, std::max(spacing, ImGui::GetContentRegionAvail().x - kBrowseWidth));
    if (launcher_button("Browse", kBrowseWidth, kButtonHeight)) {
        // The callback holds just the context pointer, so the context must still exist when the
        // picker calls it. A null folder leaves the current pack path as it was.
        launcher_picker_select_folder(ctx, "Select HD pack folder (contains hires.txt)", [ctx](const char* chosen) {
            if (chosen) launcher_set_hd_pack_path(ctx, chosen);
        });
    }
    ImGui::PopID();
}

// Writes straight into the caller's cell, with no setter in between, so the pointer must be valid.
// Any non-zero value shows as ticked, and a click stores exactly 1 or 0.
void thread_switch(const LauncherStyle* style, const char* label, const char* id, int32_t* cell, const char* tip,
                   bool tip_when_disabled) {
    launcher_row_label(label, style, kThreadLabelWidth);
    bool on = *cell != 0;
    if (ImGui::Checkbox(id, &on)) *cell = on ? 1 : 0;
    // ImGui does not report a disabled item as hovered by default, so switches that can be greyed
    // out ask for their tip explicitly; it tells the user what they depend on.
    launcher_item_tooltip_delayed(tip, tip_when_disabled);
}

void row_threads(LauncherContext* ctx, const LauncherStyle* style) {
    if (!launcher_render_thread_offered(ctx)) return;
    thread_switch(style, "Render thread", "##render_thread", &ctx->render_thread, kRenderThreadTip, false);
    // Evaluated after the render thread switch has had its click, so the two dependent switches
    // react in the same frame. Greying them out blocks input but leaves their stored values
    // untouched.
    ImGui::BeginDisabled(!launcher_present_thread_enabled(ctx));
    thread_switch(style, "Present thread", "##present_thread", &ctx->present_thread, kPresentThreadTip, true);
    thread_switch(style, "Smooth motion", "##frame_generation", &ctx->smooth_motion, kSmoothMotionTip, true);
    ImGui::EndDisabled();
}

void row_scaling_filter(LauncherContext* ctx, const LauncherStyle* style) {
    launcher_row_cycle(ctx, style, "Scaling filter", nullptr, launcher_cycle_scaling_filter,
                       launcher_scaling_filter_label);
}

// The order of calls is the order on screen. Rows that check their own offer are called directly,
// while those drawn by a bare launcher_row_cycle or checkbox_row call need their condition here.
void long_layout(LauncherContext* ctx, const LauncherStyle* style) {
    // The host offers either a window size or a whole-number scale, and just one of the two rows
    // is shown.
    if (ctx->window_size_offer) {
        launcher_row_cycle(ctx, style, "Window size", nullptr, launcher_cycle_window_width,
                           launcher_window_size_label);
    } else {
        row_window_scale(ctx, style);
    }
    row_integer_scaling(ctx, style);
    row_renderer(ctx, style);
    row_resolution(ctx, style);
    launcher_row_fullscreen(ctx, style);
    row_screen_layout(ctx, style);
    launcher_page_aspect_ratio(ctx, style);
    // At most one filter row is drawn. The scaling filter wins over the texture filter, and linear
    // filtering is left for hosts that offer neither, where it can still be hidden by its own
    // flag.
    if (ctx->scaling_filter_offer) {
        row_scaling_filter(ctx, style);
    } else if (ctx->texture_filter_offer) {
        launcher_row_cycle(ctx, style, "Texture filtering", nullptr, launcher_cycle_texture_filter,
                           launcher_texture_filter_label);
    } else {
        row_linear_filter(ctx, style);
    }
    row_frame_blend(ctx, style);
    if (ctx->antialiasing_offer) {
        launcher_row_cycle(ctx, style, "Antialiasing", "antialiasing", launcher_cycle_antialiasing,
                           launcher_antialiasing_label);
    }
    row_fmv_filter(ctx, style);
    row_affine_smoothing(ctx, style);
    launcher_page_shader_preset(ctx, style, 0.0f);
    if (ctx->screen_model_offer) {
        launcher_row_cycle(ctx, style, "Screen model", nullptr, launcher_cycle_screen_model,
                           launcher_screen_model_label);
    }
    row_scanlines(ctx, style);
    row_frame_interp(ctx, style);
    row_vsync_mode(ctx, style);
    if (ctx->skip_fmv_offer) {
        checkbox_row(ctx, style, "Skip FMVs", "##skipfmv", ctx->skip_fmv, launcher_toggle_skip_fmv);
    }
    row_rewind(ctx, style);
    // launcher_row_run_ahead checks the context pointer but not the offer, so its callers have to
    // test run_ahead_offer.
    if (ctx->run_ahead_offer) launcher_row_run_ahead(ctx, style);
    row_hd_textures(ctx, style);
}

// More than a reordering of the long layout: it adds the thread switches and a Browse button for
// the HD pack, and shows VSync as a check box. Renderer, resolution, antialiasing, scanline and
// rewind rows are absent, so a new setting has to be added to each layout that should have it.
void short_layout(LauncherContext* ctx, const LauncherStyle* style) {
    row_window_scale(ctx, style);
    row_threads(ctx, style);
    launcher_row_fullscreen(ctx, style);
    row_screen_layout(ctx, style);
    launcher_page_aspect_ratio(ctx, style);
    row_integer_scaling(ctx, style);
    // There is no texture filter branch here, so a host that offers just that one gets the linear
    // filter row in this layout.
    if (ctx->scaling_filter_offer) {
        row_scaling_filter(ctx, style);
    } else {
        row_linear_filter(ctx, style);
    }
    row_affine_smoothing(ctx, style);
    row_frame_blend(ctx, style);
    if (ctx->run_ahead_offer) launcher_row_run_ahead(ctx, style);
    row_vsync_checkbox(ctx, style);
    launcher_page_shader_preset(ctx, style, 0.0f);
    row_hd_pack(ctx, style);
}

}  // namespace

// Has external linkage, unlike the row functions above, and so does its own null check instead of
// relying on the page's.
void launcher_row_fullscreen(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    int current = ctx->settings.fullscreen_mode;
    int chosen = launcher_row_option_combo("Fullscreen", style, "##fullscreen", kFullscreen, rows_of(kFullscreen),
                                           current);
    if (chosen != current) launcher_set_fullscreen_mode(ctx, chosen);
}

void launcher_row_run_ahead(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    int current = ctx->settings.run_ahead;
    int chosen = launcher_row_option_combo("Run-ahead", style, "##run_ahead", kRunAhead, rows_of(kRunAhead), current);
    // Placed directly after the combo for the same reason as the other tips: it belongs to the
    // item drawn last.
    launcher_item_tooltip_delayed(kRunAheadTip);
    if (chosen != current) launcher_set_run_ahead(ctx, chosen);
}

// Measures the widest VSync label instead of the one displayed, so the overridden row does not
// shrink to fit the word Off.
float launcher_vsync_combo_width(const LauncherStyle* style) {
    float widest = 0.0f;
    for (const LauncherOption& row : kVsyncModes) launcher_widest_label(row.label, &widest);
    return launcher_cycle_width("VSync", style, widest, true);
}

// Returns true when a feature forces VSync off and this function has drawn the row, telling the
// caller to draw none. A null name means nothing forces it, and then nothing is drawn. The stored
// vsync_mode is not changed, so the user's choice returns once the feature is off.
bool launcher_page_vsync_override(LauncherContext* ctx, const LauncherStyle* style) {
    const char* feature = launcher_vsync_forced_by(ctx);
    if (!feature) return false;
    float w = launcher_vsync_combo_width(style);
    launcher_row_label_right("VSync", style, w);
    ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(w);
    // EndCombo may be called just when BeginCombo returned true, so the pair is kept even though a
    // disabled combo cannot be opened and has no rows.
    if (ImGui::BeginCombo("##vsync_overridden", "Off")) ImGui::EndCombo();
    ImGui::EndDisabled();
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_muted_colour(style));
    ImGui::TextWrapped("Off while this mod is on: %s", feature);
    ImGui::PopStyleColor();
    return true;
}

void launcher_page_aspect_ratio(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    // Either a label list or a non-zero mask is enough to show the row; with neither there is
    // nothing to cycle through.
    bool listed = ctx->aspect_labels && ctx->aspect_count >= 1;
    if (!listed && ctx->aspect_mask == 0) return;
    const char* caption = ctx->aspect_caption && ctx->aspect_caption[0] ? ctx->aspect_caption : "Aspect ratio";
    float a = launcher_cycle_row_width(ctx, style, caption, launcher_cycle_aspect, launcher_aspect_label);
    // The badge and its gap are reserved before the label is placed, so that button and badge fit
    // the right-aligned space together. A 120 pixel button, a gap of 8 and a 90 pixel badge
    // reserve 218, while the button itself stays at 120.
    float reserved = a;
    if (ctx->aspect_experimental) reserved += kExperimentalGap + ImGui::CalcTextSize("EXPERIMENTAL").x;
    launcher_row_label_right(caption, style, reserved);
    ImGui::PushID("aspect_ratio");
    if (launcher_cycle_button(launcher_aspect_label(ctx), a)) launcher_cycle_aspect(ctx);
    if (ctx->aspect_experimental) {
        ImGui::SameLine(0.0f, kExperimentalGap);
        ImGui::TextColored(launcher_warn_colour(style), "EXPERIMENTAL");
    }
    ImGui::PopID();
    launcher_item_tooltip_delayed(ctx->aspect_tooltip);
}

void launcher_page_display(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    launcher_section_header("DISPLAY");
    // Exactly one layout may run per frame. Both draw some of the same rows, such as fullscreen
    // and window scale, and running both would give ImGui duplicate widget ids.
    if (launcher_display_extended(ctx)) {
        long_layout(ctx, style);
    } else {
        short_layout(ctx, style);
    }
}
