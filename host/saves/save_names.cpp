#include "host/saves/save_names.h"

#include <cstdio>

#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"

namespace {

std::string g_stem;

}  // namespace

void saves_use_rom(const char* rom_path, bool title_rom) {
    g_stem.clear();
    if (title_rom || !rom_path || !*rom_path) return;
    const char* base = rom_path;
    for (const char* p = rom_path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    std::string stem = std::string(base).substr(0, 120);
    // Never one of the title's own battery names (save.srm, the legacy
    // <title id>.srm), whatever the ROM is called.
    const char* title_id = g_game_info ? g_game_info->title_id : nullptr;
    if (stem == "save" || (title_id && *title_id && stem == title_id)) stem += "-rom";
    g_stem = stem;
}

const std::string& saves_rom_stem() { return g_stem; }

bool saves_file_path(const char* dir, const char* name, char* out, size_t size) {
    int n = g_stem.empty() ? snprintf(out, size, "%s/%s", dir, name)
                           : snprintf(out, size, "%s/%s.%s", dir, g_stem.c_str(), name);
    return n >= 0 && (size_t)n < size;
}
