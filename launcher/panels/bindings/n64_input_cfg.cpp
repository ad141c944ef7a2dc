// input.cfg of the N64 runtime: "<dev>.<input>.<slot>=<field>" lines for the
// keyboard and the gamepad that all pads share.
#include "launcher/panels/bindings/binding_file.h"
#include "launcher/panels/bindings/other_binds.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// Keeps one table of keyboard and pad bindings, two slots for each input, and translates it to and
// from text lines. Get, set, reset and save first make sure the table belongs to the path they are
// given, loading it if not. A load starts from the defaults and lays the file's lines over them;
// set and reset change the table and save at once. A save merges the table into the lines the file
// has at that moment. Labels for display are made from a kind and value alone, without the table.
const char* const kN64InputNames[kN64Inputs] = {
    "A",         "B",          "Z",       "START",    "DPAD_UP",    "DPAD_DOWN",  "DPAD_LEFT",  "DPAD_RIGHT", "L",
    "R",         "C_UP",       "C_DOWN",  "C_LEFT",   "C_RIGHT",    "STICK_UP",   "STICK_DOWN", "STICK_LEFT",
    "STICK_RIGHT"};

namespace {

const char* const kDeviceNames[kN64Devices] = {"kb", "pad"};
// Field prefixes of kinds 1 to 7.
const char* const kKindPrefixes[8] = {nullptr, "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

constexpr N64Binding kNone = {kN64BindNone, -1};
constexpr N64Binding key(int32_t code) { return {kN64BindKey, code}; }
constexpr N64Binding button(int32_t n) { return {kN64BindButton, n}; }
constexpr N64Binding axis_plus(int32_t n) { return {kN64BindAxisPlus, n}; }
constexpr N64Binding axis_minus(int32_t n) { return {kN64BindAxisMinus, n}; }

// Rows follow kDeviceNames and kN64InputNames by position, so neither list can be reordered alone.
// The third pair of the pad block is Z, on axis_plus(4) and axis_plus(5), which n64_binding_label
// shows as LT and RT.
const N64Binding kN64DefaultBindings[kN64Devices][kN64Inputs][kN64Slots] = {
    {{key(27), kNone}, {key(29), kNone}, {key(225), key(44)}, {key(40), key(88)}, {key(82), kNone},
     {key(81), kNone}, {key(80), kNone}, {key(79), kNone}, {key(20), kNone}, {key(8), kNone},
     {key(12), kNone}, {key(14), kNone}, {key(13), kNone}, {key(15), kNone}, {key(26), kNone},
     {key(22), kNone}, {key(4), kNone}, {key(7), kNone}},
    {{button(0), kNone}, {button(1), kNone}, {axis_plus(4), axis_plus(5)}, {button(6), kNone},
     {button(11), kNone}, {button(12), kNone}, {button(13), kNone}, {button(14), kNone},
     {button(9), kNone}, {button(10), kNone}, {axis_minus(3), kNone}, {axis_plus(3), kNone},
     {axis_minus(2), kNone}, {axis_plus(2), kNone}, {axis_minus(1), kNone}, {axis_plus(1), kNone},
     {axis_minus(0), kNone}, {axis_plus(0), kNone}}};

const char* const kHeader[] = {
    "# Brambleton input bindings - managed by the launcher's",
    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>",
    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)",
    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none",
};

N64BindingTable g_n64_table;
std::string g_n64_table_path;  // the file the table was read from

const char* n64_resolved_path(const char* path) { return path && path[0] ? path : "input.cfg"; }

void n64_ensure_loaded(const char* path) {
    // One table serves all paths: asking for another path replaces its contents. Paths are
    // compared as text, so "./input.cfg" and "input.cfg" count as two files and cause a reload.
    if (!g_n64_table.loaded || g_n64_table_path != n64_resolved_path(path)) n64_input_cfg_load(path);
}

struct LineKey {
    int device, input, slot;
};

// The binding a line names, with its field text; false for every line the
// reader skips for its name (comments, other devices, inputs and slots).
bool line_key(std::string_view line, LineKey* key, std::string_view* field) {
    // A comment needs its # in the first column. Names are matched exactly, so a line indented by
    // a space is skipped as well.
    if (line.empty() || line[0] == '#') return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view name = line.substr(0, eq);
    // The outer dots split the name: "kb.DPAD_UP.1" has them at 2 and 10, giving "kb", the seven
    // characters "DPAD_UP", and "1". A name with a single dot is refused.
    size_t first = name.find('.'), last = name.rfind('.');
    if (first == std::string_view::npos || first == last) return false;
    std::string_view device = name.substr(0, first), input = name.substr(first + 1, last - first - 1);
    key->device = -1;
    for (int d = 0; d < kN64Devices; d++)
        if (device == kDeviceNames[d]) key->device = d;
    key->input = -1;
    for (int i = 0; i < kN64Inputs; i++)
        if (input == kN64InputNames[i]) key->input = i;
    int32_t slot;
    if (key->device < 0 || key->input < 0 || !binding_leading_int(name.substr(last + 1), &slot)) return false;
    if (slot != 0 && slot != 1) return false;
    key->slot = slot;
    *field = line.substr(eq + 1);
    return true;
}

// "none" has no colon and fails here, so callers that accept it must test for it first. "axis-:3"
// splits into the prefix "axis-", which is kind 4, and the value 3; the direction lies in the
// kind.
bool parse_field(std::string_view text, N64Binding* out) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    int32_t value;
    if (!binding_leading_int(text.substr(colon + 1), &value)) return false;
    std::string_view prefix = text.substr(0, colon);
    // Starts at 1 because entry 0 is null and must not be compared as text. The index of the match
    // is the kind.
    for (int32_t kind = 1; kind < 8; kind++) {
        if (prefix == kKindPrefixes[kind]) {
            *out = {kind, value};
            return true;
        }
    }
    return false;
}

