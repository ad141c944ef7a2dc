#include "host/saves/save_names.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/common/os.h"
#include "runtime/common/text.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"

namespace {

// g_cut_stem: today's stem as names cut at a byte (not a character) made it.
std::string g_stem, g_earlier_stem, g_cut_stem, g_identity;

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

constexpr size_t kNameBytes = 120;

void adopt_stem(const char* dir, const std::vector<std::string>& names, const std::string& stem) {
    std::string prefix = stem + ".";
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

}  // namespace

void saves_use_rom(const char* rom_path, bool title_rom, const char* sha256_hex) {
    g_stem.clear();
    g_earlier_stem.clear();
    g_cut_stem.clear();
    bool digest = sha256_hex && is_hex_digits(sha256_hex, 0, 24);
    g_identity = digest ? "sha256:" + std::string(sha256_hex, 24) : "";
    if (title_rom || !rom_path || !*rom_path) return;
    const char* base = rom_path;
    for (const char* p = rom_path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    std::string whole_name = base, byte_cut = whole_name.substr(0, kNameBytes);
    // At most 120 bytes of the name, never a part of a UTF-8 character.
    std::string name = whole_name.substr(0, text_utf8_cut(whole_name.c_str(), kNameBytes));
    // The earlier names were never one of the title's own battery names
    // (save.srm, the legacy <title id>.srm), whatever the ROM was called.
    const char* title_id = g_game_info ? g_game_info->title_id : nullptr;
    g_earlier_stem = byte_cut;
    if (byte_cut == "save" || (title_id && *title_id && byte_cut == title_id)) g_earlier_stem += "-rom";
    g_stem = digest ? name + "." + std::string(sha256_hex, 8) : name == byte_cut ? g_earlier_stem : name;
    if (digest && name != byte_cut) g_cut_stem = byte_cut + "." + std::string(sha256_hex, 8);
}

const std::string& saves_rom_stem() { return g_stem; }

const char* saves_game_identity() { return g_identity.c_str(); }

bool saves_file_path(const char* dir, const char* name, char* out, size_t size) {
    int n = g_stem.empty() ? snprintf(out, size, "%s/%s", dir, name)
                           : snprintf(out, size, "%s/%s.%s", dir, g_stem.c_str(), name);
    return n >= 0 && (size_t)n < size;
}

void saves_adopt_earlier_names(const char* dir) {
    std::vector<std::string> names;
    for (const std::string* stem : {&g_earlier_stem, &g_cut_stem}) {
        if (stem->empty() || *stem == g_stem) continue;
        if (names.empty() && !os_list_directory(dir, &names)) return;
        adopt_stem(dir, names, *stem);
    }
}
