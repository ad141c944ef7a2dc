/*
 * Produces the text of a default config.ini. A title's own text, when set and not empty, replaces
 * everything; otherwise the text is put together from the settings table, the key map rows and the
 * fixed pad lists here. Taking names and values from the tables keeps the file in step with them.
 */
#include "host/config_grammar.h"
#include "host/config_key_map.h"
#include "host/config_settings.h"
#include "host/host_config.h"

#include <string>

namespace {

const char* g_title_default_text;

// [KeyMap]'s comment and the commands it lists, in its order, each with
// its built-in keys.
const char kKeyMapHead[] =
    "# This section is for system-level shortcuts (save/load state,\n"
    "# fullscreen, pause, etc.). The 12 SNES controller buttons live\n"
    "# in keybinds.ini next to the executable.\n";

// One id stands for its whole row, so kCmdLoad brings the keys of every load slot. Each id listed
// must belong to a row that has keys, as built_in_text uses both unchecked.
constexpr uint16_t kKeyMapCommands[] = {
    kCmdFullscreen,     kCmdReset,         kCmdPause,    kCmdPauseDimmed, kCmdTurbo,
    kCmdWindowBigger,   kCmdWindowSmaller, kCmdVolumeUp, kCmdVolumeDown,  kCmdDisplayPerf,
    kCmdToggleRenderer, kCmdSaveStateMenu, kCmdRewind,   kCmdLoad,        kCmdSave,
};

// [GamepadMap]'s pad lists, which are bindings rather than settings.
const char kPadLists[] =
    "# Default Xbox-layout mapping. Order matches kKeys_Controls:\n"
    "#   Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R\n"
    "# Edit + restart to rebind. Shoulder = L1/Lb (top), trigger = L2.\n"
    "Controls =   DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
    "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n";

// The section's settings that the generated file holds, at their defaults.
void append_settings(std::string* out, int section) {
    HostConfig defaults;
    config_settings_set_defaults(&defaults);
    for (int i = 0; i < kConfigSettingCount; i++) {
        const ConfigSetting& s = kConfigSettings[i];
        // default_text decides: 0 leaves the setting out of the file, and 2 also puts a blank line
        // after it.
        if (s.section != section || !s.default_text) continue;
        if (s.comment) *out += s.comment;
        *out += std::string(s.key) + " = " + config_setting_format(s, defaults) + "\n";
        if (s.default_text == 2) *out += "\n";
    }
}

std::string built_in_text(bool alt_state_keys) {
    std::string out;
    for (int section : {kConfigSectionGeneral, kConfigSectionGraphics, kConfigSectionSound}) {
        out += std::string("[") + config_section_name(section) + "]\n";
        append_settings(&out, section);
    }
    out += "[KeyMap]\n";
    out += kKeyMapHead;
    for (uint16_t command : kKeyMapCommands) {
        const KeyMapRow& row = *config_key_map_row_of(command);
        // With the alternative keys the menu and rewind take F7 and F8, and load slots 7 and 8
        // move to F11 and F12. Rows without an alternative keep their usual keys.
        const char* keys = alt_state_keys && row.alt_state_keys ? row.alt_state_keys : row.keys;
        out += std::string(row.name) + " = " + keys + "\n";
    }
    out += "\n";
    out += "[GamepadMap]\n";
    append_settings(&out, kConfigSectionGamepadMap);
    out += kPadLists;
    return out;
}

}  // namespace

// Only the pointer is kept, so the text must stay valid as long as the defaults may be asked for.
void config_set_title_default_text(const char* text) { g_title_default_text = text; }

const char* config_default_text() {
    if (g_title_default_text && g_title_default_text[0]) return g_title_default_text;
    // Built once for each set of state keys; the text stays for the process.
    static const std::string texts[2] = {built_in_text(false), built_in_text(true)};
    // Chosen anew on each call. As both texts exist, a pointer handed out earlier stays good when
    // the choice changes.
    return texts[config_alt_state_keys() ? 1 : 0].c_str();
}
