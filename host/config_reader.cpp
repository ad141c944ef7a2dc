#include "host/config_bindings.h"
#include "host/config_grammar.h"
#include "host/config_key_map.h"
#include "host/config_settings.h"
#include "host/host_config.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

HostConfig g_config;
uint8_t g_config_dirty;
HostConfig g_config_as_read;

namespace {

// Which sections a pass of the reader applies.
enum ConfigPassMode { kPassAll, kPassKeyMapOnly, kPassPadMapOnly };

ConfigPassMode g_pass_mode = kPassAll;
int g_max_players = 2;
bool g_alt_state_keys;
bool g_volume_keys_migrated;
bool g_deadzone_migrated;
bool g_rewind_persisted;
bool g_builtin_keys_ready;
uint8_t g_source_given[8];
uint8_t g_row_marks[kKeyMapRowCount];
uint8_t g_pad_controls_mask;
// The texts of the files that config_read parsed stay allocated until the
// next config_read: Shader points into one of them. Reached through a
// pointer that is never destroyed, so they outlive static destructors.
std::vector<char*>* g_file_texts = new std::vector<char*>();

void free_file_texts() {
    for (char* text : *g_file_texts) std::free(text);
    g_file_texts->clear();
}

constexpr int kMaxIncludeDepth = 10;
// The files being read, outermost first, so that an include loop is seen.
struct FileIdentity {
    dev_t device;
    ino_t inode;
};
std::vector<FileIdentity>* g_open_files = new std::vector<FileIdentity>();

bool file_identity(const char* path, FileIdentity* out) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    *out = FileIdentity{st.st_dev, st.st_ino};
    return true;
}

bool being_read(const char* path) {
    FileIdentity id;
    if (!file_identity(path, &id)) return false;
    for (const FileIdentity& open : *g_open_files)
        if (open.device == id.device && open.inode == id.inode) return true;
    return false;
}

// Why an existing file could not be read; nothing for a missing one, which
// is an ordinary case.
std::string unreadable_note(const char* path, const std::string& why) {
    return os_target_exists(path) && !why.empty() ? " (" + why + ")" : "";
}

void ensure_builtin_keys() {
    if (g_builtin_keys_ready) return;
    config_bindings_reset_builtin_keys();
    g_builtin_keys_ready = true;
}

// Where a value or a key binding came from: the file's number in
// g_read_files plus one (0 for none: a default or a built-in key) and the
// line in it.
struct LineOrigin {
    uint16_t file;
    int line;
};
// The line being read.
LineOrigin g_here;
// The files the last full read parsed, in order; the main file first.
std::vector<std::string>* g_read_files = new std::vector<std::string>();
// Per setting row, where the value in force came from.
std::vector<LineOrigin>* g_setting_origins = new std::vector<LineOrigin>(kConfigSettingCount);
// Per bound key code, the line that bound it (none for a built-in key).
std::map<uint16_t, LineOrigin>* g_key_origins = new std::map<uint16_t, LineOrigin>();

// "config.ini:12", or nothing for a default or a built-in key.
std::string place_of(const LineOrigin& o) {
    if (!o.file || o.file > g_read_files->size()) return "";
    return (*g_read_files)[o.file - 1] + ":" + std::to_string(o.line);
}

std::string in_parentheses(const std::string& text) { return text.empty() ? text : " (" + text + ")"; }

void clear_key_origins() { g_key_origins->clear(); }

// Binds a key; when another command holds it, says which command keeps the
// key and which goes without (what it loses: "it", "its built-in key"),
// each with the line that names it, so that the first line's hold shows.
void bind_and_say(const char* key_text, uint16_t key_code, uint16_t command, const char* what) {
    uint16_t before = config_key_binding(key_code);
    config_bind_key(key_code, command);
    uint16_t after = config_key_binding(key_code);
    if (!before) (*g_key_origins)[key_code] = g_here;
    if (!before || !after) return;  // a new key, or a full store (said already)
    LineOrigin held = (*g_key_origins)[key_code];
    if (before == command && after == command) {
        std::string at = place_of(held);
        std::fprintf(stderr, "Duplicate key: '%.200s' (already bound to %s%s)\n", key_text,
                     config_command_name(command).c_str(), at.empty() ? "" : (" at " + at).c_str());
        return;
    }
    // The state menu and rewind take a key from a save slot.
    bool taken = after == command;
    if (taken) (*g_key_origins)[key_code] = g_here;
    std::string keeper = config_command_name(after) + in_parentheses(place_of(taken ? g_here : held));
    std::string loser = config_command_name(taken ? before : command) + in_parentheses(place_of(taken ? held : g_here));
    std::fprintf(stderr, "Duplicate key: '%.200s': %s keeps it, %s goes without %s\n", key_text, keeper.c_str(),
                 loser.c_str(), taken ? "it" : what);
}

