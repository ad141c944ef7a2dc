// Input settings of the launcher context: sources, pad modes, seats,
// mouse, motion, stylus, the PlayStation multitap and the Zapper.
#include <cstring>

#include "launcher/panels/bindings/keybinds_files.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "runtime/common/text.h"

namespace {

// Rows are looked up by position through launcher_hotkey_name, so the order is part of the
// contract. The 18 names must match kLauncherHotkeyRows: extra names do not compile, while too few
// leave null pointers at the end.
const char* const kHotkeyNames[kLauncherHotkeyRows] = {
    "Fullscreen",    "Reset",          "Pause",           "Pause (dimmed)",    "Fast-forward",  "Window bigger",
    "Window smaller", "Volume up",     "Volume down",     "FPS readout",       "Toggle renderer", "Solar level up",
    "Solar level down", "Resume live solar", "Rewind",    "Save states menu",  "Open launcher", "Fast-forward toggle",
};

bool has_variants(const LauncherContext* ctx) {
    return ctx->descriptor && launcher_list_given(ctx->descriptor->variants, ctx->descriptor->variant_count);
}

// The controller-mode row exists and chooses Analog or D-Pad.
bool mode_row_plain(const LauncherContext* ctx) {
    // With variants, pad_mode holds a variant id instead, so the automatic 1 or 2 written by the
    // callers of this test must stay out of it.
    return ctx->pad_mode_offer && ctx->pad_mode_select && !has_variants(ctx);
}

// pad_number is one-based and 0 means no pad. pad_index cannot say that by itself, because 0 is
// also the index of the first pad.
void clear_pad(LauncherContext* ctx, int player) {
    ctx->pad_index[player] = 0;
    ctx->settings.pad_number[player] = 0;
    ctx->device_name[player][0] = '\0';
    ctx->pad_device_id[player][0] = '\0';
}

// The caller passes a null cell when ctx is null, so the guard has to come before the cell is
// read. pending picks the slot in zapper_pending: 0 for the mouse, 1 for the crosshair.
void toggle_zapper(LauncherContext* ctx, uint8_t* cell, int pending) {
    if (!ctx || !ctx->zapper_offer) return;
    *cell = *cell ? 0 : 1;
    if (ctx->runtime_keybinds) {
        // The running game owns the file; it takes the change on return.
        ctx->zapper_pending[pending] = *cell ? 1 : -1;
    } else {
        // Both values are written together, and cell points at one of them, so the flip above must
        // already have happened.
        nes_zapper_set(ctx->keybinds_path && *ctx->keybinds_path ? ctx->keybinds_path : "keybinds.ini",
                       ctx->zapper_mouse, ctx->zapper_crosshair);
    }
}

}  // namespace

// Kinds are 0 none, 1 keyboard and 2 gamepad; other values are clamped, so 5 becomes 2. The pad
// arguments matter for kind 2 alone; the other kinds wipe what an earlier pad left in this seat.
void launcher_set_input_source(LauncherContext* ctx, int player, int kind, int pad_index, const char* device_name,
                               const char* device_id) {
    if (!ctx) return;
    player = launcher_clamp(player, 0, kLauncherPlayers - 1);
    kind = launcher_clamp(kind, 0, 2);
    ctx->settings.input_source[player] = kind;
    if (kind == 2) {
        ctx->pad_index[player] = pad_index;
        // Stored one-based: index 0 becomes number 1, which keeps 0 free for "no pad".
        ctx->settings.pad_number[player] = pad_index + 1;
        text_copy(ctx->device_name[player], sizeof(ctx->device_name[player]),
                           device_name ? device_name : "Gamepad");
        text_copy(ctx->pad_device_id[player], sizeof(ctx->pad_device_id[player]), device_id);
    } else {
        clear_pad(ctx, player);
    }
    // Must come after the source is stored, since the call reads it back from the settings.
    launcher_pad_mode_follow_source(ctx, player);
}

// A keyboard seat gets mode 2 and a gamepad seat mode 1. A seat with no source keeps its mode, and
// nothing changes when the descriptor has variants.
void launcher_pad_mode_follow_source(LauncherContext* ctx, int player) {
    if (!ctx || !mode_row_plain(ctx)) return;
    player = launcher_clamp(player, 0, kLauncherPlayers - 1);
    int source = ctx->settings.input_source[player];
    if (source == 1) ctx->pad_mode[player] = 2;
    if (source == 2) ctx->pad_mode[player] = 1;
}

