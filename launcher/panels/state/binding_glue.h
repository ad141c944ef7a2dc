// The controller pages' glue: for the system of the context's descriptor it
// reads the right binding file, fills the label cells the pages draw, resets
// a player, and saves, renames and forgets gamepad devices. SNES pads keep
// per-device profiles in the host's config.ini ([Controller.<device key>])
// and the [GamepadMap] Controls / ControlsP2 lists. Players are 1..8.
#pragma once
#include <cstdint>

struct LauncherContext;
typedef struct _SDL_GameController SDL_GameController;

constexpr int kSnesPadTokens = 12;
constexpr int kSnesPadTokenBytes = 48;
typedef char SnesPadTokens[kSnesPadTokens][kSnesPadTokenBytes];

// The text shown for a [GamepadMap] token; "(unbound)" for an empty one.
void launcher_binding_token_label(const char* token, char* out, int capacity);
int launcher_span_equals_nocase(const char* text, int length, const char* other);
char* launcher_trim(char* text);
// 1 when the context's descriptor has this id (exact).
int launcher_system_is(const LauncherContext* ctx, const char* id);
int launcher_system_is_gb(const LauncherContext* ctx);

// [GamepadMap] of config.ini (path none: "config.ini"); index 0 Controls, 1 ControlsP2.
void launcher_snes_gamepad_map_read(const char* config_path, int index, SnesPadTokens out);
// Reordered to the grid rows: Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select.
void launcher_snes_gamepad_map_display_order(const char* config_path, int index, SnesPadTokens out);
bool launcher_snes_gamepad_map_write(const char* config_path, int index, const SnesPadTokens tokens);
bool launcher_snes_gamepad_map_reset(const char* config_path, int index);

// One key of [Controller.<device key>]; 1 when the value is non-empty.
int launcher_snes_profile_get(const char* config_path, const char* device_key, const char* key, char* out,
                              int capacity);
void launcher_snes_profile_load(LauncherContext* ctx, int player);
void launcher_snes_profile_save(LauncherContext* ctx, int player);
void launcher_snes_profile_rename(LauncherContext* ctx, int player, const char* name);
void launcher_snes_profile_delete(LauncherContext* ctx, int player);

// "input.ini" beside the bindings file, in a buffer that lives for the process.
const char* launcher_psx_pad_file(const LauncherContext* ctx);
const char* launcher_n64_pad_file(const LauncherContext* ctx);

// The launcher's open gamepads; the driver fills the slots, none are filled here.
constexpr int kLauncherPadSlots = 8;
struct LauncherPadSlot {
    int32_t instance_id;
    SDL_GameController* pad;  // none: the slot is empty
};
extern LauncherPadSlot g_launcher_pad_slots[kLauncherPadSlots];
LauncherPadSlot* launcher_pad_slot_find(int32_t instance_id);
// 1 when no slot holds the pad or nothing on it is pressed or pushed.
int launcher_pad_is_idle(int32_t instance_id);

// PlayStation and N64 gamepad devices (the player's pad_device_id).
void launcher_psx_device_refresh(LauncherContext* ctx, int player_index);
void launcher_psx_device_names_refresh(LauncherContext* ctx);
int launcher_psx_device_at(const LauncherContext* ctx, int index, char* key_out, int key_capacity, char* label_out,
                           int label_capacity);
int launcher_psx_device_count(const LauncherContext* ctx);
int launcher_psx_device_has_custom_name(const LauncherContext* ctx, const char* key);
void launcher_psx_rename_device(LauncherContext* ctx, int player, const char* name);
void launcher_n64_rename_device(LauncherContext* ctx, int player, const char* name);
void launcher_psx_device_save(LauncherContext* ctx, int player);
void launcher_n64_device_save(LauncherContext* ctx, int player);
void launcher_psx_forget_device(LauncherContext* ctx, int player);
void launcher_n64_forget_device(LauncherContext* ctx, int player);

// Labels and resets.
void launcher_controls_refresh_labels(LauncherContext* ctx, int player);
void launcher_controls_refresh_all(LauncherContext* ctx);
void launcher_controls_reset_player(LauncherContext* ctx, int player);
// One key from a capture, on the system's keyboard file; row is the grid row.
void launcher_keyboard_bind_set(LauncherContext* ctx, int player, int row, int slot, int32_t code);
void launcher_psx_keys_save(LauncherContext* ctx, int player);
void launcher_nes_camera_labels_refresh(LauncherContext* ctx);
void launcher_nes_camera_reset(LauncherContext* ctx);
