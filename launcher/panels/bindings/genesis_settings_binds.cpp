// The Genesis runtime's settings.ini: sections [input.p1] to [input.p4] with
// "key.<input> = <scancode>" and "pad.<input> = button:N | axis:N:± | none".
// Only those lines are the launcher's; the rest of the file is the runtime's.
#include "launcher/panels/bindings/binding_file.h"
#include "launcher/panels/bindings/other_binds.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

const char* const kGenesisInputNames[kGenesisInputs] = {"Up", "Down", "Left", "Right", "A", "B",
                                                        "C",  "Start", "X",   "Y",     "Z", "Mode"};

namespace {

const int32_t kGenesisDefaultKeys[2][kGenesisInputs] = {
    {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42},
    {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56},
};
const int32_t kGenesisDefaultButtons[kGenesisInputs] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

GenesisBindingTable g_genesis_table;
std::string g_genesis_table_path;  // the file the table was read from

const char* genesis_resolved_path(const char* path) { return path && path[0] ? path : "settings.ini"; }

void genesis_ensure_loaded(const char* path) {
    if (g_genesis_table.loaded && g_genesis_table_path == genesis_resolved_path(path)) return;
    for (int p = 0; p < kGenesisPlayers; p++) genesis_bindings_defaults(p);
    g_genesis_table.loaded = 1;
    g_genesis_table_path = genesis_resolved_path(path);
    genesis_bindings_load(path);
}

bool genesis_valid(int player, int input) {
    return player >= 0 && player < kGenesisPlayers && input >= 0 && input < kGenesisInputs;
}

// What one line of the file is, as both the reader and the rewrite see it.
struct IniLine {
    enum Kind { kOther, kSection, kEntry } kind;
    std::string_view name;  // section name, or entry name trimmed
    std::string_view value;  // entry value trimmed
};

IniLine classify(std::string_view raw) {
    std::string_view line = binding_cut_trailing(binding_skip_blanks(raw));
    if (line.empty() || line[0] == '#' || line[0] == ';') return {IniLine::kOther, {}, {}};
    if (line[0] == '[') {
        size_t close = line.find(']');
        if (close == std::string_view::npos) return {IniLine::kOther, {}, {}};
        return {IniLine::kSection, line.substr(1, close - 1), {}};
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {IniLine::kOther, {}, {}};
    return {IniLine::kEntry, binding_cut_trailing(binding_skip_blanks(line.substr(0, eq))),
            binding_cut_trailing(binding_skip_blanks(line.substr(eq + 1)))};
}

// 0..3 for "input.p1" to "input.p4", else -1.
int section_player(std::string_view name) {
    if (name.size() == 8 && name.substr(0, 7) == "input.p" && name[7] >= '1' && name[7] <= '4') return name[7] - '1';
    return -1;
}

int input_index(std::string_view name) {
    for (int i = 0; i < kGenesisInputs; i++)
        if (name == kGenesisInputNames[i]) return i;
    return -1;
}

int32_t key_code(std::string_view value) {
    int32_t code = 0;
    if (!binding_leading_int(value, &code) || code < 0 || code >= SDL_NUM_SCANCODES) return 0;
    return code;
}

GenesisPadBinding pad_binding(std::string_view value) {
    GenesisPadBinding pad = {kGenesisPadNone, 0, 0};
    int32_t index = 0;
    if (value.substr(0, 7) == "button:") {
        if (binding_leading_int(value.substr(7), &index) && index >= 0) pad = {kGenesisPadButton, index, 0};
    } else if (value.substr(0, 5) == "axis:") {
        if (binding_leading_int(value.substr(5), &index) && index >= 0) {
            size_t last = value.rfind(':');
            bool minus = last + 1 < value.size() && value[last + 1] == '-';
            pad = {kGenesisPadAxis, index, minus ? -1 : 1};
        }
    }
    return pad;
}

// A player's section has 24 lines of the launcher's, keys first.
constexpr int kManagedLines = 2 * kGenesisInputs;

// Their names, "key.Up" to "pad.Mode", made once: every rewrite compares
// each line of the file with them.
const std::string* managed_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* prefix : {"key.", "pad."})
            for (const char* input : kGenesisInputNames) out.push_back(std::string(prefix) + input);
        return out;
    }();
    return names.data();
}

// The line that holds the table's binding for one of them.
std::string managed_text(int player, int managed) {
    char text[96];
    if (managed < kGenesisInputs) {
        std::snprintf(text, sizeof text, "key.%s = %d", kGenesisInputNames[managed], g_genesis_table.keys[player][managed]);
        return text;
    }
    int input = managed - kGenesisInputs;
    const GenesisPadBinding& pad = g_genesis_table.pads[player][input];
    if (pad.kind == kGenesisPadButton)
        std::snprintf(text, sizeof text, "pad.%s = button:%d", kGenesisInputNames[input], pad.index);
    else if (pad.kind == kGenesisPadAxis)
        std::snprintf(text, sizeof text, "pad.%s = axis:%d:%c", kGenesisInputNames[input], pad.index,
                      pad.sign < 0 ? '-' : '+');
    else
        std::snprintf(text, sizeof text, "pad.%s = none", kGenesisInputNames[input]);
    return text;
}

// True when a line's value already reads as the table's binding: such a
// line is left as the player wrote it.
bool holds_value(int player, int managed, std::string_view value) {
    if (managed < kGenesisInputs) return key_code(value) == g_genesis_table.keys[player][managed];
    GenesisPadBinding read = pad_binding(value), want = g_genesis_table.pads[player][managed - kGenesisInputs];
    return read.kind == want.kind && read.index == want.index && read.sign == want.sign;
}

bool is_blank_line(const std::string& line) { return binding_cut_trailing(binding_skip_blanks(line)).empty(); }

}  // namespace

