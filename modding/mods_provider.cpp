// The launcher's mod-provider table: plain slots over the runtime. Choices
// made here live in memory and rebuild the diagnostics at once; only a
// commit writes state.toml.
#include <cstdio>
#include <cstring>

#include "diagnostics/coverage.h"
#include "modding/mod_provider.h"
#include "modding/mods_commit.h"
#include "modding/mods_diagnostics.h"
#include "modding/mods_guard.h"
#include "modding/mods_install.h"
#include "runtime/common/os.h"

namespace {

// Taking the array by reference lets N come from the field itself, so no caller passes a size.
// Text that does not fit is cut to N-1 bytes and still terminated: "abcdefghij" in a char[8] field
// becomes "abcdefg". The cut counts bytes, so it can fall inside a multi-byte UTF-8 character.
template <size_t N>
void put(char (&field)[N], const std::string& text) {
    // The text goes in as an argument, never as the format, so a percent sign in a manifest's name
    // or description is copied literally.
    snprintf(field, N, "%s", text.c_str());
}

// Zeroes a caller's record before it is filled, so a field the slot does not set reads as 0 or an
// empty string. The record must be plain data for memset, and out must not be null; the slots test
// it first.
template <typename Record>
Record& cleared(Record* out) {
    memset(out, 0, sizeof *out);
    return *out;
}

// Success of a slot that changed the plan.
int32_t changed() {
    // The rebuild comes before the return so that the next status or diagnostic query reflects the
    // change. Clearing the error last leaves it empty even if the rebuild wrote to it.
    mods_refresh_diagnostics();
    mods_runtime().last_error.clear();
    return 1;
}

// Returns 0 so that a slot can fail and record its reason in one statement; provider_error hands
// the text out later. A slot that returns a bare 0 does not set a message itself.
int32_t refuse(const std::string& message) {
    mods_runtime().last_error = message;
    return 0;
}

// Looks only at the package's active version, so every slot built on it ignores other installed
// versions. A null id gives null, which feature_of accepts.
const ModPackage* package_of(const char* id) { return id ? mods_runtime().active_package(id) : nullptr; }

// Passes a null package or id on as null. A non-null result therefore proves that the package was
// found too, which is why the slots test only the feature before dereferencing both.
const ModFeature* feature_of(const ModPackage* package, const char* id) {
    return package && id ? package->find_feature(id) : nullptr;
}

int32_t option_count(const ModPackage& package, const std::string& feature_id) {
    int32_t count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const ModOption& option : package.options) count += option.feature == feature_id;
    return count;
}

bool names_package(const ModDiagnostic& d, const std::string& package_id) { return d.package_id == package_id; }

// Asks about every feature without stopping at the first enabled one; a package without features
// gives false. Both the removable flag in provider_version_get and the refusal in provider_remove
// rest on this answer.
bool any_feature_enabled(ModRuntime& runtime, const ModPackage& package) {
    bool any = false;
    for (const ModFeature& feature : package.features) any |= runtime.feature_enabled(package, feature);
    return any;
}

// The index counts only the items of one feature, in manifest order. With items of features a, b,
// a and index 1 for a, the first match lowers the index to 0, b is skipped, and the third item is
// returned. The pointer refers into the vector, so it lasts only as long as the package's list
// stays unchanged.
template <typename Item>
const Item* nth_of_feature(const std::vector<Item>& items, const std::string& feature_id, int32_t index) {
    for (const Item& item : items) {
        if (item.feature != feature_id) continue;
        if (index-- == 0) return &item;
    }
    return nullptr;
}

// Works like nth_of_feature, but matches on package and feature together. Both ids must be
// non-null because they are compared as C strings. The result points into the current diagnostics,
// so it must be used before anything rebuilds them.
const ModDiagnostic* nth_diagnostic(const char* package_id, const char* feature_id, int32_t index) {
    for (const ModDiagnostic& d : mods_runtime().current_diagnostics.diagnostics) {
        if (d.package_id != package_id || d.feature_id != feature_id) continue;
        if (index-- == 0) return &d;
    }
    return nullptr;
}

void fill_option(ModRuntime& runtime, const ModPackage& package, const ModFeature& feature, const ModOption& option,
                 ModOptionInfo* out) {
    ModOptionInfo& info = cleared(out);
    put(info.id, option.id);
    put(info.label, option.label);
    put(info.description, option.description);
    put(info.group, option.group);
    // The value in effect and the manifest's default travel separately, so the launcher can show
    // both.
    put(info.value, mods_effective_option_value(runtime, package, feature, option));
    put(info.default_value, option.default_value);
    // The enum's numbers cross the table as they are: 0 boolean, 1 choice, 2 integer. Renumbering
    // ModOptionType would change what the launcher receives.
    info.type = (int32_t)option.type;
    info.min = option.min;
    info.max = option.max;
    info.step = option.step;
    // Valid indexes for provider_feature_choice_get run from 0 to this count minus 1.
    info.choice_count = (int32_t)option.choices.size();
}

