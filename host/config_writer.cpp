#include "host/config_grammar.h"
#include "host/host_config.h"
#include "host/saves/saves_lock.h"
#include "runtime/common/host_fatal.h"
#include "runtime/common/host_log.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kConfigRowCount = 38;

struct ConfigRow {
    const char* section;
    const char* key;
    const char* video_key;  // its spelling under [Video], or null
    char value[600];
    bool done;
    int target_line;         // the input line to replace, -1 to append
    const char* target_key;  // the spelling that line uses
    bool changed;            // differs from the files' value, or a migration rewrites it
};

// Rows in the order in which missing ones are appended.
const char* const kRowKeys[kConfigRowCount][2] = {
    {"Graphics", "WindowScale"},     {"Graphics", "Fullscreen"},     {"Graphics", "DisplayAspect"},
    {"Graphics", "OutputMethod"},    {"Graphics", "LinearFiltering"}, {"Graphics", "Shader"},
    {"Graphics", "Widescreen"},      {"Sound", "EnableAudio"},       {"Sound", "AudioFreq"},
    {"GamepadMap", "EnableGamepad1"}, {"GamepadMap", "EnableGamepad2"}, {"General", "SkipLauncher"},
    {"GamepadMap", "GamepadDeadzone"}, {"Netplay", "PlayerName"},    {"Graphics", "FrameBlend"},
    {"Graphics", "VSync"},           {"Graphics", "Renderer"},       {"General", "RunAhead"},
    {"Sound", "Volume"},             {"Controller", "SourceP1"},     {"Controller", "SourceP2"},
    {"GamepadMap", "EnableGamepad3"}, {"Controller", "SourceP3"},    {"GamepadMap", "EnableGamepad4"},
    {"Controller", "SourceP4"},      {"GamepadMap", "EnableGamepad5"}, {"Controller", "SourceP5"},
    {"GamepadMap", "EnableGamepad6"}, {"Controller", "SourceP6"},    {"GamepadMap", "EnableGamepad7"},
    {"Controller", "SourceP7"},      {"GamepadMap", "EnableGamepad8"}, {"Controller", "SourceP8"},
    {"Rewind", "Enabled"},           {"Rewind", "Depth"},            {"Rewind", "Interval"},
    {"KeyMap", "VolumeUp"},          {"KeyMap", "VolumeDown"},
};

ConfigRow* config_kvs_find(ConfigRow* rows, const char* section, const char* key) {
    for (int i = 0; i < kConfigRowCount; i++)
        if (rows[i].key[0] == key[0] && std::strcmp(rows[i].key, key) == 0 && std::strcmp(rows[i].section, section) == 0)
            return &rows[i];
    host_fatal("WriteConfigFile: no kvs row for the requested key");
}

void config_kvs_setf(ConfigRow* rows, const char* section, const char* key, const char* fmt, ...)
    TESSERA_PRINTF(4, 5);
void config_kvs_setf(ConfigRow* rows, const char* section, const char* key, const char* fmt, ...) {
    ConfigRow* row = config_kvs_find(rows, section, key);
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(row->value, sizeof(row->value), fmt, ap);
    va_end(ap);
}

void config_buf_append(std::string* out, const char* text) { out->append(text); }

void config_kvs_put_line(std::string* out, const ConfigRow& row) {
    config_buf_append(out, row.target_key ? row.target_key : row.key);
    config_buf_append(out, " = ");
    config_buf_append(out, row.value);
    config_buf_append(out, "\n");
}

const char* bool_word(uint8_t v) { return v ? "true" : "false"; }

// OutputMethod names the SDL renderer, its software form and OpenGL; a
// Renderer line says more only for another SDL driver, and is "auto"
// (OutputMethod decides) otherwise.
const char* renderer_value(const HostConfig& c) {
    const char* choice = config_renderer_choice(c);
    return !std::strcmp(choice, "opengl") || !std::strcmp(choice, "software") ? "auto" : choice;
}