// One [KeyMap] item. Under the other state keys F7 and F8 are the state
// menu's and rewind's: a file's F7 and F8 for Load 7 and 8 move to F11 and
// F12. Earlier files gave the volume steps Shift+= and Shift+-: those move
// to the steps' built-in keys (and the file is rewritten).
void bind_key_item(char* item, uint16_t command) {
    int32_t key;
    uint16_t mods;
    const char* name;
    KeyItem parsed = config_parse_key_item(item, &key, &mods, &name);
    if (parsed == KeyItem::kNone) return;
    if (parsed == KeyItem::kUnknown) {
        std::fprintf(stderr, "Unknown key: '%.200s'\n", name);
        return;
    }
    if (g_alt_state_keys && mods == 0) {
        if (command == kCmdLoad + 6 && key == SDLK_F7) key = SDLK_F11;
        if (command == kCmdLoad + 7 && key == SDLK_F8) key = SDLK_F12;
    }
    uint16_t code = (uint16_t)(config_key_code(key) | mods);
    bool old_volume_key = mods == kKeyCodeShift && ((command == kCmdVolumeUp && key == SDLK_EQUALS) ||
                                                    (command == kCmdVolumeDown && key == SDLK_MINUS));
    if (old_volume_key) {
        ensure_builtin_keys();
        code = config_builtin_key(command);
        g_volume_keys_migrated = true;
    }
    bind_and_say(item, code, command, "it");
}

void parse_key_list(const KeyMapRow& row, char* value) {
    // The Null row names no command: its list binds nothing.
    if (row.first_id == 0) return;
    config_for_each_list_item(row, value, bind_key_item);
}

// A chord such as Back+Start: held buttons, then the bound button.
bool parse_pad_chord(const char* item, uint32_t* held, int* button) {
    const char* p = item;
    uint32_t mask = 0;
    for (;;) {
        int found = -1;
        for (const PadButtonName& n : kPadButtonNames) {
            const char* rest = text_skip_prefix_nocase(p, n.name);
            if (rest) {
                found = n.button;
                p = rest;
                break;
            }
        }
        if (found < 0) return false;
        while (*p == ' ' || *p == '\t') p++;
        if (*p == 0) {
            *held = mask;
            *button = found;
            return true;
        }
        if (*p != '+') return false;
        mask |= 1u << found;
        p++;
    }
}

void parse_pad_list(int row_index, char* value) {
    const KeyMapRow& row = kKeyMapRows[row_index];
    if (row.first_id == 0) return;
    int player = 0;
    if (row_index >= 1 && row_index <= 8) {
        player = row_index - 1;
        g_pad_controls_mask |= (uint8_t)(1u << player);
    }
    config_for_each_list_item(row, value, [player](char* item, uint16_t command) {
        if (!item[0]) return;
        uint32_t held;
        int button;
        if (!parse_pad_chord(item, &held, &button)) {
            std::fprintf(stderr, "Unknown gamepad button: '%.200s'\n", item);
            return;
        }
        config_bind_pad_button(player * kPadButtonsPerPlayer + button, held, command);
    });
}

// One setting of the table. The pad map's reload reads only the pad
// switches of players 3 to 8 again: the first two and the deadzone are the
// launcher's to set.
bool handle_setting(const ConfigSetting& s, char* value, std::string* note) {
    int player = config_setting_player(s);
    if (g_pass_mode == kPassPadMapOnly && player < 2) return true;
    ConfigParse parsed = config_setting_parse(s, value, &g_config, note);
    if (parsed == ConfigParse::kRefused) return false;
    if (s.offset == offsetof(HostConfig, gamepad_deadzone) && g_config.gamepad_deadzone == 10000) {
        g_config.gamepad_deadzone = 3277;
        g_deadzone_migrated = true;
    }
    if (s.section == kConfigSectionController && player >= 0) g_source_given[player] = 1;
    if (g_pass_mode == kPassAll) (*g_setting_origins)[(size_t)(&s - kConfigSettings)] = g_here;
    return true;
}

// Keys of a section that are no setting: command lists, and what some
// sections take without a word.
bool handle_other_key(int section, const char* key, char* value) {
    switch (section) {
    case kConfigSectionKeyMap: {
        int row = config_find_key_map_row(key);
        if (row < 0) return false;
        g_row_marks[row] = 1;
        parse_key_list(kKeyMapRows[row], value);
        return true;
    }
    case kConfigSectionGamepadMap: {
        int row = config_find_key_map_row(key);
        if (row < 0) return false;
        parse_pad_list(row, value);
        return true;
    }
    case kConfigSectionController:
    case kConfigSectionControllerDevice:
    case kConfigSectionVideo:
    case kConfigSectionRewind: return true;
    default: return false;
    }
}

