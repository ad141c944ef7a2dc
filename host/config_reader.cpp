#include "host/config_bindings.h"
#include "host/config_grammar.h"
#include "host/host_config.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    return os_file_exists(path) && !why.empty() ? " (" + why + ")" : "";
}

void ensure_builtin_keys() {
    if (g_builtin_keys_ready) return;
    config_bindings_reset_builtin_keys();
    g_builtin_keys_ready = true;
}

const char* const kAspectNames[4][6] = {
    {"4:3", "CRT", "0", "Classic", "Original", nullptr},
    {"16:9", "8:7", "SquarePixels", "1", "Hack", "Wide"},
    {"16:10", "SteamDeck", "2", "Deck", "8:5", nullptr},
    {"1:1", "SquareFrame", "3", "Stretch", "Estirado", "Full"},
};

bool eq(const char* a, const char* b) { return text_equal_nocase(a, b) != 0; }

// A decimal number, leading digits counting; false when it lies outside
// lo..hi, so that a narrow field never takes a wrapped value.
bool parse_ranged(const char* value, long lo, long hi, long* out) {
    errno = 0;
    long v = std::strtol(value, nullptr, 10);
    if (errno == ERANGE || v < lo || v > hi) return false;
    *out = v;
    return true;
}

template <typename T>
bool set_ranged(const char* value, long lo, long hi, T* field) {
    long v;
    if (!parse_ranged(value, lo, hi, &v)) return false;
    *field = (T)v;
    return true;
}

bool set_bool(const char* value, uint8_t* field) { return text_parse_bool(value, field) != 0; }

void set_text(const char* value, char* field, size_t capacity) { std::snprintf(field, capacity, "%s", value); }

bool set_window_size(const char* value) {
    if (eq(value, "Auto")) {
        g_config.window_width = g_config.window_height = 0;
        return true;
    }
    char copy[128];
    set_text(value, copy, sizeof(copy));
    char* pieces[2];
    int count = 0;
    for (char* cursor = copy; cursor && count < 2;) pieces[count++] = text_next_field(&cursor, 'x');
    if (count < 2) return false;
    long w = std::atol(pieces[0]), h = std::atol(pieces[1]);
    if (w < 0 || h < 0 || w > 65535 || h > 65535) return false;
    g_config.window_width = (uint32_t)w;
    g_config.window_height = (uint32_t)h;
    return true;
}

bool set_display_aspect(const char* value) {
    for (int i = 0; i < 4; i++)
        for (const char* name : kAspectNames[i])
            if (name && eq(value, name)) {
                g_config.display_aspect = (uint8_t)i;
                return true;
            }
    return false;
}

bool set_vsync(const char* value) {
    if (eq(value, "adaptive") || std::strcmp(value, "2") == 0) {
        g_config.vsync = 2;
        return true;
    }
    return set_bool(value, &g_config.vsync);
}

bool set_output_method(const char* value) {
    g_config.output_method = eq(value, "SDL-Software") ? 1 : eq(value, "OpenGL") ? 2 : 0;
    return true;
}

// "EnableGamepad" or "SourceP" followed by exactly one digit 1..8: 0..7, else -1.
int player_suffix(const char* key, const char* prefix) {
    const char* rest = text_skip_prefix_nocase(key, prefix);
    if (!rest || rest[0] < '1' || rest[0] > '8' || rest[1]) return -1;
    return rest[0] - '1';
}

void trim_trailing_blanks(char* s) {
    size_t n = std::strlen(s);
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = 0;
}

// Binds a key; when another command holds it, says which command keeps the
// key and which goes without (what it loses: "it", "its built-in key").
void bind_and_say(const char* key_text, uint16_t key_code, uint16_t command, const char* what) {
    uint16_t before = config_key_binding(key_code);
    config_bind_key(key_code, command);
    uint16_t after = config_key_binding(key_code);
    if (!before || !after) return;  // a new key, or a full store (said already)
    if (before == command && after == command) {
        std::fprintf(stderr, "Duplicate key: '%.200s' (already bound to %s)\n", key_text,
                     config_command_name(command).c_str());
        return;
    }
    // The state menu and rewind take a key from a save slot.
    bool taken = after == command;
    std::fprintf(stderr, "Duplicate key: '%.200s': %s keeps it, %s goes without %s\n", key_text,
                 config_command_name(after).c_str(), config_command_name(taken ? before : command).c_str(),
                 taken ? "it" : what);
}

