#include "host/rom_choice.h"

#include "host/dialog.h"
#include "host/exe_dir.h"
#include "host/saves/saves_lock.h"
#include "host/title_identity.h"
#include "runtime/common/os.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Where the search also looks: a folder of ROMs beside or above the
// working directory, and one fixed absolute folder.
const char kRomFolderName[] = "roms/";
const char kRomAbsoluteFolder[] = "/usr/share/games/tessera/roms/";

// The places a ROM name is looked for, before the name, in order: the
// working directory, the two above it, the ROM folder in each of them, and
// the absolute folder.
std::vector<std::string> search_prefixes() {
    return {"",
            "../",
            "../../",
            kRomFolderName,
            std::string("../") + kRomFolderName,
            std::string("../../") + kRomFolderName,
            kRomAbsoluteFolder};
}

uint32_t g_refused_writes = 0;
std::string g_unwritten;  // the ROM rom.cfg could not take, said once

void copy_cut(const char* text, char* out, size_t capacity) { std::snprintf(out, capacity, "%s", text); }

// A file the search may offer: looked at, not opened, since the ROM chosen
// is read once, later.
bool readable_file(const char* path) { return os_is_regular_file(path) && access(path, R_OK) == 0; }

bool accept_and_remember(const char* path) {
    rom_cfg_write(path);
    std::printf("[Launcher] ROM: %s\n", path);
    return true;
}

}  // namespace

void rom_cfg_path(char* out, size_t capacity) {
    if (!host_exe_relative_path("rom.cfg", out, capacity)) std::snprintf(out, capacity, "%s", "rom.cfg");
}