bool section_in_pass(int section) {
    switch (g_pass_mode) {
    case kPassKeyMapOnly: return section == kConfigSectionKeyMap;
    case kPassPadMapOnly: return section == kConfigSectionGamepadMap;
    default: return true;
    }
}

void set_defaults() {
    config_settings_set_defaults(&g_config);
    std::memset(g_source_given, 0, sizeof(g_source_given));
    g_setting_origins->assign((size_t)kConfigSettingCount, LineOrigin{});
}

void bind_builtin_keys() {
    ensure_builtin_keys();
    for (int r = 1; r < kKeyMapRowCount; r++) {
        if (g_row_marks[r]) continue;
        const KeyMapRow& row = kKeyMapRows[r];
        for (uint16_t i = 0; i < row.count; i++) {
            uint16_t key = config_builtin_key((uint16_t)(row.first_id + i));
            if (key)
                bind_and_say(config_key_code_text(key).c_str(), key, (uint16_t)(row.first_id + i),
                             "its built-in key");
        }
    }
}

void bind_default_pad_maps() {
    for (int p = 0; p < g_max_players; p++) {
        if (g_pad_controls_mask & (1u << p)) continue;
        const KeyMapRow& row = kKeyMapRows[1 + p];
        for (int i = 0; i < 12; i++)
            config_bind_pad_button(p * kPadButtonsPerPlayer + kDefaultPadButtons[i], 0, (uint16_t)(row.first_id + i));
    }
}

void parse_with_local(const char* path) {
    const char* main_path = path ? path : "config.ini";
    std::string why;
    if (!config_parse_file(main_path, 0, &why) && g_pass_mode == kPassAll) {
        // A missing file is an ordinary first start: the settings are
        // those the generated config.ini holds.
        std::string cause = os_target_exists(main_path) ? unreadable_note(main_path, why) : " (no such file)";
        std::fprintf(stderr, "Warning: Unable to read config file %s%s; using the default settings\n", main_path,
                     cause.c_str());
    }
    if (os_file_exists("config.local.ini") && !config_parse_file("config.local.ini", 0, &why))
        std::fprintf(stderr, "Warning: Unable to read config.local.ini (%s)\n", why.c_str());
}

// One line of a file; the line is the reader's to cut up (Shader keeps
// pointing into it).
void read_line(const char* path, int line_no, char* line, int depth, int* section) {
    ConfigLine l = config_parse_line(line);
    switch (l.kind) {
    case kConfigLineBlank: return;
    case kConfigLineHeader:
        *section = l.section;
        if (l.section == kConfigSectionInvalid)
            std::fprintf(stderr, "%s:%d: Invalid .ini section %.*s\n", path, line_no,
                         (int)(l.text_length < 200 ? l.text_length : 200), l.text);
        return;
    case kConfigLineInclude: {
        line[l.text + l.text_length - line] = 0;
        char* name_cursor = const_cast<char*>(l.include);
        char* name = text_next_word(&name_cursor);
        char* joined = text_path_sibling(path, name);
        std::string include_why;
        if (being_read(joined))
            std::fprintf(stderr, "%s:%d: include loop: %s is already being read\n", path, line_no, joined);
        else if (depth > kMaxIncludeDepth || !config_parse_file(joined, depth + 1, &include_why))
            std::fprintf(stderr, "Warning: Unable to read %s%s\n", joined, unreadable_note(joined, include_why).c_str());
        std::free(joined);
        return;
    }
    default: break;
    }
    if (*section == kConfigSectionNone) {
        std::fprintf(stderr, "%s:%d: Expecting [section]\n", path, line_no);
        return;
    }
    if (l.kind != kConfigLineKey) {
        std::fprintf(stderr, "%s:%d: Expecting 'key=value'\n", path, line_no);
        return;
    }
    if (*section == kConfigSectionInvalid || !section_in_pass(*section)) return;
    char* key = const_cast<char*>(l.key);
    char* value = const_cast<char*>(l.value);
    key[l.key_length] = 0;
    value[l.value_length] = 0;
    g_here.line = line_no;
    std::string given = value, note;
    if (!config_handle_key(*section, key, value, &note))
        std::fprintf(stderr, "%s:%d: Can't parse '%.200s'\n", path, line_no, key);
    else if (!note.empty())
        std::fprintf(stderr, "%s:%d: %.200s = %.200s %s\n", path, line_no, key, given.c_str(), note.c_str());
}

}  // namespace

bool config_handle_key(int section, const char* key, const char* value, std::string* note) {
    char* value_text = const_cast<char*>(value);
    std::string ignored;
    if (const ConfigSetting* s = config_setting_find(section, key, std::strlen(key)))
        return handle_setting(*s, value_text, note ? note : &ignored);
    return handle_other_key(section, key, value_text);
}