// Changes one feature in memory without rebuilding diagnostics. Callers run changed() afterwards,
// so switching a whole package costs one rebuild instead of one per feature.
int32_t switch_feature(ModRuntime& runtime, const ModPackage& package, const ModFeature& feature, bool on) {
    ModFeatureState& state = runtime.feature_state(package, feature.id);
    state.enabled = on;
    // Set for off as well as on, so the state records that a choice was made and not just its
    // outcome.
    state.explicitly_set = true;
    if (package.engine_owned) coverage_set_mod_flag(on ? 1 : 0);
    // Rivals are dealt with only when switching on; switching off does not bring back a feature
    // that was disabled earlier.
    if (on) runtime.disable_plugin_rivals(package, feature);
    return 1;
}

// Takes the same list as provider_package_get, which keeps count and index in step. The list is
// built anew on each call, so an index should not be kept across a change such as an install or a
// removal.
int32_t provider_package_count(void*) {
    return mods_guarded("provider_package_count", 0,
                        [] { return (int32_t)mods_visible_packages(mods_runtime()).size(); });
}

int32_t provider_package_get(void*, int32_t index, ModPackageInfo* out) {
    return mods_guarded("provider_package_get", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        std::vector<const ModPackage*> visible = mods_visible_packages(runtime);
        // Negative indexes are rejected before the cast, which would turn them into huge unsigned
        // values. A refused call leaves the caller's record untouched.
        if (!out || index < 0 || (size_t)index >= visible.size()) return 0;
        const ModPackage& p = *visible[(size_t)index];
        int32_t enabled = 0, options = 0, attention = 0;
        for (const ModFeature& feature : p.features) {
            enabled |= runtime.feature_enabled(p, feature) ? 1 : 0;
            options += option_count(p, feature.id);
        }
        // Matches on the package id alone, so a diagnostic for any of its features marks the whole
        // package.
        for (const ModDiagnostic& d : runtime.current_diagnostics.diagnostics) attention |= names_package(d, p.id);
        ModPackageInfo& info = cleared(out);
        put(info.id, p.id);
        put(info.version, p.version);
        put(info.name, p.name);
        put(info.author, p.author);
        put(info.description, p.description);
        put(info.license, p.license);
        // Attention outranks the enabled state in the text. An enabled package with one diagnostic
        // reads "Needs attention" while its enabled field stays 1.
        put(info.status, attention ? "Needs attention" : enabled ? "Enabled" : "Installed");
        info.enabled = enabled;
        // This is the sum over the package's features; the options themselves are read per feature
        // through provider_feature_option_get.
        info.option_count = options;
        // Says only that the package is not engine-owned. provider_remove can still refuse the
        // active version while one of its features is on.
        info.removable = p.engine_owned ? 0 : 1;
        info.needs_attention = attention;
        return 1;
    });
}

// Always reports nothing, because options belong to features here. The choice slot below does the
// same.
int32_t provider_option_get(void*, const char*, int32_t, ModOptionInfo*) { return 0; }

int32_t provider_choice_get(void*, const char*, const char*, int32_t, ModChoiceInfo*) { return 0; }

// Counts the versions the scan found for this id, whether active or not. An unknown id gives 0
// without setting an error.
int32_t provider_version_count(void*, const char* package_id) {
    return mods_guarded("provider_version_count", 0, [&] {
        if (!package_id) return 0;
        const auto& packages = mods_runtime().packages;
        auto found = packages.find(package_id);
        return found == packages.end() ? 0 : (int32_t)found->second.size();
    });
}

int32_t provider_version_get(void*, const char* package_id, int32_t index, ModVersionInfo* out) {
    return mods_guarded("provider_version_get", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        if (!package_id || !out || index < 0) return 0;
        auto found = runtime.packages.find(package_id);
        if (found == runtime.packages.end() || (size_t)index >= found->second.size()) return 0;
        // The versions are keyed, not indexed, so the position is reached by stepping from the
        // beginning. The size test above keeps the step short of the end.
        auto version = found->second.begin();
        std::advance(version, index);
        const ModPackage* active = runtime.active_package(package_id);
        bool is_active = active && active->version == version->first;
        // An inactive version can go at any time; the active one only when all its features are
        // off. The order matters: active may be null, and it is dereferenced only once is_active
        // has shown that it is not.
        bool removable = !is_active || !any_feature_enabled(runtime, *active);
        ModVersionInfo& info = cleared(out);
        put(info.version, version->first);
        info.active = is_active ? 1 : 0;
        info.removable = removable ? 1 : 0;
        return 1;
    });
}

