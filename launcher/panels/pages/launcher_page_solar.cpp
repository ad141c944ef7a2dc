// The solar panel: live sunlight from a postal code and country, or a fixed
// level, and the irradiance that reads as a full gauge.
#include <imgui.h>

#include <algorithm>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/pages/launcher_save_pages.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

namespace {

constexpr float kButtonW = 78.0f;
constexpr float kButtonH = 28.0f;

// One text field's page-local edit state, kept across frames until Save,
// Cancel or Enter.
template <size_t N>
struct EditField {
    bool editing = false;
    char buffer[N] = {};
};
// The sizes include the terminator, so a postal code holds up to 15 bytes and a country up to 7.
EditField<16> g_postal;
EditField<8> g_country;

struct FieldLabels {
    const char* caption;
    const char* input_id;
    const char* save;
    const char* cancel;
    const char* edit;
    const char* empty_text;  // shown for an empty value
    bool empty_muted;
};

// Shows the value with Edit, or the field with Save and Cancel. N comes from the field itself, so
// the limit given to InputText and text_copy always matches the buffer. Typing changes only the
// buffer; store is called on Enter or Save. value must not be null, as its first byte is read.
template <size_t N>
void text_field(LauncherContext* ctx, const LauncherStyle& s, const FieldLabels& l, EditField<N>* field,
                const char* value, void (*store)(LauncherContext*, const char*)) {
    launcher_row_label(l.caption, &s, 0.0f);
    if (field->editing) {
        ImGui::SetNextItemWidth(std::max(60.0f, ImGui::GetContentRegionAvail().x - 2.0f * (kButtonW + s.item_spacing)));
        // With this flag InputText returns true on Enter rather than on each change, so it can
        // count as a save.
        bool save = ImGui::InputText(l.input_id, field->buffer, N, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0.0f, s.item_spacing);
        // The button has to come first: with the operands swapped, Enter would short-circuit the
        // test and the button would not be drawn on that frame.
        save = launcher_button(l.save, kButtonW, kButtonH) || save;
        ImGui::SameLine(0.0f, s.item_spacing);
        const bool cancel = launcher_button(l.cancel, kButtonW, kButtonH);
        if (save) store(ctx, field->buffer);
        if (save || cancel) field->editing = false;
        return;
    }
    const bool empty = !value[0];
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(empty && l.empty_muted ? s.muted_colour : s.text_colour));
    ImGui::TextUnformatted(empty ? l.empty_text : value);
    ImGui::PopStyleColor();
    launcher_align_right(kButtonW, 0.0f);
    if (launcher_button(l.edit, kButtonW, kButtonH)) {
        text_copy(field->buffer, N, value);
        field->editing = true;
    }
}

void light_source(LauncherContext* ctx, const LauncherStyle& s) {
    const bool fixed = ctx->solar_fixed != 0;
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(s.muted_colour));
    ImGui::TextUnformatted("Light source");
    ImGui::PopStyleColor();
    // Room for two 96-pixel buttons and the gap between them: 200 pixels with a spacing of 8.
    launcher_align_right(2.0f * 96.0f + s.item_spacing, 0.0f);
    // The ids stay put while the check mark moves between the buttons.
    if (launcher_button(fixed ? "Live###solar_live" : "Live \xE2\x9C\x93###solar_live", 96.0f, kButtonH))
        launcher_set_solar_fixed(ctx, 0);
    launcher_item_tooltip("Read the current sunlight where you are.");
    ImGui::SameLine(0.0f, s.item_spacing);
    if (launcher_button(fixed ? "Fixed \xE2\x9C\x93###solar_fixed" : "Fixed###solar_fixed", 96.0f, kButtonH))
        launcher_set_solar_fixed(ctx, 1);
    launcher_item_tooltip("Hold a chosen level. Makes no network request.");
}

}  // namespace

void launcher_page_solar_sensor(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    const LauncherStyle& s = launcher_page_style(style);
    launcher_section_header("SOLAR SENSOR");
    light_source(ctx, s);
    // A fixed level needs no location, so the fields below are left out. An edit that was open in
    // one of them stays open and shows again once the source is live.
    if (ctx->solar_fixed) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        launcher_row_label("Level", &s, 0.0f);
        // The slider works on a copy, and the context is changed only through the setter.
        int level = ctx->solar_level;
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) launcher_set_solar_level(ctx, level);
        return;
    }
    static const FieldLabels postal = {
        "Postal code", "##solarzip", "Save", "Cancel", "Edit", "(not set \xE2\x80\x94 sensor stays dark)", true};
    // ImGui hides what follows ## but counts it in the id. Both fields can be in edit at once, and
    // without the suffix their Save and Cancel buttons would clash with those of the postal code.
    static const FieldLabels country = {"Country", "##solarcc", "Save##cc", "Cancel##cc", "Edit##cc", "us", false};
    text_field(ctx, s, postal, &g_postal, ctx->solar_postal_code, launcher_set_solar_postal_code);
    text_field(ctx, s, country, &g_country, ctx->solar_country, launcher_set_solar_country);
    launcher_row_label("Full sun", &s, 0.0f);
    // A stored value outside 300 to 1200 is shown as 900: 0 gives 900, while 300 itself is kept.
    // Nothing is written back until the slider is moved.
    int full_sun = ctx->solar_full_sun >= 300 && ctx->solar_full_sun <= 1200 ? ctx->solar_full_sun : 900;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderInt("##solarfullsun", &full_sun, 300, 1200, "%d W/m\xC2\xB2")) {
        launcher_set_solar_full_sun(ctx, full_sun);
    }
    launcher_item_tooltip("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
}
