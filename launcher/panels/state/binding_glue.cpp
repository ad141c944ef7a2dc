// Per-system glue between the controller pages and the binding files: which
// file a system uses, the label cells, resets and the pad devices.
#include "launcher/panels/state/binding_glue.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/panels/bindings/keybinds_files.h"
#include "launcher/panels/bindings/other_binds.h"
#include "launcher/panels/bindings/pad_binds.h"
#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "runtime/common/text.h"

// A slot counts as occupied only while its pad pointer is set, and as a global the table starts
// out empty. The functions here only read it; they neither open nor close a controller.
LauncherPadSlot g_launcher_pad_slots[kLauncherPadSlots];

namespace {

// Equals the number of rows in kPsxButtons. The label arrays are indexed with it, so it must stay
// within kLauncherBindingRows.
constexpr int kPsxRows = 24;
// Equals the number of rows in kN64Buttons and is bound by the same limit.
constexpr int kN64Rows = 18;

// A path set in the context replaces the default name whichever system is active. ctx is read
// unchecked, so callers test it first, and the result is borrowed from the context or is the
// literal passed in.
const char* bindings_file(const LauncherContext* ctx, const char* fallback) {
    return ctx->keybinds_path && *ctx->keybinds_path ? ctx->keybinds_path : fallback;
}

// Every cell passed here must hold kLauncherLabelBytes, since the size is assumed and not given.
void set_label(char* cell, const char* text) { text_copy(cell, kLauncherLabelBytes, text); }

// Codes 513 to 517 are mouse buttons, placed above SDL2's scancode range so that one number can
// hold either: 514 becomes "Mouse2". Code 0 means no key and gives "(unbound)".
void key_label(int32_t code, char* cell) {
    if (code >= 513 && code <= 517) {
        char text[16];
        std::snprintf(text, sizeof text, "Mouse%d", code - 512);
        set_label(cell, text);
        return;
    }
    // The range test keeps an arbitrary number from a file out of the cast to SDL_Scancode. SDL
    // returns an empty string for a scancode without a name, and that is shown as "(unbound)" too.
    const char* name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : "";
    set_label(cell, name && *name ? name : "(unbound)");
}

// Empties every row and not just those the system uses, so no label of a longer pad or an earlier
// binding remains where a refresh writes nothing.
void clear_player_labels(LauncherContext* ctx, int p) {
    for (int row = 0; row < kLauncherBindingRows; row++) {
        ctx->key_labels[p][row][0] = 0;
        ctx->key_labels_alt[p][row][0] = 0;
        ctx->pad_labels[p][row][0] = 0;
    }
}

// The name stored for a pad: the player's, unless it is the generic one.
void device_store_name(const LauncherContext* ctx, int p, char* out, int capacity) {
    const char* name = ctx->device_name[p];
    // The generic name would make several pads look alike, so it is treated like an empty one and
    // a name is made from the device id.
    if (*name && std::strcmp(name, "Gamepad") != 0)
        text_copy(out, (size_t)capacity, name);
    else
        pad_binds_fallback_name(ctx->pad_device_id[p], out, capacity);
}

// Source 2 is a pad, but it only counts once a device id is known, because the pad files are keyed
// by that id.
bool uses_pad(const LauncherContext* ctx, int p) {
    return ctx->settings.input_source[p] == 2 && ctx->pad_device_id[p][0];
}

void refresh_psx(LauncherContext* ctx, int p) {
    const char* pad_file = launcher_psx_pad_file(ctx);
    for (int row = 0; row < kPsxRows; row++) {
        const char* keys = bindings_file(ctx, "keybinds.ini");
        // Players beyond the keyboard limit are not looked up at all; the 0 passed instead shows
        // as "(unbound)". Slot 0 fills the main column and slot 1 the alternative one.
        key_label(p < kPsxKeyPlayers ? psx_keybinds_get(keys, p, row, 0) : 0, ctx->key_labels[p][row]);
        key_label(p < kPsxKeyPlayers ? psx_keybinds_get(keys, p, row, 1) : 0, ctx->key_labels_alt[p][row]);
        // Pad bindings are found by device id and not by player, so two players on the same device
        // see the same labels.
        psx_pad_binding_label(pad_file, ctx->pad_device_id[p], row, ctx->pad_labels[p][row], kLauncherLabelBytes);
    }
}

void refresh_genesis(LauncherContext* ctx, int p) {
    const char* path = bindings_file(ctx, "settings.ini");
    int player = p < kGenesisPlayers ? p : kGenesisPlayers - 1;
    for (int row = 0; row < kGenesisInputs; row++) {
        key_label(p < kGenesisPlayers ? genesis_key_get(path, player, row) : 0, ctx->key_labels[p][row]);
        // The kind starts as none so that a player past kGenesisPlayers, for whom nothing is read,
        // falls through to "(unbound)".
        int32_t kind = kGenesisPadNone, index = 0, sign = 0;
        if (p < kGenesisPlayers) genesis_pad_get(path, player, row, &kind, &index, &sign);
        char* cell = ctx->pad_labels[p][row];
        if (kind == kGenesisPadButton) {
            const char* text = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)index);
            set_label(cell, text && *text ? text : "(unbound)");
        } else if (kind == kGenesisPadAxis) {
            const char* text = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)index);
            char shown[kLauncherLabelBytes];
            // An axis can be bound once per direction, so the sign belongs to the label: "leftx"
            // with sign -1 reads "leftx-". A sign of 0 counts as positive.
            std::snprintf(shown, sizeof shown, "%s%c", text && *text ? text : "axis", sign < 0 ? '-' : '+');
            set_label(cell, shown);
        } else {
            set_label(cell, "(unbound)");
        }
    }
}

