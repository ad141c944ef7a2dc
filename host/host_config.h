// The host's settings (config.ini, config.local.ini), the binding stores
// of [KeyMap] and [GamepadMap], and the configuration writer.
#pragma once
#include <cstdint>
#include <string>

// config.ini, config.local.ini and the files they include are a few KiB;
// a larger file is refused, never read.
constexpr uint64_t kConfigFileMaxBytes = 1u << 20;

struct HostConfig {
    uint32_t window_width;
    uint32_t window_height;
    uint8_t new_renderer;
    uint8_t ignore_aspect_ratio;
    uint8_t display_aspect;
    uint8_t fullscreen;
    uint8_t window_scale;
    uint8_t enable_audio;
    uint8_t linear_filtering;
    uint8_t output_method;  // 0 SDL renderer, 1 SDL software renderer, 2 OpenGL
    uint16_t audio_freq;
    uint8_t audio_channels;
    uint16_t audio_samples;
    uint8_t autosave;
    uint8_t no_sprite_limits;
    uint8_t widescreen;
    uint8_t display_perf_in_title;
    uint8_t disable_frame_delay;
    uint8_t skip_launcher;
    uint8_t expose_coverage_mod;
    int32_t coverage_capture;  // -1 not given, 0 off, 1 on
    char player_name[64];
    char rewind_gesture[64];
    char launcher_gesture[64];
    uint8_t frame_blend;
    uint8_t vsync;  // 0 off, 1 on, 2 adaptive
    uint8_t rewind_enabled;
    int32_t rewind_depth;
    int32_t rewind_interval;
    int32_t run_ahead;
    char renderer[32];
    int32_t volume;
    uint8_t enable_reference_oracle;
    const char* shader;  // points into a file text kept for the process's life
    uint8_t enable_gamepad[8];
    int32_t source_player[8];  // 0 none, 1 keyboard, 2 gamepad
    int32_t gamepad_deadzone;
    int32_t chosen_pad[8];  // gamepad index + 1 picked in a launcher, 0 none; not persisted
};

extern HostConfig g_config;
extern uint8_t g_config_dirty;
// The settings as the files last gave them (read, or written by the
// writer): the writer leaves the lines of settings equal to these alone.
extern HostConfig g_config_as_read;

// Command ids shared with the input dispatcher.
enum : uint16_t {
    kCmdControls = 1,
    kCmdControlsP2 = 13,
    kCmdLoad = 25,
    kCmdSave = 45,
    kCmdFullscreen = 65,
    kCmdReset = 66,
    kCmdPause = 67,
    kCmdPauseDimmed = 68,
    kCmdTurbo = 69,
    kCmdWindowBigger = 70,
    kCmdWindowSmaller = 71,
    kCmdDisplayPerf = 72,
    kCmdToggleRenderer = 73,
    kCmdToggleWidescreen = 74,
    kCmdVolumeUp = 75,
    kCmdVolumeDown = 76,
    kCmdSaveStateMenu = 77,
    kCmdRewind = 78,
    kCmdScreenshot = 79,
    kCmdOpenLauncher = 80,
    kCmdControlsP3 = 81,
    kCmdToggleVSync = 153,
    kCmdToggleFrameBlend = 154,
    kCmdToggleRunAhead = 155,
    kCmdCount = 156,
};
// Each player has twelve button commands (Up, Down, Left, Right, Select,
// Start, A, B, X, Y, L, R); Load and Save have twenty slots each.
constexpr uint16_t kCmdPlayerButtons = 12;
constexpr uint16_t kCmdStateSlots = 20;
constexpr int kCmdPlayers = 8;
// The first button command of player 0..7: players 1 and 2 come before the
// state slots, players 3 to 8 after the host commands.
constexpr uint16_t config_player_first_command(int player) {
    return (uint16_t)(player == 0 ? kCmdControls
                      : player == 1 ? kCmdControlsP2
                                    : kCmdControlsP3 + kCmdPlayerButtons * (player - 2));
}

// Keyboard binding code modifiers and the mark of keys without a character.
constexpr uint16_t kKeyCodeScancodeMark = 0x200;
constexpr uint16_t kKeyCodeAlt = 0x400;
constexpr uint16_t kKeyCodeShift = 0x800;
constexpr uint16_t kKeyCodeCtrl = 0x1000;

