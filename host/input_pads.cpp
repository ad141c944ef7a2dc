// Gamepads and raw joysticks: slots per player, button and axis handling,
// discovery at start-up and hot-plug events. SDL2 opens devices by index;
// the removal and motion events carry instance ids.
#include <SDL.h>

#include <cstdio>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/overlay.h"
#include "runtime/exec/title_descriptor.h"

// Assigns connected devices to player slots and turns their buttons and axes into commands and
// stick directions. Opening a device picks a free player and records its instance id in that
// player's slot; later events find the slot by that id and go to input_pad_button or
// input_pad_axis. Player commands change the pad words, while host commands go on to
// input_dispatch_command. A slot that goes away must have its held buttons released, or the words
// cleared, or its bits would stay pressed.
PadSlot g_pad_slots[kPadSlotCount];
// Holds an SDL instance id plus one for each player, so the zero it starts with means no
// preference.
int32_t g_preferred_device[kPadSlotCount] = {};
uint32_t g_pad_word = 0;
uint16_t g_pad_words_p3[6] = {};

// A negative joystick_id marks a slot as free. The joystick pointer is dropped without being
// closed, so a raw joystick has to be closed before this call.
static void clear_slot(PadSlot* slot) {
    *slot = PadSlot{};
    slot->joystick_id = -1;
}

void input_reset_slots() {
    for (PadSlot& slot : g_pad_slots) clear_slot(&slot);
}

// Negative ids are refused because free slots hold -1 and would otherwise match.
int input_find_pad_slot(int32_t joystick_id) {
    for (int i = 0; i < kPadSlotCount; i++)
        if (g_pad_slots[i].joystick_id == joystick_id && joystick_id >= 0) return i;
    return -1;
}

void input_pad_button(int slot_index, int button, bool pressed) {
    if (slot_index < 0 || slot_index >= kPadSlotCount || button < 0 || button >= kPadButtonCount) return;
    PadSlot* slot = &g_pad_slots[slot_index];
    uint32_t bit = 1u << button;
    // Repeated reports of the same state end here, such as a trigger sending many values above its
    // threshold. Past this point the state really changes, so the XOR below sets or clears
    // correctly.
    if (((slot->held & bit) != 0) == pressed) return;
    slot->held ^= bit;
    uint16_t command;
    uint32_t chord = 0;
    if (pressed) {
        // The binding index runs through one player's buttons after another's, and held already
        // includes this button. The command is remembered so that the release undoes what the
        // press did, even if other chord buttons have been let go since.
        command = config_pad_command(button + kPadButtonCount * slot->player, slot->held, &chord);
        slot->commands[button] = command;
    } else {
        command = slot->commands[button];
    }
    // Zero means an unbound button, or one whose command was withdrawn when the program took its
    // press.
    if (command == 0) return;
    if (input_apply_player_command(command, pressed, &g_pad_word, g_pad_words_p3)) return;
    // An open overlay holds back host commands only; player commands have already reached the pad
    // words.
    if (g_overlay_active) return;
    // A host command's chord takes the buttons held for it (Back is Select).
    if (pressed) input_take_pad_chord(slot_index, chord);
    input_dispatch_command(command, pressed);
}

void input_pad_axis(int slot_index, int axis, int16_t value) {
    if (slot_index < 0 || slot_index >= kPadSlotCount) return;
    PadSlot* slot = &g_pad_slots[slot_index];
    // Triggers act as buttons 15 and 16 with a gap between the thresholds: 16000 presses, below
    // 12000 releases, and 14000 keeps the present state, so a trigger resting near the edge does
    // not flicker.
    if (axis == 4 || axis == 5) {
        int button = axis == 4 ? 15 : 16;
        if (value >= 16000) input_pad_button(slot_index, button, true);
        else if (value < 12000) input_pad_button(slot_index, button, false);
        return;
    }
    if (axis != 0 && axis != 1) return;
    // An event carries one axis, so the other keeps its last value for working out the direction.
    if (axis == 0) slot->stick_x = value;
    else slot->stick_y = value;
    uint8_t direction = input_stick_direction(slot->stick_x, slot->stick_y, g_config.gamepad_deadzone);
    // A taken direction stays hidden until the stick leaves it. With 0x80 taken and the stick now
    // at 0xA0, taken stays 0x80 and only 0x20 is shown; back in the deadzone both become 0.
    slot->stick_taken &= direction;
    slot->stick_direction = direction & (uint8_t)~slot->stick_taken;
}

