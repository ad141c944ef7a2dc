// The one process-wide record of the mods system: the installed packages,
// the player's choices, the verdict on the plan, the last error. Reached
// only inside the mods system; the entry points and the provider table are
// its doors.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "modding/mods_entry.h"
#include "modding/mods_manifest.h"

// The player's choices for one feature of one package.
struct ModFeatureState {
    bool enabled = false;
    // Set once the flag came from the player or from state.toml; until
    // then the manifest's default decides.
    bool explicitly_set = false;
    std::map<std::string, std::string> option_values;
    std::map<std::string, std::string> resource_paths;
};

// The player's choices for one package id.
struct ModPackageState {
    std::string selected_version;  // empty: none chosen yet
    std::map<std::string, ModFeatureState> feature_states;
};

// One finding that blocks the plan.
struct ModDiagnostic {
    std::string package_id;
    std::string feature_id;
    std::string other_package_id;
    std::string other_feature_id;
    std::string key;  // "target:", "resource:", "plugin:" or "variant:" and an id
    std::string message;
};

typedef void (*ModPluginEntry)();

struct ModPluginBinding {
    std::string plugin_id;
    std::string package_id;
    std::string feature_id;
    ModPluginEntry entry = nullptr;
};

struct ModDiagnostics {
    bool ok = true;  // false exactly when there is a finding
    std::vector<ModDiagnostic> diagnostics;
    std::vector<ModPluginBinding> bindings;  // by plug-in id
};

// A version folder the scan left out, with the reason; its folder can
// still be removed.
struct ModSkippedPackage {
    std::string id;       // the id folder's name
    std::string version;  // the version folder's name; empty when the id folder cannot be read
    std::string message;
};

constexpr const char* kModsEnginePackageId = "tessera.diagnostics.coverage";

struct ModRuntime {
    std::filesystem::path root;
    std::string game_id;
    std::string target_sha256;
    // id -> version -> package; the engine's own package among them.
    std::map<std::string, std::map<std::string, ModPackage>> packages;
    std::vector<ModSkippedPackage> skipped_packages;
    std::map<std::string, ModPackageState> package_states;
    std::map<std::string, std::string> shared_resource_paths;
    ModDiagnostics current_diagnostics;
    ModDiagnostics committed_diagnostics;
    std::string last_error;
    bool initialised = false;
    // The choices as state.toml held them when it was last read or written:
    // what differs from them is what this run changed.
    std::map<std::string, ModPackageState> package_states_as_read;
    std::map<std::string, std::string> shared_resource_paths_as_read;
    // A damaged state.toml that could not be put aside: no commit replaces it.
    bool keep_state_file = false;
    std::string unsaved_state_reported;  // the last reason a commit could not save

    void reset();
    // Rebuilds `packages` from root/packages/<id>/<version>/manifest.toml;
    // a version that cannot be used is reported and goes to
    // `skipped_packages`. Fails only when the packages folder cannot be
    // made or read.
    bool scan_packages(std::string* error);
    // The selected version when it is installed, else the greatest version
    // text; none for an id without installed versions.
    const ModPackage* active_package(const std::string& id) const;
    // Created on demand; pins the package's version as the selection.
    ModPackageState& package_state(const ModPackage& package);
    ModFeatureState& feature_state(const ModPackage& package, const std::string& feature_id);
    bool feature_enabled(const ModPackage& package, const ModFeature& feature);
    // After a feature was switched on: every other enabled feature that
    // claims one of its plug-ins is switched off.
    void disable_plugin_rivals(const ModPackage& package, const ModFeature& feature);
    bool read_state(std::string* error);
    // Sets the choices this run changed in state.toml as it is when it is
    // replaced (another copy's commit or the player's edit made meanwhile
    // stays), and writes nothing when it already holds them.
    bool write_state(std::string* error);
    bool apply_msu1_environment(std::string* error);
};

ModRuntime& mods_runtime();

// Sets the runtime's last error (and *error when given); returns false.
bool mods_fail(ModRuntime& runtime, std::string* error, const std::string& message);

std::vector<const ModPackage*> mods_active_packages(const ModRuntime& runtime);
// Without the engine's package unless coverage capture is exposed or on.
std::vector<const ModPackage*> mods_visible_packages(const ModRuntime& runtime);
struct ModFeatureRef {
    const ModPackage* package;
    const ModFeature* feature;
};
std::vector<ModFeatureRef> mods_feature_list(const ModRuntime& runtime);
std::string mods_effective_option_value(ModRuntime& runtime, const ModPackage& package, const ModFeature& feature,
                                        const ModOption& option);
// The path chosen for the resource, as stored: a shared key's one path, or
// the feature's own.
std::string mods_resource_path(ModRuntime& runtime, const ModPackage& package, const ModResource& resource);
// Where a chosen path leads: an absolute path as it is; a relative one
// inside the package folder, as the real path with every link resolved,
// refused when it leaves the folder (through "..", or a link pointing out
// or nowhere).
bool mods_resolve_resource_path(const ModPackage& package, const std::string& path, std::string* resolved);
// SHA-256 of a ROM file as 64 lower-case hex digits, without a copier header.
bool mods_rom_sha256_hex(const std::filesystem::path& path, std::string* hex, std::string* error);

// The state file's text for the runtime's choices, and the reader of such
// a text. It takes every line it can place and skips the rest; false when
// the text is not text (a zero byte), with the first such line's number in
// *damaged_line. The lines a player wrote that the writer does not keep go
// to *hand_lines, with what they are ("unknown key 'x'", "unknown table
// '[x]'", "'enabled = False' is not a choice; the line is skipped" for a
// line that does not parse; empty for a comment).
struct ModStateHandLine {
    size_t line;
    std::string unknown;
};
// (package id, feature id) -> the line that sets the feature's enabled
// flag; the last such line, as the reader takes the last.
using ModStateEnabledLines = std::map<std::pair<std::string, std::string>, size_t>;
std::string mods_state_text(const ModRuntime& runtime);
bool mods_state_parse(ModRuntime& runtime, const std::string& text, size_t* damaged_line = nullptr,
                      std::vector<ModStateHandLine>* hand_lines = nullptr,
                      ModStateEnabledLines* enabled_lines = nullptr);
// Sets the choices the runtime changed since its as-read ones over the
// choices of file (state.toml as it is now, read into a runtime of its
// own); every other choice of file stays. Where both changed one, the
// runtime's wins, unless its own is only a feature's default.
void mods_state_merge(const ModRuntime& runtime, ModRuntime* file);
// The enabled lines of state.toml as it is on the disk now (none when it
// cannot be read), so that a refusal can say which line to change.
ModStateEnabledLines mods_state_enabled_lines(const ModRuntime& runtime);

// The host's known-dump table, for explaining a wrong ROM.
struct ModsRomCatalog {
    const KnownDump* rows = nullptr;
    int32_t count = 0;
    uint32_t generation = 0;
    ModsRomExplainer explain = nullptr;
};
extern ModsRomCatalog g_mods_rom_catalog;
