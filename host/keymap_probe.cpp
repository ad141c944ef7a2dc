// The key-map probe of TESSERA_KEYMAP_DUMP: which of a few likely keys each
// host command answers to after the configuration was read.
#include <SDL.h>

#include <cstdio>

#include "host/config_key_map.h"
#include "host/host_config.h"

// Asks config_key_command about each listed key plain, with Shift and with Ctrl, and prints one
// standard-error line per command with a combination that triggers it. The lookup runs from key to
// command, so a command's keys are found by trying them all; a binding outside the two tables is
// reported as unbound.
void config_print_key_map_probe() {
    static const uint16_t kCommands[] = {kCmdVolumeUp,    kCmdVolumeDown, kCmdSaveStateMenu,
                                         kCmdRewind,      kCmdScreenshot, kCmdDisplayPerf,
                                         kCmdPause,       kCmdReset,      kCmdOpenLauncher};
    static const SDL_Keycode kKeys[] = {SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_F11,   SDLK_F12, SDLK_f, SDLK_p,
                                        SDLK_EQUALS,  SDLK_MINUS,    SDLK_F7,    SDLK_F8,  SDLK_r, SDLK_l};
    static const struct {
        uint16_t mask;
        const char* text;
    } kModifiers[] = {{0, ""}, {0x0003, "Shift+"}, {0x00C0, "Ctrl+"}};
    for (uint16_t command : kCommands) {
        // The search does not stop at a match: a later one overwrites it, so a command on both F11
        // and Shift+F11 shows Shift+F11.
        char found[64] = "(unbound among the probed keys)";
        for (SDL_Keycode key : kKeys)
            for (const auto& m : kModifiers)
                if (config_key_command(key, m.mask) == command)
                    snprintf(found, sizeof found, "%s%s", m.text, SDL_GetKeyName(key));
        fprintf(stderr, "[keymap] %s = %s\n", config_command_name(command).c_str(), found);
    }
}