void genesis_bindings_defaults(int player) {
    if (player < 0 || player >= kGenesisPlayers) return;
    for (int i = 0; i < kGenesisInputs; i++) {
        g_genesis_table.keys[player][i] = player < 2 ? kGenesisDefaultKeys[player][i] : 0;
        g_genesis_table.pads[player][i] = {kGenesisPadButton, kGenesisDefaultButtons[i], 0};
    }
}

void genesis_bindings_load(const char* path) {
    BindingFile file = binding_file_read(genesis_resolved_path(path));
    int player = -1;
    for (const std::string& raw : file.lines) {
        IniLine line = classify(raw);
        if (line.kind == IniLine::kSection) player = section_player(line.name);
        if (line.kind != IniLine::kEntry || player < 0) continue;
        if (line.name.substr(0, 4) == "key.") {
            int input = input_index(line.name.substr(4));
            if (input >= 0) g_genesis_table.keys[player][input] = key_code(line.value);
        } else if (line.name.substr(0, 4) == "pad.") {
            int input = input_index(line.name.substr(4));
            if (input >= 0) g_genesis_table.pads[player][input] = pad_binding(line.value);
        }
    }
}

int32_t genesis_key_get(const char* path, int player, int input) {
    if (!genesis_valid(player, input)) return 0;
    genesis_ensure_loaded(path);
    return g_genesis_table.keys[player][input];
}

void genesis_pad_get(const char* path, int player, int input, int32_t* kind, int32_t* index, int32_t* sign) {
    GenesisPadBinding pad = {kGenesisPadNone, 0, 0};
    if (genesis_valid(player, input)) {
        genesis_ensure_loaded(path);
        pad = g_genesis_table.pads[player][input];
    }
    if (kind) *kind = pad.kind;
    if (index) *index = pad.index;
    if (sign) *sign = pad.sign;
}

void genesis_key_set(const char* path, int player, int input, int32_t code) {
    if (!genesis_valid(player, input) || code < 0 || code >= SDL_NUM_SCANCODES) return;
    genesis_ensure_loaded(path);
    g_genesis_table.keys[player][input] = code;
    genesis_bindings_save(path, player);
}

void genesis_pad_set(const char* path, int player, int input, int32_t kind, int32_t index, int32_t sign) {
    if (!genesis_valid(player, input)) return;
    GenesisPadBinding pad = {kGenesisPadNone, 0, 0};
    if (kind == kGenesisPadButton || kind == kGenesisPadAxis) {
        if (index < 0) return;
        pad = {kind, index, kind == kGenesisPadAxis ? (sign < 0 ? -1 : 1) : 0};
    } else if (kind != kGenesisPadNone) {
        return;
    }
    genesis_ensure_loaded(path);
    g_genesis_table.pads[player][input] = pad;
    genesis_bindings_save(path, player);
}

void genesis_bindings_reset_player(const char* path, int player) {
    genesis_ensure_loaded(path);
    if (player < 0 || player >= kGenesisPlayers) return;
    genesis_bindings_defaults(player);
    genesis_bindings_save(path, player);
}

// Every [input.pN] section of the player is searched, as the reader takes
// the last value it meets: a line left behind in a repeated section would
// win over the one written.
void genesis_bindings_save(const char* path, int player) {
    if (player < 0 || player >= kGenesisPlayers) return;
    genesis_ensure_loaded(path);  // never an empty table over the player's file
    path = genesis_resolved_path(path);
    BindingFile file = binding_file_read(path);
    if (!file.readable) return;
    const std::string* names = managed_names();
    bool placed[kManagedLines] = {};
    int first_start = -1, first_end = -1;  // the first section: its first line and one past its last
    int current = -1;
    for (size_t i = 0; i < file.lines.size(); i++) {
        IniLine line = classify(file.lines[i]);
        if (line.kind == IniLine::kSection) {
            if (current == player && first_end < 0) first_end = (int)i;
            current = section_player(line.name);
            if (current == player && first_start < 0) first_start = (int)i + 1;
            continue;
        }
        if (line.kind != IniLine::kEntry || current != player) continue;
        for (int w = 0; w < kManagedLines; w++) {
            if (line.name != names[w]) continue;
            placed[w] = true;
            // The line's views die with it: nothing may read them after this.
            if (!holds_value(player, w, line.value)) file.lines[i] = binding_file_line(file, managed_text(player, w));
            break;
        }
    }
    if (first_start >= 0 && first_end < 0) first_end = (int)file.lines.size();

    if (first_start < 0) {
        if (!file.lines.empty() && !is_blank_line(file.lines.back())) file.lines.push_back(binding_file_line(file, ""));
        char header[16];
        std::snprintf(header, sizeof header, "[input.p%d]", player + 1);
        file.lines.push_back(binding_file_line(file, header));
        for (int w = 0; w < kManagedLines; w++) file.lines.push_back(binding_file_line(file, managed_text(player, w)));
    } else {
        // Missing lines go after the section's last non-blank line; blank
        // lines at its end stay after them.
        int at = first_end;
        while (at > first_start && is_blank_line(file.lines[at - 1])) at--;
        for (int w = 0; w < kManagedLines; w++) {
            if (placed[w]) continue;
            file.lines.insert(file.lines.begin() + at, binding_file_line(file, managed_text(player, w)));
            at++;
        }
    }
    binding_file_write(path, file);
}

int genesis_action_index(const char* name) { return name ? input_index(name) : -1; }

char* genesis_trim(char* text) {
    if (!text) return text;
    std::string_view trimmed = binding_cut_trailing(binding_skip_blanks(text));
    char* start = text + (trimmed.data() - text);
    start[trimmed.size()] = 0;
    return start;
}