// One [KeyMap] item: modifiers, then an SDL key name.
void bind_key_item(char* item, uint16_t command) {
    trim_trailing_blanks(item);
    if (!item[0] || eq(item, "None") || eq(item, "(unbound)")) return;
    uint16_t mods = 0;
    const char* name = item;
    for (;;) {
        const char* rest;
        if ((rest = text_skip_prefix_nocase(name, "Shift+"))) mods |= kKeyCodeShift;
        else if ((rest = text_skip_prefix_nocase(name, "Ctrl+"))) mods |= kKeyCodeCtrl;
        else if ((rest = text_skip_prefix_nocase(name, "Alt+"))) mods |= kKeyCodeAlt;
        else break;
        name = rest;
    }
    SDL_Keycode key = SDL_GetKeyFromName(name);
    if (key == SDLK_UNKNOWN) {
        std::fprintf(stderr, "Unknown key: '%.200s'\n", name);
        return;
    }
    if (g_alt_state_keys && mods == 0) {
        if (command == kCmdLoad + 6 && key == SDLK_F7) key = SDLK_F11;
        if (command == kCmdLoad + 7 && key == SDLK_F8) key = SDLK_F12;
    }
    if (mods == kKeyCodeShift) {
        if (command == kCmdVolumeUp && key == SDLK_EQUALS) {
            key = SDLK_KP_PLUS;
            mods = 0;
            g_volume_keys_migrated = true;
        } else if (command == kCmdVolumeDown && key == SDLK_MINUS) {
            key = SDLK_KP_MINUS;
            mods = 0;
            g_volume_keys_migrated = true;
        }
    }
    bind_and_say(item, (uint16_t)(config_key_code(key) | mods), command, "it");
}

void parse_key_list(const KeyMapRow& row, char* value) {
    // The Null row names no command: its list binds nothing.
    if (row.first_id == 0) return;
    char* cursor = value;
    for (uint32_t i = 0; cursor && (row.count == 1 || i < row.count); i++) {
        char* item = text_next_field(&cursor, ',');
        bind_key_item(item, (uint16_t)(row.count == 1 ? row.first_id : row.first_id + i));
    }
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
    char* cursor = value;
    for (uint32_t i = 0; cursor && (row.count == 1 || i < row.count); i++) {
        char* item = text_next_field(&cursor, ',');
        if (!item[0]) continue;
        uint32_t held;
        int button;
        if (!parse_pad_chord(item, &held, &button)) {
            std::fprintf(stderr, "Unknown gamepad button: '%.200s'\n", item);
            continue;
        }
        uint16_t command = (uint16_t)(row.count == 1 ? row.first_id : row.first_id + i);
        config_bind_pad_button(player * kPadButtonsPerPlayer + button, held, command);
    }
}

bool handle_graphics(const char* key, const char* value, char* value_text) {
    HostConfig& c = g_config;
    if (eq(key, "FrameBlend")) return set_bool(value, &c.frame_blend);
    if (eq(key, "VSync")) return set_vsync(value);
    if (eq(key, "Renderer")) return set_text(value, c.renderer, sizeof(c.renderer)), true;
    if (eq(key, "WindowSize")) return set_window_size(value);
    if (eq(key, "NewRenderer")) return set_bool(value, &c.new_renderer);
    if (eq(key, "IgnoreAspectRatio")) return set_bool(value, &c.ignore_aspect_ratio);
    if (eq(key, "DisplayAspect")) return set_display_aspect(value);
    if (eq(key, "Fullscreen")) return set_ranged(value, 0, 255, &c.fullscreen);
    if (eq(key, "WindowScale")) return set_ranged(value, 0, 255, &c.window_scale);
    if (eq(key, "OutputMethod")) return set_output_method(value);
    if (eq(key, "LinearFiltering")) return set_bool(value, &c.linear_filtering);
    if (eq(key, "NoSpriteLimits")) return set_bool(value, &c.no_sprite_limits);
    if (eq(key, "Widescreen")) return set_bool(value, &c.widescreen);
    if (eq(key, "Shader")) {
        c.shader = value_text[0] ? value_text : nullptr;
        return true;
    }
    return false;
}

