// The manifest reader: one pass over the lines into the package records,
// then the validation of the whole package.
#include "modding/mods_manifest.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "modding/mods_file_limits.h"
#include "runtime/common/os.h"

namespace {

// Reads a package manifest written as [[section]] headers and key = value lines into one
// ModPackage. Except for plugin, a header appends a fresh record and makes it current; the lines
// below it go to that section's setter, which writes into the last record of its list. A key or
// value that a setter refuses stops the parse. Validation runs only after the last line, because
// options, resources, patches and variants refer to features by id, and variants also to resources
// and patches. A failed parse can leave the package partly filled.
enum class ManifestSection {
    top,
    target,
    feature,
    option,
    option_choice,
    plugin,
    resource,
    variant,
    patch,
};

// State carried from line to line. The plugin's two keys may come in either order, so they wait
// here until the table ends and only then reach a feature.
struct ManifestReader {
    ModPackage& package;
    ManifestSection section = ManifestSection::top;
    std::string plugin_feature;
    std::string plugin_id;
    // Index of the first feature with each id, among the features whose
    // table has ended (a [[plugin]] only sees those).
    std::map<std::string, size_t> closed_features;
};

bool mods_text(const std::string& value, std::string* out) { return mods_parse_string(value, out); }

bool mods_set_top_key(ModPackage& p, const std::string& key, const std::string& value) {
    if (key == "format_version") {
        // Only format 1 is read; another number fails as an unsupported field.
        int64_t v = 0;
        if (!mods_parse_signed(value, &v) || v != 1) return false;
        p.format_version = 1;
        return true;
    }
    if (key == "id") return mods_text(value, &p.id);
    if (key == "version") return mods_text(value, &p.version);
    if (key == "name") return mods_text(value, &p.name);
    if (key == "author") return mods_text(value, &p.author);
    if (key == "description") return mods_text(value, &p.description);
    if (key == "license") return mods_text(value, &p.license);
    std::string text;
    // These two keys are checked but not stored: resolver must be "declarative", while
    // save_compatibility may be any string.
    if (key == "resolver") return mods_text(value, &text) && text == "declarative";
    if (key == "save_compatibility") return mods_text(value, &text);
    return false;
}

// Values are stored as read; mods_validate_package judges them once the whole file is in.
bool mods_set_target_key(ModTarget& t, const std::string& key, const std::string& value) {
    if (key == "game_id") return mods_text(value, &t.game_id);
    if (key == "rom_sha256") return mods_text(value, &t.rom_sha256);
    return false;
}

bool mods_set_feature_key(ModFeature& f, const std::string& key, const std::string& value) {
    if (key == "id") return mods_text(value, &f.id);
    if (key == "name") return mods_text(value, &f.name);
    if (key == "description") return mods_text(value, &f.description);
    if (key == "group") return mods_text(value, &f.group);
    if (key == "default_enabled") return mods_parse_bool(value, &f.default_enabled);
    if (key == "presentation_only") return mods_parse_bool(value, &f.presentation_only);
    return false;
}

// The default is kept as text whatever its form, because `type` may follow it in the table.
// Validation later reads the text back against the final type: default = 5 is stored as "5" and
// then fails on a boolean option.
bool mods_set_option_default(ModOption& o, const std::string& value) {
    if (mods_parse_string(value, &o.default_value)) return true;
    bool flag = false;
    if (mods_parse_bool(value, &flag)) {
        o.default_value = flag ? "true" : "false";
        return true;
    }
    int64_t number = 0;
    if (mods_parse_signed(value, &number)) {
        // The number is written back in plain decimal, so the stored text need not match the
        // manifest's spelling.
        o.default_value = std::to_string(number);
        return true;
    }
    return false;
}

bool mods_set_option_key(ModOption& o, const std::string& key, const std::string& value) {
    if (key == "feature") return mods_text(value, &o.feature);
    if (key == "id") return mods_text(value, &o.id);
    if (key == "label") return mods_text(value, &o.label);
    if (key == "description") return mods_text(value, &o.description);
    if (key == "group") return mods_text(value, &o.group);
    if (key == "type") {
        std::string text;
        if (!mods_text(value, &text)) return false;
        if (text == "boolean") o.type = ModOptionType::boolean;
        else if (text == "choice") o.type = ModOptionType::choice;
        else if (text == "integer") o.type = ModOptionType::integer;
        else return false;
        return true;
    }
    if (key == "default") return mods_set_option_default(o, value);
    // The three bounds are not compared here. If min is above max, or step is not positive, no
    // default can pass validate_value, so the option is refused then.
    if (key == "min") return mods_parse_signed(value, &o.min);
    if (key == "max") return mods_parse_signed(value, &o.max);
    if (key == "step") return mods_parse_signed(value, &o.step);
    return false;
}

bool mods_set_choice_key(ModChoice& c, const std::string& key, const std::string& value) {
    if (key == "value") return mods_text(value, &c.value);
    if (key == "label") return mods_text(value, &c.label);
    return false;
}

bool mods_set_resource_key(ModResource& r, const std::string& key, const std::string& value) {
    if (key == "feature") return mods_text(value, &r.feature);
    if (key == "id") return mods_text(value, &r.id);
    if (key == "label") return mods_text(value, &r.label);
    if (key == "description") return mods_text(value, &r.description);
    if (key == "format") return mods_text(value, &r.format);
    if (key == "identity") return mods_text(value, &r.identity);
    if (key == "normalized_sha1") return mods_text(value, &r.normalized_sha1);
    if (key == "sha256") return mods_text(value, &r.sha256);
    if (key == "normalized_sha256") return mods_text(value, &r.normalized_sha256);
    if (key == "shared_key") return mods_text(value, &r.shared_key);
    if (key == "file_patterns") return mods_text(value, &r.file_patterns);
    if (key == "file_description") return mods_text(value, &r.file_description);
    // Zero and negative sizes are refused at the line itself, so the error names the line.
    if (key == "size") return mods_parse_signed(value, &r.size) && r.size > 0;
    if (key == "required") return mods_parse_bool(value, &r.required);
    return false;
}

// "address=value", split at the first "=".
bool mods_parse_address_value(const std::string& text, uint32_t* address, uint32_t* value) {
    // "16=5" gives address 16 and value 5. Ranges are left to the callers, whose limits differ.
    size_t eq = text.find('=');
    if (text.empty() || eq == std::string::npos) return false;
    return mods_parse_unsigned(text.substr(0, eq), address) &&
           mods_parse_unsigned(text.substr(eq + 1), value);
}

// Reads a comma-separated list and skips blank pieces: "16=1,,32=2" gives two pokes and an empty
// text gives none. Clearing first means that a repeated key replaces the earlier list.
bool mods_parse_boot_pokes(const std::string& text, std::vector<ModBootPoke>* pokes) {
    pokes->clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string piece = mods_trim(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                     : comma - start));
        if (!piece.empty()) {
            uint32_t address = 0;
            uint32_t value = 0;
            if (!mods_parse_address_value(piece, &address, &value)) return false;
            // Addresses have 24 bits and values 8, which makes the cast below lossless. The count
            // is tested before the push, so eight pokes fit and a ninth fails the field.
            if (address > 0xFFFFFF || value > 0xFF || pokes->size() == 8) return false;
            pokes->push_back(ModBootPoke{address, (uint8_t)value});
        }
        if (comma == std::string::npos) return true;
        // After a trailing comma `start` equals the text's size; substr then returns an empty
        // piece, which is skipped, and the loop ends.
        start = comma + 1;
    }
}