// Only player 1 has bindings on these systems. No pad labels are written, so they stay as
// clear_player_labels left them.
void refresh_gb(LauncherContext* ctx) {
    const char* path = bindings_file(ctx, "runtime_prefs.ini");
    for (int row = 0; row < kGbInputs; row++) {
        key_label(gb_key_get(path, row, 0), ctx->key_labels[0][row]);
        key_label(gb_key_get(path, row, 1), ctx->key_labels_alt[0][row]);
    }
}

void refresh_n64(LauncherContext* ctx, int p) {
    const char* cfg = bindings_file(ctx, "input.cfg");
    const char* pad_file = launcher_n64_pad_file(ctx);
    for (int row = 0; row < kN64Rows; row++) {
        // Kind 0 and value -1 describe an empty binding, the state shown if the lookup writes
        // nothing.
        int32_t kind = 0, value = -1;
        // Reads device 0, the shared keyboard, for every player, so all of them get the same key
        // labels. Only slot 0 is shown.
        n64_input_cfg_get(cfg, 0, row, 0, &kind, &value);
        n64_binding_label(kind, value, ctx->key_labels[p][row], kLauncherLabelBytes);
        n64_pad_binding_label(pad_file, ctx->pad_device_id[p], row, ctx->pad_labels[p][row], kLauncherLabelBytes);
    }
}

// Rows of the launcher-side table (a b x y l r start select up down left right) in grid order.
const int kSnesKeyRows[] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// Leaves out entries 2 and 3, the x and y of the launcher-side table: row 6, "L" on the GBA pad,
// leads to entry 4.
const int kGbaKeyRows[] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

void refresh_nes(LauncherContext* ctx, int p) {
    const char* path = bindings_file(ctx, "keybinds.ini");
    for (int row = 0; row < kNesKeyInputs; row++)
        key_label(p < kNesKeyPlayers ? nes_keybinds_get(path, p, row) : 0, ctx->key_labels[p][row]);
}

// Serves every system without a branch of its own in launcher_controls_refresh_labels. The keys
// come from the launcher-side table, which has no file path argument and knows two players.
void refresh_snes_like(LauncherContext* ctx, int p) {
    if (p > 1) return;
    bool gba = launcher_system_is(ctx, "gba");
    const int* rows = gba ? kGbaKeyRows : kSnesKeyRows;
    int count = gba ? 10 : 12;
    // The table counts players from 1, hence p + 1, and has its own row order: row 4, "A", is read
    // from entry 0.
    for (int row = 0; row < count; row++) key_label(launcher_keybind_get(p + 1, rows[row]), ctx->key_labels[p][row]);
    if (!launcher_system_is(ctx, "snes")) return;
    SnesPadTokens tokens;
    // The tokens arrive in display order, so the index below is already the row and needs no
    // mapping.
    launcher_snes_gamepad_map_display_order(ctx->config_path, p, tokens);
    for (int row = 0; row < kSnesPadTokens; row++)
        launcher_binding_token_label(tokens[row], ctx->pad_labels[p][row], kLauncherLabelBytes);
}

