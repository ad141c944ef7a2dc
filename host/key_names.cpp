#include "host/key_names.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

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

const KeyAlias kWideAliases[] = {
    {"lalt", SDL_SCANCODE_LALT}, {"ralt", SDL_SCANCODE_RALT}, {"none", 0},
    {"lmb", kKeyCodeMouseBase + 1}, {"mmb", kKeyCodeMouseBase + 2}, {"rmb", kKeyCodeMouseBase + 3},
};

const char* const kMouseNames[kKeyCodeMouseButtons] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

struct FoldedName {
    std::string name;  // SDL's scancode name, A to Z lower-cased as SDL compares them
    int32_t scancode;
};

// SDL's names sorted: SDL's own lookup compares a name with every
// scancode's in turn, and binding files look one up per line. The lowest
// scancode of a name comes first, as SDL's lookup finds it. A video driver
// renames a few keys as it starts (X11 calls Application "Menu"), so the
// copy is made again whenever the video driver is another.
const std::vector<FoldedName>& folded_sdl_names() {
    static std::vector<FoldedName> names;
    static bool made = false;
    static std::string made_under;  // the video driver then, "" for none
    const char* driver = SDL_GetCurrentVideoDriver();
    if (made && made_under == (driver ? driver : "")) return names;
    names.clear();
    for (int32_t code = 0; code < SDL_NUM_SCANCODES; code++) {
        const char* name = SDL_GetScancodeName((SDL_Scancode)code);
        if (!name || !name[0]) continue;
        FoldedName entry{name, code};
        for (char& c : entry.name) c = ascii_lower(c);
        names.push_back(std::move(entry));
    }
    std::stable_sort(names.begin(), names.end(), [](const FoldedName& a, const FoldedName& b) { return a.name < b.name; });
    made = true;
    made_under = driver ? driver : "";
    return names;
}

// What SDL_GetScancodeFromName answers: the scancode whose name equals
// this one in any case, else SDL_SCANCODE_UNKNOWN.
int32_t sdl_scancode_of(const char* name) {
    const std::vector<FoldedName>& names = folded_sdl_names();
    std::string folded(name);
    for (char& c : folded) c = ascii_lower(c);
    auto at = std::lower_bound(names.begin(), names.end(), folded,
                               [](const FoldedName& entry, const std::string& text) { return entry.name < text; });
    return at != names.end() && at->name == folded ? at->scancode : SDL_SCANCODE_UNKNOWN;
}

// SDL's answer, or -1 with the name lower-cased into lower (empty when it
// is longer than 31 characters, so that it can never equal an alias).
int32_t key_name_sdl_or_fold(const char* name, char (&lower)[32]) {
    lower[0] = 0;
    if (!name || !name[0]) return 0;
    int32_t sc = sdl_scancode_of(name);
    if (sc != SDL_SCANCODE_UNKNOWN) return sc;
    size_t n = 0;
    for (; name[n] && n < sizeof(lower) - 1; n++) lower[n] = (char)std::tolower((unsigned char)name[n]);
    lower[name[n] ? 0 : n] = 0;
    return -1;
}

bool key_alias_find(const char* lower, const KeyAlias* table, size_t count, int32_t* out) {
    for (size_t i = 0; i < count; i++) {
        if (std::strcmp(lower, table[i].name) == 0) {
            *out = table[i].scancode;
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t nes_key_name_to_scancode(const char* name) {
    char lower[32];
    int32_t sc = key_name_sdl_or_fold(name, lower);
    if (sc >= 0) return sc;
    int32_t code = 0;
    key_alias_find(lower, kAliases, sizeof kAliases / sizeof kAliases[0], &code);
    return code;
}

int32_t key_name_to_scancode(const char* name) {
    char lower[32];
    int32_t sc = key_name_sdl_or_fold(name, lower);
    if (sc >= 0) return sc;
    int32_t code = 0;
    if (key_alias_find(lower, kAliases, sizeof kAliases / sizeof kAliases[0], &code)) return code;
    if (std::strncmp(lower, "mouse", 5) == 0 && lower[5] >= '1' && lower[5] <= '5' && lower[6] == 0)
        return kKeyCodeMouseBase + (lower[5] - '0');
    key_alias_find(lower, kWideAliases, sizeof kWideAliases / sizeof kWideAliases[0], &code);
    return code;
}

const char* key_code_name(int32_t code) {
    if (code > kKeyCodeMouseBase && code <= kKeyCodeMouseBase + kKeyCodeMouseButtons)
        return kMouseNames[code - kKeyCodeMouseBase - 1];
    if (code <= 0 || code >= SDL_NUM_SCANCODES) return "None";
    const char* name = SDL_GetScancodeName((SDL_Scancode)code);
    return (name && name[0]) ? name : "None";
}