int32_t provider_install(void*, const char* archive_path) {
    return mods_guarded("provider_install", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        if (!archive_path) return 0;
        std::string id, version, error;
        // The installer reports the id and version it found in the archive, and these drive the
        // selection below.
        if (!mods_install_archive(runtime.root, archive_path, &id, &version, &error, false)) return refuse(error);
        // The new folder must be scanned before its version is selected, so that the plan rebuilt
        // by changed() knows the package. If the scan fails, the files stay installed but nothing
        // is selected.
        if (!runtime.scan_packages(nullptr)) return 0;
        // Makes the newly installed version the selected one, even if another was selected before.
        runtime.package_states[id].selected_version = version;
        return changed();
    });
}

int32_t provider_remove(void*, const char* package_id, const char* version) {
    return mods_guarded("provider_remove", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        if (!package_id || !version) return 0;
        std::string folder = (runtime.root / "packages" / package_id / version).string();
        // A package the scan left out goes the same way, whatever id it claims.
        for (const ModSkippedPackage& skipped : runtime.skipped_packages) {
            // A record without a version is passed over, since its path would be packages/<id>
            // itself and the deletion would take every version with it.
            if (skipped.version.empty() || skipped.id != package_id || skipped.version != version) continue;
            if (!os_remove_tree(folder.c_str())) return refuse("Cannot remove package version.");
            // Both outcomes return straight after the scan, because it may refill the list this
            // loop is walking.
            if (!runtime.scan_packages(nullptr)) return 0;
            return changed();
        }
        const ModPackage* active = runtime.active_package(package_id);
        if (active && active->engine_owned) return 0;
        // Only the active version is protected. With 1.2 active and a feature on, 1.1 can be
        // removed while 1.2 is refused.
        if (active && active->version == version && any_feature_enabled(runtime, *active))
            return refuse("Disable this package's features before removing it.");
        // Beyond the skipped packages handled above, a folder is deleted only if the scan listed
        // this exact id and version.
        auto found = runtime.packages.find(package_id);
        if (found == runtime.packages.end() || !found->second.count(version))
            return refuse("Cannot remove package version.");
        // A folder that has already disappeared is refused, not reported as removed.
        if (!os_is_directory(folder.c_str()) || !os_remove_tree(folder.c_str()))
            return refuse("Cannot remove package version.");
        // The rescan brings the package map in line with the disk. Treat active and found as stale
        // from here on.
        if (!runtime.scan_packages(nullptr)) return 0;
        return changed();
    });
}

int32_t provider_enable(void*, const char* package_id, int32_t enable) {
    return mods_guarded("provider_enable", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        const ModPackage* package = package_of(package_id);
        if (!package) return 0;
        // Applies the same setting to each feature in manifest order. A package without features
        // changes nothing and still reports success.
        for (const ModFeature& feature : package->features) switch_feature(runtime, *package, feature, enable != 0);
        return changed();
    });
}

int32_t provider_select(void*, const char* package_id, const char* version) {
    return mods_guarded("provider_select", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        if (!package_id || !version) return 0;
        // The version is looked up before the state is written, so a mistyped one never becomes
        // the selection. The stored feature choices are not touched here.
        auto found = runtime.packages.find(package_id);
        if (found == runtime.packages.end() || !found->second.count(version))
            return refuse("Unknown package version.");
        runtime.package_states[package_id].selected_version = version;
        return changed();
    });
}

int32_t provider_set_option(void*, const char*, const char*, const char*) {
    return mods_guarded("provider_set_option", 0,
                        [] { return refuse("Package-level options are not used; edit the feature."); });
}

int32_t provider_commit(void*, const char* rom_path) {
    // A null path becomes an empty string, so mods_commit always receives text.
    return mods_guarded("provider_commit", 0, [&] { return mods_commit(rom_path ? rom_path : "", nullptr) ? 1 : 0; });
}

const char* provider_error(void*) {
    // The pointer belongs to the runtime's error string. Callers should copy the text before
    // calling another slot, since a later refusal or success rewrites it.
    return mods_guarded("provider_error", (const char*)nullptr, [] { return mods_runtime().last_error.c_str(); });
}

int32_t provider_feature_count(void*) {
    return mods_guarded("provider_feature_count", 0, [] { return (int32_t)mods_feature_list(mods_runtime()).size(); });
}

