// The one record the launcher panels read and edit. Plain data: fixed text
// buffers, 32-bit booleans, pointers to host-owned lists. The driver zero-fills
// it and fills it; every change goes through the state-model operations,
// which clamp before they store. A list counts as given when its pointer is
// set and its count is at least 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "host/launcher_contract.h"
#include "launcher/panels/common/platform_descriptor.h"

struct ModProvider;

constexpr int kLauncherPlayers = 8;
constexpr int kLauncherBindingRows = 24;
constexpr int kLauncherLabelBytes = 32;
constexpr int kLauncherPathBytes = 512;
constexpr int kLauncherDiscs = 8;
constexpr int kLauncherMemcardSlots = 2;
constexpr int kLauncherPakPlayers = 4;
constexpr int kLauncherHotkeyRows = 18;
constexpr int kLauncherCameraKeys = 12;
constexpr int kLauncherShortcutRows = 8;
constexpr int kLauncherBindingBlockBytes = 96;

struct LauncherDisc {
    int32_t number;     // < 1: position + 1
    const char* label;  // none or empty: "Disc %d"
    const char* path;
};

// Filled by the host's disc check; fields in this order.
struct DiscCheckResult {
    char serial[16];
    char region[8];
    int32_t iso_header_ok;
    int32_t disc_state;  // 1 verified, 2 warnings, 3 failed
    int32_t track_count;
    int32_t tracks_ok;
    char title[65];
    char track_note[160];
    int32_t sbi_state;  // 2 present, 1 missing, 0 not applicable
    int32_t freeze_mods;
};

struct BiosCheckResult {
    int32_t usable;
    int32_t check_flag;
    char message[160];
    int32_t needs_rebuild;
    int32_t builtin;
};

struct PakInfo {
    int32_t word;
    char title[96];
    char save_description[32];
    char id[16];
    int32_t icon_kind;  // 1..4
};

struct MemcardInspect {
    int32_t formatted;
    int32_t word2;
    uint8_t block_used[15];
};

struct LauncherBiosState {
    int32_t ok;
    int32_t check_flag;
    int32_t needs_rebuild;
    char status[256];
    int32_t builtin;
    int32_t rejected;
    int32_t rebuild_pending;
    char pending_path[kLauncherPathBytes];
    int32_t previous_kept;
    char previous_path[kLauncherPathBytes];
};

struct LauncherMemcardInfo {
    uint16_t block_mask;  // bit i = block i used, i = 0..14
    int32_t created_blank;
    int32_t formatted;
    int32_t info_valid;
};

struct LauncherPakState {
    PakInfo info;
    int32_t valid;
};

struct LauncherCapture {
    uint8_t capturing;  // a binding or key-shortcut capture is active
    int32_t capture_button;
    int32_t capture_slot;     // 0 primary, 1 alternate
    uint8_t capture_gamepad;  // waits for a gamepad input, else a key or mouse button
    uint8_t map_all;
    uint8_t capture_wait_release;
    int32_t map_all_index;
    uint8_t capturing_binding;
    uint8_t capturing_camera_key;
    int32_t camera_key_index;
    uint8_t capturing_key_shortcut;
    uint8_t capturing_hotkey;
    int32_t hotkey_index;
};

// The host's netplay session: the handle goes first to every function; a
// missing function is not offered.
struct LauncherNetplayMember {  // 424 bytes
    int32_t seat;
    char name[420];
};
struct LauncherNetplaySeat {  // 248 bytes
    int32_t valid;
    int32_t seat;
    uint8_t rest[240];
};
struct LauncherNetplaySession {
    void* handle;
    const char* (*local_name)(void* handle);
    void (*refresh_members)(void* handle);
    int (*member_count)(void* handle);
    bool (*member_get)(void* handle, int index, LauncherNetplayMember* out);
    bool (*local_seat_get)(void* handle, LauncherNetplaySeat* out);
};