bool has_id(const LauncherContext* ctx) { return ctx && ctx->descriptor && ctx->descriptor->id; }

void after_device_save(LauncherContext* ctx, int p, const char* name) {
    text_copy(ctx->device_name[p], sizeof(ctx->device_name[p]), name);
}

// Removes a pad from the given file and moves everyone who was using it to input source 1. The
// system test comes first and also stops a null context, for which the callers pass a null
// pad_file.
void forget_device(LauncherContext* ctx, int player, const char* id,
                   bool (*forget)(const char* path, const char* key), const char* pad_file) {
    if (!launcher_system_is(ctx, id) || player < 1 || player > kLauncherPlayers) return;
    char key[kPadBindsKeyBytes];
    // Works on a copy because the loop below compares all players with this id while it changes
    // their input; the asking player's own entry may be altered before later players are compared.
    text_copy(key, sizeof key, ctx->pad_device_id[player - 1]);
    if (!*key) return;
    forget(pad_file, key);
    for (int p = 0; p < kLauncherPlayers; p++) {
        // Every player on the forgotten device is switched, not just the one who asked.
        if (ctx->settings.input_source[p] == 2 && std::strcmp(ctx->pad_device_id[p], key) == 0)
            launcher_set_input_source(ctx, p, 1, 0, nullptr, nullptr);
    }
    launcher_controls_refresh_all(ctx);
}

}  // namespace

// Accepts a null context, a context without a descriptor and a null id, answering 0 for each.
// Other functions here rely on it as their null check.
int launcher_system_is(const LauncherContext* ctx, const char* id) {
    return has_id(ctx) && id && std::strcmp(ctx->descriptor->id, id) == 0;
}

int launcher_system_is_gb(const LauncherContext* ctx) {
    return launcher_system_is(ctx, "gb") || launcher_system_is(ctx, "gbc");
}

// The result lives in a static buffer that the next call overwrites, so use it at once or copy it.
// A null context is allowed and falls back to the default key file name.
const char* launcher_psx_pad_file(const LauncherContext* ctx) {
    static char path[1024];
    launcher_sibling_path(ctx ? bindings_file(ctx, "keybinds.ini") : "keybinds.ini", "input.ini", path, sizeof path);
    return path;
}

// Has its own static buffer, so a PlayStation path obtained earlier survives this call.
const char* launcher_n64_pad_file(const LauncherContext* ctx) {
    static char path[1024];
    launcher_sibling_path(ctx ? bindings_file(ctx, "input.cfg") : "input.cfg", "input.ini", path, sizeof path);
    return path;
}

LauncherPadSlot* launcher_pad_slot_find(int32_t instance_id) {
    for (LauncherPadSlot& slot : g_launcher_pad_slots) {
        // The pad test comes first so that an instance id left in an empty slot, including the
        // initial 0, cannot match.
        if (slot.pad && slot.instance_id == instance_id) return &slot;
    }
    return nullptr;
}

int launcher_pad_is_idle(int32_t instance_id) {
    LauncherPadSlot* slot = launcher_pad_slot_find(instance_id);
    // A pad that is not in the table has nothing held down, so it counts as idle.
    if (!slot) return 1;
    // SDL2 knows fewer than 26 buttons; the ones it does not know are never pressed.
    int buttons = SDL_CONTROLLER_BUTTON_MAX < 26 ? SDL_CONTROLLER_BUTTON_MAX : 26;
    for (int b = 0; b < buttons; b++) {
        if (SDL_GameControllerGetButton(slot->pad, (SDL_GameControllerButton)b)) return 0;
    }
    // Covers SDL's six controller axes: both sticks and the two triggers.
    for (int a = 0; a < 6; a++) {
        int value = SDL_GameControllerGetAxis(slot->pad, (SDL_GameControllerAxis)a);
        // Small deflections pass as rest: 7999 is still idle, 8000 is not.
        if (value < -7999 || value > 7999) return 0;
    }
    return 1;
}

