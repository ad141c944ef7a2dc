#include "host/saves/battery_ram.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/saves/save_names.h"
#include "host/saves/saves_lock.h"
#include "runtime/common/host_log.h"
#include "runtime/common/os.h"
#include "runtime/common/report_writer.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/rom_load.h"

char g_saves_dir[128] = "saves";
char g_title_saves_dir[128] = "";

namespace {

// Set by the load when the file must not be replaced as usual: the reason
// nothing is saved, or a file of the wrong size to keep under another name.
std::string g_save_refused;
std::string g_keep_from, g_keep_as;

// Every line reaches the player at once: standard error is buffered, and a
// run may end without a flush.
void say(const char* fmt, ...) TESSERA_PRINTF(1, 2);
void say(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
    fflush(stderr);
}

// save.srm for the title's own ROM, <ROM file name>.srm for any other.
std::string battery_path() {
    const std::string& stem = saves_rom_stem();
    return std::string(g_saves_dir) + "/" + (stem.empty() ? std::string("save.srm") : stem + ".srm");
}

std::string legacy_name() {
    const char* title_id = g_game_info ? g_game_info->title_id : nullptr;
    return title_id && *title_id ? std::string(title_id) + ".srm" : std::string();
}

void make_dir_with_parent(const char* dir) {
    if (!strncmp(dir, "saves/", 6) || !strncmp(dir, "saves\\", 6)) mkdir("saves", 0777);
    mkdir(dir, 0777);
}

// Copies the legacy file to the new name through a temporary, so the new
// name only ever holds all of it.
void migrate_legacy(const std::string& legacy, const std::string& current) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!os_read_file(legacy.c_str(), kSramMaximumSize, &bytes, &error)) {
        say("[saves] could not migrate legacy %s -> %s: %s\n", legacy.c_str(), current.c_str(),
                error.c_str());
        return;
    }
    host_make_save_dirs();
    if (os_write_file_atomic(current.c_str(), bytes.data(), bytes.size(), &error))
        say("[saves] migrated legacy %s -> %s\n", legacy.c_str(), current.c_str());
    else
        say("[saves] could not migrate legacy %s -> %s: %s\n", legacy.c_str(), current.c_str(),
                error.c_str());
}

void migrate_legacy_if_needed() {
    std::string legacy = legacy_name();
    if (saves_writes_refused() || !saves_rom_stem().empty() || legacy.empty() || strcmp(g_saves_dir, "saves") != 0)
        return;
    std::string current = "saves/save.srm", legacy_path = "saves/" + legacy;
    if (!os_file_exists(current.c_str()) && !os_file_exists((current + ".bak").c_str()) && legacy_path != current &&
        os_file_exists(legacy_path.c_str()))
        migrate_legacy(legacy_path, current);
}

// A temporary of ours left by a save that was cut short is never loaded.
void remove_stale_temporary(const std::string& path) {
    if (os_remove_stale_temporary(path.c_str()))
        say("[saves] removed %s.tmp, left by an interrupted save\n", path.c_str());
}

void note_wrong_size(const std::string& source, long long file_size, uint32_t sram_size) {
    std::string keep_as = saves_keep_name(source, ".wrong-size");
    if (keep_as.empty()) {
        g_save_refused = "no free name to keep " + source + " under";
        say("[saves] %s holds %lld bytes, not the %d of this cartridge's save RAM: loaded what fits; %s, "
                "so battery RAM will not be saved this run\n",
                source.c_str(), file_size, (int)sram_size, g_save_refused.c_str());
        return;
    }
    g_keep_from = source;
    g_keep_as = keep_as;
    say("[saves] %s holds %lld bytes, not the %d of this cartridge's save RAM: loaded what fits; the "
            "file will be kept as %s\n",
            source.c_str(), file_size, (int)sram_size, keep_as.c_str());
}

// A battery file of the wrong size (empty, cut short) beside a backup of
// the right one: the backup is the player's save. The damaged file is kept
// aside at the save, never rotated into the backup.
bool prefer_whole_backup(const std::string& path, const std::string& bak, uint32_t sram_size) {
    int64_t size = os_file_size(path.c_str());
    if (size < 0 || size == (int64_t)sram_size || os_file_size(bak.c_str()) != (int64_t)sram_size) return false;
    std::string keep_as = saves_keep_name(path, ".wrong-size");
    if (keep_as.empty()) return false;
    g_keep_from = path;
    g_keep_as = keep_as;
    say("[saves] %s holds %lld bytes, not the %d of this cartridge's save RAM: loading %s instead; the damaged "
        "file will be kept as %s\n",
        path.c_str(), (long long)size, (int)sram_size, bak.c_str(), keep_as.c_str());
    return true;
}