typedef int (*LauncherBiosCheck)(const char* path, BiosCheckResult* out);
typedef int (*LauncherBiosCheckEx)(void* user, const char* path, const char* game_path, BiosCheckResult* out);
typedef int (*LauncherDiscCheck)(const char* game_path, DiscCheckResult* out);
typedef bool (*LauncherMemcardInspectFn)(const char* path, MemcardInspect* out);
typedef bool (*LauncherPakInspectFn)(const char* cart_path, const char* save_path, PakInfo* out);
// Fills out (a 512-byte path) with the disc to select for an SBI file and
// notice with what happened; nonzero when out names a disc.
typedef int (*LauncherSbiAttach)(const char* game_path, const char* sbi_path, char* out, size_t out_capacity,
                                 char* notice, size_t notice_capacity);
// Nonzero when it wrote a description of an unrecognised file into out.
typedef int (*LauncherDescribeUnknown)(void* user, const uint8_t* bytes, size_t size, char* out, size_t capacity);
typedef void (*LauncherPathsChosen)(void* user, const char* game_path, const char* bios_path);
typedef void (*LauncherDiscsChosen)(void* user, const char* const* disc_paths, int count, const char* bios_path);

struct LauncherContext {
    // Host offers: set = the row or page exists.
    uint8_t integer_scaling_offer, hd_textures_offer, render_thread_offer, no_linear_filter;
    uint8_t scaling_filter_offer, affine_smoothing_offer, frame_blend_offer, run_ahead_offer;
    uint8_t shader_offer, window_size_offer, renderer_offer, resolution_offer;
    uint8_t antialiasing_offer, texture_filter_offer, fmv_filter_offer, screen_model_offer;
    uint8_t scanlines_offer, frame_interp_offer, hq_sound_offer, rewind_offer;
    uint8_t vsync_mode_offer, skip_fmv_offer, msu1_offer, bios_offer;
    uint8_t identity_offer, solar_offer, launcher_hotkey_offer, pak_offer;
    uint8_t quick_mods_offer, battery_import_offer, mouse_offer, motion_offer;
    uint8_t stylus_offer, netplay_offer, pad_mode_offer, pad_mode_select;
    uint8_t zapper_offer;
    uint8_t zapper_mouse, zapper_crosshair;  // the mouse is the Zapper; draw its crosshair
    uint8_t aspect_experimental, aspect_lock;
    int32_t aspect_lock_value;
    int32_t aspect_mask;  // bit 1 offers 16:9, bit 2 21:9 (without an aspect list)
    int32_t host_max_players;
    int32_t player_cap;
    int32_t psx_multitap_mode;

    // Host lists and texts.
    const char* const* renderer_labels;
    const char* const* renderer_ids;
    int32_t renderer_count;
    const char* renderer_note;
    const char* const* resolution_labels;
    const int32_t* resolution_values;
    int32_t resolution_count;
    const char* resolution_note;
    const char* const* texture_filter_labels;
    const int32_t* texture_filter_values;
    int32_t texture_filter_count;
    const char* const* aspect_labels;
    int32_t aspect_count;
    const char* aspect_caption;  // none: "Aspect ratio"
    const char* aspect_tooltip;
    const char* const* screen_layouts;
    int32_t screen_layout_count;
    const char* const* audio_devices;
    int32_t audio_device_count;
    const char* const* languages;
    int32_t language_count;
    const char* msu1_note;
    const char* identity_note;
    const char* bios_name;
    const char* media_noun;  // none: "ROM"
    const char* display_name;
    const char* system_title;  // the upper-case system name, e.g. "SUPER NINTENDO"
    const char* msu1_patch_path;
    const char* battery_save_path;
    const char* region_text;  // none: "NTSC-U"
    const char* dump_hint;    // appended to mismatch notes
    const char* game_folder;
    const char* password_text_file;
    const char* password_save_file;
    int32_t password_save_size;    // < 1: 2048
    int32_t password_save_offset;  // < 1: 0
    // The game-file picker's patterns when the host gives them, else the
    // descriptor's; the disc covers' folder (none: "artwork" beside the program).
    const char* const* host_file_patterns;
    int32_t host_file_pattern_count;
    const char* host_file_dialog_label;
    const char* artwork_root;
    const char* password_caption;      // none: password_caption_alt, else "Password"
    const char* password_caption_alt;

