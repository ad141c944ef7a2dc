// Key commands: player buttons set and clear bits of the key command words;
// host commands act on the press.
#include <SDL.h>

#include <cstdio>

#include "host/audio_device.h"
#include "host/config_bindings.h"
#include "host/host_config.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/osd.h"
#include "host/saves/runahead.h"
#include "host/saves/saves_lock.h"
#include "host/saves/savestate.h"
#include "host/saves/savestate_envelope.h"
#include "host/statemenu.h"
#include "host/video.h"
#include "host/video_gl.h"
#include "runtime/exec/title_descriptor.h"
#include "runtime/machine/joypad.h"

// Turns SDL key events into commands and carries them out; pad buttons bound to host commands end
// up here too. input_key_event looks up the binding for a key with its modifiers, marks a host
// command's keys as taken, and passes the press or release to input_dispatch_command. That
// function offers the command to input_apply_player_command first, then handles Turbo on both
// edges, and lets the rest act on presses alone. The keyboard has its own words, apart from the
// pad words, so releasing a key does not clear a bit that a pad button still holds.
uint32_t g_key_command_word = 0;
uint16_t g_key_words_p3[6] = {};

// Indexed by a command's offset in its player's block, giving a bit number in the controller word:
// offset 6 gives 8, so the mask is 1 << 8 = 0x100. The order must follow that of the player
// commands.
const uint8_t kInputCommandBits[12] = {4, 5, 6, 7, 2, 3, 8, 0, 9, 1, 10, 11};

// Gives the zero-based player whose block of commands holds this one, or -1, which callers take to
// mean a host command.
int32_t input_command_player(uint16_t command) {
    for (int player = 0; player < kCmdPlayers; player++) {
        uint16_t first = config_player_first_command(player);
        if (command >= first && command < first + kCmdPlayerButtons) return player;
    }
    return -1;
}

static void set_bit32(uint32_t* word, uint32_t bit, bool on) { *word = on ? *word | bit : *word & ~bit; }
static void set_bit16(uint16_t* word, uint32_t bit, bool on) {
    *word = (uint16_t)(on ? *word | bit : *word & ~bit);
}

// Players 0 and 1 share word12, the second shifted up by kPadPlayer2Shift; player 2 onwards uses
// words3[player - 2]. The result tells whether the command was a player's, not whether a bit
// changed, so callers go on to host commands only on false.
bool input_apply_player_command(uint16_t command, bool pressed, uint32_t* word12, uint16_t* words3) {
    int32_t player = input_command_player(command);
    if (player < 0) return false;
    uint32_t bit = 1u << kInputCommandBits[command - config_player_first_command(player)];
    if (player < 2) set_bit32(word12, bit << (kPadPlayer2Shift * player), pressed);
    else set_bit16(&words3[player - 2], bit, pressed);
    return true;
}