// Everything the save on the fatal path needs, fixed while it is armed.
struct CrashSavePlan {
    bool armed;
    bool make_saves_parent;
    char dir[128];
    char path[256], tmp[264], bak[264], bak_tmp[272];
    char path_dir[256];  // the folder the renames change
    char keep_from[256], keep_as[256];
    char refused[256];
};
CrashSavePlan g_crash_plan;

bool copy_text(char* out, size_t size, const std::string& text) {
    if (text.size() >= size) return false;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool write_whole(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// A fresh file at temporary with the bytes, on the disk.
bool write_temporary(const char* temporary, const uint8_t* data, size_t size) {
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = write_whole(fd, data, size) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (!ok) unlink(temporary);
    return ok;
}

// The old battery file into the backup, whole, through its own temporary.
bool rotate_to_backup(const CrashSavePlan& p) {
    int in = open(p.path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno == ENOENT;
    int out = open(p.bak_tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool ok = out >= 0;
    uint8_t chunk[4096];
    while (ok) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write_whole(out, chunk, (size_t)n);
    }
    close(in);
    if (out < 0) return false;
    if (ok && fsync(out) != 0) ok = false;
    if (close(out) != 0) ok = false;
    if (ok && rename(p.bak_tmp, p.bak) == 0) return true;
    unlink(p.bak_tmp);
    return false;
}

void say_crash_save(const char* what, const char* detail) {
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[saves] ");
    report_put(&err, what);
    report_put(&err, detail);
    report_put(&err, "\n");
    report_flush(&err);
}

}  // namespace

void sram_arm_crash_save() {
    CrashSavePlan& p = g_crash_plan;
    p = CrashSavePlan{};
    if (saves_writes_refused()) return;
    // A linked battery file (or backup) stays linked: the files the links
    // lead to are the ones replaced.
    std::string path, bak, error;
    if (!os_resolve_links(battery_path().c_str(), &path, &error) ||
        !os_resolve_links((battery_path() + ".bak").c_str(), &bak, &error)) {
        say("[saves] %s: no save after a crash\n", error.c_str());
        return;
    }
    p.make_saves_parent = !strncmp(g_saves_dir, "saves/", 6) || !strncmp(g_saves_dir, "saves\\", 6);
    bool fits = copy_text(p.dir, sizeof p.dir, g_saves_dir) && copy_text(p.path, sizeof p.path, path) &&
                copy_text(p.tmp, sizeof p.tmp, path + ".tmp") && copy_text(p.bak, sizeof p.bak, bak) &&
                copy_text(p.bak_tmp, sizeof p.bak_tmp, bak + ".tmp") &&
                copy_text(p.path_dir, sizeof p.path_dir,
                          path.rfind('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'))) &&
                copy_text(p.keep_from, sizeof p.keep_from, g_keep_from) &&
                copy_text(p.keep_as, sizeof p.keep_as, g_keep_as);
    if (!fits) {
        say("[saves] %s: name too long for the save after a crash\n", battery_path().c_str());
        return;
    }
    copy_text(p.refused, sizeof p.refused, g_save_refused.substr(0, sizeof p.refused - 1));
    p.armed = true;
}

void sram_save_on_crash() {
    CrashSavePlan& p = g_crash_plan;
    if (!p.armed) return;
    p.armed = false;
    SaveRam sram = snes_save_ram();
    if (sram.size == 0) return;
    if (p.refused[0]) {
        say_crash_save("battery RAM not saved after a fatal error: ", p.refused);
        return;
    }
    if (p.make_saves_parent) mkdir("saves", 0777);
    mkdir(p.dir, 0777);
    if (p.keep_from[0] && (access(p.keep_as, F_OK) == 0 || rename(p.keep_from, p.keep_as) != 0)) {
        say_crash_save("battery RAM not saved after a fatal error: cannot keep ", p.keep_from);
        return;
    }
    // The backup moves only once the new file is whole.
    if (!write_temporary(p.tmp, sram.bytes, sram.size)) {
        say_crash_save("battery RAM not saved after a fatal error: cannot write ", p.path);
        return;
    }
    if (!rotate_to_backup(p)) {
        unlink(p.tmp);
        say_crash_save("battery RAM not saved after a fatal error: cannot rotate ", p.path);
        return;
    }
    if (rename(p.tmp, p.path) != 0) {
        unlink(p.tmp);
        say_crash_save("battery RAM not saved after a fatal error: cannot write ", p.path);
        return;
    }
    int dir = open(p.path_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    say_crash_save("battery RAM saved after a fatal error: ", p.path);
}

std::string saves_keep_name(const std::string& path, const char* mark) {
    for (int n = 1; n < 100; n++) {
        std::string name = path + mark + (n > 1 ? "-" + std::to_string(n) : "");
        if (!os_file_exists(name.c_str())) return name;
    }
    return "";
}

void host_make_save_dirs() {
    make_dir_with_parent(g_saves_dir);
    if (g_title_saves_dir[0] && strcmp(g_title_saves_dir, g_saves_dir)) make_dir_with_parent(g_title_saves_dir);
}

std::string sram_battery_path() { return battery_path(); }

namespace {

struct Rotation {
    const char* path;
    std::string bak;
    bool failed;
};

// The old file goes to the backup by one rename over the old backup, so
// that two whole copies exist at every moment.
bool rotate_old_file(void* user, std::string* error) {
    Rotation* r = static_cast<Rotation*>(user);
    std::vector<uint8_t> old;
    if (os_read_file(r->path, kSramMaximumSize, &old, error) &&
        os_write_file_atomic(r->bak.c_str(), old.data(), old.size(), error))
        return true;
    r->failed = true;
    return false;
}

}  // namespace

int sram_write_atomic(const char* path, const void* data, uint64_t length) {
    if (!path || !*path || (!data && length)) return 0;
    Rotation rotation = {path, std::string(path) + ".bak", false};
    // A link to a file not made yet is written through, with nothing to back up.
    bool has_old = os_target_exists(path);
    if (has_old && !os_is_regular_file(path)) {
        say("Unable to write %s: not a regular file\n", path);
        return 0;
    }
    // The backup moves only once the new file is whole: a write that fails
    // changes neither.
    std::string error;
    if (!os_write_file_atomic_after(path, data, (size_t)length, &error, has_old ? rotate_old_file : nullptr,
                                    &rotation)) {
        if (rotation.failed) say("Unable to rotate %s to %s: %s\n", path, rotation.bak.c_str(), error.c_str());
        else say("Unable to write %s: %s\n", path, error.c_str());
        return 0;
    }
    return 1;
}

void sram_load() {
    g_save_refused.clear();
    g_keep_from.clear();
    g_keep_as.clear();
    SaveRam sram = snes_save_ram();
    if (sram.size == 0) return;
    migrate_legacy_if_needed();
    std::string path = battery_path(), bak = path + ".bak";
    if (!saves_writes_refused()) {  // else the holder's save may be in progress
        remove_stale_temporary(path);
        remove_stale_temporary(bak);
    }
    std::string source = path;
    if (!os_target_exists(path.c_str())) {
        // A save cut short before its file was written leaves the backup.
        if (!os_target_exists(bak.c_str())) return;
        say("[saves] %s is missing; loading %s\n", path.c_str(), bak.c_str());
        source = bak;
    } else if (prefer_whole_backup(path, bak, sram.size)) {
        source = bak;
    }
    std::string why;
    FILE* f = os_open_regular_file(source.c_str(), &why);
    if (!f) {
        g_save_refused = why;
        say("[saves] %s; battery RAM will not be saved this run\n", why.c_str());
        return;
    }
    struct stat st;
    long long file_size = fstat(fileno(f), &st) == 0 ? (long long)st.st_size : -1;
    size_t want = file_size >= 0 && file_size < (long long)sram.size ? (size_t)file_size : sram.size;
    if (fread(sram.bytes, 1, want, f) < want) say("Error reading %s\n", source.c_str());
    fclose(f);
    if (file_size != (long long)sram.size) note_wrong_size(source, file_size, sram.size);
}

int sram_save() {
    SaveRam sram = snes_save_ram();
    if (sram.size == 0) return 1;
    if (!saves_may_write(battery_path().c_str())) return 0;
    if (!g_save_refused.empty()) {
        say("[saves] battery RAM not saved: %s\n", g_save_refused.c_str());
        return 0;
    }
    host_make_save_dirs();
    if (!g_keep_from.empty()) {
        if (os_file_exists(g_keep_as.c_str()) || rename(g_keep_from.c_str(), g_keep_as.c_str()) != 0) {
            say("[saves] Unable to keep %s as %s; battery RAM not saved\n", g_keep_from.c_str(),
                    g_keep_as.c_str());
            return 0;
        }
        say("[saves] kept %s as %s\n", g_keep_from.c_str(), g_keep_as.c_str());
        g_keep_from.clear();
        g_keep_as.clear();
    }
    std::string path = battery_path();
    int saved = sram_write_atomic(path.c_str(), sram.bytes, sram.size);
    // Saved now: a later crash must not rotate this save out of the backup.
    // After a failure the plan follows what the failed save changed.
    if (saved) g_crash_plan.armed = false;
    else if (g_crash_plan.armed) sram_arm_crash_save();
    return saved;
}