std::string_view strip_line_end(std::string_view line) {
    size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) n--;
    return line.substr(0, n);
}

std::string binding_line(int device, int input, int slot) {
    // Device 1, input 2, slot 1 with its default gives "pad.Z.1=axis+:5". Kinds outside 1 to 7 are
    // written as "none", which also keeps the prefix lookup within its table.
    const N64Binding& b = g_n64_table.bindings[device][input][slot];
    char text[96];
    if (b.kind >= 1 && b.kind <= 7)
        std::snprintf(text, sizeof text, "%s.%s.%d=%s:%d", kDeviceNames[device], kN64InputNames[input], slot,
                      kKindPrefixes[b.kind], b.value);
    else
        std::snprintf(text, sizeof text, "%s.%s.%d=none", kDeviceNames[device], kN64InputNames[input], slot);
    return text;
}

}  // namespace

void n64_input_cfg_load(const char* path) {
    path = n64_resolved_path(path);
    // Defaults go in first, so inputs the file does not mention, or a file that gives no lines,
    // still have bindings.
    std::memcpy(g_n64_table.bindings, kN64DefaultBindings, sizeof kN64DefaultBindings);
    g_n64_table.loaded = 1;
    g_n64_table_path = path;
    BindingFile file = binding_file_read(path);
    for (const std::string& raw : file.lines) {
        std::string_view line = strip_line_end(raw);
        LineKey key;
        std::string_view field;
        if (!line_key(line, &key, &field)) continue;
        N64Binding binding = kNone;
        // A field that does not parse leaves the slot as it was, unlike "none", which clears it.
        if (field != "none" && !parse_field(field, &binding)) continue;
        N64Binding* slots = g_n64_table.bindings[key.device][key.input];
        // A slot 0 line also clears slot 1: "kb.Z.0=key:27" alone leaves Z with one key, and its
        // second default, 44, is gone.
        slots[key.slot] = binding;
        // Slot 1 counts only when its line follows slot 0's.
        if (key.slot == 0) slots[1] = kNone;
    }
}

void n64_input_cfg_get(const char* path, int device, int input, int slot, int32_t* kind, int32_t* value) {
    // Filled before the range check, so a refused call still returns an unbound result. Either
    // pointer may be null.
    if (kind) *kind = kN64BindNone;
    if (value) *value = -1;
    if (device < 0 || device >= kN64Devices || input < 0 || input >= kN64Inputs || slot < 0 || slot >= kN64Slots)
        return;
    n64_ensure_loaded(path);
    const N64Binding& b = g_n64_table.bindings[device][input][slot];
    if (kind) *kind = b.kind;
    if (value) *value = b.value;
}

void n64_input_cfg_set(const char* path, int device, int input, int slot, int32_t kind, int32_t value) {
    if (device < 0 || device >= kN64Devices || input < 0 || input >= kN64Inputs || slot < 0 || slot >= kN64Slots)
        return;
    if (kind < kN64BindNone || kind > kN64BindJoyAxisMinus) return;
    if (kind != kN64BindNone && value < 0) return;
    if (kind == kN64BindKey && (value < 1 || value >= SDL_NUM_SCANCODES)) return;
    n64_ensure_loaded(path);
    // Unbinding ignores the value passed in and stores -1. The other slot is not touched, unlike
    // when a slot 0 line is loaded.
    g_n64_table.bindings[device][input][slot] = kind == kN64BindNone ? kNone : N64Binding{kind, value};
    n64_input_cfg_save(path);
}

