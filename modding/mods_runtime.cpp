// The package registry and the lookups every other part of the mods system
// uses: active versions, effective flags, values and paths.
#include "modding/mods_runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "diagnostics/coverage.h"
#include "modding/mods_install.h"
#include "runtime/common/copier_header.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"

namespace fs = std::filesystem;

// Builds the package map from the folders under root/packages, adds the engine's own package, and
// answers lookups from that map and the player's choices. The lookups go through active_package,
// so one version per id counts. They hand out pointers into the map, which the next scan or reset
// leaves dangling. Asking for a feature's state is not a pure read: it creates the record and pins
// the version, so the game id, ROM hash and packages must be in place first.
ModsRomCatalog g_mods_rom_catalog;

namespace {

// The target is copied from the runtime, so game_id and target_sha256 must be set before the scan.
// package_dir stays empty, as nothing of this package lies on disk.
ModPackage engine_package(const ModRuntime& runtime) {
    ModPackage p;
    p.engine_owned = true;
    p.format_version = 1;
    p.id = kModsEnginePackageId;
    p.version = "1.0.0";
    p.name = "Developer diagnostics";
    p.author = "tessera";
    p.description = "Local diagnostics shared by every SNES game.";
    p.targets.push_back(ModTarget{runtime.game_id, runtime.target_sha256});
    ModFeature capture;
    capture.id = "capture";
    capture.name = "Coverage Capture";
    capture.group = "Developer";
    capture.description =
        "Record interpreted code and AOT candidates to local files. Checkpoints are saved automatically during "
        "play and on exit.";
    p.features.push_back(capture);
    return p;
}

// A version folder's verdict: "" when it holds a package that was stored
// or no package at all, else why it cannot be used.
std::string scan_version(ModRuntime& runtime, const fs::path& id_folder, const std::string& id_name,
                         const std::string& version_name) {
    fs::path folder = id_folder / version_name;
    fs::path manifest = folder / "manifest.toml";
    if (!os_is_regular_file(manifest.c_str())) return "";  // not a package version
    ModPackage package;
    std::string message;
    if (!mods_parse_manifest(manifest, package, &message)) return message;
    // The map is keyed by the manifest's names, skipped packages by the folder's. If they could
    // differ, a folder 1.0 whose manifest says 1.1 would take the place of the real 1.1.
    if (package.id != id_name || package.version != version_name) {
        return "package directory does not match manifest: " + manifest.string();
    }
    // Registered under this id, a package with the version text "2.0.0" would sort above the
    // engine's "1.0.0" and become the active one.
    if (package.id == kModsEnginePackageId) {
        return "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.";
    }
    package.package_dir = folder;
    std::string version = package.version;
    // package.id is still intact as a key here: std::move only casts, and the contents move in the
    // assignment, after both map lookups.
    runtime.packages[package.id][version] = std::move(package);
    return "";
}

// One bad package must not take the others with it: it is named and
// left out, and can still be removed.
void skip_package(ModRuntime& runtime, const std::string& id, const std::string& version,
                  const std::string& message) {
    fprintf(stderr, "mods: package %s %s is skipped: %s\n", id.c_str(), version.c_str(), message.c_str());
    runtime.skipped_packages.push_back(ModSkippedPackage{id, version, message});
}

// Compares whole path elements, not text, so /mods/ab is not inside /mods/a. A path counts as
// inside itself. The disk is not consulted, so links must be resolved beforehand.
bool is_inside(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) break;  // a trailing slash
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

ModRuntime& mods_runtime() {
    static ModRuntime runtime;
    return runtime;
}

bool mods_fail(ModRuntime& runtime, std::string* error, const std::string& message) {
    runtime.last_error = message;
    mods_set_error(error, message);
    return false;
}

// Every field returns to its initial value, the as-read copies and keep_state_file included.
void ModRuntime::reset() { *this = ModRuntime(); }

// When this fails, the map has been cleared and not even the engine's package is in it.
bool ModRuntime::scan_packages(std::string* error) {
    packages.clear();
    skipped_packages.clear();
    fs::path folder = root / "packages";
    if (!os_make_directories(folder.c_str())) {
        return mods_fail(*this, error, std::string("cannot create mods directory: ") + strerror(errno));
    }
    // Must precede the listing, which takes the folder as it stands at that moment.
    mods_recover_interrupted_installs(folder);
    std::vector<std::string> ids;
    if (!os_list_directory(folder.c_str(), &ids)) {
        return mods_fail(*this, error, std::string("cannot scan mods directory: ") + strerror(errno));
    }
    for (const std::string& id : ids) {
        fs::path id_folder = folder / id;
        // No package id begins with a dot: these are an install's own folders.
        if (id[0] == '.' || !os_is_directory(id_folder.c_str())) continue;
        std::vector<std::string> versions;
        // An unreadable id folder costs only that id; the scan goes on with the next.
        if (!os_list_directory(id_folder.c_str(), &versions)) {
            skip_package(*this, id, "", std::string("cannot scan mods directory: ") + strerror(errno));
            continue;
        }
        for (const std::string& version : versions) {
            if (!os_is_directory((id_folder / version).c_str())) continue;
            std::string problem = scan_version(*this, id_folder, id, version);
            if (!problem.empty()) skip_package(*this, id, version, problem);
        }
    }
    // Added last, under an id that scan_version refuses, so it never meets an entry from the disk.
    ModPackage engine = engine_package(*this);
    packages[engine.id][engine.version] = std::move(engine);
    return true;
}

// Uses find and never operator[], so asking pins nothing. A selected version that is no longer
// installed stays recorded and counts again once it is back.
const ModPackage* ModRuntime::active_package(const std::string& id) const {
    auto found = packages.find(id);
    if (found == packages.end() || found->second.empty()) return nullptr;
    const auto& versions = found->second;
    auto state = package_states.find(id);
    if (state != package_states.end() && !state->second.selected_version.empty()) {
        auto selected = versions.find(state->second.selected_version);
        if (selected != versions.end()) return &selected->second;
    }
    // The map sorts versions as text: of "1.10.0" and "1.9.0" the last is "1.9.0", because '9'
    // sorts after '1'.
    return &versions.rbegin()->second;
}

// An existing selection is kept even when package is another version. Once pinned, a greater
// version installed later does not take over while the pinned one remains.
ModPackageState& ModRuntime::package_state(const ModPackage& package) {
    ModPackageState& state = package_states[package.id];
    if (state.selected_version.empty()) state.selected_version = package.version;
    return state;
}

ModFeatureState& ModRuntime::feature_state(const ModPackage& package, const std::string& feature_id) {
    return package_state(package).feature_states[feature_id];
}

bool ModRuntime::feature_enabled(const ModPackage& package, const ModFeature& feature) {
    ModFeatureState& state = feature_state(package, feature.id);
    // Until a choice is made the manifest's default is copied in on each call, so code that reads
    // state.enabled directly, such as mods_state_text, sees it too.
    if (!state.explicitly_set) state.enabled = feature.default_enabled;
    if (!package.engine_owned) return state.enabled;
    // The command line, the configuration or the environment may decide
    // otherwise; the feature shows what the capture really does.
    coverage_set_mod_flag(state.enabled ? 1 : 0);
    return coverage_enabled() != 0;
}

void ModRuntime::disable_plugin_rivals(const ModPackage& package, const ModFeature& feature) {
    for (const ModPackage* other : mods_active_packages(*this)) {
        for (const ModFeature& rival : other->features) {
            // Without this the feature would share its plug-ins with itself and be switched off.
            // Both ids are compared, since two packages may use the same feature id.
            if (other->id == package.id && rival.id == feature.id) continue;
            bool shares = false;
            for (const std::string& plugin : rival.plugins) {
                for (const std::string& mine : feature.plugins) shares |= plugin == mine;
                if (shares) break;
            }
            // Asks feature_enabled rather than the stored flag, so a rival that is on only by its
            // manifest's default is caught as well.
            if (!shares || !feature_enabled(*other, rival)) continue;
            ModFeatureState& state = feature_state(*other, rival.id);
            state.enabled = false;
            // Without this mark the next feature_enabled call would bring back a default of true.
            state.explicitly_set = true;
        }
    }
}

// The list is in package id order, the order of the map.
std::vector<const ModPackage*> mods_active_packages(const ModRuntime& runtime) {
    std::vector<const ModPackage*> list;
    for (const auto& entry : runtime.packages) {
        if (const ModPackage* package = runtime.active_package(entry.first)) list.push_back(package);
    }
    return list;
}

std::vector<const ModPackage*> mods_visible_packages(const ModRuntime& runtime) {
    std::vector<const ModPackage*> list;
    bool engine_shown = coverage_expose_mod_flag() || coverage_enabled();
    for (const ModPackage* package : mods_active_packages(runtime)) {
        if (!package->engine_owned || engine_shown) list.push_back(package);
    }
    return list;
}

std::vector<ModFeatureRef> mods_feature_list(const ModRuntime& runtime) {
    std::vector<ModFeatureRef> list;
    for (const ModPackage* package : mods_active_packages(runtime)) {
        for (const ModFeature& feature : package->features) list.push_back(ModFeatureRef{package, &feature});
    }
    return list;
}

std::string mods_effective_option_value(ModRuntime& runtime, const ModPackage& package, const ModFeature& feature,
                                        const ModOption& option) {
    const ModFeatureState& state = runtime.feature_state(package, feature.id);
    auto found = state.option_values.find(option.id);
    // A stored empty string is a choice and hides the default; only a missing entry falls back to
    // it.
    return found != state.option_values.end() ? found->second : option.default_value;
}

std::string mods_resource_path(ModRuntime& runtime, const ModPackage& package, const ModResource& resource) {
    if (resource.shared_key.empty()) {
        const ModFeatureState& state = runtime.feature_state(package, resource.feature);
        auto found = state.resource_paths.find(resource.id);
        return found != state.resource_paths.end() ? found->second : std::string();
    }
    auto shared = runtime.shared_resource_paths.find(resource.shared_key);
    // Returned even when empty, so a cleared shared path does not bring back an old one stored
    // under a package.
    if (shared != runtime.shared_resource_paths.end()) return shared->second;
    // A path stored under a package before the key was shared is adopted.
    for (const ModPackage* other : mods_active_packages(runtime)) {
        for (const ModResource& entry : other->resources) {
            if (entry.shared_key != resource.shared_key) continue;
            const ModFeatureState& state = runtime.feature_state(*other, entry.feature);
            auto found = state.resource_paths.find(entry.id);
            // The state reader leaves an empty entry for a resource that has an id but no path;
            // passing over it lets a later package supply one.
            if (found == state.resource_paths.end() || found->second.empty()) continue;
            std::string path = found->second;
            // Recorded under the shared key, so the next call finds it without a search and the
            // state file's text includes it.
            runtime.shared_resource_paths[resource.shared_key] = path;
            return path;
        }
    }
    return std::string();
}

bool mods_resolve_resource_path(const ModPackage& package, const std::string& path, std::string* resolved) {
    resolved->clear();
    // No path chosen is a success with an empty result, so callers must look at the text as well
    // as the return value.
    if (path.empty()) return true;
    fs::path chosen(path);
    if (chosen.is_absolute()) {
        *resolved = path;
        return true;
    }
    if (package.package_dir.empty()) return false;
    std::error_code ec;
    // The folder is made canonical too; otherwise a package reached through a link would fail the
    // comparison with the resolved path at the end.
    fs::path folder = fs::canonical(fs::absolute(package.package_dir, ec), ec);
    if (ec) return false;
    // Element by element, every link followed to where it really leads: a
    // link that points out, or nowhere, is refused, and the path handed on
    // is that real path, which no link along the text can redirect.
    fs::path real = folder;
    bool missing = false;
    for (const fs::path& element : chosen) {
        // Refused wherever it appears, even in "a/../b", which would stay inside.
        if (element == "..") return false;
        if (element.empty() || element == ".") continue;
        real /= element;
        // Nothing below a missing element can be looked up, so the rest is appended as it stands:
        // "new/x.bin" without a "new" folder still resolves.
        if (missing) continue;
        fs::file_status status = fs::symlink_status(real, ec);
        // A missing file may set ec as well, so only an error with another status ends the walk.
        if (ec && status.type() != fs::file_type::not_found) return false;
        if (status.type() == fs::file_type::not_found) {
            missing = true;
        } else if (status.type() == fs::file_type::symlink) {
            real = fs::canonical(real, ec);
            if (ec) return false;
        }
    }
    // With the folder /m/p and a link art to /m/q/art, "art/x.png" becomes /m/q/art/x.png and is
    // refused where q meets p.
    if (!is_inside(real, folder)) return false;
    *resolved = real.string();
    return true;
}

bool mods_rom_sha256_hex(const fs::path& path, std::string* hex, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!mods_read_file_limited(path, &bytes, error)) return false;
    // The header's length is derived from the file size alone. Start and length shift together, so
    // a dump with a recognised header hashes like the same dump without one.
    uint64_t header = rom_copier_header_bytes(bytes.size());
    uint8_t digest[32];
    sha256_digest(bytes.data() + header, bytes.size() - header, digest);
    // Two digits for each of the 32 bytes, plus the closing zero that the string assignment below
    // relies on.
    char text[65];
    hex_lower(digest, 32, text);
    *hex = text;
    return true;
}
