#include "host/config_grammar.h"
#include "host/config_settings.h"
#include "host/host_config.h"

#include <string>

namespace {

const char* g_title_default_text;

// The lines of [KeyMap] and of [GamepadMap]'s pad lists, which are
// bindings rather than settings.
const char kKeyMapHead[] =
    "# This section is for system-level shortcuts (save/load state,\n"
    "# fullscreen, pause, etc.). The 12 SNES controller buttons live\n"
    "# in keybinds.ini next to the executable.\n"
    "Fullscreen = Alt+Return\n"
    "Reset = Ctrl+r\n"
    "Pause = Shift+p\n"
    "PauseDimmed = p\n"
    "Turbo = Tab\n"
    "WindowBigger = Ctrl+Up\n"
    "WindowSmaller = Ctrl+Down\n"
    "VolumeUp = Keypad +\n"
    "VolumeDown = Keypad -\n"
    "DisplayPerf = f\n"
    "ToggleRenderer = r\n";

const char kStateKeys[] =
    "SaveStateMenu = F11\n"
    "Rewind = F12\n"
    "Load =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n";

const char kAltStateKeys[] =
    "SaveStateMenu = F7\n"
    "Rewind = F8\n"
    "Load = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n";

const char kKeyMapTail[] =
    "Save = Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,Shift+F10\n"
    "\n";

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
    out += alt_state_keys ? kAltStateKeys : kStateKeys;
    out += kKeyMapTail;
    out += "[GamepadMap]\n";
    append_settings(&out, kConfigSectionGamepadMap);
    out += kPadLists;
    return out;
}

}  // namespace

void config_set_title_default_text(const char* text) { g_title_default_text = text; }

const char* config_default_text() {
    if (g_title_default_text && g_title_default_text[0]) return g_title_default_text;
    // Built once for each set of state keys; the text stays for the process.
    static const std::string texts[2] = {built_in_text(false), built_in_text(true)};
    return texts[config_alt_state_keys() ? 1 : 0].c_str();
}