bool handle_sound(const char* key, const char* value) {
    HostConfig& c = g_config;
    if (eq(key, "Volume")) {
        long v;
        if (!parse_ranged(value, LONG_MIN, LONG_MAX, &v)) return false;
        c.volume = (int32_t)(v < 0 ? 0 : v > 100 ? 100 : v);
        return true;
    }
    if (eq(key, "EnableAudio")) return set_bool(value, &c.enable_audio);
    if (eq(key, "AudioFreq")) {
        // Kept in 16 bits: a rate beyond them is stored as 0, which lies as
        // far outside the device's range, so start-up's default replaces it.
        long v;
        if (!parse_ranged(value, 0, LONG_MAX, &v)) return false;
        c.audio_freq = (uint16_t)(v > 65535 ? 0 : v);
        return true;
    }
    if (eq(key, "AudioChannels")) return set_ranged(value, 0, 255, &c.audio_channels);
    if (eq(key, "AudioSamples")) return set_ranged(value, 0, 65535, &c.audio_samples);
    return false;
}

bool handle_general(const char* key, const char* value) {
    HostConfig& c = g_config;
    if (eq(key, "RunAhead")) return set_ranged(value, INT32_MIN, INT32_MAX, &c.run_ahead);
    if (eq(key, "Autosave")) {
        long v;
        if (!parse_ranged(value, LONG_MIN, LONG_MAX, &v)) return false;
        c.autosave = v != 0;
        return true;
    }
    if (eq(key, "DisplayPerfInTitle")) return set_bool(value, &c.display_perf_in_title);
    if (eq(key, "DisableFrameDelay")) return set_bool(value, &c.disable_frame_delay);
    if (eq(key, "EnableReferenceOracle")) return set_bool(value, &c.enable_reference_oracle);
    if (eq(key, "SkipLauncher")) return set_bool(value, &c.skip_launcher);
    return false;
}

bool handle_gamepad_map(const char* key, char* value) {
    HostConfig& c = g_config;
    bool pad_only = g_pass_mode == kPassPadMapOnly;
    int pad = player_suffix(key, "EnableGamepad");
    if (pad >= 0) {
        if (pad_only && pad < 2) return true;
        return set_bool(value, &c.enable_gamepad[pad]);
    }
    if (eq(key, "GamepadDeadzone")) {
        if (pad_only) return true;
        if (!set_ranged(value, INT32_MIN, INT32_MAX, &c.gamepad_deadzone)) return false;
        if (c.gamepad_deadzone == 10000) {
            c.gamepad_deadzone = 3277;
            g_deadzone_migrated = true;
        }
        return true;
    }
    int row = config_find_key_map_row(key);
    if (row < 0) return false;
    parse_pad_list(row, value);
    return true;
}

bool handle_controller(const char* key, const char* value) {
    HostConfig& c = g_config;
    if (eq(key, "RewindGesture")) return set_text(value, c.rewind_gesture, sizeof(c.rewind_gesture)), true;
    if (eq(key, "LauncherGesture")) return set_text(value, c.launcher_gesture, sizeof(c.launcher_gesture)), true;
    int p = player_suffix(key, "SourceP");
    if (p >= 0) {
        if (!set_ranged(value, 0, 2, &c.source_player[p])) return false;
        g_source_given[p] = 1;
    }
    return true;
}

// [Video] spells a few [Graphics] and [General] keys its own way; other keys
// there are taken without a word.
bool handle_video(const char* key, char* value) {
    const ConfigKeyAlias* alias = config_video_alias(key, std::strlen(key));
    return alias ? config_handle_key(alias->section, alias->key, value) : true;
}

bool handle_rewind(const char* key, const char* value) {
    HostConfig& c = g_config;
    if (eq(key, "Enabled")) return set_bool(value, &c.rewind_enabled);
    if (eq(key, "Depth")) return set_ranged(value, INT32_MIN, INT32_MAX, &c.rewind_depth);
    if (eq(key, "Interval")) return set_ranged(value, INT32_MIN, INT32_MAX, &c.rewind_interval);
    return true;
}

bool handle_diagnostics(const char* key, const char* value) {
    uint8_t flag;
    if (eq(key, "ExposeCoverageMod")) return set_bool(value, &g_config.expose_coverage_mod);
    if (eq(key, "CoverageCapture")) {
        if (!text_parse_bool(value, &flag)) return false;
        g_config.coverage_capture = flag;
        return true;
    }
    return false;
}

bool section_in_pass(int section) {
    switch (g_pass_mode) {
    case kPassKeyMapOnly: return section == kConfigSectionKeyMap;
    case kPassPadMapOnly: return section == kConfigSectionGamepadMap;
    default: return true;
    }
}

