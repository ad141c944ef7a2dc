/*
 * Turns a ROM name into a full path by testing candidates in a fixed order and stopping at the
 * first regular file. The name as given goes first, then the working directory and the folders
 * above it, then the ROM folders; within a prefix the exact spelling beats the swapped extensions.
 * The first hit is final: if its full path does not fit, the search ends with false instead of
 * moving on.
 */
#include "launcher/launcher_rom.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/common/os.h"
#include "runtime/common/text.h"

namespace {

// The folder of ROMs looked for beside and above the working directory.
const char kRomFolder[] = "roms/";

// The length test comes first, since a text shorter than the suffix would put the pointer before
// its start.
bool ends_with_nocase(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && text_equal_nocase(text.c_str() + text.size() - n, suffix);
}

bool take_full_path(const std::string& path, char* out, size_t capacity) {
    std::string full = os_full_path(path.c_str());
    if (full.empty() || full.size() >= capacity) {
        std::fprintf(stderr, "[Launcher] ROM path too long (%zu characters at most): %s\n", capacity - 1,
                     path.c_str());
        return false;
    }
    std::memcpy(out, full.c_str(), full.size() + 1);
    return true;
}

bool found(const std::string& path) { return path.size() < PATH_MAX && os_is_regular_file(path.c_str()); }

}  // namespace

bool launcher_find_rom(const char* name, char* out, size_t capacity) {
    if (!name || !name[0] || !out || capacity == 0) return false;
    std::string given(name);
    if (found(given)) return take_full_path(given, out, capacity);
    std::string base = given;
    // Both suffixes have four characters, so "game.SMC" becomes "game" and can be found as
    // "game.sfc"; "game.v1" stays whole and gives "game.v1.sfc".
    if (ends_with_nocase(base, ".sfc") || ends_with_nocase(base, ".smc")) base.resize(base.size() - 4);
    bool dotted = given.find('.') != std::string::npos;
    const std::string folder(kRomFolder);
    const std::string prefixes[] = {"",     "./",          "../",          "../../",
                                    folder, "../" + folder, "../../" + folder, "../../../" + folder};
    for (const std::string& prefix : prefixes) {
        if (found(prefix + given)) return take_full_path(prefix + given, out, capacity);
        if (!dotted) continue;
        for (const char* extension : {".sfc", ".smc", ".SMC"})
            if (found(prefix + base + extension)) return take_full_path(prefix + base + extension, out, capacity);
    }
    return false;
}
