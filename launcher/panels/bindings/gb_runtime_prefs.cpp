// The Game Boy runtime's runtime_prefs.ini: "keyboard.<input>.<slot>=key:N"
// or "=none" lines anywhere in the file, two keys per input, each key used
// by one slot only.
#include "launcher/panels/bindings/binding_file.h"
#include "launcher/panels/bindings/other_binds.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <string_view>

const char* const kGbInputNames[kGbInputs] = {"up", "down", "left", "right", "a", "b", "start", "select"};

namespace {

const int32_t kGbDefaults[kGbInputs][kGbSlots] = {{82, 26}, {81, 22}, {80, 4},  {79, 7},
                                                {29, 13}, {27, 14}, {40, 0},  {42, 229}};

GbKeyTable g_gb_table;
std::string g_gb_table_path;  // the file the table was read from; empty for none

bool gb_valid(int input, int slot) { return input >= 0 && input < kGbInputs && slot >= 0 && slot < kGbSlots; }

void gb_take_defaults() {
    for (int i = 0; i < kGbInputs; i++)
        for (int s = 0; s < kGbSlots; s++) g_gb_table.keys[i][s] = kGbDefaults[i][s];
}

bool gb_first_use(const char* path) {
    std::string wanted = path ? path : "";
    if (g_gb_table.loaded && g_gb_table_path == wanted) return false;
    gb_take_defaults();
    g_gb_table.loaded = 1;
    g_gb_table_path = wanted;
    if (path) gb_bindings_load(path);
    return true;
}

void gb_ensure_loaded(const char* path) {
    if (gb_first_use(path)) gb_bindings_dedupe();
}

// The input and slot a line names, with its value; false for other lines.
bool line_slot(std::string_view raw, int* input, int* slot, std::string_view* value) {
    std::string_view line = binding_skip_blanks(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view name = binding_cut_trailing(line.substr(0, eq));
    if (name.substr(0, 9) != "keyboard.") return false;
    name.remove_prefix(9);
    for (int i = 0; i < kGbInputs; i++) {
        std::string_view input_name = kGbInputNames[i];
        if (name.size() != input_name.size() + 2 || name.substr(0, input_name.size()) != input_name) continue;
        if (name[input_name.size()] != '.' || (name.back() != '0' && name.back() != '1')) continue;
        *input = i;
        *slot = name.back() - '0';
        *value = binding_cut_trailing(binding_skip_blanks(line.substr(eq + 1)));
        return true;
    }
    return false;
}

// The key a value gives: "none" 0, "key:N" N (0 when N is no key code);
// false for any other value, which leaves the slot as it was.
bool value_code(std::string_view value, int32_t* code) {
    if (value == "none") {
        *code = 0;
        return true;
    }
    if (value.substr(0, 4) != "key:") return false;
    if (!binding_leading_int(value.substr(4), code) || *code < 0 || *code >= SDL_NUM_SCANCODES) *code = 0;
    return true;
}

bool value_is(std::string_view value, int32_t code) {
    int32_t read;
    return value_code(value, &read) && read == code;
}

bool is_default(int input, int slot) { return g_gb_table.keys[input][slot] == kGbDefaults[input][slot]; }

// True when slot (a) should keep a shared key rather than slot (b).
bool keeps_before(int input_a, int slot_a, int input_b, int slot_b) {
    bool custom_a = !is_default(input_a, slot_a), custom_b = !is_default(input_b, slot_b);
    if (custom_a != custom_b) return custom_a;
    if (slot_a != slot_b) return slot_a < slot_b;
    return input_a < input_b;
}

}  // namespace

int32_t gb_key_get(const char* path, int input, int slot) {
    if (!gb_valid(input, slot)) return 0;
    gb_ensure_loaded(path);
    return g_gb_table.keys[input][slot];
}

void gb_key_set(const char* path, int input, int slot, int32_t code) {
    if (!gb_valid(input, slot) || code < 0 || code >= SDL_NUM_SCANCODES) return;
    gb_ensure_loaded(path);
    gb_key_clear_elsewhere(code, input, slot);
    g_gb_table.keys[input][slot] = code;
    if (path) gb_bindings_save(path);
}

void gb_bindings_reset(const char* path) {
    gb_first_use(path);
    gb_take_defaults();
    if (path) gb_bindings_save(path);
}

void gb_bindings_load(const char* path) {
    if (!path) return;
    BindingFile file = binding_file_read(path);
    for (const std::string& raw : file.lines) {
        int input, slot;
        std::string_view value;
        int32_t code;
        if (line_slot(raw, &input, &slot, &value) && value_code(value, &code)) g_gb_table.keys[input][slot] = code;
    }
}

// Every line naming a slot is replaced: the reader takes the last of them,
// so one left behind would undo the change.
void gb_bindings_save(const char* path) {
    if (!path) return;
    gb_ensure_loaded(path);  // never an empty table over the player's file
    BindingFile file = binding_file_read(path);
    if (!file.readable) return;
    bool placed[kGbInputs][kGbSlots] = {};
    auto text = [&](int input, int slot) {
        char line[64];
        int32_t code = g_gb_table.keys[input][slot];
        if (code)
            std::snprintf(line, sizeof line, "keyboard.%s.%d=key:%d", kGbInputNames[input], slot, code);
        else
            std::snprintf(line, sizeof line, "keyboard.%s.%d=none", kGbInputNames[input], slot);
        return binding_file_line(file, line);
    };
    for (std::string& raw : file.lines) {
        int input, slot;
        std::string_view value;
        if (!line_slot(raw, &input, &slot, &value)) continue;
        // A line that already reads as the key is left as it was written.
        if (!value_is(value, g_gb_table.keys[input][slot])) raw = text(input, slot);
        placed[input][slot] = true;
    }
    for (int i = 0; i < kGbInputs; i++)
        for (int s = 0; s < kGbSlots; s++)
            if (!placed[i][s]) file.lines.push_back(text(i, s));
    binding_file_write(path, file);
}

void gb_bindings_dedupe() {
    for (int input = 0; input < kGbInputs; input++) {
        for (int slot = 0; slot < kGbSlots; slot++) {
            int32_t code = g_gb_table.keys[input][slot];
            if (!code) continue;
            int keep_input = input, keep_slot = slot;
            for (int i = 0; i < kGbInputs; i++)
                for (int s = 0; s < kGbSlots; s++)
                    if (g_gb_table.keys[i][s] == code && keeps_before(i, s, keep_input, keep_slot)) {
                        keep_input = i;
                        keep_slot = s;
                    }
            gb_key_clear_elsewhere(code, keep_input, keep_slot);
        }
    }
}

void gb_key_clear_elsewhere(int32_t code, int input, int slot) {
    if (!code) return;
    for (int i = 0; i < kGbInputs; i++)
        for (int s = 0; s < kGbSlots; s++)
            if ((i != input || s != slot) && g_gb_table.keys[i][s] == code) g_gb_table.keys[i][s] = 0;
}