// Sends a release for each held button with a command, clearing its pad word bits or ending Turbo.
// It needs the slot's stored commands, so it must run before clear_slot.
static void release_held(int slot_index) {
    PadSlot* slot = &g_pad_slots[slot_index];
    for (int b = 0; b < kPadButtonCount; b++)
        if ((slot->held & (1u << b)) && slot->commands[b]) input_pad_button(slot_index, b, false);
}

int input_player_count() {
    int n = g_title_descriptor ? g_title_descriptor->max_players : 2;
    // Stays between 2 and kPadSlotCount: a title with one player still gets two slots, as does a
    // missing descriptor.
    return n <= 2 ? 2 : n > kPadSlotCount ? kPadSlotCount : n;
}

// True when the player prefers a different device that is connected now, which keeps the slot
// reserved for it. It is false when joystick_id is itself the preferred device.
bool input_joystick_attached(int player, int32_t joystick_id) {
    int32_t preferred = g_preferred_device[player] - 1;
    if (preferred < 0 || preferred == joystick_id) return false;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == preferred) return true;
    return false;
}

static bool player_free(int player) {
    return g_config.enable_gamepad[player] && g_pad_slots[player].joystick_id < 0;
}

// The player a newly opened pad serves, or -1.
static int choose_player(int32_t joystick_id, int sdl_player_index) {
    int count = input_player_count();
    // A free player who prefers this very device wins over the order below.
    for (int p = 0; p < count; p++)
        if (player_free(p) && g_preferred_device[p] - 1 == joystick_id) return p;
    // SDL's own player index is tried first, then 0 to 7. With two players and an SDL index of 3,
    // the bounds check rejects 3 and player 0 is tried next; an unset index of -1 is skipped
    // likewise.
    int candidates[9];
    candidates[0] = sdl_player_index;
    for (int i = 0; i < 8; i++) candidates[i + 1] = i;
    for (int c : candidates)
        if (c >= 0 && c < count && player_free(c) && !input_joystick_attached(c, joystick_id)) return c;
    return -1;
}

void input_open_pad(int device_index) {
    if (!SDL_IsGameController(device_index)) {
        input_open_raw_joystick(device_index);
        return;
    }
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (!pad) {
        printf("Could not open gamepad %d: %s\n", device_index, SDL_GetError());
        return;
    }
    int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // The self-test owns the pads while its virtual pad exists.
    if (input_find_pad_slot(id) >= 0 || (g_overlay_selftest_pad.joystick && !overlay_selftest_pad_is(id))) {
        // SDL counts how often a device is opened, so this gives back only the open just made and
        // a pad already in a slot keeps working.
        SDL_GameControllerClose(pad);
        return;
    }
    int player = choose_player(id, SDL_GameControllerGetPlayerIndex(pad));
    if (player < 0) return;
    const char* name = SDL_GameControllerName(pad);
    printf("Found controller '%s' assigning to player %d\n", name ? name : "(null)", player + 1);
    PadSlot* slot = &g_pad_slots[player];
    clear_slot(slot);
    slot->player = (uint8_t)player;
    slot->joystick_id = id;
}

void input_open_raw_joystick(int device_index) {
    // SDL announces a game controller as a joystick as well; leaving it to input_open_pad avoids
    // handling it twice.
    if (SDL_IsGameController(device_index)) return;
    SDL_Joystick* joystick = SDL_JoystickOpen(device_index);
    if (!joystick) {
        printf("Could not open raw joystick %d: %s\n", device_index, SDL_GetError());
        return;
    }
    int32_t id = SDL_JoystickInstanceID(joystick);
    if (input_find_pad_slot(id) >= 0 || (g_overlay_selftest_pad.joystick && !overlay_selftest_pad_is(id))) {
        SDL_JoystickClose(joystick);
        return;
    }
    int count = input_player_count();
    for (int p = 0; p < count; p++) {
        if (!player_free(p) || input_joystick_attached(p, id)) continue;
        PadSlot* slot = &g_pad_slots[p];
        clear_slot(slot);
        // The slot now owns the handle, which is closed on removal or at a rescan.
        slot->joystick = joystick;
        slot->raw = 1;
        slot->player = (uint8_t)p;
        slot->joystick_id = id;
        const char* name = SDL_JoystickName(joystick);
        printf("Found unmapped raw joystick '%s' assigning to player %d\n", name ? name : "(null)", p + 1);
        return;
    }
    SDL_JoystickClose(joystick);
}

