#include "launcher/launcher_catalogue.h"

#include <SDL.h>

#include <cstring>

#include "host/config_bindings.h"
#include "host/host_config.h"
#include "host/keybinds.h"

const char kLauncherDefaultTitle[] = "Super Nintendo";
const char kLauncherDefaultCaption[] = "Edición Nativa para PC";

namespace {

// Rows are tried in order and the first one with a match word inside the
// title text wins, so a longer name comes before the shorter ones it holds.
struct RomRow {
    const char* words[2];
    const char* names[10];  // the title's names, "rom.sfc", "rom.smc", null
};
const RomRow kRomRows[] = {
    {{"Lumen Drift", nullptr},
     {"lumen_drift.sfc", "lumen_drift.smc", "Lumen Drift.sfc", "Lumen Drift (USA).sfc", "rom.sfc", "rom.smc"}},
};
const char* const kFallbackNames[] = {"rom.sfc", "rom.smc"};

struct CaptionRow {
    const char* words[2];
    const char* caption;
};
const CaptionRow kCaptionRows[] = {
    {{"Lumen Drift", nullptr}, "Demo Original de Tessera"},
};

bool row_matches(const char* const* words, const char* title) {
    for (int i = 0; i < 2; i++)
        if (words[i] && std::strstr(title, words[i])) return true;
    return false;
}

// A control: controller buttons (bit N = keybinds.ini action slot N: a b x
// y l r start select up down left right), or a host command with the pad
// chord that stands for it.
struct ControlEntry {
    const char* action;
    uint16_t slots;
    uint16_t command;
    const char* pad_chord;  // for a command: its default gesture, else null
};
constexpr uint16_t kSlotA = 1 << 0, kSlotB = 1 << 1, kSlotX = 1 << 2, kSlotY = 1 << 3, kSlotL = 1 << 4,
                   kSlotR = 1 << 5, kSlotStart = 1 << 6, kSlotSelect = 1 << 7, kSlotDirections = 0xF00;

struct ControlSetRow {
    const char* words[2];
    ControlEntry entries[kLauncherControlRows];
};
const ControlSetRow kControlSetRows[] = {
    {{"Lumen Drift", nullptr},
     {{"Mover el sprite", kSlotDirections, 0, nullptr},
      {"Botones A / B", kSlotA | kSlotB, 0, nullptr},
      {"Botones X / Y", kSlotX | kSlotY, 0, nullptr},
      {"Botones L / R", kSlotL | kSlotR, 0, nullptr},
      {"Start / Select", kSlotStart | kSlotSelect, 0, nullptr},
      {"Pantalla completa", 0, kCmdFullscreen, nullptr},
      {"Menú de partidas guardadas", 0, kCmdSaveStateMenu, nullptr},
      {"Rebobinar", 0, kCmdRewind, "Back + R3"}}},
};
const ControlEntry kDefaultControlSet[kLauncherControlRows] = {
    {"Cruceta", kSlotDirections, 0, nullptr},
    {"Botones A / B", kSlotA | kSlotB, 0, nullptr},
    {"Botones X / Y", kSlotX | kSlotY, 0, nullptr},
    {"Botones L / R", kSlotL | kSlotR, 0, nullptr},
    {"Start / Select", kSlotStart | kSlotSelect, 0, nullptr},
    {"Pantalla completa", 0, kCmdFullscreen, nullptr},
    {"Menú de partidas guardadas", 0, kCmdSaveStateMenu, nullptr},
    {"Rebobinar", 0, kCmdRewind, "Back + R3"},
};

// Pad buttons 0..16 by the face positions an SNES pad has.
const char* const kPadButtonLabels[kPadButtonsPerPlayer] = {
    "A (Cruz)",  "B (Círculo)", "X (Cuadrado)", "Y (Triángulo)", "Back", "Guía",
    "Start", "L3", "R3", "LB (L1)", "RB (R1)", "Cruceta", "Cruceta", "Cruceta", "Cruceta",
    "LT (L2)", "RT (R2)"};
// The player command (Up, Down, Left, Right, Select, Start, A, B, X, Y, L,
// R) of each keybinds.ini action slot.
const uint8_t kSlotCommand[kKeybindActions] = {6, 7, 8, 9, 10, 11, 5, 4, 0, 1, 2, 3};

void append_once(std::string* text, const std::string& part) {
    if (part.empty() || text->find(part) != std::string::npos) return;
    if (!text->empty()) *text += " / ";
    *text += part;
}

// A pad binding as the player presses it: the held buttons, then the button.
std::string chord_text(const PadChord& chord) {
    std::string text;
    for (int b = 0; b < kPadButtonsPerPlayer; b++)
        if (chord.held_mask & (1u << b)) text += std::string(kPadButtonLabels[b]) + " + ";
    return text + kPadButtonLabels[chord.button];
}

// The row as the game will read the keys: keybinds.ini for the buttons
// (g_keybinds), the [KeyMap] and [GamepadMap] bindings for the rest.
LauncherControlRow describe(const ControlEntry& e) {
    LauncherControlRow row{e.action, "", ""};
    for (int slot = 0; slot < kKeybindActions; slot++) {
        if (!(e.slots & (1u << slot))) continue;
        int32_t key = g_keybinds[0][slot];
        append_once(&row.keyboard, key ? SDL_GetScancodeName((SDL_Scancode)key) : "");
        for (const PadChord& chord : config_pad_chords_of_command(0, (uint16_t)(kCmdControls + kSlotCommand[slot])))
            append_once(&row.gamepad, chord_text(chord));
    }
    // The left stick moves like the D-pad.
    if ((e.slots & kSlotDirections) == kSlotDirections) row.gamepad += " o stick izquierdo";
    if (e.command) {
        row.keyboard.clear();
        for (uint16_t key : config_keys_of_command(e.command)) append_once(&row.keyboard, config_key_code_text(key));
        row.gamepad.clear();
        for (const PadChord& chord : config_pad_chords_of_command(0, e.command))
            append_once(&row.gamepad, chord_text(chord));
        if (e.command == kCmdRewind)
            append_once(&row.gamepad, g_config.rewind_gesture[0] ? g_config.rewind_gesture : e.pad_chord);
    }
    if (row.keyboard.empty()) row.keyboard = "—";
    if (row.gamepad.empty()) row.gamepad = "—";
    return row;
}

}  // namespace

const char* const* launcher_rom_candidates(const char* title, int* count) {
    for (const RomRow& row : kRomRows) {
        if (!title || !row_matches(row.words, title)) continue;
        int n = 0;
        while (row.names[n]) n++;
        *count = n;
        return row.names;
    }
    *count = 2;
    return kFallbackNames;
}

void launcher_control_set(const char* title, const char* keybinds_path, LauncherControlRow out[kLauncherControlRows]) {
    input_keybinds_read(keybinds_path);
    const ControlEntry* entries = kDefaultControlSet;
    for (const ControlSetRow& row : kControlSetRows)
        if (title && row_matches(row.words, title)) {
            entries = row.entries;
            break;
        }
    for (int i = 0; i < kLauncherControlRows; i++) out[i] = describe(entries[i]);
}

const char* launcher_caption_for(const char* title) {
    for (const CaptionRow& row : kCaptionRows)
        if (title && row_matches(row.words, title)) return row.caption;
    return kLauncherDefaultCaption;
}