    // The dump the build was made from, and the host's known dumps.
    uint32_t expected_crc32;
    int32_t expected_crc32_set;
    const uint8_t (*expected_sha256)[32];
    uint64_t expected_sha256_count;
    const char* const* expected_sha1;  // hex
    uint64_t expected_sha1_count;
    const KnownDumpRow* known_dumps;
    int32_t known_dump_count;
    const char* keybinds_path;  // none: "keybinds.ini"
    const char* config_path;    // none: "config.ini"
    const char* const* shortcut_names;
    int32_t shortcut_count;  // at most 8
    uint8_t shortcut_assist;  // the rows are the assist tools' global shortcuts
    const LauncherNetplaySession* netplay_session;  // none: no session

    // Host callbacks.
    LauncherBiosCheck bios_check;
    LauncherBiosCheckEx bios_check_ex;
    void* bios_check_user;
    // The BIOS picker's patterns; none: "*.bin" and "*.rom".
    const char* const* host_bios_patterns;
    int32_t host_bios_pattern_count;
    const char* host_bios_dialog_label;  // none: "BIOS image"
    LauncherDiscCheck host_disc_check;
    LauncherMemcardInspectFn memcard_inspect;
    LauncherPakInspectFn pak_inspect;
    LauncherSbiAttach sbi_attach;
    LauncherDescribeUnknown describe_unknown;
    void* describe_unknown_user;
    LauncherPathsChosen paths_chosen;
    LauncherDiscsChosen discs_chosen;
    void* paths_user;
    uint8_t path_files_off;  // rom.cfg, disc.cfg and bios.cfg are not written
    void (*pgo_job)(void);  // the FMV optimisation build, when offered

    const PlatformDescriptor* descriptor;
    const ModProvider* mod_provider;

    // What the host fills and reads back; the cells below add to it.
    LauncherSettings settings;

    // Display.
    int32_t window_width;
    char renderer_id[64];
    int32_t render_thread, present_thread, smooth_motion;
    int32_t resolution_value;
    int32_t supersampling;
    int32_t antialiasing;
    int32_t texture_filter;
    int32_t sharp_fractional;
    int32_t integer_scaling;
    int32_t affine_smoothing;
    int32_t screen_layout;
    int32_t screen_model;
    int32_t fmv_filter;  // 1 Nearest, 2 Bilinear, 3 Sharp, 4 Bicubic
    int32_t scanlines, scanline_strength;
    int32_t frame_interp, present_target_fps;  // 0 = display refresh
    int32_t skip_fmv;
    int32_t hd_textures;
    char hd_pack_path[kLauncherPathBytes];

    // Sound and language.
    char audio_device[128];  // empty = system default
    int32_t hq_sound;
    char msu1_folder[kLauncherPathBytes];
    int32_t language_index;
    char player_name[64];
    char netplay_name[64];  // empty: ask the session

    // Solar sensor.
    int32_t solar_fixed;  // 0 Live, 1 Fixed
    int32_t solar_level;
    int32_t solar_full_sun;
    char solar_postal_code[16];
    char solar_country[8];

    // Input.
    int32_t mouse_enabled;
    float mouse_sensitivity;
    int32_t mouse_invert_x, mouse_invert_y;
    int32_t mouse_buttons[3];  // pad button for left, right, middle click; -1 none
    float gyro_sensitivity;
    int32_t stylus_pref;  // -1 off, 0 or 1 on
    int32_t psx_multitap, psx_multitap_analog;
    int32_t zapper_pending[2];  // mouse, crosshair: -1 off, 1 on, 0 none

