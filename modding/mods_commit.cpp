// Initialise and commit: the two moments at which the player's plan meets
// the disk and the machine.
#include "modding/mods_commit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modding/mods_diagnostics.h"
#include "runtime/common/host_log.h"
#include "runtime/exec/variant_registry.h"

namespace fs = std::filesystem;

namespace {

// Brings the mods runtime up from its root folder, then turns the player's choices into settings
// the machine can use. Both steps work on the one runtime from mods_runtime(). Initialising loads
// packages and saved state, records a verdict and registers variants; committing checks the ROM,
// renews the verdict, saves the state, sets the MSU-1 environment variable and registers the
// variants again. Commit accepts at once while the runtime is not initialised, so initialisation
// has to succeed first for a plan to be checked.
template <size_t N>
void copy_cut(char (&field)[N], const std::string& text) {
    snprintf(field, N, "%s", text.c_str());
}

// Gives 0 to 15, or -1 for a character that is no hex digit, so a caller tests the sign before it
// shifts the value.
int hex_nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 64 hex digits into 32 bytes; false at the first other character.
bool decode_digest(const std::string& hex, uint8_t out[32]) {
    // The length test comes first because the loop reads up to index 63.
    if (hex.size() != 64) return false;
    for (size_t i = 0; i < 32; i++) {
        int high = hex_nibble(hex[2 * i]);
        int low = hex_nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // "a7" gives 10 << 4 | 7 = 167. Bytes before a bad digit are already written when the
        // function returns false, which is why variant_row zeroes the digest on failure.
        out[i] = (uint8_t)(high << 4 | low);
    }
    return true;
}

// Flattens a variant and what it refers to into the fixed-size row the registry takes. Texts
// longer than their field are cut but still terminated.
ModuleVariantDescription variant_row(const ModPackage& package, const ModVariant& variant) {
    ModuleVariantDescription row;
    // Flags, counts and digests start at zero, so whatever the variant leaves out reads as absent.
    memset(&row, 0, sizeof row);
    copy_cut(row.id, variant.id);
    copy_cut(row.display_name, variant.display_name);
    copy_cut(row.module, variant.module);
    copy_cut(row.save_namespace, variant.save_namespace);
    copy_cut(row.selector_group, variant.selector_group);
    // Narrowing through unsigned types keeps the low 32 bits; -1 stays -1.
    row.selector_order = (int32_t)(uint32_t)(uint64_t)variant.selector_order;
    row.has_selector = variant.has_selector_wram ? 1 : 0;
    row.selector_address = variant.selector_wram_address;
    row.selector_value = variant.selector_wram_value;
    copy_cut(row.package_id, package.id);
    copy_cut(row.feature, variant.feature);
    copy_cut(row.source_rom, variant.source_rom);
    if (!variant.source_rom.empty()) {
        // The source must belong to the variant's own feature. If it is missing or its digest does
        // not decode, the row keeps the name but has no digest to compare.
        const ModResource* source = package.find_resource(variant.feature, variant.source_rom);
        if (source && decode_digest(source->sha256, row.source_rom_digest)) row.has_source_rom_digest = 1;
        else memset(row.source_rom_digest, 0, sizeof row.source_rom_digest);
    }
    if (!variant.patch.empty()) {
        // Patch ids count only together with their feature. The loop runs to the end, so the last
        // match fills the row; without a match the path stays empty.
        for (const ModPatch& patch : package.patches) {
            if (patch.feature != variant.feature || patch.id != variant.patch) continue;
            copy_cut(row.patch_path, (package.package_dir / patch.file).string());
            row.has_patch_digest = decode_digest(patch.target_sha256, row.patch_digest) ? 1 : 0;
            if (!row.has_patch_digest) memset(row.patch_digest, 0, sizeof row.patch_digest);
        }
    }
    for (const ModBootPoke& poke : variant.boot_pokes) {
        // Keeps the index within 0 to 7; pokes after the eighth do not reach the row.
        if (row.boot_poke_count == 8) break;
        row.boot_pokes[row.boot_poke_count].address = poke.address;
        row.boot_pokes[row.boot_poke_count].value = poke.value;
        row.boot_poke_count++;
    }
    row.boot_entry = variant.boot_entry;
    return row;
}

std::string enabled_feature_list(ModRuntime& runtime) {
    std::string list;
    for (const ModFeatureRef& ref : mods_feature_list(runtime)) {
        if (!runtime.feature_enabled(*ref.package, *ref.feature)) continue;
        if (!list.empty()) list += ", ";
        list += ref.package->id + "/" + ref.feature->id;
    }
    return list.empty() ? "no feature enabled" : list;
}

// Packages are made for the target dump; a plan that applies none of them
// lets any ROM the host accepts run (test ROMs, other revisions).
bool plan_applies_packages(ModRuntime& runtime) {
    // Engine-owned packages do not count, so a plan that enables nothing else skips the ROM
    // identity check in mods_commit.
    for (const ModFeatureRef& ref : mods_feature_list(runtime)) {
        if (!ref.package->engine_owned && runtime.feature_enabled(*ref.package, *ref.feature)) return true;
    }
    return false;
}

// A folder that cannot take the file (read-only, full) must not stop the
// game: the old file stays and the plan applies from memory. Said once per
// reason.
void report_unsaved_state(ModRuntime& runtime) {
    // The remembered text is apart from last_error, which an accepted commit clears. Failures A,
    // A, B print two messages; A, B, A print three.
    if (runtime.last_error == runtime.unsaved_state_reported) return;
    runtime.unsaved_state_reported = runtime.last_error;
    fprintf(stderr, "mods: cannot save the mod choices: %s; they apply from memory for this run\n",
            runtime.last_error.c_str());
}

}  // namespace