void launcher_psx_device_refresh(LauncherContext* ctx, int player_index) {
    if (!launcher_system_is(ctx, "psx")) return;
    // This index counts from 0, unlike the player arguments elsewhere, and is forced into range:
    // -1 becomes 0.
    int p = player_index < 0 ? 0 : player_index >= kLauncherPlayers ? kLauncherPlayers - 1 : player_index;
    if (!uses_pad(ctx, p)) return;
    const char* pad_file = launcher_psx_pad_file(ctx);
    char name[kPadBindsNameBytes];
    psx_pad_device_name(pad_file, ctx->pad_device_id[p], name, sizeof name);
    // A missing or generic name in the file does not replace the one the context already holds.
    if (*name && std::strcmp(name, "Gamepad") != 0) after_device_save(ctx, p, name);
    ctx->settings.pad_deadzone[p] = psx_pad_get_deadzone(pad_file, ctx->pad_device_id[p]);
    // The deadzone and name are now in the context; the label refresh counts players from 1.
    launcher_controls_refresh_labels(ctx, p + 1);
}

void launcher_psx_device_names_refresh(LauncherContext* ctx) {
    if (!launcher_system_is(ctx, "psx")) return;
    const char* pad_file = launcher_psx_pad_file(ctx);
    for (int p = 0; p < kLauncherPlayers; p++) {
        const char* name = ctx->device_name[p];
        // Skips players without a pad and those who already have a proper name, so a name the
        // context holds is kept.
        if (!uses_pad(ctx, p) || (*name && std::strcmp(name, "Gamepad") != 0)) continue;
        char stored[kPadBindsNameBytes];
        psx_pad_device_name(pad_file, ctx->pad_device_id[p], stored, sizeof stored);
        // The file may hold the generic name as well, in which case the name is made from the
        // device id. Only the context is updated.
        if (!*stored || std::strcmp(stored, "Gamepad") == 0)
            pad_binds_fallback_name(ctx->pad_device_id[p], stored, sizeof stored);
        after_device_save(ctx, p, stored);
    }
}

int launcher_psx_device_at(const LauncherContext* ctx, int index, char* key_out, int key_capacity, char* label_out,
                           int label_capacity) {
    return psx_pad_device_at(launcher_psx_pad_file(ctx), index, key_out, key_capacity, label_out, label_capacity);
}

int launcher_psx_device_count(const LauncherContext* ctx) { return psx_pad_device_count(launcher_psx_pad_file(ctx)); }

int launcher_psx_device_has_custom_name(const LauncherContext* ctx, const char* key) {
    // Without a key there is no device to look up, and the answer is no.
    if (!key || !*key) return 0;
    return psx_pad_has_custom_name(launcher_psx_pad_file(ctx), key);
}

void launcher_psx_rename_device(LauncherContext* ctx, int player, const char* name) {
    if (!launcher_system_is(ctx, "psx") || player < 1 || player > kLauncherPlayers || !name || !*name) return;
    if (!ctx->pad_device_id[player - 1][0]) return;
    // The file is written first and the context follows, so the page shows the new name without
    // reading it back.
    psx_pad_rename_device(launcher_psx_pad_file(ctx), ctx->pad_device_id[player - 1], name);
    after_device_save(ctx, player - 1, name);
}

void launcher_n64_rename_device(LauncherContext* ctx, int player, const char* name) {
    if (!launcher_system_is(ctx, "n64") || player < 1 || player > kLauncherPlayers || !name || !*name) return;
    if (!ctx->pad_device_id[player - 1][0]) return;
    n64_pad_rename_device(launcher_n64_pad_file(ctx), ctx->pad_device_id[player - 1], name);
    after_device_save(ctx, player - 1, name);
}

namespace {

// Stores the player's pad under its key with the name and deadzone the
// context holds; false when the player has no pad of that system.
bool save_pad_device(LauncherContext* ctx, int player, const char* system, const char* pad_file,
                     int (*has_custom_name)(const char*, const char*),
                     bool (*save_device)(const char*, const char*, const char*, int, int)) {
    if (!launcher_system_is(ctx, system) || player < 1 || player > kLauncherPlayers) return false;
    int p = player - 1;
    if (!uses_pad(ctx, p)) return false;
    char name[kPadBindsNameBytes];
    device_store_name(ctx, p, name, sizeof name);
    // The custom-name mark is read before the save and passed back in, because the save takes it
    // as an argument and would otherwise have nothing to carry over.
    int custom = has_custom_name(pad_file, ctx->pad_device_id[p]);
    // The deadzone is stored as 0 to 100; a setting of 130 is written as 100.
    save_device(pad_file, ctx->pad_device_id[p], name, custom, launcher_clamp(ctx->settings.pad_deadzone[p], 0, 100));
    // Brings the context in line with what was stored, which may be the name made from the device
    // id.
    after_device_save(ctx, p, name);
    return true;
}

}  // namespace

