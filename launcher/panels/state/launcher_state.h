// The operations that read and change the launcher context. Each validates
// and clamps before it stores, so a page never writes a field directly.
// Every one does nothing (or returns the neutral value) for a missing
// context. Labels are texts from the host's lists, literals, or the
// operation's own buffer, valid until its next call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/panels/common/launcher_context.h"

// Display.
void launcher_set_window_scale(LauncherContext* ctx, int n);
void launcher_cycle_window_width(LauncherContext* ctx);
const char* launcher_window_size_label(const LauncherContext* ctx);
void launcher_set_fullscreen_mode(LauncherContext* ctx, int n);
const char* launcher_fullscreen_label(const LauncherContext* ctx);
const char* launcher_aspect_label(const LauncherContext* ctx);
void launcher_cycle_aspect(LauncherContext* ctx);

int launcher_renderer_count(const LauncherContext* ctx);
const char* launcher_renderer_label(const LauncherContext* ctx, int i);
const char* launcher_renderer_current_label(const LauncherContext* ctx);
const char* launcher_renderer_note(const LauncherContext* ctx);
bool launcher_renderer_offered(const LauncherContext* ctx);
void launcher_set_renderer(LauncherContext* ctx, int i);
bool launcher_render_thread_offered(const LauncherContext* ctx);
bool launcher_present_thread_enabled(const LauncherContext* ctx);

bool launcher_resolution_offered(const LauncherContext* ctx);
int launcher_resolution_count(const LauncherContext* ctx);
int launcher_resolution_index(const LauncherContext* ctx);
const char* launcher_resolution_label(const LauncherContext* ctx, int i);
const char* launcher_resolution_current_label(const LauncherContext* ctx);
const char* launcher_resolution_note(const LauncherContext* ctx);
void launcher_set_resolution(LauncherContext* ctx, int i);

void launcher_cycle_supersampling(LauncherContext* ctx);
const char* launcher_supersampling_label(const LauncherContext* ctx);
void launcher_cycle_antialiasing(LauncherContext* ctx);
const char* launcher_antialiasing_label(const LauncherContext* ctx);
void launcher_cycle_texture_filter(LauncherContext* ctx);
const char* launcher_texture_filter_label(const LauncherContext* ctx);
void launcher_cycle_scaling_filter(LauncherContext* ctx);
const char* launcher_scaling_filter_label(const LauncherContext* ctx);
void launcher_toggle_linear_filter(LauncherContext* ctx);
void launcher_cycle_screen_layout(LauncherContext* ctx);
const char* launcher_screen_layout_label(const LauncherContext* ctx);
void launcher_cycle_screen_model(LauncherContext* ctx);
const char* launcher_screen_model_label(const LauncherContext* ctx);
void launcher_cycle_fmv_filter(LauncherContext* ctx);
const char* launcher_fmv_filter_label(const LauncherContext* ctx);
void launcher_cycle_present_target(LauncherContext* ctx);
const char* launcher_present_target_label(const LauncherContext* ctx);

void launcher_toggle_scanlines(LauncherContext* ctx);
void launcher_set_scanline_strength(LauncherContext* ctx, int n);
int launcher_scanline_strength(const LauncherContext* ctx);
void launcher_set_vsync_mode(LauncherContext* ctx, int n);
void launcher_toggle_vsync(LauncherContext* ctx);
const char* launcher_vsync_label(const LauncherContext* ctx);
void launcher_set_run_ahead(LauncherContext* ctx, int n);
void launcher_cycle_rewind_buffer(LauncherContext* ctx);
const char* launcher_rewind_buffer_label(const LauncherContext* ctx);
void launcher_cycle_rewind_interval(LauncherContext* ctx);
const char* launcher_rewind_interval_label(const LauncherContext* ctx);

void launcher_toggle_rewind(LauncherContext* ctx);
void launcher_toggle_frame_blend(LauncherContext* ctx);
void launcher_toggle_affine_smoothing(LauncherContext* ctx);
void launcher_toggle_integer_scaling(LauncherContext* ctx);
void launcher_toggle_hd_textures(LauncherContext* ctx);
void launcher_toggle_frame_interp(LauncherContext* ctx);
void launcher_toggle_skip_fmv(LauncherContext* ctx);
void launcher_toggle_hq_sound(LauncherContext* ctx);
void launcher_set_hd_pack_path(LauncherContext* ctx, const char* path);
void launcher_set_shader_preset(LauncherContext* ctx, const char* path);
void launcher_clear_shader_preset(LauncherContext* ctx);
// The label (else the id) of the first enabled mod feature that forces
// VSync on; none without a provider or such a feature.
const char* launcher_vsync_forced_by(const LauncherContext* ctx);