void set_defaults() {
    HostConfig& c = g_config;
    std::memset(&c, 0, sizeof(c));
    c.enable_audio = 1;
    c.audio_freq = 32040;
    c.audio_channels = 2;
    c.audio_samples = 2048;
    c.coverage_capture = -1;
    c.vsync = 1;
    c.rewind_enabled = 1;
    c.rewind_depth = 60;
    c.rewind_interval = 6;
    c.volume = 100;
    c.enable_reference_oracle = 1;
    c.enable_gamepad[0] = c.enable_gamepad[1] = 1;
    c.source_player[0] = 1;
    c.gamepad_deadzone = 3277;
    std::memset(g_source_given, 0, sizeof(g_source_given));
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
    if (!config_parse_file(main_path, 0, &why) && g_pass_mode == kPassAll)
        std::fprintf(stderr, "Warning: Unable to read config file %s%s\n", main_path,
                     unreadable_note(main_path, why).c_str());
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
    if (!config_handle_key(*section, key, value))
        std::fprintf(stderr, "%s:%d: Can't parse '%.200s'\n", path, line_no, key);
}

}  // namespace

bool config_handle_key(int section, const char* key, const char* value) {
    char* value_text = const_cast<char*>(value);
    switch (section) {
    case kConfigSectionKeyMap: {
        int row = config_find_key_map_row(key);
        if (row < 0) return false;
        g_row_marks[row] = 1;
        parse_key_list(kKeyMapRows[row], value_text);
        return true;
    }
    case kConfigSectionGraphics: return handle_graphics(key, value, value_text);
    case kConfigSectionSound: return handle_sound(key, value);
    case kConfigSectionGeneral: return handle_general(key, value);
    case kConfigSectionGamepadMap: return handle_gamepad_map(key, value_text);
    case kConfigSectionNetplay:
        if (!eq(key, "PlayerName")) return false;
        set_text(value, g_config.player_name, sizeof(g_config.player_name));
        return true;
    case kConfigSectionController: return handle_controller(key, value);
    case kConfigSectionControllerDevice: return true;
    case kConfigSectionVideo: return handle_video(key, value_text);
    case kConfigSectionRewind: return handle_rewind(key, value);
    case kConfigSectionDiagnostics: return handle_diagnostics(key, value);
    default: return false;
    }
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
    return true;
}

void config_read(const char* path) {
    set_defaults();
    free_file_texts();
    config_bindings_clear_keys();
    config_bindings_clear_pads();
    std::memset(g_row_marks, 0, sizeof(g_row_marks));
    g_pad_controls_mask = 0;
    g_volume_keys_migrated = g_deadzone_migrated = false;
    g_pass_mode = kPassAll;
    parse_with_local(path);
    g_config_as_read = g_config;
    bind_builtin_keys();
    bind_default_pad_maps();
}

void config_reload_key_map(const char* path) {
    config_bindings_clear_keys();
    std::memset(g_row_marks, 0, sizeof(g_row_marks));
    g_pass_mode = kPassKeyMapOnly;
    parse_with_local(path);
    g_pass_mode = kPassAll;
    bind_builtin_keys();
}

void config_reload_pad_map(const char* path) {
    config_bindings_clear_pads();
    g_pad_controls_mask = 0;
    g_pass_mode = kPassPadMapOnly;
    parse_with_local(path);
    g_pass_mode = kPassAll;
    bind_default_pad_maps();
}

bool config_source_given(int player) { return player >= 0 && player < 8 && g_source_given[player]; }

void config_set_max_players(int count) { g_max_players = count < 2 ? 2 : count > 8 ? 8 : count; }
int config_max_players() { return g_max_players; }

void config_use_alt_state_keys() {
    ensure_builtin_keys();
    g_alt_state_keys = true;
    config_bindings_set_builtin_key(kCmdLoad + 6, config_key_code(SDLK_F11));
    config_bindings_set_builtin_key(kCmdLoad + 7, config_key_code(SDLK_F12));
    config_bindings_set_builtin_key(kCmdSaveStateMenu, config_key_code(SDLK_F7));
    config_bindings_set_builtin_key(kCmdRewind, config_key_code(SDLK_F8));
}

void config_set_launcher_key_default() {
    ensure_builtin_keys();
    config_bindings_set_builtin_key(kCmdOpenLauncher, config_key_code(SDLK_l) | kKeyCodeCtrl);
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