static void print_joystick_lines(int count) {
    printf("[Gamepad] SDL reports %d joystick(s). enable_gamepad=[%d,%d,%d,%d,%d]\n", count,
           g_config.enable_gamepad[0], g_config.enable_gamepad[1], g_config.enable_gamepad[2],
           g_config.enable_gamepad[3], g_config.enable_gamepad[4]);
}

static void print_device_line(int index) {
    const char* name = SDL_JoystickNameForIndex(index);
    printf("[Gamepad]   #%d name=%s is_game_controller=%d\n", index, name ? name : "(null)",
           SDL_IsGameController(index) ? 1 : 0);
}

static void open_all_pads() {
    int count = SDL_NumJoysticks();
    print_joystick_lines(count);
    for (int i = 0; i < count; i++) {
        print_device_line(i);
        input_open_pad(i);
    }
    if (count <= 0)
        printf("[Gamepad] No joysticks detected. A controller can be plugged in at any time; it is picked up "
               "when it connects.\n");
}

void input_discover_pads() { open_all_pads(); }

void input_rescan_pads() {
    for (PadSlot& slot : g_pad_slots) {
        if (slot.raw && slot.joystick) SDL_JoystickClose(slot.joystick);
        // Slots must be empty before the devices are opened again, or input_find_pad_slot would
        // reject those still listed as duplicates.
        clear_slot(&slot);
    }
    // Clearing the slots sent no releases, so bits of buttons held at that moment are dropped
    // here.
    g_pad_word = 0;
    for (uint16_t& w : g_pad_words_p3) w = 0;
    open_all_pads();
}

bool input_handle_pad_event(const SDL_Event* event) {
    int slot;
    switch (event->type) {
    case SDL_JOYAXISMOTION:
        slot = input_find_pad_slot(event->jaxis.which);
        // SDL also sends joystick events for game controllers. The raw test leaves those to the
        // controller cases, so one movement is not handled twice.
        if (slot >= 0 && g_pad_slots[slot].raw) input_pad_axis(slot, event->jaxis.axis, event->jaxis.value);
        return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        slot = input_find_pad_slot(event->jbutton.which);
        // Buttons from 15 up are refused because input_pad_axis uses 15 and 16 for the triggers.
        if (slot >= 0 && g_pad_slots[slot].raw && event->jbutton.button < 15)
            input_pad_button(slot, event->jbutton.button, event->type == SDL_JOYBUTTONDOWN);
        return true;
    case SDL_JOYDEVICEADDED: input_open_raw_joystick(event->jdevice.which); return true;
    case SDL_JOYDEVICEREMOVED:
        slot = input_find_pad_slot(event->jdevice.which);
        if (slot >= 0 && g_pad_slots[slot].raw) {
            // The order counts: releases need the stored commands, and closing needs the pointer
            // that clear_slot wipes.
            release_held(slot);
            SDL_JoystickClose(g_pad_slots[slot].joystick);
            clear_slot(&g_pad_slots[slot]);
        }
        return true;
    case SDL_CONTROLLERAXISMOTION:
        slot = input_find_pad_slot(event->caxis.which);
        if (slot >= 0) input_pad_axis(slot, event->caxis.axis, event->caxis.value);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        slot = input_find_pad_slot(event->cbutton.which);
        if (slot >= 0 && event->cbutton.button < 15)
            input_pad_button(slot, event->cbutton.button, event->type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    case SDL_CONTROLLERDEVICEADDED: input_open_pad(event->cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        slot = input_find_pad_slot(event->cdevice.which);
        if (slot >= 0) {
            release_held(slot);
            clear_slot(&g_pad_slots[slot]);
        }
        return true;
    default: return false;
    }
}