bool host_file_exists(const char* path) {
    FILE* f = os_open_regular_file(path, nullptr);
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool rom_cfg_read(char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = 0;
    char path[512];
    rom_cfg_path(path, sizeof(path));
    FILE* f = os_open_regular_file(path, nullptr);
    if (!f) return false;
    bool got = std::fgets(out, (int)capacity, f) != nullptr;
    size_t n = got ? std::strlen(out) : 0;
    // A first line that does not fit is refused, never cut to another path.
    int next = got && n + 1 == capacity && out[n - 1] != '\n' ? std::fgetc(f) : EOF;
    bool cut = next != EOF && next != '\n' && next != '\r';
    std::fclose(f);
    if (!got || cut) {
        if (cut) std::fprintf(stderr, "[Launcher] rom.cfg: the path is longer than %zu characters; ignored\n", capacity - 1);
        out[0] = 0;
        return false;
    }
    while (n && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
    return n > 0;
}

bool rom_cfg_write(const char* path) {
    if (!path) return false;
    char cfg[512];
    rom_cfg_path(cfg, sizeof(cfg));
    // Nothing to write when it names the ROM already (the launcher's page
    // has just written it, say).
    char named[4096];
    if (rom_cfg_read(named, sizeof named) && std::strcmp(named, path) == 0) return true;
    // The copy that holds the saves folder remembers its own ROM; this
    // one's choice is lost.
    if (saves_writes_refused()) {
        saves_may_write(cfg);  // says, with the reason, that it is not written
        g_refused_writes++;
        return false;
    }
    if (g_unwritten == path) return false;
    std::string line = std::string(path) + "\n";
    std::string error;
    if (os_write_file_atomic(cfg, line.data(), line.size(), &error)) return true;
    g_unwritten = path;
    // A program installed where it takes no writes remembers no ROM there,
    // as it keeps no keys there: said, and no failure of the run.
    if (!os_file_exists(cfg) && !host_folder_takes_writes(cfg)) {
        std::fprintf(stderr, "[rom.cfg] %s is not made: the program's folder takes no writes; the ROM is not "
                     "remembered for the next start\n", cfg);
        return false;
    }
    std::fprintf(stderr, "[rom.cfg] could not write %s: %s; the ROM is not remembered for the next start\n", cfg,
                 error.c_str());
    g_refused_writes++;
    return false;
}

uint32_t rom_cfg_refused_writes() { return g_refused_writes; }

bool rom_say_if_path_too_long(const char* path, size_t capacity) {
    // Cut to fit, the path would name another file, or none.
    size_t n = std::strlen(path);
    if (n < capacity) return false;
    std::fprintf(stderr, "ROM path too long (%zu characters; at most %zu): %.80s...\n", n, capacity - 1, path);
    std::fflush(stderr);
    return true;
}

bool rom_open_file_dialog(char* out, size_t capacity) {
    static const DialogFilter kFilters[] = {{"SNES ROMs (*.sfc;*.smc)", "*.sfc *.smc"}, {"All Files (*.*)", "*"}};
    return dialog_open_file("Select SNES ROM", nullptr, kFilters, 2, out, capacity) == kDialogChosen;
}

bool host_choose_rom(int count, char** values, char* out, size_t capacity, RomVerifyCallback verify, void* data) {
    if (!out || capacity == 0) return false;
    out[0] = 0;
    for (int i = 1; values && i < count; i++) {
        const char* v = values[i];
        if (!v || !v[0] || v[0] == '-') continue;
        if (!host_full_path(v, out, capacity)) {
            if (rom_say_if_path_too_long(v, capacity)) {
                out[0] = 0;
                return false;
            }
            copy_cut(v, out, capacity);
        }
        if (verify && !verify(out, true, data)) return false;
        return accept_and_remember(out);
    }
    rom_cfg_read(out, capacity);
    for (;;) {
        if (!out[0] && !rom_open_file_dialog(out, capacity)) {
            std::fprintf(stderr, "[Launcher] No ROM selected - exiting.\n");
            out[0] = 0;
            return false;
        }
        if (!verify || verify(out, false, data)) return accept_and_remember(out);
        out[0] = 0;
    }
}

bool host_choose_rom_verified(int count, char** values, char* out, size_t capacity, const RomVerifyContext* context) {
    RomVerifyContext none = {};
    return host_choose_rom(count, values, out, capacity, rom_verify_prompt_callback,
                           (void*)(context ? context : &none));
}

bool host_find_rom(char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = 0;
    const char* file_name = g_host_title ? g_host_title->rom_file_name : nullptr;
    if (!file_name || !file_name[0]) return false;

    std::string candidates[4];
    int candidate_count = 0;
    candidates[candidate_count++] = std::string(file_name).substr(0, 511);
    const char* dot = std::strrchr(file_name, '.');
    if (dot) {
        std::string stem(file_name, (size_t)(dot - file_name));
        for (const char* ext : {".smc", ".sfc", ".SMC"}) candidates[candidate_count++] = (stem + ext).substr(0, 511);
    }
    const std::vector<std::string> prefixes = search_prefixes();
    auto take_full = [&](const std::string& joined) {
        if (!host_full_path(joined.c_str(), out, capacity)) copy_cut(joined.c_str(), out, capacity);
        return true;
    };
    for (int c = 0; c < candidate_count; c++) {
        char beside[1024];
        if (host_exe_relative_path(candidates[c].c_str(), beside, sizeof(beside)) && readable_file(beside)) {
            copy_cut(beside, out, capacity);
            return true;
        }
        for (const std::string& prefix : prefixes) {
            std::string joined = prefix + candidates[c];
            if (readable_file(joined.c_str())) return take_full(joined);
        }
    }
    for (const char* fallback : {"rom.sfc", "rom.smc", "../rom.sfc", "../rom.smc"})
        if (readable_file(fallback)) return take_full(fallback);
    out[0] = 0;
    return false;
}

bool rom_search_named(const char* name, char* out, size_t capacity) {
    if (!name || !name[0] || name[0] == '/') return false;
    for (const std::string& prefix : search_prefixes()) {
        std::string joined = prefix + name;
        if (joined.size() < capacity && os_target_exists(joined.c_str()) &&
            host_full_path(joined.c_str(), out, capacity))
            return true;
    }
    return false;
}