int32_t provider_feature_get(void*, int32_t index, ModFeatureInfo* out) {
    return mods_guarded("provider_feature_get", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        std::vector<ModFeatureRef> list = mods_feature_list(runtime);
        if (!out || index < 0 || (size_t)index >= list.size()) return 0;
        const ModPackage& p = *list[(size_t)index].package;
        const ModFeature& f = *list[(size_t)index].feature;
        bool enabled = runtime.feature_enabled(p, f);
        bool attention = false;
        // Package and feature must both match, which is narrower than the test in
        // provider_package_get. A package can therefore need attention while none of its features
        // does.
        for (const ModDiagnostic& d : runtime.current_diagnostics.diagnostics)
            attention |= d.package_id == p.id && d.feature_id == f.id;
        std::string status = attention ? "Needs attention" : enabled ? "Enabled" : "Disabled";
        // Engine-owned features replace the text chosen above with the capture state and what set
        // it. A diagnostic then shows only in needs_attention, not in the status.
        if (p.engine_owned)
            status = std::string(enabled ? "Capturing" : "Disabled") + " (" + coverage_enable_source() + ")";
        ModFeatureInfo& info = cleared(out);
        put(info.feature_id, f.id);
        put(info.package_id, p.id);
        put(info.package_version, p.version);
        put(info.package_name, p.name);
        put(info.label, f.name);
        put(info.author, p.author);
        put(info.description, f.description);
        put(info.group, f.group);
        put(info.status, status);
        info.enabled = enabled ? 1 : 0;
        info.option_count = option_count(p, f.id);
        info.needs_attention = attention ? 1 : 0;
        info.unavailable = p.engine_owned && !coverage_expose_mod_flag() ? 1 : 0;
        return 1;
    });
}

int32_t provider_feature_option_get(void*, const char* package_id, const char* feature_id, int32_t index,
                                    ModOptionInfo* out) {
    return mods_guarded("provider_feature_option_get", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        const ModPackage* package = package_of(package_id);
        const ModFeature* feature = feature_of(package, feature_id);
        if (!feature || !out || index < 0) return 0;
        // The index runs within this feature, matching the option_count that provider_feature_get
        // reports.
        const ModOption* option = nth_of_feature(package->options, feature->id, index);
        if (!option) return 0;
        fill_option(runtime, *package, *feature, *option, out);
        return 1;
    });
}

int32_t provider_feature_choice_get(void*, const char* package_id, const char* feature_id, const char* option_id,
                                    int32_t index, ModChoiceInfo* out) {
    return mods_guarded("provider_feature_choice_get", 0, [&] {
        const ModPackage* package = package_of(package_id);
        const ModFeature* feature = feature_of(package, feature_id);
        if (!feature || !option_id || !out || index < 0) return 0;
        // Option ids are looked up together with their feature, so two features may use the same
        // option id.
        const ModOption* option = package->find_option(feature->id, option_id);
        if (!option || (size_t)index >= option->choices.size()) return 0;
        ModChoiceInfo& info = cleared(out);
        put(info.value, option->choices[(size_t)index].value);
        put(info.label, option->choices[(size_t)index].label);
        return 1;
    });
}

int32_t provider_feature_enable(void*, const char* package_id, const char* feature_id, int32_t enable) {
    return mods_guarded("provider_feature_enable", 0, [&] {
        const ModPackage* package = package_of(package_id);
        const ModFeature* feature = feature_of(package, feature_id);
        if (!feature) return 0;
        switch_feature(mods_runtime(), *package, *feature, enable != 0);
        return changed();
    });
}

int32_t provider_feature_set_option(void*, const char* package_id, const char* feature_id, const char* option_id,
                                    const char* value) {
    return mods_guarded("provider_feature_set_option", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        const ModPackage* package = package_of(package_id);
        const ModFeature* feature = feature_of(package, feature_id);
        if (!feature || !option_id || !value) return 0;
        const ModOption* option = package->find_option(feature->id, option_id);
        if (!option) return 0;
        std::string why;
        // The option's own rule decides before anything is stored. A rejected value leaves the
        // previous one in force, and the rule's explanation becomes the error text.
        if (!option->validate_value(value, &why)) return refuse(why);
        // A value equal to the default is stored like any other; the entry is not dropped.
        runtime.feature_state(*package, feature->id).option_values[option->id] = value;
        return changed();
    });
}

