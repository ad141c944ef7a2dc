#include "host/config_grammar.h"
#include "host/config_key_map.h"
#include "host/config_settings.h"
#include "host/host_config.h"
#include "host/saves/saves_lock.h"
#include "runtime/common/host_log.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One key line to set in a file.
struct ConfigRow {
    const ConfigSetting* setting;  // null for a line that is no setting (a migrated key)
    const char* section;
    const char* key;
    const char* video_key;  // its spelling under [Video], or null
    std::string value;
    bool done;
    int target_line;         // the input line to replace, -1 to append
    const char* target_key;  // the spelling that line uses
    bool only_in_place;      // set only where the file has a line for it
};

ConfigRow make_row(const ConfigSetting* setting, const char* section, const char* key, std::string value) {
    return ConfigRow{setting, section, key, setting ? setting->video_key : nullptr, std::move(value), false, -1,
                     nullptr, false};
}

void put_line(std::string* out, const ConfigRow& row) {
    *out += row.target_key ? row.target_key : row.key;
    *out += " = ";
    *out += row.value;
    *out += '\n';
}

std::vector<std::string> split_lines(const char* text, uint64_t length) {
    std::vector<std::string> lines;
    uint64_t pos = 0;
    while (pos < length) {
        const char* begin = text + pos;
        const char* lf = (const char*)std::memchr(begin, '\n', length - pos);
        uint64_t n = lf ? (uint64_t)(lf - begin) : length - pos;
        std::string line(begin, n);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos += n + (lf ? 1 : 0);
    }
    return lines;
}

// Anything but blanks before the line's end (a NUL ends it, as for the reader).
bool has_text(const std::string& line) {
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') p++;
    return *p != 0;
}

// The section a header opens, as the reader sees it: its name, empty for
// one the reader refuses, and its kind.
struct CurrentSection {
    std::string name;
    int id = kConfigSectionNone;
};

CurrentSection section_of(const ConfigLine& header) {
    CurrentSection s;
    s.id = header.section;
    if (header.section != kConfigSectionInvalid) s.name.assign(header.text + 1, header.text_length - 2);
    return s;
}

// The spelling of the row's key that a line of this section uses, or null.
const char* row_spelling(const ConfigRow& row, const CurrentSection& section, const char* key, size_t length) {
    if (!key) return nullptr;
    if (text_equal_nocase(row.section, section.name.c_str()) && config_key_is(key, length, row.key)) return row.key;
    if (row.video_key && section.id == kConfigSectionVideo && config_key_is(key, length, row.video_key))
        return row.video_key;
    return nullptr;
}

// Where the keys a section lacks go: after its last setting line (else its
// last non-blank line), so that the blank lines before the next header stay.
struct SectionEnd {
    size_t after_setting;
    size_t after_text;
    bool has_setting;
};

void append_pending(std::string* out, std::vector<ConfigRow>& rows, const CurrentSection& section,
                    const SectionEnd& end) {
    std::string lines;
    for (ConfigRow& row : rows) {
        if (row.done || row.target_line >= 0 || section.name.empty() ||
            !text_equal_nocase(row.section, section.name.c_str()))
            continue;
        put_line(&lines, row);
        row.done = true;
    }
    out->insert(end.has_setting ? end.after_setting : end.after_text, lines);
}

// Each row's line in the file: the reader keeps the last value it sees, so
// the last active line of a key (in any of its spellings), else its last
// commented-out line.
void find_target_lines(std::vector<ConfigRow>& rows, const std::vector<std::string>& lines) {
    CurrentSection section;
    bool in_section = false;
    std::vector<int> last_commented(rows.size(), -1);
    std::vector<const char*> commented_key(rows.size(), nullptr);
    for (size_t n = 0; n < lines.size(); n++) {
        ConfigLine line = config_parse_line(lines[n].c_str());
        if (line.kind == kConfigLineHeader) {
            section = section_of(line);
            in_section = true;
            continue;
        }
        if (!in_section) continue;
        for (size_t i = 0; i < rows.size(); i++) {
            ConfigRow& row = rows[i];
            if (line.kind == kConfigLineKey) {
                if (const char* spelling = row_spelling(row, section, line.key, line.key_length)) {
                    row.target_line = (int)n;
                    row.target_key = spelling;
                }
            } else if (const char* spelling =
                           row_spelling(row, section, line.commented_key, line.commented_key_length)) {
                last_commented[i] = (int)n;
                commented_key[i] = spelling;
            }
        }
    }
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].target_line < 0) {
            rows[i].target_line = last_commented[i];
            rows[i].target_key = commented_key[i];
        }
        if (rows[i].target_line < 0 && rows[i].only_in_place) rows[i].done = true;
    }
}