bool mods_set_variant_key(ModVariant& v, const std::string& key, const std::string& value) {
    if (key == "feature") return mods_text(value, &v.feature);
    if (key == "id") return mods_text(value, &v.id);
    if (key == "display_name") return mods_text(value, &v.display_name);
    if (key == "module") return mods_text(value, &v.module);
    if (key == "save_namespace") return mods_text(value, &v.save_namespace);
    if (key == "selector_group") return mods_text(value, &v.selector_group);
    if (key == "source_rom") return mods_text(value, &v.source_rom);
    if (key == "patch") return mods_text(value, &v.patch);
    if (key == "selector_order") return mods_parse_signed(value, &v.selector_order);
    if (key == "selector_wram") {
        std::string text;
        uint32_t address = 0;
        uint32_t byte = 0;
        if (!mods_text(value, &text) || !mods_parse_address_value(text, &address, &byte)) return false;
        // The SNES has 128 KiB of WRAM, so this address is an offset from 0 to 0x1FFFF, not a full
        // bus address. The variant is changed only after both numbers pass.
        if (address >= 0x20000 || byte > 0xFF) return false;
        v.has_selector_wram = true;
        v.selector_wram_address = address;
        v.selector_wram_value = (uint8_t)byte;
        return true;
    }
    if (key == "boot_pokes") {
        std::string text;
        return mods_text(value, &text) && mods_parse_boot_pokes(text, &v.boot_pokes);
    }
    // Unlike the two keys above, this one is a bare number and not a quoted string. It must fit in
    // 24 bits.
    if (key == "boot_entry") {
        uint32_t entry = 0;
        if (!mods_parse_unsigned(value, &entry) || entry >= 0x1000000) return false;
        v.boot_entry = entry;
        return true;
    }
    return false;
}

