// The plan check: every enabled feature must fit the stock ROM, every
// required resource must be chosen and fit, every plug-in must be one the
// executable provides and claimed once, every variant id must fit the
// registry and be the only one of its name.
#include "modding/mods_diagnostics.h"

#include <sys/stat.h>

#include <algorithm>

#include "modding/mods_hooks.h"
#include "modding/mods_install.h"
#include "runtime/common/copier_header.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "runtime/exec/variant_registry.h"

namespace {

// Judges whether the plan can run and words the result for the player. The verdict walks the
// enabled features of the active packages and gathers findings about target, resources, plug-ins
// and variant ids, along with the plug-in bindings that activation later calls. Resource checks go
// from path to file kind, size and digest, and share a process-wide cache so that an unchanged
// file is not hashed again. The describing functions at the end turn stored findings into text
// with advice on where to switch features off.
constexpr uint64_t kRomResourceLimit = 64ull << 20;

// One hashed file, kept until its size or write time change.
struct ModRomCheck {
    // Size and write time together stand for the file's version; cached_check compares both.
    uint64_t size = 0;
    int64_t write_time = 0;
    std::string rom_digest;   // SHA-256, for a stock ROM
    std::string sha1_digest;  // for a normalized_sha1 file
    // The expected digest for which the explanation was written.
    std::string compared_digest;
    std::string explanation;
    // The catalogue generation at that moment; a new catalogue makes the explanation stale.
    uint32_t generation = 0;
};

// One cache for the process, built on first use and keyed by resolved path. References to map
// entries stay valid while other paths are added.
std::map<std::string, ModRomCheck>& g_mods_rom_check_cache() {
    static std::map<std::string, ModRomCheck> cache;
    return cache;
}

// Follows symbolic links and accepts regular files alone. Seconds and nanoseconds are joined into
// one count, so 2 s and 5 ns give 2000000005 and two writes within one second can be told apart.
bool file_version(const std::string& path, uint64_t* size, int64_t* write_time) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = (uint64_t)st.st_size;
    *write_time = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// The cache entry for the file as it is now; a changed file starts afresh.
ModRomCheck& cached_check(const std::string& path, uint64_t size, int64_t write_time) {
    // An unknown path creates an empty entry here, which the test below then fills with the
    // present version.
    ModRomCheck& entry = g_mods_rom_check_cache()[path];
    // Either digest is enough to keep the entry, so a path used for both kinds of check holds
    // both. An entry whose read failed has neither and starts again.
    if (entry.size != size || entry.write_time != write_time ||
        (entry.rom_digest.empty() && entry.sha1_digest.empty())) {
        entry = ModRomCheck();
        entry.size = size;
        entry.write_time = write_time;
    }
    return entry;
}

// Stores the text if the caller wants it and passes the verdict through, so a check can end in one
// return statement.
bool set_status(std::string* status, const char* text, bool ready) {
    if (status) *status = text;
    return ready;
}

// Compares the file's SHA-256 with the expected one and, on a mismatch, asks the host's explainer
// for a reason. Files above 64 MiB (67,108,864 bytes) are turned down before they are read.
bool rom_status(const std::string& path, const ModResource& resource, std::string* status) {
    uint64_t size = 0;
    int64_t write_time = 0;
    if (!file_version(path, &size, &write_time) || size > kRomResourceLimit)
        return set_status(status, "ROM size is invalid", false);
    ModRomCheck& entry = cached_check(path, size, write_time);
    if (entry.rom_digest.empty()) {
        std::string hex;
        // A failed read returns before anything is stored, so the next call tries the file again.
        if (!mods_rom_sha256_hex(path, &hex, nullptr)) return set_status(status, "Cannot read ROM", false);
        entry.rom_digest = hex;
    }
    if (entry.rom_digest == resource.normalized_sha256) return set_status(status, "ROM verified", true);
    // A caller that passes no status needs just the verdict, so the explanation is not worked out.
    if (!status) return false;
    const ModsRomCatalog& catalog = g_mods_rom_catalog;
    // The explanation depends on the expected digest and on the catalogue, not on the file alone.
    // One ROM offered to two resources with different digests must not show the first one's text
    // for the second.
    if (entry.compared_digest != resource.normalized_sha256 || entry.generation != catalog.generation ||
        entry.explanation.empty()) {
        char text[256] = "";
        // Without an explainer the verdict is 0. Both that and an empty text lead to the general
        // wrong-ROM message.
        int32_t verdict = catalog.explain ? catalog.explain(path.c_str(), catalog.rows, catalog.count,
                                                            resource.normalized_sha256.c_str(), text, sizeof text)
                                          : 0;
        entry.explanation = verdict == 0 || !text[0] ? "Wrong ROM: select the original supported version" : text;
        entry.compared_digest = resource.normalized_sha256;
        entry.generation = catalog.generation;
    }
    *status = entry.explanation;
    return false;
}

// A file with a normalized_sha1 is checked, never only promised a check.
bool sha1_status(const std::string& path, const ModResource& resource, std::string* status) {
    uint64_t size = 0;
    int64_t write_time = 0;
    // The n64 formats are normalised by byte order first, which this system
    // does not do.
    if (resource.is_folder() || resource.format == "n64" || !file_version(path, &size, &write_time))
        return set_status(status, "Selected (not verified)", true);
    ModRomCheck& entry = cached_check(path, size, write_time);
    if (entry.sha1_digest.empty()) {
        std::vector<uint8_t> bytes;
        if (!mods_read_file_limited(path, &bytes, nullptr)) return set_status(status, "Selected (not verified)", true);
        // The copier header is left out of the hash, so the digest covers the bytes after it.
        uint64_t header = rom_copier_header_bytes(bytes.size());
        uint8_t digest[20];
        sha1_digest(bytes.data() + header, bytes.size() - header, digest);
        // 40 hex digits and the terminator.
        char text[41];
        hex_lower(digest, 20, text);
        entry.sha1_digest = text;
    }
    // A plain text comparison against lower-case digits, so the expected value must be lower case
    // too.
    if (entry.sha1_digest == resource.normalized_sha1) return set_status(status, "Selected; identity verified", true);
    return set_status(status, "Wrong file: its identity does not match", false);
}

// One finding is enough to refuse the plan. The first pair of ids names the feature at fault, the
// optional second pair the one it clashes with. The part of the key before the colon tells the
// kind; mods_describe_findings relies on "resource:".
void add_finding(ModDiagnostics& d, const ModPackage& package, const ModFeature& feature, const std::string& key,
                 const std::string& message, const std::string& other_package = "",
                 const std::string& other_feature = "") {
    d.ok = false;
    d.diagnostics.push_back(ModDiagnostic{package.id, feature.id, other_package, other_feature, key, message});
}

// Game id and ROM digest must match within the same target entry; a match spread over two entries
// does not count.
bool has_target(const ModRuntime& runtime, const ModPackage& package) {
    for (const ModTarget& t : package.targets) {
        if (t.game_id == runtime.game_id && t.rom_sha256 == runtime.target_sha256) return true;
    }
    return false;
}

// Looks at built-in entries alone. Package variants are registered too, and without this test a
// renewed check could take a variant's own earlier row for a clash.
bool builtin_variant(const std::string& id) {
    for (uint32_t i = 0; i < g_variant_registry.count; i++) {
        const ModuleVariant& v = g_variant_registry.entries[i];
        if (v.builtin && id == v.desc.id) return true;
    }
    return false;
}

}  // namespace