int32_t provider_diagnostic_count(void*, const char* package_id, const char* feature_id) {
    return mods_guarded("provider_diagnostic_count", 0, [&] {
        if (!package_id || !feature_id) return 0;
        // Counts by probing until nothing is found: with three matches the indexes 0, 1 and 2
        // succeed and 3 ends the loop. Sharing nth_diagnostic with the getter keeps the two in
        // agreement, at the cost of rescanning the list for each match.
        int32_t count = 0;
        while (nth_diagnostic(package_id, feature_id, count)) count++;
        return count;
    });
}

int32_t provider_diagnostic_get(void*, const char* package_id, const char* feature_id, int32_t index,
                                ModDiagnosticInfo* out) {
    return mods_guarded("provider_diagnostic_get", 0, [&] {
        if (!package_id || !feature_id || !out || index < 0) return 0;
        const ModDiagnostic* d = nth_diagnostic(package_id, feature_id, index);
        if (!d) return 0;
        ModDiagnosticInfo& info = cleared(out);
        // Every diagnostic goes out with the same fixed severity.
        info.severity = 2;
        put(info.key, d->key);
        put(info.message, d->message);
        put(info.other_package_id, d->other_package_id);
        put(info.other_feature_id, d->other_feature_id);
        return 1;
    });
}

int32_t provider_feature_resource_count(void*, const char* package_id, const char* feature_id) {
    return mods_guarded("provider_feature_resource_count", 0, [&] {
        const ModPackage* package = package_of(package_id);
        const ModFeature* feature = feature_of(package, feature_id);
        if (!feature) return 0;
        int32_t count = 0;
        for (const ModResource& resource : package->resources) count += resource.feature == feature->id;
        return count;
    });
}

int32_t provider_feature_resource_get(void*, const char* package_id, const char* feature_id, int32_t index,
                                      ModResourceInfo* out) {
    return mods_guarded("provider_feature_resource_get", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        const ModPackage* package = package_of(package_id);
        const ModFeature* feature = feature_of(package, feature_id);
        if (!feature || !out || index < 0) return 0;
        const ModResource* resource = nth_of_feature(package->resources, feature->id, index);
        if (!resource) return 0;
        std::string path = mods_resource_path(runtime, *package, *resource);
        std::string status;
        // The check runs on each query and fills in the text along with the ready flag, so the
        // launcher can show a reason next to it.
        bool ready = mods_resource_status(*package, *resource, path, &status);
        ModResourceInfo& info = cleared(out);
        put(info.id, resource->id);
        put(info.label, resource->label);
        put(info.description, resource->description);
        put(info.path, path);
        put(info.status, status);
        put(info.file_patterns, resource->file_patterns);
        put(info.file_description, resource->file_description);
        // Required comes from the manifest and ready from the check just made, so a resource can
        // be optional and not ready at once.
        info.required = resource->required ? 1 : 0;
        info.ready = ready ? 1 : 0;
        put(info.format, resource->format);
        return 1;
    });
}

int32_t provider_feature_resource_set_path(void*, const char* package_id, const char* feature_id,
                                           const char* resource_id, const char* path) {
    return mods_guarded("provider_feature_resource_set_path", 0, [&] {
        ModRuntime& runtime = mods_runtime();
        const ModPackage* package = package_of(package_id);
        const ModFeature* feature = feature_of(package, feature_id);
        if (!feature || !resource_id || !path) return 0;
        const ModResource* resource = package->find_resource(feature->id, resource_id);
        if (!resource) return 0;
        // A resource with a shared key keeps its path under that key instead of under the feature.
        // Two packages that both use the key "base" share one entry, and choosing a file for one
        // replaces it for the other. The path is stored unchecked; provider_feature_resource_get
        // reports whether it is usable.
        if (!resource->shared_key.empty()) runtime.shared_resource_paths[resource->shared_key] = path;
        else runtime.feature_state(*package, feature->id).resource_paths[resource->id] = path;
        return changed();
    });
}

}  // namespace

// The extern gives the table external linkage, which a const object at namespace scope would
// otherwise lack. Entries are matched by position, so their order must follow the fields of
// ModProvider. Slots with the same signature, such as the package and feature counts, could be
// swapped without a compile error. Null entries mark slots this provider does not fill.
extern const ModProvider g_mods_provider = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    provider_install,
    provider_remove,
    provider_enable,
    provider_select,
    provider_set_option,
    provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    provider_feature_enable,
    provider_feature_set_option,
    provider_diagnostic_count,
    provider_diagnostic_get,
    ".snesmod",
    "Tessera mod package (.snesmod)",
    nullptr,
    provider_feature_resource_count,
    provider_feature_resource_get,
    provider_feature_resource_set_path,
    nullptr,
    nullptr,
    nullptr,
};