void launcher_psx_device_save(LauncherContext* ctx, int player) {
    // The pad file argument is evaluated before the system check inside, which is why
    // launcher_psx_pad_file has to bear a null context.
    if (save_pad_device(ctx, player, "psx", launcher_psx_pad_file(ctx), psx_pad_has_custom_name, psx_pad_save_device))
        launcher_controls_refresh_labels(ctx, player);
}

void launcher_n64_device_save(LauncherContext* ctx, int player) {
    if (save_pad_device(ctx, player, "n64", launcher_n64_pad_file(ctx), n64_pad_has_custom_name, n64_pad_save_device))
        launcher_controls_refresh_all(ctx);
}

void launcher_psx_forget_device(LauncherContext* ctx, int player) {
    forget_device(ctx, player, "psx", psx_pad_forget_device, ctx ? launcher_psx_pad_file(ctx) : nullptr);
}

void launcher_n64_forget_device(LauncherContext* ctx, int player) {
    forget_device(ctx, player, "n64", n64_pad_forget_device, ctx ? launcher_n64_pad_file(ctx) : nullptr);
}

// Rebuilds one player's label cells from the binding files. Labels are derived data, so whatever
// changes a binding calls this afterwards.
void launcher_controls_refresh_labels(LauncherContext* ctx, int player) {
    if (!has_id(ctx) || player < 1 || player > kLauncherPlayers) return;
    int p = player - 1;
    const char* id = ctx->descriptor->id;
    // With runtime_keybinds set the NES labels are not taken from the file. The return must
    // precede the clearing, or the existing labels would be lost.
    if (std::strcmp(id, "nes") == 0 && ctx->runtime_keybinds) return;
    clear_player_labels(ctx, p);
    if (std::strcmp(id, "nes") == 0) {
        refresh_nes(ctx, p);
    } else if (std::strcmp(id, "psx") == 0) {
        refresh_psx(ctx, p);
    } else if (std::strcmp(id, "genesis") == 0) {
        refresh_genesis(ctx, p);
    } else if (launcher_system_is_gb(ctx)) {
        // Players other than the first end up with the empty cells from the clearing above.
        if (p == 0) refresh_gb(ctx);
    } else if (std::strcmp(id, "n64") == 0) {
        refresh_n64(ctx, p);
    } else {
        refresh_snes_like(ctx, p);
    }
}

void launcher_controls_refresh_all(LauncherContext* ctx) {
    for (int p = 1; p <= kLauncherPlayers; p++) launcher_controls_refresh_labels(ctx, p);
}

// Restores the defaults in the store the system uses, then rereads the labels. Player numbers a
// system has no bindings for leave everything unchanged.
void launcher_controls_reset_player(LauncherContext* ctx, int player) {
    if (!has_id(ctx) || player < 1 || player > kLauncherPlayers) return;
    int p = player - 1;
    const char* id = ctx->descriptor->id;
    if (std::strcmp(id, "n64") == 0) {
        const char* cfg = bindings_file(ctx, "input.cfg");
        if (uses_pad(ctx, p)) {
            n64_pad_reset_device(launcher_n64_pad_file(ctx), ctx->pad_device_id[p]);
            // A pad player resets both the device's entry in the pad file and device 1 in the
            // input file; device 0, the keyboard, is left alone.
            n64_input_cfg_reset_device(cfg, 1);
        } else {
            n64_input_cfg_reset_device(cfg, 0);
        }
        // All players are refreshed because the input file's devices are shared among them.
        launcher_controls_refresh_all(ctx);
    } else if (std::strcmp(id, "psx") == 0) {
        if (ctx->pad_device_id[p][0])
            psx_pad_reset_device(launcher_psx_pad_file(ctx), ctx->pad_device_id[p]);
        else
            psx_keybinds_reset_player(bindings_file(ctx, "keybinds.ini"), p);
        launcher_controls_refresh_labels(ctx, player);
    } else if (std::strcmp(id, "nes") == 0) {
        nes_keybinds_reset_player(bindings_file(ctx, "keybinds.ini"), p);
        launcher_controls_refresh_labels(ctx, player);
    } else if (std::strcmp(id, "genesis") == 0) {
        if (player > 2) return;
        genesis_bindings_reset_player(bindings_file(ctx, "settings.ini"), p);
        launcher_controls_refresh_labels(ctx, player);
    } else if (launcher_system_is_gb(ctx)) {
        if (player != 1) return;
        gb_bindings_reset(bindings_file(ctx, "runtime_prefs.ini"));
        launcher_controls_refresh_labels(ctx, 1);
    } else {
        if (player > 2) return;
        launcher_keybinds_reset(player);
        // The reset changes the launcher-side table; this call saves it. SNES also keeps a pad map
        // in the config file, reset on the next line.
        launcher_keybinds_save();
        if (std::strcmp(id, "snes") == 0) launcher_snes_gamepad_map_reset(ctx->config_path, p);
        launcher_controls_refresh_labels(ctx, player);
    }
}