// Runs the cheap checks first and hashes last. A SHA-256 takes precedence when a resource has both
// digests.
bool mods_resource_status(const ModPackage& package, const ModResource& resource, const std::string& path,
                          std::string* status, std::string* resolved) {
    if (resolved) resolved->clear();
    if (path.empty()) {
        // An optional resource without a path is in order, yet the resolved path stays empty;
        // callers that need a file must test for that.
        if (!resource.required) return set_status(status, "Not selected", true);
        return set_status(status, resource.is_folder() ? "Required: select a folder" : "Required: select a file",
                          false);
    }
    std::string where;
    if (!mods_resolve_resource_path(package, path, &where))
        return set_status(status, "The path leads out of the package folder", false);
    // Set before the file is looked at, so a failed check can still return the place it examined.
    if (resolved) *resolved = where;
    if (resource.is_folder()) {
        if (!os_is_directory(where.c_str())) return set_status(status, "Folder not found", false);
    } else if (!os_is_regular_file(where.c_str())) {
        return set_status(status, "File not found", false);
    }
    // A size of 0 means that none is demanded. Folders have no size check.
    if (!resource.is_folder() && resource.size > 0 && os_file_size(where.c_str()) != resource.size)
        return set_status(status, "File size does not match", false);
    if (!resource.normalized_sha256.empty()) return rom_status(where, resource, status);
    if (!resource.normalized_sha1.empty()) return sha1_status(where, resource, status);
    return set_status(status, "Selected", true);
}

