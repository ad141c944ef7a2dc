// state.toml: the player's choices, read once at start-up and written by
// an accepted commit that changed them (through a temporary of its own,
// renamed over the old file).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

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
    size_t line_number = 0;
    std::string current;      // the line being read, trimmed, without its comment
    size_t damaged_line = 0;  // the first line that is not text (a zero byte)
    std::vector<ModStateHandLine>* hand_lines = nullptr;
    ModStateEnabledLines* enabled_lines = nullptr;

    // A line the writer leaves out: the player's, to be named or kept.
    void hand_line(const std::string& unknown) {
        if (hand_lines) hand_lines->push_back({line_number, unknown});
    }
    void unknown_key(const std::string& key) { hand_line("unknown key '" + key + "'"); }
    // A line that does not parse is skipped alone; the file's other
    // choices hold.
    void skipped_line() { hand_line("'" + current + "' is not a choice; the line is skipped"); }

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

    // A known key whose value does not parse is skipped.
    bool text_value(const std::string& value, std::string* text) {
        if (mods_parse_string(value, text)) return true;
        skipped_line();
        return false;
    }

    void set_package_id(const std::string& value) {
        std::string text;
        if (!text_value(value, &text)) return;
        package_id = text;
        package();
    }

    void set_feature_id(const std::string& value) {
        std::string text;
        if (!text_value(value, &text)) return;
        feature_id = text;
        if (!package_id.empty()) feature();
    }

    // A resource filed without its feature goes to the first feature of the
    // active version that declares it.
    void set_resource_id(const std::string& value) {
        std::string text;
        if (!text_value(value, &text)) return;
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
        int64_t number = 0;
        switch (section) {
        case StateSection::none:
            if (key != "format_version") unknown_key(key);
            else if (!mods_parse_signed(value, &number)) skipped_line();
            break;
        case StateSection::package:
            if (key == "id") set_package_id(value);
            else if (key != "version") unknown_key(key);
            else if (text_value(value, &text) && !package_id.empty()) package().selected_version = text;
            break;
        case StateSection::feature:
            if (key == "package_id") set_package_id(value);
            else if (key == "id") set_feature_id(value);
            else if (key == "enabled") {
                if (!mods_parse_bool(value, &flag)) skipped_line();
                else if (!package_id.empty() && !feature_id.empty()) {
                    feature().enabled = flag;
                    feature().explicitly_set = true;
                    if (enabled_lines) (*enabled_lines)[{package_id, feature_id}] = line_number;
                }
            } else {
                unknown_key(key);
            }
            break;
        case StateSection::values:
            if (text_value(value, &text) && !package_id.empty() && !feature_id.empty())
                feature().option_values[key] = text;
            break;
        case StateSection::resource:
            if (key == "package_id") set_package_id(value);
            else if (key == "feature_id") set_feature_id(value);
            else if (key == "id") set_resource_id(value);
            else if (key != "path") unknown_key(key);
            else if (text_value(value, &text) && !package_id.empty() && !feature_id.empty() && !resource_id.empty())
                feature().resource_paths[resource_id] = text;
            break;
        case StateSection::shared:
            if (key == "id") {
                if (text_value(value, &text)) shared_key = text;
            } else if (key != "path") {
                unknown_key(key);
            } else if (text_value(value, &text) && !shared_key.empty()) {
                runtime.shared_resource_paths[shared_key] = text;
            }
            break;
        }
    }

    void line(const std::string& raw) {
        line_number++;
        if (raw.find('\0') != std::string::npos && damaged_line == 0) damaged_line = line_number;
        std::string uncommented = mods_strip_comment(raw);
        if (uncommented.size() != raw.size()) hand_line("");
        current = mods_trim(uncommented);
        const std::string& line = current;
        if (line.empty() || header(line)) return;
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            if (line.front() != '[' || line.back() != ']') skipped_line();
            else hand_line("unknown table '" + line + "'");
            return;
        }
        key(mods_trim(line.substr(0, equals)), mods_trim(line.substr(equals + 1)));
    }
};

fs::path state_path(const ModRuntime& runtime) { return runtime.root / "state.toml"; }

}  // namespace

bool mods_state_parse(ModRuntime& runtime, const std::string& text, size_t* damaged_line,
                      std::vector<ModStateHandLine>* hand_lines, ModStateEnabledLines* enabled_lines) {
    runtime.package_states.clear();
    runtime.shared_resource_paths.clear();
    StateReader reader(runtime);
    reader.hand_lines = hand_lines;
    reader.enabled_lines = enabled_lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        reader.line(text.substr(start, end - start));
        start = end + 1;
    }
    if (damaged_line) *damaged_line = reader.damaged_line;
    return reader.damaged_line == 0;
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

namespace {

// A free name beside state.toml that says why (mark) and when the file was
// put aside.
fs::path kept_state_name(const fs::path& path, const char* mark) {
    char stamp[32];
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local) || !strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local)) stamp[0] = 0;
    std::string base = path.string() + mark + stamp;
    fs::path name = base;
    for (int n = 2; os_file_exists(name.c_str()); n++) name = base + "-" + std::to_string(n);
    return name;
}

// What the program does not read is said at start, so that a mistyped key
// is not taken for a choice.
void name_hand_lines(const fs::path& path, const std::vector<ModStateHandLine>& lines) {
    constexpr int kMostNamed = 20;
    int named = 0, more = 0;
    for (const ModStateHandLine& l : lines) {
        if (l.unknown.empty()) continue;
        if (named == kMostNamed) {
            more++;
            continue;
        }
        named++;
        fprintf(stderr, "mods: %s:%zu: %s\n", path.c_str(), l.line, l.unknown.c_str());
    }
    if (more) fprintf(stderr, "mods: %s: %d more lines the program does not read\n", path.c_str(), more);
}