// Audio and language.
void launcher_cycle_sample_rate(LauncherContext* ctx);
const char* launcher_sample_rate_label(const LauncherContext* ctx);
void launcher_step_volume(LauncherContext* ctx, int delta);
void launcher_set_audio_device(LauncherContext* ctx, const char* name);
const char* launcher_audio_device_label(const LauncherContext* ctx);
void launcher_toggle_msu1(LauncherContext* ctx);
void launcher_set_msu1_folder(LauncherContext* ctx, const char* path);
void launcher_cycle_language(LauncherContext* ctx);
const char* launcher_language_label(const LauncherContext* ctx);

// Solar sensor.
void launcher_set_solar_fixed(LauncherContext* ctx, int on);
void launcher_set_solar_level(LauncherContext* ctx, int n);
void launcher_set_solar_full_sun(LauncherContext* ctx, int n);
void launcher_set_solar_postal_code(LauncherContext* ctx, const char* text);
void launcher_set_solar_country(LauncherContext* ctx, const char* text);

// Input. Source kinds: 0 none, 1 keyboard, 2 gamepad.
void launcher_set_input_source(LauncherContext* ctx, int player, int kind, int pad_index, const char* device_name,
                               const char* device_id);
void launcher_pad_mode_follow_source(LauncherContext* ctx, int player);
void launcher_use_keyboard_mouse(LauncherContext* ctx, int on);
void launcher_set_pad_mode(LauncherContext* ctx, int player, int mode);
int launcher_binding_rows(const LauncherContext* ctx, int player);
const char* launcher_input_device_label(const LauncherContext* ctx, int player);
void launcher_set_deadzone(LauncherContext* ctx, int player, int n);
void launcher_set_mouse_sensitivity(LauncherContext* ctx, float x);
void launcher_toggle_mouse_invert_x(LauncherContext* ctx);
void launcher_toggle_mouse_invert_y(LauncherContext* ctx);
void launcher_set_mouse_button(LauncherContext* ctx, int which, int button);
void launcher_set_gyro_sensitivity(LauncherContext* ctx, float x);
bool launcher_stylus_offered(const LauncherContext* ctx);
bool launcher_stylus_on(const LauncherContext* ctx);
void launcher_toggle_stylus(LauncherContext* ctx);
bool launcher_psx_multitap_offered(const LauncherContext* ctx);
bool launcher_psx_multitap_on(const LauncherContext* ctx);
void launcher_toggle_psx_multitap(LauncherContext* ctx);
bool launcher_psx_analog_offered(const LauncherContext* ctx);
bool launcher_psx_analog_on(const LauncherContext* ctx);
void launcher_toggle_psx_analog(LauncherContext* ctx);
int launcher_player_seats(const LauncherContext* ctx);
// Players that get cards, pak rows and netplay rows: 0..4.
int launcher_active_players(const LauncherContext* ctx);
void launcher_show_player(LauncherContext* ctx, int player);
bool launcher_selected_player_has_pad(const LauncherContext* ctx);
void launcher_toggle_zapper_mouse(LauncherContext* ctx);
void launcher_toggle_zapper_crosshair(LauncherContext* ctx);
void launcher_revert_player_bindings(LauncherContext* ctx, int player);
// Hotkey row i (0..17, the bit order of a descriptor's hotkey mask); "?"
// for any other.
const char* launcher_hotkey_name(int i);

// Capture starts; the controller and shortcut pages finish a capture.
// Button captures return the row limit.
int launcher_capture_button(LauncherContext* ctx, int button);
int launcher_capture_button_slot(LauncherContext* ctx, int button, int slot);
int launcher_capture_pad_button(LauncherContext* ctx, int button);
void launcher_map_all(LauncherContext* ctx);
void launcher_capture_key_shortcut(LauncherContext* ctx, int row, int gamepad);
void launcher_capture_camera_key(LauncherContext* ctx, int row);
void launcher_capture_hotkey(LauncherContext* ctx, int row);

// Every label a cycling option can show, each handed to measure with user:
// the cycle runs on a scratch copy, never on ctx. Returns the count of
// distinct labels (at most 64).
typedef void (*LauncherCycleOp)(LauncherContext* ctx);
typedef const char* (*LauncherLabelOp)(const LauncherContext* ctx);
typedef void (*LauncherMeasure)(const char* label, void* user);
int launcher_option_labels(const LauncherContext* ctx, LauncherCycleOp cycle, LauncherLabelOp label,
                           LauncherMeasure measure, void* user);