// Reads the present choices and files and returns a fresh verdict; storing it is left to the
// caller.
ModDiagnostics mods_build_diagnostics(ModRuntime& runtime) {
    ModDiagnostics d;
    // The first claimant of each plug-in, by plug-in name.
    std::map<std::string, ModPluginBinding> claims;
    // Every variant of every active package is registered, enabled or not.
    std::map<std::string, int> variant_uses;
    for (const ModPackage* package : mods_active_packages(runtime)) {
        // Counted in a pass of its own, so the first user of a repeated id is reported as well as
        // the later ones.
        for (const ModVariant& variant : package->variants) variant_uses[variant.id]++;
    }
    for (const ModPackage* package : mods_active_packages(runtime)) {
        for (const ModFeature& feature : package->features) {
            if (!runtime.feature_enabled(*package, feature)) continue;
            // A feature for another dump gets this one finding; its resources, plug-ins and
            // variants are not examined.
            if (!has_target(runtime, *package)) {
                add_finding(d, *package, feature, "target:" + runtime.game_id,
                            "This feature does not support the selected stock ROM.");
                continue;
            }
            for (const ModResource& resource : package->resources) {
                // Optional resources cannot refuse a plan. An unusable optional MSU-1 pack is left
                // out at commit instead.
                if (resource.feature != feature.id || !resource.required) continue;
                std::string status;
                if (!mods_resource_status(*package, resource, mods_resource_path(runtime, *package, resource), &status))
                    add_finding(d, *package, feature, "resource:" + resource.id, status);
            }
            for (const std::string& plugin : feature.plugins) {
                ModPluginEntry entry = mods_trusted_plugin(plugin);
                if (!entry) {
                    add_finding(d, *package, feature, "plugin:" + plugin,
                                "The executable does not provide this trusted plugin.");
                    continue;
                }
                auto claimed = claims.find(plugin);
                if (claimed == claims.end()) {
                    // The first claim becomes the binding; later claims are findings and do not
                    // replace it.
                    claims[plugin] = ModPluginBinding{plugin, package->id, feature.id, entry};
                    continue;
                }
                const ModPluginBinding& first = claimed->second;
                const char* message = "Two enabled features claim the same trusted plugin.";
                add_finding(d, *package, feature, "plugin:" + plugin, message, first.package_id, first.feature_id);
                d.ok = false;
                // The same clash seen from the first claimant, so both features carry a finding.
                // If A, B and C claim one plug-in, the findings are B with A, A with B, C with A
                // and A with C.
                d.diagnostics.push_back(
                    ModDiagnostic{first.package_id, first.feature_id, package->id, feature.id, "plugin:" + plugin, message});
            }
            // The registry keeps 63 bytes of an id and one entry per id: a
            // longer or a second id would silently become another variant.
            for (const ModVariant& variant : package->variants) {
                // Findings go to enabled features alone, though the count above also includes
                // variants of disabled ones, since those are registered too.
                if (variant.feature != feature.id) continue;
                if (variant.id.size() >= sizeof(ModuleVariantDescription{}.id)) {
                    add_finding(d, *package, feature, "variant:" + variant.id,
                                "This variant id is longer than the game's variant registry holds.");
                } else if (variant_uses[variant.id] > 1 || builtin_variant(variant.id)) {
                    add_finding(d, *package, feature, "variant:" + variant.id,
                                "Another package or the game already uses this variant id.");
                }
            }
        }
    }
    // The map yields the bindings in order of plug-in name, which is the order in which activation
    // calls them.
    for (auto& [id, binding] : claims) d.bindings.push_back(binding);
    return d;
}