// Acts on the first seat. Passing 0 for on still moves that seat to the keyboard and drops its
// pad; it just leaves the mouse disabled.
void launcher_use_keyboard_mouse(LauncherContext* ctx, int on) {
    if (!ctx || !ctx->mouse_offer) return;
    ctx->settings.input_source[0] = 1;
    clear_pad(ctx, 0);
    if (mode_row_plain(ctx)) ctx->pad_mode[0] = 2;
    ctx->mouse_enabled = on ? 1 : 0;
}

void launcher_set_pad_mode(LauncherContext* ctx, int player, int mode) {
    if (!ctx || !ctx->pad_mode_offer || !ctx->pad_mode_select) return;
    player = launcher_clamp(player, 0, 1);
    if (has_variants(ctx)) {
        const PlatformDescriptor* d = ctx->descriptor;
        for (int i = 0; i < d->variant_count; i++) {
            // A mode is accepted here only if the descriptor lists it as a variant id. An unknown
            // id leaves the current choice in place.
            if (d->variants[i].variant_id == mode) {
                ctx->pad_mode[player] = mode;
                return;
            }
        }
        return;
    }
    // A keyboard seat stays on mode 2, the same mode launcher_pad_mode_follow_source gives it.
    if (ctx->settings.input_source[player] == 1 && mode != 2) return;
    // Out-of-range modes go to the nearest end: -3 gives 1 and 7 gives 2.
    ctx->pad_mode[player] = mode <= 0 ? 1 : (mode > 2 ? 2 : mode);
}

// Starts from the descriptor's button count and lets the selected variant override it. A pad_mode
// that matches no variant keeps the descriptor's count, and without a descriptor the answer is 12.
int launcher_binding_rows(const LauncherContext* ctx, int player) {
    if (!ctx) return 0;
    const PlatformDescriptor* d = ctx->descriptor;
    if (!d) return 12;
    int rows = d->button_count;
    if (has_variants(ctx)) {
        int mode = ctx->pad_mode[launcher_clamp(player, 0, 1)];
        for (int i = 0; i < d->variant_count; i++) {
            if (d->variants[i].variant_id == mode) rows = d->variants[i].variant_buttons;
        }
    }
    return launcher_clamp(rows, 0, kLauncherBindingRows);
}

const char* launcher_input_device_label(const LauncherContext* ctx, int player) {
    if (!ctx) return "";
    player = launcher_clamp(player, 0, kLauncherPlayers - 1);
    int source = ctx->settings.input_source[player];
    if (source == 2) {
        const char* name = ctx->device_name[player];
        // "Gamepad" is the placeholder launcher_set_input_source stores for a nameless pad, so it
        // counts as no name and the device id is preferred. The returned pointer may lie inside
        // ctx and shows later changes to that seat.
        if (name[0] && strcmp(name, "Gamepad") != 0) return name;
        return ctx->pad_device_id[player][0] ? ctx->pad_device_id[player] : "Gamepad";
    }
    if (source == 1 && player == 0 && ctx->mouse_offer) {
        return ctx->mouse_enabled ? "Keyboard + Mouse" : "Keyboard";
    }
    return source == 1 ? "Keyboard" : "None";
}

void launcher_set_deadzone(LauncherContext* ctx, int player, int n) {
    if (!ctx) return;
    ctx->settings.pad_deadzone[launcher_clamp(player, 0, kLauncherPlayers - 1)] = launcher_clamp(n, 0, 100);
}

void launcher_set_mouse_sensitivity(LauncherContext* ctx, float x) {
    if (ctx) ctx->mouse_sensitivity = launcher_clamp_float(x, 0.01f, 0.5f);
}

void launcher_toggle_mouse_invert_x(LauncherContext* ctx) {
    if (ctx) launcher_flip(&ctx->mouse_invert_x);
}

void launcher_toggle_mouse_invert_y(LauncherContext* ctx) {
    if (ctx) launcher_flip(&ctx->mouse_invert_y);
}

void launcher_set_mouse_button(LauncherContext* ctx, int which, int button) {
    if (!ctx || which < 0 || which > 2) return;
    // Every negative button is folded to -1, so unbound has a single stored form.
    ctx->mouse_buttons[which] = button < 0 ? -1 : button;
}

void launcher_set_gyro_sensitivity(LauncherContext* ctx, float x) {
    if (ctx && ctx->motion_offer) ctx->gyro_sensitivity = launcher_clamp_float(x, 0.25f, 4.0f);
}

bool launcher_stylus_offered(const LauncherContext* ctx) { return ctx && ctx->stylus_offer; }

// A preference of 0 counts as on; a negative one turns the stylus off.
bool launcher_stylus_on(const LauncherContext* ctx) { return launcher_stylus_offered(ctx) && ctx->stylus_pref >= 0; }