bool config_parse_file(const char* path, int depth, std::string* why) {
    uint64_t length = 0;
    char* text = text_read_file(path, kConfigFileMaxBytes, &length, why);
    if (!text) return false;
    FileIdentity id{};
    bool identified = file_identity(path, &id);
    if (identified) g_open_files->push_back(id);
    // Only a full read can point Shader into the text.
    if (g_pass_mode == kPassAll) g_file_texts->push_back(text);
    LineOrigin includer = g_here;
    if (g_read_files->size() < UINT16_MAX) g_read_files->push_back(path);
    g_here = LineOrigin{(uint16_t)g_read_files->size(), 0};
    int section = kConfigSectionNone;
    int line_no = 0;
    for (char* line = text + text_bom_length(text, length); line && line < text + length;) {
        char* lf = static_cast<char*>(std::memchr(line, '\n', (size_t)(text + length - line)));
        if (lf) *lf = 0;
        char* next = lf ? lf + 1 : nullptr;
        line_no++;
        read_line(path, line_no, line, depth, &section);
        line = next;
    }
    if (identified) g_open_files->pop_back();
    if (g_pass_mode != kPassAll) std::free(text);
    g_here = includer;
    return true;
}

// A full read starts the list of files again; the reloads add to it.
static void start_pass(int mode) {
    g_pass_mode = (ConfigPassMode)mode;
    if (mode != kPassPadMapOnly) clear_key_origins();
    if (mode == kPassAll) g_read_files->clear();
    g_here = LineOrigin{};
}

void config_read(const char* path) {
    start_pass(kPassAll);
    set_defaults();
    free_file_texts();
    config_bindings_clear_keys();
    config_bindings_clear_pads();
    std::memset(g_row_marks, 0, sizeof(g_row_marks));
    g_pad_controls_mask = 0;
    g_volume_keys_migrated = g_deadzone_migrated = false;
    parse_with_local(path);
    g_config_as_read = g_config;
    g_here = LineOrigin{};
    bind_builtin_keys();
    bind_default_pad_maps();
}

void config_reload_key_map(const char* path) {
    config_bindings_clear_keys();
    std::memset(g_row_marks, 0, sizeof(g_row_marks));
    start_pass(kPassKeyMapOnly);
    parse_with_local(path);
    g_pass_mode = kPassAll;
    g_here = LineOrigin{};
    bind_builtin_keys();
}

void config_reload_pad_map(const char* path) {
    config_bindings_clear_pads();
    g_pad_controls_mask = 0;
    start_pass(kPassPadMapOnly);
    parse_with_local(path);
    g_pass_mode = kPassAll;
    bind_default_pad_maps();
}

const char* config_setting_file(const ConfigSetting& s) {
    size_t i = (size_t)(&s - kConfigSettings);
    if (i >= g_setting_origins->size()) return nullptr;
    uint16_t file = (*g_setting_origins)[i].file;
    return file && file <= g_read_files->size() ? (*g_read_files)[file - 1].c_str() : nullptr;
}

bool config_source_given(int player) { return player >= 0 && player < 8 && g_source_given[player]; }

void config_set_max_players(int count) { g_max_players = count < 2 ? 2 : count > 8 ? 8 : count; }
int config_max_players() { return g_max_players; }

void config_use_alt_state_keys() {
    ensure_builtin_keys();
    g_alt_state_keys = true;
    for (const KeyMapRow& row : kKeyMapRows)
        if (row.alt_state_keys) config_bindings_set_builtin_keys(row, row.alt_state_keys);
}

void config_set_launcher_key_default() {
    ensure_builtin_keys();
    for (const KeyMapRow& row : kKeyMapRows)
        if (row.launcher_only) config_bindings_set_builtin_keys(row, row.keys);
}

bool config_alt_state_keys() { return g_alt_state_keys; }
void config_mark_rewind_dirty() { g_rewind_persisted = true; }
bool config_rewind_persisted() { return g_rewind_persisted; }
bool config_volume_keys_migrated() { return g_volume_keys_migrated; }
bool config_deadzone_migrated() { return g_deadzone_migrated; }

void config_reset_reader_state() {
    g_max_players = 2;
    g_alt_state_keys = g_rewind_persisted = false;
    g_volume_keys_migrated = g_deadzone_migrated = false;
    config_bindings_reset_builtin_keys();
    g_builtin_keys_ready = true;
}

const char* config_renderer_choice(const HostConfig& c) {
    if (c.renderer[0] && std::strcmp(c.renderer, "auto") != 0) return c.renderer;
    return c.output_method == 2 ? "opengl" : c.output_method == 1 ? "software" : "auto";
}
