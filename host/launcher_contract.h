// What the host hands a launcher and gets back: the settings snapshot, the
// profile of the running title, the action, and the table of launcher entry
// points that the title wires in (the host names no launcher function).
#pragma once
#include <cstddef>
#include <cstdint>

struct ModProvider;

// 0 launch, 1 the player quit, 2 no launcher window, 3 deferred rebuild.
typedef int32_t LauncherAction;
constexpr LauncherAction kLauncherLaunch = 0;
constexpr LauncherAction kLauncherQuit = 1;
constexpr LauncherAction kLauncherNoWindow = 2;
constexpr LauncherAction kLauncherRebuild = 3;

struct LauncherSettings {
    int32_t output_method;  // 0 SDL renderer, 1 SDL software renderer, 2 OpenGL
    int32_t window_scale;
    int32_t fullscreen_mode;
    int32_t ignore_aspect;
    int32_t linear_filter;
    int32_t widescreen;  // written back by the title page, not read by the host
    int32_t enable_audio;
    int32_t sample_rate;
    int32_t volume;               // 0..100
    int32_t input_source[8];      // 0 none, 1 keyboard, 2 gamepad
    int32_t pad_deadzone[8];      // percent 0..100
    int32_t skip_launcher;
    int32_t msu1_enabled;         // always 0 from the host
    int32_t aspect_index;         // into the profile's aspect_labels
    int32_t renderer_index;       // into the profile's renderer_labels
    int32_t rewind_buffer;
    int32_t rewind_interval;
    char shader_preset_path[512];
    int32_t vsync_mode;           // 1 on, 2 off, 3 adaptive
    int32_t rewind_enabled;
    int32_t frame_blend;
    int32_t run_ahead;
    int32_t pad_number[8];        // chosen gamepad index + 1, 0 none; read back only
    int32_t netplay_match;        // the run is a netplay match
};

// One row of the host's known-dump table as a launcher sees it.
struct KnownDumpRow {
    const char* label;
    const char* sha256;      // hex
    const char* identifier;  // SHA-1 hex
    const char* crc32;       // hex
    int32_t is_title;
    const char* dump_note;
};

typedef void (*LauncherProgress)(void* user, float fraction, const char* text);

struct LauncherProfile {
    const char* display_name;
    const char* region_label;
    uint32_t expected_crc32;
    int32_t expected_digests_valid;
    const uint8_t* expected_sha256;  // 32 bytes
    uint64_t expected_sha256_count;
    const char* const* accepted_ids;
    uint64_t accepted_id_count;
    int32_t title_word_a;
    int32_t max_players;
    int32_t title_word_b;
    const char* saves_path;
    const char* system_title;
    const char* alt_id;
    const char* config_path;  // none: "config.ini"
    int32_t platform_word_1;
    int32_t platform_word_2;
    int32_t platform_word_3;
    int32_t host_word_1;
    int32_t platform_word_4;
    int32_t platform_word_5;
    int32_t platform_word_6;
    int32_t platform_word_7;
    int32_t platform_word_8;
    int32_t platform_word_9;
    const char* media_word;  // "ROM" or "Disc"
    const char* poster_path;
    const char* const* aspect_labels;
    int32_t aspect_label_count;
    const char* const* renderer_labels;
    int32_t renderer_label_count;
    int32_t platform_word_10;
    int32_t platform_word_11;
    int32_t setup_required;
    const char* codegen_action_label;
    const char* codegen_action_tooltip;
    const ModProvider* mod_provider;
    int32_t generate_offered;
    const char* generate_label;
    const char* generate_busy_text;
    const char* generate_done_text;
    int32_t (*generate)(const char* rom, char* result, size_t result_size, char* message, size_t message_size,
                        LauncherProgress progress, void* user);
    int32_t (*schedule_rebuild)(const char* rom, char* result, size_t result_size, char* message,
                                size_t message_size, LauncherProgress progress, void* user);
    int32_t rebuild_offered;
    int32_t rebuild_flag;
    const char* rebuild_busy_text;
    const char* rebuild_done_text;
    int32_t setup_required_2;
    int32_t toolchain_offered;
    int32_t (*tools_available)();
    int32_t (*ensure_toolchain)(int32_t mode, const char* archive, char* message, size_t message_size,
                                LauncherProgress progress, void* user);
    int32_t rewind_offer;
    int32_t host_word_2;
    int32_t update_check_offered;
    int32_t (*check_update)(char* installed, size_t installed_size, char* latest, size_t latest_size);
    const char* aspect_caption;
    const char* aspect_help;
    int32_t platform_word_12;
    const char* const* extra_input_labels;
    int32_t extra_input_count;
    int32_t shader_offer;
    const void* const* extra_input_tables;  // two platform tables
    int32_t platform_word_13;
    int32_t host_word_3;
    int32_t host_word_4;
    int32_t builtin_aspect_list;
    int32_t in_game;
    int32_t ingame_launcher_offer;
    const KnownDumpRow* known_dumps;
    int32_t known_dump_count;
    const char* rom_hint_text;
    // 0 accepts the image; otherwise a verdict code with a message for the player.
    int32_t (*verify_rom)(void* context, const uint8_t* image, size_t size, char* message, size_t message_size);
    void* verify_rom_context;
    int32_t platform_word_14;
    void (*exit_callback)(int32_t code);
};

// The launcher's entry points, filled by the title before the host starts.
struct HostLauncherOps {
    LauncherAction (*run)(const char* window_title, LauncherSettings* settings, const LauncherProfile* profile,
                          const char* base_dir, const char* rom_hint, char* rom_out, size_t rom_capacity);
    int32_t (*profile_for_platform)(LauncherProfile* profile, const char* platform_id);
    void (*attach_codegen)(LauncherProfile* profile, const char* display_name);
    // Ends the run after a rebuild action: the process's exit code.
    int (*relaunch_at_exit)(const char* rom_path);
    // 1 before a run from inside the game, 0 after it.
    void (*set_in_game)(int32_t in_game);
};

// Null (the default) means the title has no launcher: it counts as action 2.
void host_set_launcher_ops(const HostLauncherOps* ops);
const HostLauncherOps* host_launcher_ops();

void host_build_launcher_descriptor(LauncherSettings* settings, LauncherProfile* profile, const char* config_path,
                                    int32_t in_game);
// The settings the launcher hands back changed go into the configuration
// and config.ini; the others stay as they are.
void host_apply_launcher_settings(const LauncherSettings* settings, const char* config_path);