static void toggle_fullscreen() {
    if (!g_window) return;
    // SDL's desktop fullscreen flag includes the SDL_WINDOW_FULLSCREEN bit, so this test sees both
    // modes. The variable keeps the state before the switch, which is why the choices below look
    // inverted.
    bool fullscreen = (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(g_window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    g_config.fullscreen = fullscreen ? 0 : 1;
    g_config_dirty = 1;
    osd_show_toast(fullscreen ? "Window" : "Fullscreen", 2000);
}

// Slots are toasted as the keys and the menu count them: F1 is slot 1.
static void load_slot_from_key(int slot) {
    bool quick = slot == kSavestateQuickSlot;
    // Checked before loading so that an empty slot gets its own message instead of a load failure.
    if (!statemenu_slot_exists(slot)) {
        if (quick) osd_show_toast("Quick slot is empty", 2000);
        else osd_toast_slot_empty(slot + 1);
        return;
    }
    if (!savestate_slot_save_load(false, slot)) {
        const char* why = savestate_refusal_reason();
        if (quick) osd_toast_quick_load_failed(why);
        else osd_toast_slot_load_failed(slot + 1, why);
        return;
    }
    host_after_state_load();
    if (quick) osd_show_toast("Quick state loaded", 2000);
    else osd_toast_slot_loaded(slot + 1);
}

static void save_slot_from_key(int slot) {
    bool quick = slot == kSavestateQuickSlot;
    if (savestate_slot_save_load(true, slot)) {
        // Written only after the state itself was saved, so a failed save leaves the slot's
        // thumbnail alone.
        statemenu_write_thumbnail(slot);
        if (quick) osd_show_toast("Quick state saved", 2000);
        else osd_toast_slot_saved(slot + 1);
    } else if (const char* refusal = saves_refusal_toast()) {
        osd_show_toast(refusal, 2000);
    } else if (quick) {
        osd_show_toast("Quick save failed", 2000);
    } else {
        osd_toast_slot_save_failed(slot + 1);
    }
}

// Off, 1, 2 and 4 frames, then off again.
static void cycle_run_ahead() {
    int32_t n = g_config.run_ahead;
    // Values between the steps move up to the next one: 3 becomes 4, a negative value becomes 1,
    // and 4 or more goes to 0.
    g_config.run_ahead = n < 1 ? 1 : n < 2 ? 2 : n < 4 ? 4 : 0;
    g_config_dirty = 1;
    runahead_set_frames(g_config.run_ahead);
    char text[32];
    if (g_config.run_ahead == 0) snprintf(text, sizeof text, "Run-ahead off");
    else snprintf(text, sizeof text, "Run-ahead: %d frame%s", g_config.run_ahead, g_config.run_ahead == 1 ? "" : "s");
    osd_show_toast(text, 2000);
}

// A key press bound to a host command is the program's, with its chord's
// modifiers: the pads see none of them until they are let go. A key held
// down repeats: a step goes on with the press it took, and every other
// command waits for the next press (a held F2 would load its slot 25 times
// a second, a held Shift+F2 save over it as often). A key held before a
// modifier came stays the game's: its repeats with the modifier act for no
// chord.
void input_key_event(const SDL_KeyboardEvent& key) {
    const SDL_Keysym& k = key.keysym;
    uint16_t code = config_key_press_code(k.sym, k.mod);
    uint16_t command = code ? config_key_binding(code) : 0;
    if (key.type == SDL_KEYUP) {
        // Done before the binding is considered, because the key must go back to the pads even if
        // its code resolves to no command at release.
        input_let_go_key(k.scancode);
        if (command) input_dispatch_command(command, false);
        return;
    }
    if (!command) return;
    if (key.repeat) {
        bool step = command == kCmdVolumeUp || command == kCmdVolumeDown || command == kCmdWindowBigger ||
                    command == kCmdWindowSmaller;
        // Compares with the command stored by input_take_key at the press, so a repeat that now
        // resolves to another command does nothing.
        if (step && input_key_taken_by(k.scancode) == command) input_dispatch_command(command, true);
        return;
    }
    // Player commands are left untaken, since they are input for the game. Taking comes before
    // dispatch, so the key is already hidden from the pads when the command runs.
    if (input_command_player(command) < 0) input_take_key(k.scancode, command, code);
    input_dispatch_command(command, true);
}

void input_dispatch_command(uint16_t command, bool pressed) {
    if (command == 0) return;
    if (input_apply_player_command(command, pressed, &g_key_command_word, g_key_words_p3)) return;
    // Turbo lasts as long as the button is held, so it must be handled before releases are dropped
    // below.
    if (command == kCmdTurbo) {
        g_turbo = pressed;
        return;
    }
    if (!pressed) return;
    if (command >= kCmdLoad && command < kCmdLoad + kCmdStateSlots) {
        load_slot_from_key(command - kCmdLoad);
        return;
    }
    if (command >= kCmdSave && command < kCmdSave + kCmdStateSlots) {
        save_slot_from_key(command - kCmdSave);
        return;
    }
    switch (command) {
    case kCmdFullscreen: toggle_fullscreen(); break;
    case kCmdReset:
        host_console_reset();
        osd_show_toast("Reset", 2000);
        break;
    case kCmdPause:
        g_paused = !g_paused;
        g_pause_dimmed = false;
        break;
    case kCmdPauseDimmed:
        g_paused = !g_paused;
        // Dimming follows the new pause state, so this command also ends a plain pause, and
        // leaving the pause clears the dimming.
        g_pause_dimmed = g_paused;
        break;
    case kCmdWindowBigger: video_set_window_scale(+1); break;
    case kCmdWindowSmaller: video_set_window_scale(-1); break;
    case kCmdDisplayPerf: osd_toggle_fps(); break;
    case kCmdToggleRenderer:
        g_render_options ^= 1u;
        g_config.new_renderer = (uint8_t)(g_render_options & 1u);
        printf("New renderer = %x\n", g_render_options & 1u);
        osd_show_toast(g_render_options & 1u ? "PPU renderer: optimised" : "PPU renderer: reference", 2000);
        break;
    case kCmdToggleWidescreen:
        printf("Widescreen is a per-title presentation setting; this title has no widescreen picture.\n");
        osd_show_toast("No widescreen for this title", 2000);
        break;
    case kCmdVolumeUp: audio_step_volume(+1); break;
    case kCmdVolumeDown: audio_step_volume(-1); break;
    case kCmdSaveStateMenu: g_open_state_menu_request = 1; break;
    case kCmdRewind: g_open_rewind_request = 1; break;
    case kCmdScreenshot: video_request_screenshot(); break;
    case kCmdOpenLauncher:
        if (g_title_descriptor && g_title_descriptor->ingame_launcher) g_open_launcher_request = 1;
        break;
    case kCmdToggleVSync:
        // Any nonzero setting counts as on and becomes 0. The configuration changes first, then
        // the GL preference and the backend's optional hook are updated.
        g_config.vsync = g_config.vsync == 0 ? 1 : 0;
        g_config_dirty = 1;
        gl_set_vsync_preference(video_vsync_choice());
        if (g_backend_ops.apply_settings) g_backend_ops.apply_settings();
        osd_show_toast(g_config.vsync ? "VSync on" : "VSync off", 2000);
        break;
    case kCmdToggleFrameBlend:
        g_config.frame_blend = !g_config.frame_blend;
        g_config_dirty = 1;
        video_frame_blend_enable();
        osd_show_toast(g_config.frame_blend ? "Frame blending on" : "Frame blending off", 2000);
        break;
    case kCmdToggleRunAhead: cycle_run_ahead(); break;
    default: break;
    }
}