void launcher_toggle_stylus(LauncherContext* ctx) {
    if (!launcher_stylus_offered(ctx)) return;
    // Writes 1 or -1, so after the first toggle the preference is no longer 0. From 0 the first
    // toggle gives -1, which is off.
    ctx->stylus_pref = ctx->stylus_pref < 0 ? 1 : -1;
}

bool launcher_psx_multitap_offered(const LauncherContext* ctx) {
    return ctx && launcher_is_system(ctx, "psx") && ctx->host_max_players > 2;
}

bool launcher_psx_multitap_on(const LauncherContext* ctx) {
    return launcher_psx_multitap_offered(ctx) && ctx->psx_multitap;
}

void launcher_toggle_psx_multitap(LauncherContext* ctx) {
    if (!launcher_psx_multitap_offered(ctx)) return;
    launcher_flip(&ctx->psx_multitap);
    // Count the seats after the flip, because launcher_player_seats reads psx_multitap. With
    // player index 3 selected, switching the multitap off leaves 2 seats and moves the selection
    // to index 1.
    int seats = launcher_player_seats(ctx);
    if (ctx->selected_player >= seats) ctx->selected_player = seats > 0 ? seats - 1 : 0;
}

bool launcher_psx_analog_offered(const LauncherContext* ctx) {
    // Withheld when the pad mode cannot be selected and the multitap mode is 2. The multitap
    // itself need not be switched on.
    return launcher_psx_multitap_offered(ctx) && !(!ctx->pad_mode_select && ctx->psx_multitap_mode == 2);
}

bool launcher_psx_analog_on(const LauncherContext* ctx) {
    return launcher_psx_analog_offered(ctx) && ctx->psx_multitap_analog;
}

void launcher_toggle_psx_analog(LauncherContext* ctx) {
    if (launcher_psx_analog_offered(ctx)) launcher_flip(&ctx->psx_multitap_analog);
}

// A host that reports no maximum still has one seat. On "psx" the count stops at 2 until the
// multitap is on, so a host maximum of 4 gives 2.
int launcher_player_seats(const LauncherContext* ctx) {
    if (!ctx || ctx->host_max_players <= 0) return 1;
    int seats = ctx->host_max_players < kLauncherPlayers ? ctx->host_max_players : kLauncherPlayers;
    if (seats > 2 && launcher_is_system(ctx, "psx") && !ctx->psx_multitap) seats = 2;
    return seats;
}

int launcher_active_players(const LauncherContext* ctx) {
    if (!ctx) return 0;
    int seats = launcher_player_seats(ctx);
    // A descriptor with all_player_slots ignores player_cap; otherwise the smaller number wins, so
    // 4 seats with a cap of 2 give 2. A negative cap ends as 0 through the clamp below.
    int count = (ctx->descriptor && ctx->descriptor->all_player_slots) ? seats
                                                                       : (ctx->player_cap < seats ? ctx->player_cap : seats);
    return launcher_clamp(count, 0, kLauncherPakPlayers);
}

void launcher_show_player(LauncherContext* ctx, int player) {
    if (!ctx) return;
    ctx->tab_request = 2;
    ctx->selected_player = launcher_clamp(player, 0, kLauncherPlayers - 1);
}

bool launcher_selected_player_has_pad(const LauncherContext* ctx) {
    if (!ctx) return false;
    int player = launcher_clamp(ctx->selected_player, 0, kLauncherPlayers - 1);
    // A gamepad source without a device id counts as having no pad.
    return ctx->settings.input_source[player] == 2 && ctx->pad_device_id[player][0];
}

// The address is taken only when ctx is set; toggle_zapper returns on a null ctx before it touches
// the cell.
void launcher_toggle_zapper_mouse(LauncherContext* ctx) { toggle_zapper(ctx, ctx ? &ctx->zapper_mouse : nullptr, 0); }

void launcher_toggle_zapper_crosshair(LauncherContext* ctx) {
    toggle_zapper(ctx, ctx ? &ctx->zapper_crosshair : nullptr, 1);
}

void launcher_revert_player_bindings(LauncherContext* ctx, int player) {
    // The saved blocks are used only once bindings_snapshot is set; without it there is nothing to
    // go back to.
    if (!ctx || !ctx->runtime_keybinds || !ctx->bindings_snapshot) return;
    player = launcher_clamp(player, 0, kLauncherPlayers - 1);
    // Restores this player's whole block and leaves the edits of the other players alone.
    memcpy(ctx->binding_blocks[player], ctx->binding_blocks_saved[player], sizeof(ctx->binding_blocks[player]));
}

const char* launcher_hotkey_name(int i) { return i >= 0 && i < kLauncherHotkeyRows ? kHotkeyNames[i] : "?"; }
