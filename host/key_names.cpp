#include "host/key_names.h"

#include <SDL.h>

#include <cctype>
#include <cstring>

namespace {

struct KeyAlias {
    const char* name;
    int32_t scancode;
};

const KeyAlias kAliases[] = {
    {"enter", SDL_SCANCODE_RETURN},      {"return", SDL_SCANCODE_RETURN},
    {"tab", SDL_SCANCODE_TAB},           {"space", SDL_SCANCODE_SPACE},
    {"lshift", SDL_SCANCODE_LSHIFT},     {"rshift", SDL_SCANCODE_RSHIFT},
    {"lctrl", SDL_SCANCODE_LCTRL},       {"rctrl", SDL_SCANCODE_RCTRL},
    {"backslash", SDL_SCANCODE_BACKSLASH}, {"escape", SDL_SCANCODE_ESCAPE},
    {"esc", SDL_SCANCODE_ESCAPE},        {"backspace", SDL_SCANCODE_BACKSPACE},
};

}  // namespace

int32_t nes_key_name_to_scancode(const char* name) {
    if (!name || !name[0]) return 0;
    SDL_Scancode sc = SDL_GetScancodeFromName(name);
    if (sc != SDL_SCANCODE_UNKNOWN) return (int32_t)sc;
    // Only the first 31 characters take part, so a longer name can never
    // equal an alias.
    char lower[32];
    size_t n = 0;
    for (; name[n] && n < sizeof(lower) - 1; n++) lower[n] = (char)std::tolower((unsigned char)name[n]);
    lower[n] = 0;
    if (name[n]) return 0;
    for (const KeyAlias& a : kAliases)
        if (std::strcmp(lower, a.name) == 0) return a.scancode;
    return 0;
}
