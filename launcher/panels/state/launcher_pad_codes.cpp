/*
 * Turns a pad code into display text. The label function splits the code by range, asks the name
 * function for each button it finds and SDL for axis names, and builds the text in a local buffer
 * before copying it out. Neither function keeps state between calls.
 */
#include <SDL.h>

#include <cstring>

#include "launcher/panels/state/launcher_shortcuts.h"
#include "runtime/common/text.h"

const char* launcher_pad_button_name(int button) {
    const char* name = nullptr;
    if (button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX) {
        name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    }
    // SDL gives no name for an index it doesn't know, so callers can print the result without a
    // null check.
    if (!name || !name[0]) return "button";
    static const struct {
        const char* sdl;
        const char* ours;
    } kRenames[] = {{"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"},
                    {"rightshoulder", "r1"}};
    for (const auto& r : kRenames) {
        if (strcmp(name, r.sdl) == 0) return r.ours;
    }
    return name;
}

void launcher_pad_code_label(int32_t code, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    char work[96] = "";
    if (code < 1) {
        text_copy(work, sizeof work, "(unbound)");
    } else if (code < 100) {
        // Code 5 is button 4, SDL's "back", shown as "select".
        text_copy(work, sizeof work, launcher_pad_button_name(code - 1));
    } else if (code < 1000) {
        const int axis = (code - 100) / 2;
        const char* name = axis < SDL_CONTROLLER_AXIS_MAX
                               ? SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis))
                               : nullptr;
        // Code 103 gives axis 1 and is odd, so it reads "lefty+".
        snprintf(work, sizeof work, "%s%c", name && name[0] ? name : "axis", (code & 1) ? '+' : '-');
    } else {
        const uint32_t bits = static_cast<uint32_t>(code - 1000);
        for (int i = 0; i < 32; i++) {
            if (!(bits & (1u << i))) continue;
            size_t used = strlen(work);
            // 1528 leaves 528, bits 4 and 9, shown as "select + l1". A long chord is cut at the
            // buffer's end, because used stays below sizeof work.
            snprintf(work + used, sizeof work - used, "%s%s", used ? " + " : "", launcher_pad_button_name(i));
        }
        if (!work[0]) text_copy(work, sizeof work, "(unbound)");
    }
    text_copy(out, capacity, work);
}