bool mods_set_patch_key(ModPatch& p, const std::string& key, const std::string& value) {
    if (key == "feature") return mods_text(value, &p.feature);
    if (key == "id") return mods_text(value, &p.id);
    if (key == "file") return mods_text(value, &p.file);
    if (key == "target_sha256") return mods_text(value, &p.target_sha256);
    return false;
}

// Writes to the reader and not to the package; mods_manifest_attach_plugin moves the pair over
// when the table ends.
bool mods_set_plugin_key(ManifestReader& r, const std::string& key, const std::string& value) {
    if (key == "feature") return mods_text(value, &r.plugin_feature);
    if (key == "id") return mods_text(value, &r.plugin_id);
    return false;
}

// The back() calls rely on mods_open_section, which appends a record before it sets the section. A
// new section needs both, or back() would be called on an empty list.
bool mods_set_key(ManifestReader& r, const std::string& key, const std::string& value) {
    ModPackage& p = r.package;
    switch (r.section) {
    case ManifestSection::top: return mods_set_top_key(p, key, value);
    case ManifestSection::target: return mods_set_target_key(p.targets.back(), key, value);
    case ManifestSection::feature: return mods_set_feature_key(p.features.back(), key, value);
    case ManifestSection::option: return mods_set_option_key(p.options.back(), key, value);
    case ManifestSection::option_choice:
        return mods_set_choice_key(p.options.back().choices.back(), key, value);
    case ManifestSection::plugin: return mods_set_plugin_key(r, key, value);
    case ManifestSection::resource: return mods_set_resource_key(p.resources.back(), key, value);
    case ManifestSection::variant: return mods_set_variant_key(p.variants.back(), key, value);
    case ManifestSection::patch: return mods_set_patch_key(p.patches.back(), key, value);
    }
    return false;
}

// A [[plugin]] names a feature declared before it.
bool mods_manifest_attach_plugin(ManifestReader& r, std::string* error) {
    // A [[plugin]] table without values is dropped without an error. If just one of the two is
    // given, the checks below fail.
    if (r.plugin_feature.empty() && r.plugin_id.empty()) return true;
    auto found = r.closed_features.find(r.plugin_feature);
    if (found == r.closed_features.end() || !mods_valid_id(r.plugin_id)) {
        mods_set_error(error, "plugin has an invalid feature or id");
        return false;
    }
    // The map holds an index and not a pointer, since the feature vector may move its elements as
    // it grows.
    r.package.features[found->second].plugins.push_back(r.plugin_id);
    // Cleared so that the next [[plugin]] cannot inherit a value from this one.
    r.plugin_feature.clear();
    r.plugin_id.clear();
    return true;
}

