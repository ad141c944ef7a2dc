// The quick mods card's operations: which features it lists and in what
// order, switching one, and asking in turn for each required resource a
// switched-on feature still lacks. Choices go to the mod provider the
// context holds; only its commit before play writes them to disk.
#pragma once
#include <cstdint>

#include "launcher/panels/pickers/launcher_pickers.h"
#include "modding/mod_provider.h"

struct LauncherContext;

// One listed feature: its position in the provider's feature list and its record.
struct LauncherQuickModEntry {
    int32_t index;
    ModFeatureInfo feature;
};

// An unavailable feature is listed only while it is on, so it can be switched off.
bool launcher_mod_item_selectable(const ModProvider* provider, const ModFeatureInfo* feature);
// By group, then label, then package id, then feature id, bytewise.
bool launcher_quick_mod_before(const LauncherQuickModEntry& a, const LauncherQuickModEntry& b);
// Switches one feature through the provider; a refusal leaves the provider's
// error (or "The mod operation failed.") in the mod status. Switching on asks
// for the missing resources; either way the BIOS state is refreshed, since a
// mod may supply the BIOS.
void launcher_quick_mod_toggle(LauncherContext* ctx, const ModFeatureInfo* feature, bool enable);
// Asks for the first required resource with an empty path from position
// first on; each stored answer asks for the next, a cancel stops the walk.
void launcher_mod_operation(LauncherContext* ctx, const char* package_id, const char* feature_id, int first);
// Opens the resource's picker: a folder picker for a folder resource, else a
// file picker with the resource's patterns. The chosen path is stored through
// the provider, then next is answered; without a set-path slot nothing opens.
void launcher_mod_pick_resource(LauncherContext* ctx, const char* package_id, const char* feature_id,
                                const ModResourceInfo* resource, LauncherModResourceNext next);
// The format is exactly "directory" or "folder".
bool launcher_resource_is_folder(const ModResourceInfo* resource);
