/*
 * Makes the completions that hand chosen files to the mod provider and walk through the resources
 * a feature asks for. The first completion stores the path, writes the outcome to the context's
 * status text and then calls next; the second serves as that next and asks for the following
 * resource. Status is written before next runs, so next can replace it.
 */
#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pickers/launcher_pickers.h"

#include "modding/mod_provider.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

const char kFailedText[] = "The mod operation failed.";

// The format must hold exactly one %s, which takes text. Anything beyond the status field is cut.
void set_status(LauncherContext* ctx, const char* format, const char* text) {
    std::snprintf(ctx->mod_status_text, sizeof ctx->mod_status_text, format, text);
}

}  // namespace

LauncherPickerDone launcher_mod_resource_done(LauncherContext* ctx, const char* package_id, const char* feature_id,
                                              const char* resource_id, const char* label,
                                              LauncherModResourceNext next) {
    const ModProvider* provider = ctx ? ctx->mod_provider : nullptr;
    // The ids and the label are copied: the provider's records they come from
    // are refilled before the player answers.
    return [ctx, provider, package = std::string(package_id ? package_id : ""),
            feature = std::string(feature_id ? feature_id : ""), resource = std::string(resource_id ? resource_id : ""),
            name = std::string(label ? label : ""), next = std::move(next)](const char* path) {
        bool stored = false;
        // A null path is a cancel: nothing is stored and no status is set here, but next still
        // hears of it.
        if (path) {
            // The provider answers nonzero for success. A missing provider or a missing function
            // counts as a failure.
            stored = provider && provider->provider_feature_resource_set_path &&
                     provider->provider_feature_resource_set_path(provider->context, package.c_str(), feature.c_str(),
                                                                  resource.c_str(), path) != 0;
            if (stored) {
                set_status(ctx, "%s verified. Changes apply on PLAY.", name.c_str());
            } else {
                const char* error =
                    provider && provider->provider_error ? provider->provider_error(provider->context) : nullptr;
                set_status(ctx, "%s", error && error[0] ? error : kFailedText);
            }
        }
        // Called for success, refusal and cancel alike; next tells the last two apart by whether
        // path is null.
        if (next) next(stored, path);
    };
}

LauncherModResourceNext launcher_mod_operation_next(LauncherContext* ctx, const char* package_id,
                                                    const char* feature_id, int index, const char* label,
                                                    LauncherModResourceWalk ask) {
    // Success at index 0 asks for index 1, and so on. A cancel ends the walk with a reminder,
    // while a refused file ends it in silence, so the provider's error stays on show.
    return [ctx, package = std::string(package_id ? package_id : ""),
            feature = std::string(feature_id ? feature_id : ""), index, name = std::string(label ? label : ""),
            ask](bool stored, const char* path) {
        if (stored) {
            if (ask) ask(ctx, package.c_str(), feature.c_str(), index + 1);
        } else if (!path) {
            set_status(ctx, "%s not selected. Select it under Files before PLAY.", name.c_str());
        }
    };
}