// A file about to be replaced that holds what the rewrite leaves out (what
// says) is kept as it was beside the new one first; false (why said) when
// it cannot be.
bool keep_aside(const fs::path& path, const std::string& bytes, const char* mark, const std::string& what,
                std::string* why) {
    fs::path aside = kept_state_name(path, mark);
    if (!os_write_file_new(aside.c_str(), bytes.data(), bytes.size(), why)) return false;
    fprintf(stderr, "mods: %s %s: kept it as it was in %s before writing the choices\n", path.c_str(), what.c_str(),
            aside.c_str());
    return true;
}

// The text that replaces state.toml as it is now (before, null when there
// is none): the choices this run changed set over the file's.
OsRewriteStep rewrite_state(const ModRuntime& runtime, const fs::path& path, const std::string* before,
                            std::string* after, std::string* why) {
    ModRuntime now;
    // Resources filed without their feature are looked up as the start does.
    now.packages = runtime.packages;
    if (before) {
        size_t damaged_line = 0;
        std::vector<ModStateHandLine> hand_lines;
        bool whole = mods_state_parse(now, *before, &damaged_line, &hand_lines);
        if (!whole) {
            // Made damaged since it was read: no choice in it to trust.
            if (!keep_aside(path, *before, ".bad-", "line " + std::to_string(damaged_line) + " is damaged", why))
                return OsRewriteStep::kRefuse;
            now.package_states = runtime.package_states_as_read;
            now.shared_resource_paths = runtime.shared_resource_paths_as_read;
        } else if (!hand_lines.empty()) {
            // The player's comments and unknown lines are not written back.
            std::string what = "has lines the program does not keep (comments, unknown keys, skipped lines; the "
                               "first at line " +
                               std::to_string(hand_lines.front().line) + ")";
            if (!keep_aside(path, *before, ".edited-", what, why)) return OsRewriteStep::kRefuse;
        }
    }
    mods_state_merge(runtime, &now);
    *after = mods_state_text(now);
    // A file that already holds the choices is left alone, so a start on a
    // read-only or a full disk writes nothing.
    return before && *before == *after ? OsRewriteStep::kLeave : OsRewriteStep::kWrite;
}

}  // namespace

bool ModRuntime::read_state(std::string* error) {
    package_states.clear();
    shared_resource_paths.clear();
    package_states_as_read.clear();
    shared_resource_paths_as_read.clear();
    fs::path path = state_path(*this);
    // A link to a file not made yet is no file: the first commit makes it.
    if (!os_target_exists(path.c_str())) return true;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!os_read_file(path.c_str(), kModsStateFileLimit, &bytes, &why))
        return mods_fail(*this, error, "cannot read mod state: " + why);
    size_t damaged_line = 0;
    std::vector<ModStateHandLine> hand_lines;
    if (mods_state_parse(*this, std::string(bytes.begin(), bytes.end()), &damaged_line, &hand_lines)) {
        name_hand_lines(path, hand_lines);
        package_states_as_read = package_states;
        shared_resource_paths_as_read = shared_resource_paths;
        return true;
    }
    // A file that is not text (a disk that lost its data) holds no choice
    // to trust: it is kept whole under another name and this run starts
    // from the defaults.
    package_states.clear();
    shared_resource_paths.clear();
    std::string where = path.string() + " line " + std::to_string(damaged_line);
    fs::path aside = kept_state_name(path, ".bad-");
    if (rename(path.c_str(), aside.c_str()) == 0) {
        fprintf(stderr, "mods: %s is damaged; kept it as %s and started from the default mod choices\n",
                where.c_str(), aside.c_str());
    } else {
        // It stays where it is, and no commit of this run replaces it.
        keep_state_file = true;
        fprintf(stderr,
                "mods: %s is damaged and cannot be put aside (%s); this run uses the default mod choices and "
                "leaves the file as it is\n",
                where.c_str(), strerror(errno));
    }
    return true;
}

ModStateEnabledLines mods_state_enabled_lines(const ModRuntime& runtime) {
    ModStateEnabledLines lines;
    fs::path path = state_path(runtime);
    std::vector<uint8_t> bytes;
    if (!os_is_regular_file(path.c_str()) || !os_read_file(path.c_str(), kModsStateFileLimit, &bytes, nullptr))
        return lines;
    // Read into a scratch runtime: only the line numbers are wanted.
    ModRuntime scratch;
    mods_state_parse(scratch, std::string(bytes.begin(), bytes.end()), nullptr, nullptr, &lines);
    return lines;
}

// The old file stays whole until the new one is complete on the disk: a
// failed or killed write never costs the player's choices.
bool ModRuntime::write_state(std::string* error) {
    if (keep_state_file) return true;
    os_make_directories(root.c_str());
    fs::path path = state_path(*this);
    auto rewrite = [&](const std::string* before, std::string* after, std::string* why) {
        return rewrite_state(*this, path, before, after, why);
    };
    std::string why;
    switch (os_rewrite_file(path.c_str(), kModsStateFileLimit, rewrite, &why)) {
    case OsRewriteEnd::kDone:
        package_states_as_read = package_states;
        shared_resource_paths_as_read = shared_resource_paths;
        return true;
    case OsRewriteEnd::kRefused:
        return mods_fail(*this, error, "cannot keep the hand-edited mod state: " + why);
    case OsRewriteEnd::kNotBegun:
        return mods_fail(*this, error, "cannot write mod state: " + why);
    case OsRewriteEnd::kNotWritten:
        return mods_fail(*this, error, "cannot finish writing mod state: " + why);
    case OsRewriteEnd::kUnreadable:
    case OsRewriteEnd::kNotPublished:
        break;
    }
    return mods_fail(*this, error, "cannot publish mod state: " + why);
}