// Binding code of an SDL keycode (low 9 bits, scancode mark to bit 9).
uint16_t config_key_code(int32_t sdl_keycode);
// A binding code as a player reads it ("Alt+Return", "F11"); empty for none.
std::string config_key_code_text(uint16_t code);
// One [KeyMap] item (trailing blanks cut off in place): any of the
// prefixes Shift+, Ctrl+ and Alt+, then an SDL key name. kNone for an
// empty item, "None" and "(unbound)"; kUnknown, with *name after the
// prefixes, for a key name SDL does not know.
enum class KeyItem { kNone, kKey, kUnknown };
KeyItem config_parse_key_item(char* item, int32_t* sdl_keycode, uint16_t* mods, const char** name);

void config_read(const char* path);
void config_reload_key_map(const char* path);
void config_reload_pad_map(const char* path);
// The INI reader with its includes; false, with the reason in *why, only
// when the file cannot be read.
bool config_parse_file(const char* path, int depth, std::string* why = nullptr);

// The binding code of a key pressed with the modifiers held (a modifier
// key itself has no modifier bit of its own), 0 for a key no code names.
uint16_t config_key_press_code(int32_t sdl_keycode, uint16_t sdl_mod);
uint16_t config_key_command(int32_t sdl_keycode, uint16_t sdl_mod);
// "[keymap] command = key" on standard error for nine host commands.
void config_print_key_map_probe();
// The command of a pad button pressed with the buttons held; *chord, when
// given, gets the held buttons its binding asks for.
uint16_t config_pad_command(int pad_index, uint32_t held_mask, uint32_t* chord = nullptr);
bool config_source_given(int player);
void config_set_max_players(int count);
void config_use_alt_state_keys();
void config_set_launcher_key_default();
void config_mark_rewind_dirty();
bool config_volume_keys_migrated();
bool config_deadzone_migrated();
bool config_bind_key(uint16_t key_code, uint16_t command);
void config_bind_pad_button(int pad_index, uint32_t held_mask, uint16_t command);

// Reader state the writer and start-up consult.
int config_max_players();
bool config_alt_state_keys();
bool config_rewind_persisted();
// Back to the state at process start (flags, player count, built-in keys).
void config_reset_reader_state();

// The built-in default configuration text (or the title's own).
const char* config_default_text();
void config_set_title_default_text(const char* text);
// Rewrites the file with the settings changed; a failure, or a write
// refused for want of the saves lock, is said on standard error and
// counted (the run then ends with status 1). A file
// that would grow past what its reader takes is not written.
void WriteConfigFile(const char* path);
uint32_t config_failed_writes();
// A write of config.ini that failed or was refused outside WriteConfigFile
// (the generated default, the launcher's settings), for the run's last line.
void config_count_failed_write();
// What WriteConfigFile makes of a file's text (the settings written in it).
std::string config_rewrite_text(const std::string& text);
// The renderer the settings choose: Renderer when it names one, else the
// one OutputMethod names ("opengl", "software", or "auto" for SDL's own).
const char* config_renderer_choice(const HostConfig& c);

// One key line to set inside one section.
struct ConfigKeyValue {
    const char* section;
    const char* key;
    const char* value;
};
// The text with each key set in place, as WriteConfigFile sets its keys;
// every other line stays as it is.
std::string config_set_keys_in_text(const std::string& text, const ConfigKeyValue* keys, int count);

enum ConfigSection : int {
    kConfigSectionNone,
    kConfigSectionKeyMap,
    kConfigSectionGraphics,
    kConfigSectionSound,
    kConfigSectionGeneral,
    kConfigSectionFeatures,
    kConfigSectionGamepadMap,
    kConfigSectionNetplay,
    kConfigSectionController,
    kConfigSectionControllerDevice,
    kConfigSectionVideo,
    kConfigSectionRewind,
    kConfigSectionDiagnostics,
    kConfigSectionInvalid,
};
// Applies one key line; false makes the reader print "Can't parse". A value
// the reader adjusted (out of range) is told in *note.
bool config_handle_key(int section, const char* key, const char* value, std::string* note = nullptr);