void fill_rows(ConfigRow* rows, const HostConfig& c) {
    for (int i = 0; i < kConfigRowCount; i++) {
        rows[i].section = kRowKeys[i][0];
        rows[i].key = kRowKeys[i][1];
        rows[i].video_key = nullptr;
        rows[i].value[0] = 0;
        rows[i].done = false;
        rows[i].target_line = -1;
        rows[i].target_key = nullptr;
        rows[i].changed = false;
    }
    static const char* const kAspect[4] = {"4:3", "16:9", "16:10", "1:1"};
    // 0 runs at scale 2 (start-up), so that is what the file keeps.
    config_kvs_setf(rows, "Graphics", "WindowScale", "%d", c.window_scale ? c.window_scale : 2);
    config_kvs_setf(rows, "Graphics", "Fullscreen", "%d", c.fullscreen);
    config_kvs_setf(rows, "Graphics", "DisplayAspect", "%s", kAspect[c.display_aspect <= 3 ? c.display_aspect : 0]);
    config_kvs_setf(rows, "Graphics", "OutputMethod", "%s",
                    c.output_method == 2 ? "OpenGL" : c.output_method == 1 ? "SDL-Software" : "SDL");
    config_kvs_setf(rows, "Graphics", "LinearFiltering", "%d", c.linear_filtering ? 1 : 0);
    config_kvs_setf(rows, "Graphics", "Shader", "%s", c.shader ? c.shader : "");
    config_kvs_setf(rows, "Graphics", "Widescreen", "%d", c.widescreen ? 1 : 0);
    config_kvs_setf(rows, "Sound", "EnableAudio", "%d", c.enable_audio ? 1 : 0);
    config_kvs_setf(rows, "Sound", "AudioFreq", "%d", c.audio_freq);
    config_kvs_setf(rows, "General", "SkipLauncher", "%d", c.skip_launcher ? 1 : 0);
    config_kvs_setf(rows, "GamepadMap", "GamepadDeadzone", "%d", c.gamepad_deadzone);
    config_kvs_setf(rows, "Netplay", "PlayerName", "%s", c.player_name);
    config_kvs_setf(rows, "Graphics", "FrameBlend", "%d", c.frame_blend ? 1 : 0);
    config_kvs_setf(rows, "Graphics", "VSync", "%s", c.vsync == 2 ? "adaptive" : c.vsync ? "1" : "0");
    config_kvs_setf(rows, "Graphics", "Renderer", "%s", renderer_value(c));
    config_kvs_setf(rows, "General", "RunAhead", "%d", c.run_ahead);
    config_kvs_setf(rows, "Sound", "Volume", "%d", c.volume);
    for (int p = 0; p < 8; p++) {
        char key[32];
        std::snprintf(key, sizeof(key), "EnableGamepad%d", p + 1);
        config_kvs_setf(rows, "GamepadMap", key, "%s", bool_word(c.enable_gamepad[p]));
        ConfigRow* gamepad = config_kvs_find(rows, "GamepadMap", key);
        std::snprintf(key, sizeof(key), "SourceP%d", p + 1);
        config_kvs_setf(rows, "Controller", key, "%d", c.source_player[p]);
        ConfigRow* source = config_kvs_find(rows, "Controller", key);
        if (p >= 2 && p >= config_max_players()) gamepad->done = source->done = true;
    }
    config_kvs_setf(rows, "Rewind", "Enabled", "%d", c.rewind_enabled ? 1 : 0);
    config_kvs_setf(rows, "Rewind", "Depth", "%d", c.rewind_depth);
    config_kvs_setf(rows, "Rewind", "Interval", "%d", c.rewind_interval);
    config_kvs_setf(rows, "KeyMap", "VolumeUp", "%s", "Keypad +");
    config_kvs_setf(rows, "KeyMap", "VolumeDown", "%s", "Keypad -");
    for (const char* key : {"Enabled", "Depth", "Interval"})
        config_kvs_find(rows, "Rewind", key)->done = !config_rewind_persisted();
    for (const char* key : {"VolumeUp", "VolumeDown"})
        config_kvs_find(rows, "KeyMap", key)->done = !config_volume_keys_migrated();
    for (const ConfigKeyAlias& a : kConfigKeyAliases)
        config_kvs_find(rows, config_section_name(a.section), a.key)->video_key = a.video_key;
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

void append_pending(std::string* out, ConfigRow* rows, int count, const CurrentSection& section,
                    const SectionEnd& end) {
    std::string lines;
    for (int i = 0; i < count; i++) {
        ConfigRow& row = rows[i];
        if (row.done || row.target_line >= 0 || section.name.empty() ||
            !text_equal_nocase(row.section, section.name.c_str()))
            continue;
        config_kvs_put_line(&lines, row);
        row.done = true;
    }
    out->insert(end.has_setting ? end.after_setting : end.after_text, lines);
}

// Each row's line in the file: the reader keeps the last value it sees, so
// the last active line of a key (in any of its spellings), else its last
// commented-out line.
void find_target_lines(ConfigRow* rows, int count, const std::vector<std::string>& lines) {
    CurrentSection section;
    bool in_section = false;
    std::vector<int> last_commented(count, -1);
    std::vector<const char*> commented_key(count, nullptr);
    for (size_t n = 0; n < lines.size(); n++) {
        ConfigLine line = config_parse_line(lines[n].c_str());
        if (line.kind == kConfigLineHeader) {
            section = section_of(line);
            in_section = true;
            continue;
        }
        if (!in_section) continue;
        for (int i = 0; i < count; i++) {
            ConfigRow& row = rows[i];
            if (row.done) continue;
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
    for (int i = 0; i < count; i++)
        if (rows[i].target_line < 0) {
            rows[i].target_line = last_commented[i];
            rows[i].target_key = commented_key[i];
        }
}

// OutputMethod and Renderer are two spellings of one choice: both lines
// stay as the player wrote them unless the choice itself changed, and then
// a Renderer line is added only when OutputMethod cannot say it.
void mark_output_choice(ConfigRow* rows) {
    ConfigRow* method = config_kvs_find(rows, "Graphics", "OutputMethod");
    ConfigRow* renderer = config_kvs_find(rows, "Graphics", "Renderer");
    bool changed = std::strcmp(config_renderer_choice(g_config), config_renderer_choice(g_config_as_read)) != 0;
    method->changed = renderer->changed = changed;
    if (!changed) method->done = renderer->done = true;
    else if (renderer->target_line < 0 && !std::strcmp(renderer->value, "auto")) renderer->done = true;
}

// A setting the program did not change keeps its line as the player wrote
// it, commented out or not; a migration always rewrites its keys.
void mark_unchanged_rows(ConfigRow* rows) {
    std::unique_ptr<ConfigRow[]> before(new ConfigRow[kConfigRowCount]);  // 24 KB: not on the stack
    fill_rows(before.get(), g_config_as_read);
    for (int i = 0; i < kConfigRowCount; i++) rows[i].changed = std::strcmp(rows[i].value, before[i].value) != 0;
    mark_output_choice(rows);
    if (config_deadzone_migrated()) config_kvs_find(rows, "GamepadMap", "GamepadDeadzone")->changed = true;
    for (const char* key : {"VolumeUp", "VolumeDown"}) config_kvs_find(rows, "KeyMap", key)->changed = true;
    for (int i = 0; i < kConfigRowCount; i++)
        if (rows[i].target_line >= 0 && !rows[i].changed) rows[i].done = true;
}

// The lines with every row not done set in place, at the line found for
// it, else after its section's last setting (a new section at the end).
std::string merge_rows(const std::vector<std::string>& lines, ConfigRow* rows, int count, bool drop_msu_keys) {
    std::string out;
    CurrentSection section;
    bool in_section = false;
    SectionEnd end = {};
    for (size_t n = 0; n < lines.size(); n++) {
        const std::string& text = lines[n];
        ConfigLine line = config_parse_line(text.c_str());
        if (line.kind == kConfigLineHeader) {
            if (in_section) append_pending(&out, rows, count, section, end);
            section = section_of(line);
            in_section = true;
            out += text;
            out += '\n';
            end = SectionEnd{out.size(), out.size(), false};
            continue;
        }
        if (in_section) {
            bool replaced = false;
            for (int i = 0; i < count && !replaced; i++) {
                if (rows[i].done || rows[i].target_line != (int)n) continue;
                config_kvs_put_line(&out, rows[i]);
                rows[i].done = replaced = true;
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
    if (in_section) append_pending(&out, rows, count, section, end);

    for (int i = 0; i < count; i++) {
        if (rows[i].done) continue;
        out += "\n[";
        out += rows[i].section;
        out += "]\n";
        for (int j = i; j < count; j++) {
            if (rows[j].done || std::strcmp(rows[j].section, rows[i].section) != 0) continue;
            config_kvs_put_line(&out, rows[j]);
            rows[j].done = true;
        }
    }

    return out;
}

}  // namespace

std::string config_set_keys_in_text(const std::string& text, const ConfigKeyValue* keys, int count) {
    std::vector<ConfigRow> rows((size_t)(count > 0 ? count : 0));
    for (size_t i = 0; i < rows.size(); i++) {
        rows[i].section = keys[i].section;
        rows[i].key = keys[i].key;
        std::snprintf(rows[i].value, sizeof(rows[i].value), "%s", keys[i].value ? keys[i].value : "");
        rows[i].video_key = nullptr;
        rows[i].done = false;
        rows[i].target_line = -1;
        rows[i].target_key = nullptr;
        rows[i].changed = true;
    }
    uint64_t bom = text_bom_length(text.data(), text.size());
    std::vector<std::string> lines = split_lines(text.data() + bom, text.size() - bom);
    find_target_lines(rows.data(), (int)rows.size(), lines);
    return text.substr(0, bom) + merge_rows(lines, rows.data(), (int)rows.size(), false);
}

std::string config_rewrite_text(const std::string& text) {
    std::unique_ptr<ConfigRow[]> rows(new ConfigRow[kConfigRowCount]);  // 24 KB: not on the stack
    fill_rows(rows.get(), g_config);
    uint64_t bom = text_bom_length(text.data(), text.size());
    std::vector<std::string> lines = split_lines(text.data() + bom, text.size() - bom);
    find_target_lines(rows.get(), kConfigRowCount, lines);
    mark_unchanged_rows(rows.get());
    return text.substr(0, bom) + merge_rows(lines, rows.get(), kConfigRowCount, true);
}

static uint32_t g_failed_writes = 0;

uint32_t config_failed_writes() { return g_failed_writes; }

void WriteConfigFile(const char* path) {
    if (!path) path = "config.ini";
    if (!saves_may_write(path)) return;
    uint64_t length = 0;
    std::string why;
    char* text = text_read_file(path, kConfigFileMaxBytes, &length, &why);
    // A file that is there but cannot be read is the player's, not ours to replace.
    if (!text && os_file_exists(path)) {
        std::fprintf(stderr, "Warning: config file %s not rewritten: %s\n", path, why.c_str());
        g_failed_writes++;
        return;
    }
    std::string out = config_rewrite_text(text ? std::string(text, length) : std::string());
    std::free(text);
    // The next start would refuse a larger file and run on the defaults.
    if (out.size() > kConfigFileMaxBytes) {
        std::fprintf(stderr,
                     "Warning: config file %s not rewritten: the changed settings would make it %zu bytes, and it "
                     "is read only up to %llu; remove comments or unused lines to keep them\n",
                     path, out.size(), (unsigned long long)kConfigFileMaxBytes);
        g_failed_writes++;
        return;
    }
    std::string error;
    if (!os_write_file_atomic(path, out.data(), out.size(), &error)) {
        std::fprintf(stderr, "Warning: unable to write config file %s: %s\n", path, error.c_str());
        g_failed_writes++;
        return;
    }
    // The file now holds these values: later writes change only what changes after this.
    g_config_as_read = g_config;
}