// Stores one key for a grid row. Players count from 1, rows from 0, and code 0 clears the binding.
// The slot matters for psx, Game Boy and n64; the other systems hold one key per row here and
// ignore it.
void launcher_keyboard_bind_set(LauncherContext* ctx, int player, int row, int slot, int32_t code) {
    if (!has_id(ctx) || player < 1 || player > kLauncherPlayers || row < 0) return;
    int p = player - 1;
    const char* id = ctx->descriptor->id;
    if (std::strcmp(id, "psx") == 0) {
        if (row >= kPsxKeyInputs || p >= kPsxKeyPlayers) return;
        psx_keybinds_set(bindings_file(ctx, "keybinds.ini"), p, row, slot, code);
    } else if (launcher_system_is_gb(ctx)) {
        if (player != 1 || row >= kGbInputs) return;
        gb_key_set(bindings_file(ctx, "runtime_prefs.ini"), row, slot, code);
    } else if (std::strcmp(id, "nes") == 0) {
        if (row >= kNesKeyInputs || p >= kNesKeyPlayers) return;
        nes_keybinds_set(bindings_file(ctx, "keybinds.ini"), p, row, code);
    } else if (std::strcmp(id, "genesis") == 0) {
        if (row >= kGenesisInputs || p >= kGenesisPlayers) return;
        genesis_key_set(bindings_file(ctx, "settings.ini"), p, row, code);
    } else if (std::strcmp(id, "n64") == 0) {
        // One keyboard device serves every keyboard player.
        if (row >= kN64Inputs) return;
        // A cleared key is written as kind none with value -1, not as a key with code 0.
        n64_input_cfg_set(bindings_file(ctx, "input.cfg"), 0, row, slot, code ? kN64BindKey : kN64BindNone,
                          code ? code : -1);
    } else {
        bool gba = launcher_system_is(ctx, "gba");
        if (player > 2 || row >= (gba ? 10 : 12)) return;
        // Uses the same row maps as refresh_snes_like, so a key is stored in the entry its label
        // is read from.
        launcher_keybind_set(player, (gba ? kGbaKeyRows : kSnesKeyRows)[row], code);
    }
    launcher_controls_refresh_labels(ctx, player);
}

void launcher_psx_keys_save(LauncherContext* ctx, int player) {
    if (!launcher_system_is(ctx, "psx") || player < 1 || player > kLauncherPlayers) return;
    psx_keybinds_flush(bindings_file(ctx, "keybinds.ini"));
    launcher_controls_refresh_labels(ctx, player);
}

void launcher_nes_camera_labels_refresh(LauncherContext* ctx) {
    if (!launcher_system_is(ctx, "nes") || ctx->runtime_keybinds) return;
    const char* path = bindings_file(ctx, "keybinds.ini");
    // Stops at the smaller of the two limits, so neither the file's keys nor the label array is
    // overrun.
    for (int i = 0; i < kNesCameraKeys && i < kLauncherCameraKeys; i++)
        key_label(nes_camera_key_get(path, i), ctx->camera_labels[i]);
}

void launcher_nes_camera_reset(LauncherContext* ctx) {
    if (!launcher_system_is(ctx, "nes") || ctx->runtime_keybinds) return;
    nes_camera_keys_reset(bindings_file(ctx, "keybinds.ini"));
    launcher_nes_camera_labels_refresh(ctx);
}
