/*
 * Orders mod features, switches them through the provider's function table and collects the files
 * they need. Switching a feature on starts a walk over its resources that stops at the first
 * required one without a path and opens a picker for it. The walk does not wait there: the
 * picker's completion callback stores the answer and resumes the walk by calling
 * launcher_mod_operation again. At most one picker is therefore opened per step, and the
 * provider's own records carry the progress between steps.
 */
#include "launcher/panels/pages/launcher_quick_mods.h"

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_media.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The terminator is handled like a comma, so the last piece is kept too. Empty pieces are dropped
// and spaces stay: "*.bin,,*.img" gives two patterns. The text must not be null.
std::vector<std::string> split_patterns(const char* text) {
    std::vector<std::string> patterns;
    std::string piece;
    for (const char* p = text;; p++) {
        if (*p == ',' || *p == '\0') {
            if (!piece.empty()) patterns.push_back(piece);
            piece.clear();
            if (*p == '\0') break;
        } else {
            piece += *p;
        }
    }
    return patterns;
}

}  // namespace

bool launcher_mod_item_selectable(const ModProvider*, const ModFeatureInfo* feature) {
    return feature && (!feature->unavailable || feature->enabled);
}

bool launcher_quick_mod_before(const LauncherQuickModEntry& a, const LauncherQuickModEntry& b) {
    const ModFeatureInfo& x = a.feature;
    const ModFeatureInfo& y = b.feature;
    // Each later key decides only when the earlier ones are equal. Identical entries give false
    // both ways, as a sort comparison must.
    int order = std::strcmp(x.group, y.group);
    if (order == 0) order = std::strcmp(x.label, y.label);
    if (order == 0) order = std::strcmp(x.package_id, y.package_id);
    if (order == 0) order = std::strcmp(x.feature_id, y.feature_id);
    return order < 0;
}

void launcher_quick_mod_toggle(LauncherContext* ctx, const ModFeatureInfo* feature, bool enable) {
    if (!ctx || !feature) return;
    const ModProvider* provider = ctx->mod_provider;
    bool done = false;
    if (provider && provider->provider_feature_enable && launcher_mods_editable(ctx) &&
        launcher_mod_item_selectable(provider, feature)) {
        // done stays false when a slot is missing, editing is locked, the feature is not
        // selectable or the provider refuses, so all of these end in the same error report.
        done = provider->provider_feature_enable(provider->context, feature->package_id, feature->feature_id,
                                                 enable ? 1 : 0) != 0;
    }
    if (!done) {
        const char* error = provider && provider->provider_error ? provider->provider_error(provider->context) : nullptr;
        std::snprintf(ctx->mod_status_text, sizeof ctx->mod_status_text, "%s",
                      error && error[0] ? error : "The mod operation failed.");
    } else if (enable) {
        launcher_mod_operation(ctx, feature->package_id, feature->feature_id, 0);
    }
    // Placed after both outcomes, so a refused switch refreshes it as well.
    if (ctx->bios_offer && ctx->bios_check_ex) launcher_bios_refresh(ctx);
}

void launcher_mod_operation(LauncherContext* ctx, const char* package_id, const char* feature_id, int first) {
    const ModProvider* provider = ctx ? ctx->mod_provider : nullptr;
    if (!provider || !provider->provider_feature_resource_count || !provider->provider_feature_resource_get ||
        !provider->provider_feature_resource_set_path || !package_id || !feature_id)
        return;
    int count = provider->provider_feature_resource_count(provider->context, package_id, feature_id);
    for (int i = first < 0 ? 0 : first; i < count; i++) {
        ModResourceInfo resource = {};
        if (!provider->provider_feature_resource_get(provider->context, package_id, feature_id, i, &resource))
            continue;
        // Optional resources and those with a path are passed over: with 0 filled, 1 optional and
        // 2 required but empty, the picker opens for 2.
        if (!resource.required || resource.path[0]) continue;
        launcher_mod_pick_resource(ctx, package_id, feature_id, &resource,
                                   launcher_mod_operation_next(ctx, package_id, feature_id, i, resource.label,
                                                               launcher_mod_operation));
        // Leaves after one picker; the callback built above continues from position i.
        return;
    }
}

void launcher_mod_pick_resource(LauncherContext* ctx, const char* package_id, const char* feature_id,
                                const ModResourceInfo* resource, LauncherModResourceNext next) {
    const ModProvider* provider = ctx ? ctx->mod_provider : nullptr;
    if (!provider || !provider->provider_feature_resource_set_path || !resource) return;
    // next is moved into the callback here and must not be used afterwards.
    LauncherPickerDone done =
        launcher_mod_resource_done(ctx, package_id, feature_id, resource->id, resource->label, std::move(next));
    if (launcher_resource_is_folder(resource)) {
        launcher_picker_select_folder(ctx, resource->label, std::move(done));
    } else {
        launcher_picker_open_file(ctx, resource->label, split_patterns(resource->file_patterns),
                                  resource->file_description, std::move(done));
    }
}

bool launcher_resource_is_folder(const ModResourceInfo* resource) {
    return resource && (std::strcmp(resource->format, "directory") == 0 || std::strcmp(resource->format, "folder") == 0);
}
