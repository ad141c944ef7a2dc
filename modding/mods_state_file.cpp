// state.toml: the player's choices, read once at start-up and written by
// every accepted commit (through state.toml.tmp, renamed over the old file).
#include <cstdio>

#include "modding/mods_file_limits.h"
#include "modding/mods_runtime.h"
#include "runtime/common/os.h"

namespace fs = std::filesystem;

namespace {

enum class StateSection { none, package, feature, values, resource, shared };

struct StateReader {
    explicit StateReader(ModRuntime& owner) : runtime(owner) {}
    ModRuntime& runtime;
    StateSection section = StateSection::none;
    std::string package_id;
    std::string feature_id;
    std::string resource_id;
    std::string shared_key;

    ModPackageState& package() { return runtime.package_states[package_id]; }
    ModFeatureState& feature() { return package().feature_states[feature_id]; }

    bool header(const std::string& line) {
        StateSection next;
        if (line == "[[package]]") next = StateSection::package;
        else if (line == "[[feature]]") next = StateSection::feature;
        else if (line == "[[resource]]") next = StateSection::resource;
        else if (line == "[[shared_resource]]") next = StateSection::shared;
        else if (line == "[feature.values]") next = StateSection::values;
        else return false;
        if (next == StateSection::shared) {
            shared_key.clear();
        } else if (next != StateSection::values) {
            package_id.clear();
            feature_id.clear();
            resource_id.clear();
        }
        section = next;
        return true;
    }

    void set_package_id(const std::string& value) {
        std::string text;
        if (!mods_parse_string(value, &text)) return;
        package_id = text;
        package();
    }

    void set_feature_id(const std::string& value) {
        std::string text;
        if (!mods_parse_string(value, &text)) return;
        feature_id = text;
        if (!package_id.empty()) feature();
    }

    // A resource filed without its feature goes to the first feature of the
    // active version that declares it.
    void set_resource_id(const std::string& value) {
        std::string text;
        if (!mods_parse_string(value, &text)) return;
        resource_id = text;
        if (package_id.empty()) return;
        if (feature_id.empty()) {
            const ModPackage* active = runtime.active_package(package_id);
            if (!active) return;
            for (const ModFeature& f : active->features) {
                if (active->find_resource(f.id, resource_id)) {
                    feature_id = f.id;
                    feature();
                    break;
                }
            }
            if (feature_id.empty()) return;
        }
        feature().resource_paths[resource_id];
    }

    void key(const std::string& key, const std::string& value) {
        std::string text;
        bool flag = false;
        switch (section) {
        case StateSection::none: break;
        case StateSection::package:
            if (key == "id") set_package_id(value);
            else if (key == "version" && !package_id.empty() && mods_parse_string(value, &text))
                package().selected_version = text;
            break;
        case StateSection::feature:
            if (key == "package_id") set_package_id(value);
            else if (key == "id") set_feature_id(value);
            else if (key == "enabled" && !package_id.empty() && !feature_id.empty() && mods_parse_bool(value, &flag)) {
                feature().enabled = flag;
                feature().explicitly_set = true;
            }
            break;
        case StateSection::values:
            if (!package_id.empty() && !feature_id.empty() && mods_parse_string(value, &text))
                feature().option_values[key] = text;
            break;
        case StateSection::resource:
            if (key == "package_id") set_package_id(value);
            else if (key == "feature_id") set_feature_id(value);
            else if (key == "id") set_resource_id(value);
            else if (key == "path" && !package_id.empty() && !feature_id.empty() && !resource_id.empty() &&
                     mods_parse_string(value, &text))
                feature().resource_paths[resource_id] = text;
            break;
        case StateSection::shared:
            if (key == "id" && mods_parse_string(value, &text)) shared_key = text;
            else if (key == "path" && !shared_key.empty() && mods_parse_string(value, &text))
                runtime.shared_resource_paths[shared_key] = text;
            break;
        }
    }

    void line(const std::string& raw) {
        std::string line = mods_trim(mods_strip_comment(raw));
        if (line.empty() || header(line)) return;
        size_t equals = line.find('=');
        if (equals == std::string::npos) return;
        key(mods_trim(line.substr(0, equals)), mods_trim(line.substr(equals + 1)));
    }
};

fs::path state_path(const ModRuntime& runtime) { return runtime.root / "state.toml"; }

}  // namespace

void mods_state_parse(ModRuntime& runtime, const std::string& text) {
    runtime.package_states.clear();
    runtime.shared_resource_paths.clear();
    StateReader reader(runtime);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        reader.line(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string mods_state_text(const ModRuntime& runtime) {
    std::string out = "format_version = 1\n";
    for (const auto& [key, path] : runtime.shared_resource_paths) {
        out += "\n[[shared_resource]]\nid = " + mods_toml_quote(key) + "\npath = " + mods_toml_quote(path) + "\n";
    }
    for (const auto& [id, state] : runtime.package_states) {
        out += "\n[[package]]\nid = " + mods_toml_quote(id) + "\nversion = " + mods_toml_quote(state.selected_version) +
               "\n";
    }
    for (const auto& [id, state] : runtime.package_states) {
        for (const auto& [feature_id, feature] : state.feature_states) {
            out += "\n[[feature]]\npackage_id = " + mods_toml_quote(id) + "\nid = " + mods_toml_quote(feature_id) +
                   "\nenabled = " + (feature.enabled ? "true" : "false") + "\n";
            if (!feature.option_values.empty()) {
                out += "\n[feature.values]\n";
                for (const auto& [option, value] : feature.option_values) {
                    out += option + " = " + mods_toml_quote(value) + "\n";
                }
            }
            for (const auto& [resource, path] : feature.resource_paths) {
                if (path.empty()) continue;
                out += "\n[[resource]]\npackage_id = " + mods_toml_quote(id) + "\nfeature_id = " +
                       mods_toml_quote(feature_id) + "\nid = " + mods_toml_quote(resource) + "\npath = " +
                       mods_toml_quote(path) + "\n";
            }
        }
    }
    return out;
}

bool ModRuntime::read_state(std::string* error) {
    package_states.clear();
    shared_resource_paths.clear();
    fs::path path = state_path(*this);
    if (!os_file_exists(path.c_str())) return true;
    std::vector<uint8_t> bytes;
    if (!os_read_file(path.c_str(), kModsStateFileLimit, &bytes, nullptr))
        return mods_fail(*this, error, "cannot read mod state");
    mods_state_parse(*this, std::string(bytes.begin(), bytes.end()));
    return true;
}

// The old file stays whole until the new one is complete on the disk: a
// failed or killed write never costs the player's choices.
bool ModRuntime::write_state(std::string* error) {
    os_make_directories(root.c_str());
    fs::path path = state_path(*this);
    std::string why;
    FILE* stream = os_atomic_begin(path.c_str(), &why);
    if (!stream) return mods_fail(*this, error, "cannot write mod state: " + why);
    std::string text = mods_state_text(*this);
    fwrite(text.data(), 1, text.size(), stream);
    if (!os_atomic_commit(stream, path.c_str(), &why)) {
        bool publishing = why.compare(0, 14, "cannot replace") == 0;
        return mods_fail(*this, error, (publishing ? "cannot publish mod state: " : "cannot finish writing mod state: ") +
                                           why);
    }
    return true;
}