    // Per player (input_source, pad_number and pad_deadzone are in settings).
    int32_t pad_index[kLauncherPlayers];
    char device_name[kLauncherPlayers][64];
    char pad_device_id[kLauncherPlayers][40];
    int32_t pad_mode[kLauncherPlayers];      // 1 Analog, 2 D-Pad, or a PadVariant id
    int32_t pak_override[kLauncherPlayers];  // > 0 Transfer Pak, < 0 none, 0 automatic
    char pak_cart_path[kLauncherPlayers][kLauncherPathBytes];
    char pak_save_path[kLauncherPlayers][kLauncherPathBytes];

    // Game and media.
    uint8_t game_chosen;
    uint8_t disc_locked;  // a running disc: only the chosen path is accepted
    char game_path[kLauncherPathBytes];
    char game_file_label[128];
    char game_size_text[48];
    int32_t game_verdict;  // 0 nothing decided, 1..6
    char game_sha256[65];
    char game_sha1[41];
    char game_crc32[9];
    uint8_t crc32_match, sha256_match, sha1_match;
    char game_identified_as[128];
    char game_verdict_note[1024];
    char game_notice[256];
    const LauncherDisc* disc_list;
    int32_t disc_count;
    int32_t disc_chosen;
    int32_t chosen_disc_number;
    char disc_path_override[kLauncherDiscs][kLauncherPathBytes];
    char disc_label_buf[kLauncherDiscs][32];
    DiscCheckResult disc_check;
    char bios_path[kLauncherPathBytes];
    LauncherBiosState bios_state;
    int32_t bios_swap_live;
    char memcard_path[kLauncherMemcardSlots][kLauncherPathBytes];
    int32_t memcard_enabled[kLauncherMemcardSlots];
    LauncherMemcardInfo memcard_info[kLauncherMemcardSlots];
    LauncherPakState pak_info[kLauncherPakPlayers];
    int32_t msu1_patch_offer, msu1_patch_done;
    int32_t mods_frozen;
    char mod_status_text[256];
    char password_text[128];

    // Bindings living in the running runtime, and their saved copies.
    uint8_t runtime_keybinds;
    uint8_t bindings_snapshot;
    uint8_t binding_blocks[kLauncherPlayers][2][kLauncherBindingBlockBytes];
    uint8_t binding_blocks_saved[kLauncherPlayers][2][kLauncherBindingBlockBytes];
    // The runtime's own bindings, shown instead of the label cells in runtime mode.
    int32_t runtime_key_codes[kLauncherPlayers][kLauncherBindingRows];  // SDL scancodes
    int32_t runtime_pad_codes[kLauncherPlayers][kLauncherBindingRows];  // pad codes
    uint8_t bindings_hidden;  // the configuration page stops after its per-player sections

    // UI state.
    int32_t tab_request;
    int32_t selected_player;
    LauncherCapture capture;
    char key_labels[kLauncherPlayers][kLauncherBindingRows][kLauncherLabelBytes];
    char key_labels_alt[kLauncherPlayers][kLauncherBindingRows][kLauncherLabelBytes];
    char pad_labels[kLauncherPlayers][kLauncherBindingRows][kLauncherLabelBytes];
    char camera_labels[kLauncherCameraKeys][kLauncherLabelBytes];
    char hotkey_labels[kLauncherHotkeyRows][kLauncherLabelBytes];
    int32_t shortcut_keys[kLauncherShortcutRows];       // SDL scancodes, < 1 unbound
    int32_t shortcut_pad_codes[kLauncherShortcutRows];  // pad codes
    int32_t fast_forward_scale;  // units per 1.0x; below 2 no fast-forward section
    int32_t fast_forward_min, fast_forward_max, fast_forward_speed;
    int32_t fast_forward_toggle;  // 0 hold, 1 toggle
    int32_t busy;
    int32_t pgo_requested;
};

// The option-label walk copies the whole record each time.
static_assert(std::is_trivially_copyable_v<LauncherContext>);