// A new header also ends the table before it: a feature becomes visible to plugins, and a pending
// plugin is attached. Both must happen before `section` changes, as it tells which table has
// ended.
bool mods_open_section(ManifestReader& r, const std::string& name, std::string* error) {
    ModPackage& p = r.package;
    if (r.section == ManifestSection::feature) {
        // emplace keeps the first index when an id repeats; the duplicate itself is refused later,
        // in mods_validate_package.
        r.closed_features.emplace(p.features.back().id, p.features.size() - 1);
    }
    if (r.section == ManifestSection::plugin && !mods_manifest_attach_plugin(r, error)) return false;
    if (name == "target") {
        p.targets.emplace_back();
        r.section = ManifestSection::target;
    } else if (name == "feature") {
        p.features.emplace_back();
        r.section = ManifestSection::feature;
    } else if (name == "option") {
        p.options.emplace_back();
        r.section = ManifestSection::option;
    } else if (name == "option.choice") {
        // A choice belongs to the last option read, even if tables of another kind stand between
        // them.
        if (p.options.empty()) {
            mods_set_error(error, "option.choice appears before option");
            return false;
        }
        p.options.back().choices.emplace_back();
        r.section = ManifestSection::option_choice;
    } else if (name == "plugin") {
        // No record is appended: the values collect in the reader.
        r.section = ManifestSection::plugin;
    } else if (name == "resource" || name == "external_rom") {
        // Both names fill one list, so a resource and an external_rom of the same feature cannot
        // share an id.
        p.resources.emplace_back();
        r.section = ManifestSection::resource;
    } else if (name == "variant") {
        p.variants.emplace_back();
        r.section = ManifestSection::variant;
    } else if (name == "patch") {
        p.patches.emplace_back();
        r.section = ManifestSection::patch;
    } else {
        mods_set_error(error, "unsupported manifest section [[" + name + "]]");
        return false;
    }
    return true;
}

// Returns false so that a check can set its message and leave in one statement.
bool mods_fail(std::string* error, const char* message) {
    mods_set_error(error, message);
    return false;
}

// Sets keep the duplicate checks linear in the size of a large manifest.
using FeatureIds = std::set<std::string>;
using PairIds = std::set<std::pair<std::string, std::string>>;

bool mods_validate_options(ModPackage& p, const FeatureIds& features, std::string* error) {
    PairIds seen;
    for (const ModOption& o : p.options) {
        // Option ids need to be unique only within their feature: two features may each have an
        // option "speed", but one feature may not have it twice.
        bool fresh = seen.emplace(o.feature, o.id).second;
        if (!features.count(o.feature) || !mods_valid_id(o.id) || o.label.empty() || !fresh) {
            return mods_fail(error, "manifest has an invalid option");
        }
        std::string message;
        // The default has to pass the same test as a chosen value. This can only run now, when the
        // type, bounds and choices are all known.
        if (!o.validate_value(o.default_value, &message)) {
            mods_set_error(error, message.empty() ? "manifest has an invalid option" : message);
            return false;
        }
        if (o.type == ModOptionType::choice &&
            (o.choices.empty() || mods_any_choice_incomplete(o.choices))) {
            return mods_fail(error, "choice option has no valid choices");
        }
    }
    return true;
}

