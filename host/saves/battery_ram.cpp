#include "host/saves/battery_ram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/saves/battery_publish.h"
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

// What a save cut short left: a temporary is never loaded, and a backup
// that had not yet taken its name takes it now.
void finish_interrupted_save(const std::string& path) {
    BatteryFiles files;
    std::string error;
    if (!battery_files_for(path, &files, &error)) {
        say("[saves] cannot look for what an interrupted save of %s left: %s\n", path.c_str(), error.c_str());
        return;
    }
    BatteryLeftover left = battery_finish_interrupted(files);
    for (const std::string& name : left.removed) say("[saves] removed %s, left by an interrupted save\n", name.c_str());
    if (!left.not_removed.empty()) say("[saves] %s (left by an interrupted save)\n", left.not_removed.c_str());
    if (left.finished)
        say("[saves] %s.bak now holds the save before the last one (that save was cut short before its backup "
            "took the name)\n",
            path.c_str());
    if (!left.not_finished.empty()) {
        // The copy holds the save before the last one: nothing replaces it this run.
        g_save_refused = left.kept + " holds the save before the last one and " + left.not_finished;
        say("[saves] %s; it stays, and battery RAM will not be saved this run\n", g_save_refused.c_str());
    }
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

// Everything the save on the fatal path needs, made while it is armed:
// the save then only reads it. armed is cleared before any of it changes.
struct CrashSavePlan {
    bool make_saves_parent = false;
    std::string shown;  // the battery file as the player names it
    std::string dir;
    BatteryFiles files;
    std::string keep_from, keep_as, keep_what;  // keep_what: "cannot keep <keep_from> as"
    std::string refused;
};
CrashSavePlan g_crash_plan;
std::atomic<bool> g_crash_armed{false};

// What the save on the fatal path could not keep, for the run's last line.
struct CrashSaveLoss {
    bool lost;
    const char* refused;     // the reason nothing was saved, or null
    BatteryPublish failed;   // else the step that failed
};
CrashSaveLoss g_crash_loss;

void put_loss_reason(ReportWriter* w, const CrashSaveLoss& loss) {
    if (loss.refused) report_put(w, loss.refused);
    else battery_publish_put(w, loss.failed);
}

void say_crash_loss(const CrashSavePlan& p, const CrashSaveLoss& loss) {
    g_crash_loss = loss;
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[saves] battery RAM not saved after a fatal error: ");
    put_loss_reason(&err, loss);
    if (!loss.refused && loss.failed.step == BatteryStep::kNameBackup) {
        report_put(&err, "; ");
        report_put(&err, p.shown.c_str());
        report_put(&err, " is back as it was");
    }
    report_put(&err, "\n");
    report_flush(&err);
}

void say_crash_saved(const CrashSavePlan& p, const BatteryPublish& r) {
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[saves] battery RAM saved after a fatal error: ");
    report_put(&err, p.files.path.c_str());
    if (r.step == BatteryStep::kRestoreOld) {
        report_put(&err, ", but its backup could not take its name (");
        battery_publish_put(&err, r);
        report_put(&err, "); the save before is in ");
        report_put(&err, p.files.bak_tmp.c_str());
    } else if (!p.files.no_backup.empty()) {
        report_put(&err, "; ");
        report_put(&err, p.shown.c_str());
        report_put(&err, ".bak ");
        report_put(&err, p.files.no_backup.c_str());
        report_put(&err, ": no separate backup can be kept there");
    }
    report_put(&err, "\n");
    report_flush(&err);
}

}  // namespace

void sram_arm_crash_save() {
    g_crash_armed = false;
    if (saves_writes_refused()) return;
    CrashSavePlan& p = g_crash_plan;
    // A linked battery file (or backup) stays linked: the files the links
    // lead to are the ones replaced.
    std::string error;
    p.shown = battery_path();
    if (!battery_files_for(p.shown, &p.files, &error)) {
        say("[saves] %s: no save after a crash\n", error.c_str());
        return;
    }
    p.make_saves_parent = !strncmp(g_saves_dir, "saves/", 6) || !strncmp(g_saves_dir, "saves\\", 6);
    p.dir = g_saves_dir;
    p.keep_from = g_keep_from;
    p.keep_as = g_keep_as;
    p.keep_what = "cannot keep " + g_keep_from + " as";
    p.refused = g_save_refused;
    g_crash_loss = CrashSaveLoss{};
    g_crash_armed = true;
}

