/*
 * Draws the mod features marked for the quick list, each with a checkbox that switches it. The
 * provider is asked for its features on every frame; they are filtered, sorted and drawn, and
 * nothing is kept here in between. A click goes to launcher_quick_mod_toggle, while the checkbox
 * itself is set from the provider's own enabled flag on the next frame.
 */
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_quick_mods.h"
#include "launcher/panels/state/panel_helpers.h"

namespace {

std::vector<LauncherQuickModEntry> listed_features(const ModProvider* provider) {
    std::vector<LauncherQuickModEntry> entries;
    int count = provider->provider_feature_count(provider->context);
    for (int i = 0; i < count; i++) {
        LauncherQuickModEntry entry = {};
        // Keeps the provider's own number, since filtering and sorting change the position in the
        // vector.
        entry.index = i;
        if (!provider->provider_feature_get(provider->context, i, &entry.feature)) continue;
        if (!entry.feature.quick_list || !launcher_mod_item_selectable(provider, &entry.feature)) continue;
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), launcher_quick_mod_before);
    return entries;
}

// Speaks of the item drawn last, so it has to follow that item directly; the row calls it once for
// the checkbox and once for the label.
void entry_tooltip(const LauncherContext* ctx, const ModFeatureInfo& feature) {
    if (!ImGui::IsItemHovered()) return;
    const char* tip = feature.needs_attention ? feature.status : ctx->mod_status_text;
    if (tip[0]) ImGui::SetTooltip("%s", tip);
}

}  // namespace

void launcher_page_quick_mods(LauncherContext* ctx) {
    if (!ctx) return;
    launcher_section_header("Quick Mods");
    const ModProvider* provider = ctx->mod_provider;
    if (!provider || !provider->provider_feature_count || !provider->provider_feature_get ||
        !provider->provider_feature_enable)
        return;
    std::vector<LauncherQuickModEntry> entries = listed_features(provider);
    ImGui::BeginDisabled(!launcher_mods_editable(ctx));
    ImGui::BeginChild("##quick_mod_list", ImVec2(0.0f, 0.0f), false);
    for (const LauncherQuickModEntry& entry : entries) {
        const ModFeatureInfo& feature = entry.feature;
        // Each checkbox has the same label, so package and feature ids together tell the rows
        // apart.
        ImGui::PushID(feature.package_id);
        ImGui::PushID(feature.feature_id);
        bool on = feature.enabled != 0;
        bool flipped = ImGui::Checkbox("##enabled", &on);
        entry_tooltip(ctx, feature);
        ImGui::SameLine();
        ImGui::TextWrapped("%s", feature.label);
        // Makes the label act like the checkbox. ImGui reports no hover for disabled items, so
        // this click is blocked along with the checkbox.
        if (ImGui::IsItemClicked()) {
            on = !on;
            flipped = true;
        }
        entry_tooltip(ctx, feature);
        if (flipped) launcher_quick_mod_toggle(ctx, &feature, on);
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::EndDisabled();
}