// Exactly 40 lowercase hex digits; uppercase is refused.
bool mods_valid_sha1(const std::string& text) {
    if (text.size() != 40) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Besides checking, this collects the (feature, id) pairs that variants refer to and fills in
// missing file patterns and descriptions, so the package is not const.
bool mods_validate_resources(ModPackage& p, const FeatureIds& features, PairIds* resource_ids,
                             std::string* error) {
    for (ModResource& r : p.resources) {
        // The shared key and the hashes are optional: empty passes, but a value that is present
        // must be well formed.
        if ((!r.shared_key.empty() && !mods_valid_id(r.shared_key)) ||
            (!r.normalized_sha256.empty() && !mods_valid_sha256(r.normalized_sha256))) {
            return mods_fail(error, "manifest has an invalid shared resource key or sha256");
        }
        bool fresh = resource_ids->emplace(r.feature, r.id).second;
        if (!features.count(r.feature) || !mods_valid_id(r.id) || r.label.empty() || !fresh) {
            return mods_fail(error, "manifest has an invalid resource");
        }
        if (!r.normalized_sha1.empty() && !mods_valid_sha1(r.normalized_sha1)) {
            return mods_fail(error, "manifest has an invalid resource sha1");
        }
        if (!r.sha256.empty() && !mods_valid_sha256(r.sha256)) {
            return mods_fail(error, "manifest has an invalid resource sha256");
        }
        // The n64 defaults come before the general ones, which fill only what is still empty.
        // Swapped, an n64 resource would end up with the pattern "*".
        if (r.format == "n64") {
            if (r.file_patterns.empty()) r.file_patterns = "*.z64,*.v64,*.n64";
            if (r.file_description.empty()) r.file_description = "Nintendo 64 ROM";
        }
        // A folder resource gets no defaults, so its patterns and description may stay empty.
        if (!r.is_folder()) {
            if (r.file_patterns.empty()) r.file_patterns = "*";
            if (r.file_description.empty()) r.file_description = "Owner resource";
        }
    }
    return true;
}

// Accepts only names that stay relative to a folder. ".." is refused anywhere, so "a..b" fails
// too, and a colon rules out drive letters. The empty test comes first because file[0] needs a
// character to read.
bool mods_patch_file_acceptable(const std::string& file) {
    return !file.empty() && file.find("..") == std::string::npos && file[0] != '/' &&
           file[0] != '\\' && file.find(':') == std::string::npos;
}

bool mods_validate_patches(const ModPackage& p, const FeatureIds& features, PairIds* patch_ids,
                           std::string* error) {
    for (const ModPatch& patch : p.patches) {
        // The pair is recorded even when a later test fails; that does no harm, since the failure
        // ends the whole parse.
        bool fresh = patch_ids->emplace(patch.feature, patch.id).second;
        if (!mods_patch_file_acceptable(patch.file) || !features.count(patch.feature) ||
            !mods_valid_id(patch.id) || !fresh) {
            return mods_fail(error, "manifest has an invalid patch");
        }
        if (!patch.target_sha256.empty() && !mods_valid_sha256(patch.target_sha256)) {
            return mods_fail(error, "manifest has an invalid patch target_sha256");
        }
    }
    return true;
}

bool mods_validate_variants(ModPackage& p, const FeatureIds& features, const PairIds& resource_ids,
                            const PairIds& patch_ids, std::string* error) {
    std::set<std::string> seen;
    for (ModVariant& v : p.variants) {
        // Variant ids are unique across the whole package, not per feature as with options,
        // resources and patches.
        bool fresh = seen.insert(v.id).second;
        if (!features.count(v.feature) || !mods_valid_id(v.id) || v.module.empty() || !fresh) {
            return mods_fail(error, "manifest has an invalid or duplicate variant");
        }
        // A variant without a display name or save namespace takes its id for them, so neither is
        // empty afterwards.
        if (v.display_name.empty()) v.display_name = v.id;
        if (v.save_namespace.empty()) v.save_namespace = v.id;
        // The lookup uses the variant's own feature: a resource of the same id under another
        // feature does not count.
        if (!v.source_rom.empty() && !resource_ids.count({v.feature, v.source_rom})) {
            mods_set_error(error, "variant '" + v.id +
                                      "' names a source_rom that is not an external_rom of its feature");
            return false;
        }
        if (!v.patch.empty()) {
            if (!patch_ids.count({v.feature, v.patch})) {
                mods_set_error(error,
                               "variant '" + v.id + "' names a patch that is not declared by its feature");
                return false;
            }
        }
    }
    return true;
}

bool mods_validate_package(ModPackage& p, std::string* error) {
    // The version only has to be non-empty here. Whether it can name a folder is tested with
    // mods_valid_version during installation.
    if (p.format_version != 1 || !mods_valid_id(p.id) || p.version.empty() || p.name.empty() ||
        p.targets.empty() || p.features.empty()) {
        return mods_fail(error, "manifest is missing required package fields");
    }
    for (const ModTarget& t : p.targets) {
        if (t.game_id.empty() || !mods_valid_sha256(t.rom_sha256)) {
            return mods_fail(error, "manifest has an invalid target");
        }
    }
    // The feature ids are collected first because the four checks below look their references up
    // in this set.
    FeatureIds features;
    for (const ModFeature& f : p.features) {
        bool fresh = features.insert(f.id).second;
        if (!mods_valid_id(f.id) || f.name.empty() || !fresh) {
            return mods_fail(error, "manifest has an invalid or duplicate feature");
        }
    }
    PairIds resource_ids;
    PairIds patch_ids;
    // Order matters: the resource and patch checks fill the two sets that the variant check reads.
    // The first failure skips the rest, so its message stays.
    if (!mods_validate_options(p, features, error) ||
        !mods_validate_resources(p, features, &resource_ids, error) ||
        !mods_validate_patches(p, features, &patch_ids, error) ||
        !mods_validate_variants(p, features, resource_ids, patch_ids, error)) {
        return false;
    }
    // Only a notice: the package is still accepted, and the text is printed on each successful
    // parse of such a manifest.
    if (!p.patches.empty()) {
        fprintf(stderr,
                "tessera: package '%s': [[patch]] patched-ROM recompilation is deprecated; "
                "reimplement ROM-hack behavior as stock-ROM mods. Legacy manifest accepted for "
                "compatibility.\n",
                p.id.c_str());
    }
    return true;
}

bool mods_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

// The package should come in fresh, because records are appended to its lists. On false its
// contents are not to be used.
bool mods_parse_manifest(const std::filesystem::path& path, ModPackage& package, std::string* error) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!os_read_file(path.c_str(), kModsManifestLimit, &bytes, &why)) {
        // The read has already failed; this only picks the message, telling a manifest that is
        // absent from one that is unreadable or above the limit.
        bool there = os_file_exists(path.c_str());
        mods_set_error(error, there ? "cannot read manifest: " + why : "cannot open manifest: " + path.string());
        return false;
    }
    ManifestReader reader{package, ManifestSection::top, {}, {}, {}};
    std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    int line_number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text. `start` then lies past the
        // size, which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = mods_trim(mods_strip_comment(text.substr(start, end - start)));
        start = end + 1;
        // Counted before blank lines are skipped, so the numbers in error messages match the file.
        ++line_number;
        if (line.empty()) continue;
        // Four characters are the least that can hold both brackets, and they keep `size - 4` from
        // wrapping. A single-bracket header such as [target] does not match and fails below for
        // want of an "=".
        if (line.size() >= 4 && line.compare(0, 2, "[[") == 0 &&
            line.compare(line.size() - 2, 2, "]]") == 0) {
            if (!mods_open_section(reader, mods_trim(line.substr(2, line.size() - 4)), error)) {
                return false;
            }
            continue;
        }
        // Split at the first "=", so a value may contain more of them: selector_wram = "16=5"
        // gives the key selector_wram and the value "16=5" with its quotes.
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            mods_set_error(error, "invalid manifest line " + std::to_string(line_number));
            return false;
        }
        std::string key = mods_trim(line.substr(0, eq));
        if (!mods_set_key(reader, key, mods_trim(line.substr(eq + 1)))) {
            mods_set_error(error, "invalid or unsupported manifest field '" + key + "' on line " +
                                      std::to_string(line_number));
            return false;
        }
    }
    // A plugin table at the end of the file has no header after it to close it, so it is attached
    // here.
    if (reader.section == ManifestSection::plugin && !mods_manifest_attach_plugin(reader, error)) {
        return false;
    }
    return mods_validate_package(package, error);
}