// Replaces the package variants as a whole. Clearing first lets both initialise and commit call
// this without adding rows twice.
void mods_register_package_variants(ModRuntime& runtime) {
    module_variant_clear_packages();
    // Counts the ids met so far. The count is read before it is raised, so the first use of an id
    // sees 0 and is registered, and later ones are skipped.
    std::map<std::string, int> seen;
    for (const ModPackage* package : mods_active_packages(runtime)) {
        for (const ModVariant& variant : package->variants) {
            // A cut or repeated id would stand for another variant; the plan
            // check reports those.
            if (variant.id.size() >= sizeof(ModuleVariantDescription{}.id) || seen[variant.id]++) continue;
            ModuleVariantDescription row = variant_row(*package, variant);
            module_variant_add_package(&row);
        }
    }
}

// Picks the first usable pack in package order and hands its path to the machine through the
// environment. A required pack that fails refuses before the environment is touched.
bool ModRuntime::apply_msu1_environment(std::string* error) {
    std::string chosen;
    for (const ModPackage* package : mods_active_packages(*this)) {
        for (const ModFeature& feature : package->features) {
            if (!feature_enabled(*package, feature)) continue;
            for (const ModResource& resource : package->resources) {
                if (resource.feature != feature.id || resource.identity != "snes.msu1.pack") continue;
                std::string status;
                std::string resolved;
                if (!mods_resource_status(*package, resource, mods_resource_path(*this, *package, resource), &status,
                                          &resolved)) {
                    if (resource.required) return mods_fail(*this, error, status);
                    // The plan check passes optional resources by; the game
                    // runs without this one.
                    fprintf(stderr, "mods: optional resource %s of %s/%s is not used: %s\n", resource.id.c_str(),
                            package->id.c_str(), feature.id.c_str(), status.c_str());
                    continue;
                }
                // The loop goes on after a pack is found, so a later required one is still
                // checked. An optional pack with no path resolves to an empty string and leaves
                // the choice open.
                if (chosen.empty()) chosen = resolved;
            }
        }
    }
    // With no pack chosen the variable is removed; otherwise a value inherited from the parent
    // process or set by an earlier commit would stay in force.
    if (!chosen.empty()) {
        std::error_code ec;
        // An absolute path keeps its meaning if the working folder changes. If the conversion
        // fails, the path stays as it was.
        fs::path absolute = fs::absolute(chosen, ec);
        if (!ec) chosen = absolute.string();
        if (setenv("TESSERA_MSU1", chosen.c_str(), 1) != 0)
            return mods_fail(*this, error, "cannot set MSU-1 resource environment");
        host_log("mods: MSU-1 pack %s", chosen.c_str());
    } else if (unsetenv("TESSERA_MSU1") != 0) {
        return mods_fail(*this, error, "cannot clear MSU-1 resource environment");
    }
    return true;
}

bool mods_initialize(const fs::path& root, const std::string& game_id, const std::string& target, std::string* error) {
    ModRuntime& runtime = mods_runtime();
    runtime.reset();
    runtime.root = root;
    runtime.game_id = game_id;
    runtime.target_sha256 = target;
    if (game_id.empty() || !mods_valid_sha256(target))
        return mods_fail(runtime, error, "invalid SNES mod target identity");
    if (!runtime.scan_packages(error)) return false;
    if (!runtime.read_state(error)) return false;
    // Findings do not fail initialisation. They are kept for display, and it is mods_commit that
    // refuses the plan.
    runtime.current_diagnostics = mods_build_diagnostics(runtime);
    mods_register_package_variants(runtime);
    // Set after every step that can fail, so a failed scan or state read does not reach it.
    runtime.initialised = true;
    runtime.last_error.clear();
    return true;
}

// A wrong ROM or a plan with findings is refused before anything is saved. An MSU-1 failure comes
// later, when the state has been written and the verdict copied.
bool mods_commit(const std::string& rom_path, std::string* error) {
    ModRuntime& runtime = mods_runtime();
    if (!runtime.initialised) return true;
    // An empty path skips the identity check, and the ROM is hashed only if the plan needs the
    // target dump.
    if (!rom_path.empty() && plan_applies_packages(runtime)) {
        std::string hex;
        std::string why;
        if (!mods_rom_sha256_hex(rom_path, &hex, &why)) return mods_fail(runtime, error, why);
        if (hex != runtime.target_sha256)
            return mods_fail(runtime, error, kModsWrongRomRefusal);
    }
    // Built anew because choices and the files they name may have changed since the last verdict.
    runtime.current_diagnostics = mods_build_diagnostics(runtime);
    if (!runtime.current_diagnostics.ok)
        return mods_fail(runtime, error, kModsFindingsRefusal);
    // The caller's error is not passed, since a failed save does not refuse the plan.
    if (!runtime.write_state(nullptr)) report_unsaved_state(runtime);
    // Plug-in activation reads this copy, so later changes to the current verdict do not alter
    // what was accepted.
    runtime.committed_diagnostics = runtime.current_diagnostics;
    if (!runtime.apply_msu1_environment(error)) return false;
    mods_register_package_variants(runtime);
    host_log("mods: plan accepted: %s", enabled_feature_list(runtime).c_str());
    // A failed save may have left its text here, although the commit succeeded.
    runtime.last_error.clear();
    return true;
}