void sram_save_on_crash() {
    if (!g_crash_armed.exchange(false)) return;
    const CrashSavePlan& p = g_crash_plan;
    SaveRam sram = snes_save_ram();
    if (sram.size == 0) return;
    if (!p.refused.empty()) {
        say_crash_loss(p, CrashSaveLoss{true, p.refused.c_str(), {}});
        return;
    }
    if (p.make_saves_parent) mkdir("saves", 0777);
    mkdir(p.dir.c_str(), 0777);
    if (!p.keep_from.empty()) {
        int error = 0;
        if (access(p.keep_as.c_str(), F_OK) == 0) error = EEXIST;
        else if (rename(p.keep_from.c_str(), p.keep_as.c_str()) != 0) error = errno;
        if (error) {
            BatteryPublish kept = {BatteryStep::kReplace, p.keep_what.c_str(), p.keep_as.c_str(), error};
            say_crash_loss(p, CrashSaveLoss{true, nullptr, kept});
            return;
        }
    }
    BatteryPublish r = battery_publish(p.files, sram.bytes, sram.size);
    switch (r.step) {
    case BatteryStep::kDone:
    case BatteryStep::kRestoreOld:
        say_crash_saved(p, r);
        break;
    case BatteryStep::kWriteNew:
    case BatteryStep::kCopyOld:
    case BatteryStep::kReplace:
    case BatteryStep::kNameBackup:
        say_crash_loss(p, CrashSaveLoss{true, nullptr, r});
        break;
    }
}

void sram_say_crash_loss() {
    if (!g_crash_loss.lost) return;
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[saves] battery RAM could not be saved this run: ");
    put_loss_reason(&err, g_crash_loss);
    report_put(&err, "\n");
    report_flush(&err);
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

int sram_write_atomic(const char* path, const void* data, uint64_t length) {
    if (!path || !*path || (!data && length)) return 0;
    // A link to a file not made yet is written through, with nothing to back up.
    if (os_target_exists(path) && !os_is_regular_file(path)) {
        say("Unable to write %s: not a regular file\n", path);
        return 0;
    }
    BatteryFiles files;
    std::string error;
    if (!battery_files_for(path, &files, &error)) {
        say("Unable to write %s: %s\n", path, error.c_str());
        return 0;
    }
    BatteryPublish r = battery_publish(files, static_cast<const uint8_t*>(data), (size_t)length);
    std::string bak = std::string(path) + ".bak";
    switch (r.step) {
    case BatteryStep::kDone:
        if (!files.no_backup.empty())
            say("[saves] saved %s; %s %s: no separate backup can be kept there\n", path, bak.c_str(),
                files.no_backup.c_str());
        return 1;
    case BatteryStep::kWriteNew:
    case BatteryStep::kReplace:
        say("Unable to write %s: %s\n", path, battery_publish_text(r).c_str());
        break;
    case BatteryStep::kCopyOld:
        say("Unable to rotate %s to %s: %s\n", path, bak.c_str(), battery_publish_text(r).c_str());
        break;
    case BatteryStep::kNameBackup:
        say("Unable to rotate %s to %s: %s; %s is back as it was\n", path, bak.c_str(),
            battery_publish_text(r).c_str(), path);
        break;
    case BatteryStep::kRestoreOld:
        say("Unable to rotate %s to %s: %s, and the old file could not be written back; %s holds this save, and the "
            "one before it is kept as %s\n",
            path, bak.c_str(), battery_publish_text(r).c_str(), path, files.bak_tmp.c_str());
        // That copy is the only one of the save before: no later save this
        // run (the one after a fatal error among them) makes a new copy over it.
        g_save_refused = std::string(files.bak_tmp.c_str()) + " holds the save before the last one";
        break;
    }
    return 0;
}

void sram_load() {
    g_save_refused.clear();
    g_keep_from.clear();
    g_keep_as.clear();
    SaveRam sram = snes_save_ram();
    if (sram.size == 0) return;
    migrate_legacy_if_needed();
    std::string path = battery_path(), bak = path + ".bak";
    if (!saves_writes_refused()) finish_interrupted_save(path);  // else the holder's save may be in progress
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
    if (saved) g_crash_armed = false;
    else if (g_crash_armed) sram_arm_crash_save();
    return saved;
}