// The lines with every row set in place, at the line found for it, else
// after its section's last setting (a new section at the end).
std::string merge_rows(const std::vector<std::string>& lines, std::vector<ConfigRow>& rows, bool drop_msu_keys) {
    std::string out;
    CurrentSection section;
    bool in_section = false;
    SectionEnd end = {};
    for (size_t n = 0; n < lines.size(); n++) {
        const std::string& text = lines[n];
        ConfigLine line = config_parse_line(text.c_str());
        if (line.kind == kConfigLineHeader) {
            if (in_section) append_pending(&out, rows, section, end);
            section = section_of(line);
            in_section = true;
            out += text;
            out += '\n';
            end = SectionEnd{out.size(), out.size(), false};
            continue;
        }
        if (in_section) {
            bool replaced = false;
            for (ConfigRow& row : rows) {
                if (row.done || row.target_line != (int)n) continue;
                put_line(&out, row);
                row.done = replaced = true;
                break;
            }
            if (replaced) {
                end.after_setting = end.after_text = out.size();
                end.has_setting = true;
                continue;
            }
            const char* key = line.kind == kConfigLineKey ? line.key : line.commented_key;
            size_t key_length = line.kind == kConfigLineKey ? line.key_length : line.commented_key_length;
            if (drop_msu_keys && section.id == kConfigSectionSound &&
                (config_key_is(key, key_length, "Msu1Enabled") || config_key_is(key, key_length, "Msu1Dir")))
                continue;
        }
        out += text;
        out += '\n';
        if (has_text(text)) end.after_text = out.size();
        if (line.kind != kConfigLineBlank) {
            end.after_setting = out.size();
            end.has_setting = true;
        }
    }
    if (in_section) append_pending(&out, rows, section, end);

    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].done) continue;
        out += "\n[";
        out += rows[i].section;
        out += "]\n";
        for (size_t j = i; j < rows.size(); j++) {
            if (rows[j].done || std::strcmp(rows[j].section, rows[i].section) != 0) continue;
            put_line(&out, rows[j]);
            rows[j].done = true;
        }
    }
    return out;
}

std::string set_rows_in_text(const std::string& text, std::vector<ConfigRow> rows, bool drop_msu_keys) {
    uint64_t bom = text_bom_length(text.data(), text.size());
    std::vector<std::string> lines = split_lines(text.data() + bom, text.size() - bom);
    find_target_lines(rows, lines);
    return text.substr(0, bom) + merge_rows(lines, rows, drop_msu_keys);
}

// The rows the writer may write: the persisted settings, the pad rows of
// players the title has (the first two always), the rewind rows when the
// title's launcher shows them.
bool row_applies(const ConfigSetting& s) {
    if (!s.persisted) return false;
    int player = config_setting_player(s);
    if (player >= 2 && player >= config_max_players()) return false;
    if (s.section == kConfigSectionRewind) return config_rewind_persisted();
    return true;
}

bool is_output_choice(const ConfigSetting& s) {
    return s.kind == ConfigKind::kOutputMethod || s.kind == ConfigKind::kRenderer;
}