void n64_input_cfg_reset_device(const char* path, int device) {
    if (device < 0 || device >= kN64Devices) return;
    n64_ensure_loaded(path);
    std::memcpy(g_n64_table.bindings[device], kN64DefaultBindings[device], sizeof kN64DefaultBindings[device]);
    n64_input_cfg_save(path);
}

// Every binding is written, "none" included, so a slot left unbound stays
// unbound instead of reading back as its default. The lines of each input
// are written together where its first line stood, slot 0 before slot 1;
// every other line stays where it was.
void n64_input_cfg_save(const char* path) {
    n64_ensure_loaded(path);  // never an empty table over the player's file
    path = n64_resolved_path(path);
    BindingFile file = binding_file_read(path);
    // A file that could not be read is not written over; the change stays in the table.
    if (!file.readable) return;
    std::vector<std::string> lines;
    // The most lines a save can produce: the old ones, the header, and 2 * 18 * 2 = 72 bindings.
    lines.reserve(file.lines.size() + sizeof kHeader / sizeof kHeader[0] + kN64Devices * kN64Inputs * kN64Slots);
    if (file.lines.empty())
        for (const char* text : kHeader) lines.push_back(text);
    bool written[kN64Devices][kN64Inputs] = {};
    auto write_input = [&](int device, int input) {
        for (int slot = 0; slot < kN64Slots; slot++)
            lines.push_back(binding_file_line(file, binding_line(device, input, slot)));
        written[device][input] = true;
    };
    for (std::string& raw : file.lines) {
        LineKey key;
        std::string_view field;
        // The first line of an input brings out both of its slots from the table, and its later
        // lines are dropped. With "kb.A.1" ahead of "kb.A.0", both are written at the first line,
        // slot 0 leading, because a load would otherwise clear slot 1 again.
        if (!line_key(strip_line_end(raw), &key, &field)) {
            lines.push_back(std::move(raw));
        } else if (!written[key.device][key.input]) {
            write_input(key.device, key.input);
        }
    }
    // Inputs the file had no line for go at the end, in table order.
    for (int device = 0; device < kN64Devices; device++)
        for (int input = 0; input < kN64Inputs; input++)
            if (!written[device][input]) write_input(device, input);
    file.lines = std::move(lines);
    binding_file_write(path, file);
}

int n64_binding_parse(const char* text, N64Binding* out) {
    if (!text) return 0;
    N64Binding parsed;
    // On failure out keeps its old contents; a null out just tests the text.
    if (!parse_field(text, &parsed)) return 0;
    if (out) *out = parsed;
    return 1;
}

void n64_binding_label(int32_t kind, int32_t value, char* out, size_t capacity) {
    // With no room even for the terminator nothing can be written; longer labels are cut to fit.
    if (!out || capacity == 0) return;
    static const char* const kButtons[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",
                                             "Start", "L3", "R3",    "LB",         "RB",         "D-Pad Up",
                                             "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    static const char* const kAxesPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down",
                                             "LT", "RT"};
    static const char* const kAxesMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    switch (kind) {
        case kN64BindKey: {
            // The range is checked before the cast and the lookup. Codes outside it, and those SDL
            // has no name for, show their number, as in "Key 600".
            const char* name = value > 0 && value < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)value) : "";
            if (name && name[0])
                std::snprintf(out, capacity, "%s", name);
            else
                std::snprintf(out, capacity, "Key %d", value);
            return;
        }
        case kN64BindButton:
            // The bound must match the length of kButtons; a number of 15 or more shows as plain
            // "Button".
            std::snprintf(out, capacity, "%s", value >= 0 && value < 15 ? kButtons[value] : "Button");
            return;
        case kN64BindAxisPlus:
            std::snprintf(out, capacity, "%s", value >= 0 && value < 6 ? kAxesPlus[value] : "Axis+");
            return;
        case kN64BindAxisMinus:
            std::snprintf(out, capacity, "%s", value >= 0 && value < 6 ? kAxesMinus[value] : "Axis-");
            return;
        case kN64BindJoyButton: std::snprintf(out, capacity, "Btn %d", value); return;
        case kN64BindJoyAxisPlus: std::snprintf(out, capacity, "Axis %d+", value); return;
        case kN64BindJoyAxisMinus: std::snprintf(out, capacity, "Axis %d-", value); return;
        // Unbound and unknown kinds share one placeholder, so the caller gets text for them too.
        default: std::snprintf(out, capacity, "%s", "\xE2\x80\x94"); return;
    }
}