// Installation uses the package id as a folder name, so slashes and uppercase letters are refused.
// Refusing a leading dot also keeps ids apart from the ".staging-" and ".aside-" folders beside
// them. Dots inside are allowed, as in "a.b".
bool mods_valid_id(const std::string& text) {
    // 95 bytes leave room for the terminator of the launcher's 96-byte fields.
    if (text.empty() || text.size() > 95 || text.front() == '.' || text.back() == '.') return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Exactly 64 lowercase hex digits; uppercase is refused, so equal hashes are also equal as text.
bool mods_valid_sha256(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!mods_lower_hex(c)) return false;
    }
    return true;
}

// The version becomes the folder below the id: "1.0.0+beta" passes, while a slash fails. "." and
// ".." consist of allowed characters but name existing folders, so they are ruled out separately.
bool mods_valid_version(const std::string& text) {
    if (text.empty() || text.size() > 31 || text == "." || text == "..") return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool mods_any_choice_incomplete(const std::vector<ModChoice>& choices) {
    for (const ModChoice& c : choices) {
        if (c.value.empty() || c.label.empty()) return true;
    }
    return false;
}

// Tests a value in its text form against the option's type and says why it fails, starting with
// the option's label. Booleans and choices must match exactly, case included.
bool ModOption::validate_value(const std::string& value, std::string* error) const {
    switch (type) {
    case ModOptionType::boolean:
        if (value == "true" || value == "false") return true;
        mods_set_error(error, label + " must be true or false");
        return false;
    case ModOptionType::choice:
        for (const ModChoice& c : choices) {
            if (c.value == value) return true;
        }
        mods_set_error(error, label + " has an unknown choice");
        return false;
    case ModOptionType::integer: {
        // Allowed values are min, min + step and so on up to max. With min 10, max 50 and step 20,
        // 30 passes because 20 % 20 is 0, and 40 fails because 30 % 20 is 10. Testing step > 0
        // first keeps the remainder from dividing by zero.
        int64_t number = 0;
        // The offset from min is taken in unsigned arithmetic: min and the
        // value may lie at opposite ends of the 64-bit range.
        if (mods_parse_signed(value, &number) && number >= min && number <= max && step > 0 &&
            ((uint64_t)number - (uint64_t)min) % (uint64_t)step == 0) {
            return true;
        }
        mods_set_error(error, label + " is outside its allowed range");
        return false;
    }
    }
    return false;
}

// Two spellings of the format mean the same thing; callers should ask here and not compare the
// text.
bool ModResource::is_folder() const { return format == "directory" || format == "folder"; }

// Returns null for an unknown id. The pointer leads into the package's own vector, so it lasts
// only while the package lives and the vector is not changed.
const ModFeature* ModPackage::find_feature(const std::string& feature_id) const {
    for (const ModFeature& f : features) {
        if (f.id == feature_id) return &f;
    }
    return nullptr;
}

const ModOption* ModPackage::find_option(const std::string& feature_id,
                                         const std::string& option_id) const {
    for (const ModOption& o : options) {
        // Both ids are compared because an option id is unique only within its feature.
        if (o.feature == feature_id && o.id == option_id) return &o;
    }
    return nullptr;
}

const ModResource* ModPackage::find_resource(const std::string& feature_id,
                                             const std::string& resource_id) const {
    for (const ModResource& r : resources) {
        // As with options, the feature is part of the key; the id alone could match another
        // feature's resource.
        if (r.feature == feature_id && r.id == resource_id) return &r;
    }
    return nullptr;
}
