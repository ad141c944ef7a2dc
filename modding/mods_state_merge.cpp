// The choices one run changed, set over state.toml as another copy or the
// player left it meanwhile: each choice is one value, compared three ways.
#include <map>
#include <string>
#include <vector>

#include "modding/mods_runtime.h"

namespace {

struct Choice {
    std::string value;
    // False for a feature's flag that only follows the manifest's default.
    bool chosen;
};
// By kind and ids: {"shared", key}, {"package", id}, {"feature", package,
// feature}, {"option", package, feature, option}, {"resource", package,
// feature, resource}.
using Choices = std::map<std::vector<std::string>, Choice>;

Choices choices_of(const std::map<std::string, ModPackageState>& packages,
                   const std::map<std::string, std::string>& shared) {
    Choices c;
    for (const auto& [key, path] : shared) c[{"shared", key}] = {path, true};
    for (const auto& [id, package] : packages) {
        c[{"package", id}] = {package.selected_version, true};
        for (const auto& [feature_id, f] : package.feature_states) {
            c[{"feature", id, feature_id}] = {f.enabled ? "true" : "false", f.explicitly_set};
            for (const auto& [option, value] : f.option_values) c[{"option", id, feature_id, option}] = {value, true};
            // An empty path is no choice: the file leaves it out.
            for (const auto& [resource, path] : f.resource_paths)
                if (!path.empty()) c[{"resource", id, feature_id, resource}] = {path, true};
        }
    }
    return c;
}

void set_choices(const Choices& choices, ModRuntime* into) {
    into->package_states.clear();
    into->shared_resource_paths.clear();
    for (const auto& [key, choice] : choices) {
        const std::string& kind = key[0];
        if (kind == "shared") {
            into->shared_resource_paths[key[1]] = choice.value;
            continue;
        }
        ModPackageState& package = into->package_states[key[1]];
        if (kind == "package") {
            package.selected_version = choice.value;
            continue;
        }
        ModFeatureState& feature = package.feature_states[key[2]];
        if (kind == "feature") {
            feature.enabled = choice.value == "true";
            feature.explicitly_set = choice.chosen;
        } else if (kind == "option") {
            feature.option_values[key[3]] = choice.value;
        } else {
            feature.resource_paths[key[3]] = choice.value;
        }
    }
}

const Choice* find(const Choices& c, const std::vector<std::string>& key) {
    auto at = c.find(key);
    return at == c.end() ? nullptr : &at->second;
}

bool same(const Choice* a, const Choice* b) { return a && b ? a->value == b->value : a == b; }

}  // namespace

void mods_state_merge(const ModRuntime& runtime, ModRuntime* file) {
    Choices base = choices_of(runtime.package_states_as_read, runtime.shared_resource_paths_as_read);
    Choices ours = choices_of(runtime.package_states, runtime.shared_resource_paths);
    Choices theirs = choices_of(file->package_states, file->shared_resource_paths);
    Choices merged = theirs;
    std::vector<std::vector<std::string>> keys;
    for (const auto& [key, choice] : base) keys.push_back(key);
    for (const auto& [key, choice] : ours)
        if (!base.count(key)) keys.push_back(key);
    for (const std::vector<std::string>& key : keys) {
        const Choice *b = find(base, key), *o = find(ours, key), *t = find(theirs, key);
        if (same(o, b)) continue;  // not changed here: the file's stands
        // A default never undoes a choice made elsewhere.
        if (!same(t, b) && o && !o->chosen) continue;
        if (o) merged[key] = *o;
        else merged.erase(key);
    }
    set_choices(merged, file);
}