void mods_refresh_diagnostics() {
    ModRuntime& runtime = mods_runtime();
    runtime.current_diagnostics = mods_build_diagnostics(runtime);
}

namespace {

std::string finding_line(const std::string& package_id, const std::string& feature_id) {
    return "  package " + package_id + ", feature " + feature_id + ": ";
}

using FeatureKey = std::pair<std::string, std::string>;  // package id, feature id

// Where to turn the features off: the line of each feature's enabled flag
// in state.toml, or the file alone for one it does not list.
std::string turn_off_places(ModRuntime& runtime, const std::vector<FeatureKey>& features) {
    std::string state = (runtime.root / "state.toml").string();
    ModStateEnabledLines lines = mods_state_enabled_lines(runtime);
    std::vector<std::string> places;
    for (const FeatureKey& feature : features) {
        auto line = lines.find(feature);
        std::string place = line == lines.end() ? state : state + ":" + std::to_string(line->second);
        // Several findings may concern one feature; each place is named once, in order of first
        // appearance.
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
    std::string text;
    // Two places read "a and b", three read "a, b and c".
    for (size_t i = 0; i < places.size(); i++)
        text += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i];
    return text;
}

// The hint about putting a file in place appears if at least one finding concerns a resource.
std::string turn_off_advice(ModRuntime& runtime, bool resources, const std::vector<FeatureKey>& features) {
    std::string places = turn_off_places(runtime, features);
    return (resources ? "Put the missing file or folder in place (inside its package folder), or choose another path "
                        "or turn the feature off (enabled = false) in " + places
                      : "Turn the feature off (enabled = false) in " + places) +
           ", then start again.\n";
}

}  // namespace

// Words the stored verdict and does not build a new one, so current_diagnostics must already be up
// to date.
std::string mods_describe_findings(ModRuntime& runtime) {
    std::string text;
    bool resources = false;
    std::vector<FeatureKey> features;
    for (const ModDiagnostic& d : runtime.current_diagnostics.diagnostics) {
        features.push_back({d.package_id, d.feature_id});
        text += finding_line(d.package_id, d.feature_id);
        const std::string resource_key = "resource:";
        // "resource:intro" is split into the prefix and the id "intro".
        if (d.key.compare(0, resource_key.size(), resource_key) == 0) {
            std::string id = d.key.substr(resource_key.size()), path;
            // A finding holds ids alone, so the chosen path is looked up again through the
            // package.
            for (const ModPackage* package : mods_active_packages(runtime)) {
                if (package->id != d.package_id) continue;
                for (const ModResource& resource : package->resources)
                    if (resource.feature == d.feature_id && resource.id == id)
                        path = mods_resource_path(runtime, *package, resource);
            }
            text += "resource " + id + (path.empty() ? " (no path chosen)" : " (path \"" + path + "\")") + ": ";
            resources = true;
        } else if (!d.other_package_id.empty()) {
            text += "with package " + d.other_package_id + ", feature " + d.other_feature_id + ": ";
        }
        text += d.message + "\n";
    }
    return text.empty() ? text : text + turn_off_advice(runtime, resources, features);
}

// Does not test the ROM itself; it is meant for use after mods_commit has refused one.
std::string mods_describe_wrong_rom(ModRuntime& runtime) {
    std::string text;
    std::vector<FeatureKey> features;
    for (const ModFeatureRef& ref : mods_feature_list(runtime)) {
        // The same condition as in plan_applies_packages, so the features listed are those that
        // made the ROM check necessary.
        if (ref.package->engine_owned || !runtime.feature_enabled(*ref.package, *ref.feature)) continue;
        features.push_back({ref.package->id, ref.feature->id});
        text += finding_line(ref.package->id, ref.feature->id) + "made for the dump whose SHA-256 is " +
                runtime.target_sha256 + ", which the selected ROM is not\n";
    }
    return text.empty() ? text : text + turn_off_advice(runtime, false, features);
}
