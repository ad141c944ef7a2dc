// Package records read from a package's manifest.toml, the parser that
// fills them, and the value parsers and rules the rest of the mods system
// shares. Nothing here throws for bad content: a false result leaves one
// message in the optional error text.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "modding/mods_toml.h"

enum class ModOptionType : int32_t { boolean = 0, choice = 1, integer = 2 };

struct ModTarget {
    std::string game_id;
    std::string rom_sha256;
};

struct ModFeature {
    std::string id;
    std::string name;
    std::string description;
    std::string group = "General";
    bool default_enabled = false;
    bool presentation_only = false;
    std::vector<std::string> plugins;
};

struct ModChoice {
    std::string value;
    std::string label;
};

struct ModOption {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group;
    ModOptionType type = ModOptionType::boolean;
    std::string default_value = "false";  // the manifest's `default` key
    int64_t min = 0;
    int64_t max = 1;
    int64_t step = 1;
    std::vector<ModChoice> choices;

    bool validate_value(const std::string& value, std::string* error) const;
};

// A [[resource]] or an [[external_rom]]; the two share one record.
struct ModResource {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string format;
    std::string identity;
    std::string normalized_sha1;
    std::string normalized_sha256;
    std::string shared_key;
    std::string file_patterns;
    std::string file_description;
    int64_t size = 0;  // 0: not given
    bool required = true;
    std::string sha256;

    bool is_folder() const;
};

struct ModBootPoke {
    uint32_t address = 0;  // 24-bit bus address
    uint8_t value = 0;
};

struct ModVariant {
    std::string feature;
    std::string id;
    std::string display_name;
    std::string module;
    std::string save_namespace;
    std::string selector_group;
    int64_t selector_order = 0;
    bool has_selector_wram = false;
    uint32_t selector_wram_address = 0;
    uint8_t selector_wram_value = 0;
    std::string source_rom;
    std::string patch;
    std::vector<ModBootPoke> boot_pokes;  // at most 8
    uint32_t boot_entry = 0;              // 0: none
};

struct ModPatch {
    std::string feature;
    std::string id;
    std::string file;
    std::string target_sha256;
};

struct ModPackage {
    bool engine_owned = false;
    int32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::string description;
    std::string license;
    std::filesystem::path package_dir;
    std::vector<ModTarget> targets;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModResource> resources;
    std::vector<ModVariant> variants;
    std::vector<ModPatch> patches;

    const ModFeature* find_feature(const std::string& feature_id) const;
    const ModOption* find_option(const std::string& feature_id, const std::string& option_id) const;
    const ModResource* find_resource(const std::string& feature_id,
                                     const std::string& resource_id) const;
};

// Reads and validates one manifest into a freshly constructed package.
bool mods_parse_manifest(const std::filesystem::path& path, ModPackage& package, std::string* error);

bool mods_valid_id(const std::string& text);
bool mods_valid_sha256(const std::string& text);
// A version names a folder below packages/<id>: 1-31 bytes of
// [A-Za-z0-9._+-], never "." or "..".
bool mods_valid_version(const std::string& text);
bool mods_any_choice_incomplete(const std::vector<ModChoice>& choices);
