#include "host/saves/save_names.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/common/os.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"

namespace {

std::string g_stem, g_earlier_stem, g_identity;

bool is_hex_digits(const std::string& text, size_t from, size_t count) {
    if (text.size() < from + count) return false;
    for (size_t i = from; i < from + count; i++)
        if (!strchr("0123456789abcdef", text[i])) return false;
    return true;
}

// What the earlier names held of a game: its battery file and backup, and
// its slots with their pictures (one word before ".sav").
bool is_earlier_save_rest(std::string rest) {
    if (rest.size() > 6 && rest.compare(rest.size() - 6, 6, ".thumb") == 0) rest.resize(rest.size() - 6);
    if (rest == "srm" || rest == "srm.bak") return true;
    size_t n = rest.size();
    return n > 4 && rest.compare(n - 4, 4, ".sav") == 0 && rest.find('.') == n - 4 && rest != "resume.sav";
}

}  // namespace

void saves_use_rom(const char* rom_path, bool title_rom, const char* sha256_hex) {
    g_stem.clear();
    g_earlier_stem.clear();
    bool digest = sha256_hex && is_hex_digits(sha256_hex, 0, 24);
    g_identity = digest ? "sha256:" + std::string(sha256_hex, 24) : "";
    if (title_rom || !rom_path || !*rom_path) return;
    const char* base = rom_path;
    for (const char* p = rom_path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    std::string name = std::string(base).substr(0, 120);
    // The earlier names were never one of the title's own battery names
    // (save.srm, the legacy <title id>.srm), whatever the ROM was called.
    const char* title_id = g_game_info ? g_game_info->title_id : nullptr;
    g_earlier_stem = name;
    if (name == "save" || (title_id && *title_id && name == title_id)) g_earlier_stem += "-rom";
    g_stem = digest ? name + "." + std::string(sha256_hex, 8) : g_earlier_stem;
}

const std::string& saves_rom_stem() { return g_stem; }

const char* saves_game_identity() { return g_identity.c_str(); }

bool saves_file_path(const char* dir, const char* name, char* out, size_t size) {
    int n = g_stem.empty() ? snprintf(out, size, "%s/%s", dir, name)
                           : snprintf(out, size, "%s/%s.%s", dir, g_stem.c_str(), name);
    return n >= 0 && (size_t)n < size;
}

void saves_adopt_earlier_names(const char* dir) {
    if (g_earlier_stem.empty() || g_earlier_stem == g_stem) return;
    std::vector<std::string> names;
    if (!os_list_directory(dir, &names)) return;
    std::string prefix = g_earlier_stem + ".";
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = name.substr(prefix.size());
        // Today's names of a game whose file name is this one.
        if (is_hex_digits(rest, 0, 8) && rest.size() > 8 && rest[8] == '.') continue;
        if (!is_earlier_save_rest(rest)) continue;
        std::string from = std::string(dir) + "/" + name, to = std::string(dir) + "/" + g_stem + "." + rest;
        if (os_file_exists(to.c_str())) continue;
        std::vector<uint8_t> bytes;
        std::string error;
        if (os_read_file(from.c_str(), 16ull << 20, &bytes, &error) &&
            os_write_file_new(to.c_str(), bytes.data(), bytes.size(), &error))
            fprintf(stderr, "[saves] %s, saved under this ROM's earlier name, is now also %s\n", from.c_str(),
                    to.c_str());
        else
            fprintf(stderr, "[saves] could not take over %s as %s: %s\n", from.c_str(), to.c_str(), error.c_str());
    }
}