// The rows the program changed since the files were read or written, with
// the migrations' keys, each with the file it goes to: the file whose line
// gave the value in force (config.local.ini, an included file), else the
// main file.
std::map<std::string, std::vector<ConfigRow>> changed_rows(const std::string& main) {
    std::map<std::string, std::vector<ConfigRow>> files;
    // OutputMethod and Renderer are two spellings of one choice: both lines
    // stay as the player wrote them unless the choice itself changed, and
    // then a Renderer line is added only when OutputMethod cannot say it.
    bool output_changed = std::strcmp(config_renderer_choice(g_config), config_renderer_choice(g_config_as_read)) != 0;
    for (int i = 0; i < kConfigSettingCount; i++) {
        const ConfigSetting& s = kConfigSettings[i];
        if (!row_applies(s)) continue;
        std::string value = config_setting_format(s, g_config);
        bool migrated = s.offset == offsetof(HostConfig, gamepad_deadzone) && config_deadzone_migrated();
        bool changed = is_output_choice(s) ? output_changed : value != config_setting_format(s, g_config_as_read);
        if (!changed && !migrated) continue;
        const char* file = config_setting_file(s);
        std::string target = file ? file : main;
        if (target != main) host_log("config: %s goes to %s, whose line sets it", s.key, target.c_str());
        ConfigRow row = make_row(&s, config_section_name(s.section), s.key, value);
        row.only_in_place = s.kind == ConfigKind::kRenderer && value == "auto";
        files[target].push_back(row);
    }
    // The volume steps' lines move to their built-in keys.
    if (config_volume_keys_migrated())
        for (uint16_t command : {kCmdVolumeUp, kCmdVolumeDown}) {
            const KeyMapRow& row = *config_key_map_row_of(command);
            files[main].push_back(make_row(nullptr, config_section_name(kConfigSectionKeyMap), row.name, row.keys));
        }
    return files;
}

uint32_t g_failed_writes = 0;

// The file with its rows set; false, said, when it is not written. The rows
// are set in what the file holds when it is replaced: an edit made while
// this one was written (the player's, another copy's) is read and kept.
bool write_rows(const std::string& path, bool is_main, const std::vector<ConfigRow>& rows) {
    if (!saves_may_write(path.c_str())) {
        g_failed_writes++;
        return false;
    }
    auto set_rows = [&](const std::string* before, std::string* after, std::string* why) {
        // A main file made now holds what a generated one holds, with the changes.
        *after = set_rows_in_text(before ? *before : is_main ? config_default_text() : std::string(), rows, true);
        if (after->size() <= kConfigFileMaxBytes) return OsRewriteStep::kWrite;
        // The next start would refuse a larger file and run on the defaults.
        *why = "the changed settings would make it " + std::to_string(after->size()) +
               " bytes, and it is read only up to " + std::to_string((unsigned long long)kConfigFileMaxBytes) +
               "; remove comments or unused lines to keep them";
        return OsRewriteStep::kRefuse;
    };
    std::string error;
    OsRewriteEnd end = os_rewrite_file(path.c_str(), kConfigFileMaxBytes, set_rows, &error);
    if (end == OsRewriteEnd::kDone) return true;
    // A file that is there but cannot be read is the player's, not ours to replace.
    if (end == OsRewriteEnd::kUnreadable || end == OsRewriteEnd::kRefused)
        std::fprintf(stderr, "Warning: config file %s not rewritten: %s\n", path.c_str(), error.c_str());
    else
        std::fprintf(stderr, "Warning: unable to write config file %s: %s\n", path.c_str(), error.c_str());
    g_failed_writes++;
    return false;
}

}  // namespace

std::string config_set_keys_in_text(const std::string& text, const ConfigKeyValue* keys, int count) {
    std::vector<ConfigRow> rows;
    for (int i = 0; i < count; i++)
        rows.push_back(make_row(nullptr, keys[i].section, keys[i].key, keys[i].value ? keys[i].value : ""));
    return set_rows_in_text(text, rows, false);
}

std::string config_rewrite_text(const std::string& text) {
    std::map<std::string, std::vector<ConfigRow>> files = changed_rows("config.ini");
    std::vector<ConfigRow> rows;
    for (auto& [file, file_rows] : files) rows.insert(rows.end(), file_rows.begin(), file_rows.end());
    return set_rows_in_text(text, rows, true);
}

uint32_t config_failed_writes() { return g_failed_writes; }

void config_count_failed_write() { g_failed_writes++; }

void WriteConfigFile(const char* path) {
    const std::string main = path ? path : "config.ini";
    std::map<std::string, std::vector<ConfigRow>> files = changed_rows(main);
    for (const auto& [file, rows] : files) {
        if (!write_rows(file, file == main, rows)) continue;
        // The file now holds these values: later writes change only what changes after this.
        for (const ConfigRow& row : rows)
            if (row.setting) config_setting_copy(*row.setting, g_config, &g_config_as_read);
    }
}
