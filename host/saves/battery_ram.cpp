#include "host/saves/battery_ram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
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

// The names one save uses, with a free name beside the backup for the old
// file should the backup not take its name.
bool files_for(const std::string& path, BatteryFiles* files, std::string* error) {
    if (!battery_files_for(path, files, error)) return false;
    size_t slash = path.rfind('/');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    files->kept = saves_keep_name(os_folder_of(files->bak) + "/" + leaf, ".previous");
    return true;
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
// the save then only reads it.
struct CrashSavePlan {
    bool make_saves_parent = false;
    std::string shown;  // the battery file as the player names it
    std::string dir;
    BatteryFiles files;
    std::string keep_from, keep_as, keep_what;  // keep_what: "cannot keep <keep_from> as"
    std::string refused;
};
// The armed plan, null when none is. A new plan is made aside and takes
// its place in one step; no plan is changed or freed once published, so a
// crash on another thread that took one reads it whole however often the
// main thread arms again meanwhile.
std::atomic<const CrashSavePlan*> g_crash_plan{nullptr};
std::vector<std::unique_ptr<CrashSavePlan>> g_crash_plans;  // every plan made
void (*g_crash_plan_taken)() = nullptr;

// What the save on the fatal path could not keep, for the run's last line.
struct CrashSaveLoss {
    bool lost;
    const char* refused;     // the reason nothing was saved, or null
    BatteryPublish failed;   // else the step that failed
    bool no_backup;          // saved, but failed.step kNameBackup made no backup
};
CrashSaveLoss g_crash_loss;

// "after a fatal error", or "after a crash (SIGSEGV)".
void put_when(ReportWriter* w, int signal_number) {
    if (!signal_number) {
        report_put(w, "after a fatal error");
        return;
    }
    const char* name = sigabbrev_np(signal_number);
    report_put(w, "after a crash (");
    if (name) {
        report_put(w, "SIG");
        report_put(w, name);
    } else {
        report_put(w, "signal ");
        report_put_i64(w, signal_number);
    }
    report_put(w, ")");
}

// "cannot replace saves/save.srm.bak: Is a directory; the save before it
// is kept as saves/save.srm.previous"
void put_no_backup(ReportWriter* w, const BatteryPublish& r) {
    battery_publish_put(w, r);
    report_put(w, "; the save before it is kept as ");
    report_put(w, r.old_file);
}

void say_crash_loss(const CrashSaveLoss& loss, int signal_number) {
    g_crash_loss = loss;
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[saves] battery RAM not saved ");
    put_when(&err, signal_number);
    report_put(&err, ": ");
    if (loss.refused) report_put(&err, loss.refused);
    else battery_publish_put(&err, loss.failed);
    report_put(&err, "\n");
    report_flush(&err);
}

void say_crash_saved(const CrashSavePlan& p, const BatteryPublish& r, int signal_number) {
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[saves] battery RAM saved ");
    put_when(&err, signal_number);
    report_put(&err, ": ");
    report_put(&err, p.files.path.c_str());
    if (r.step == BatteryStep::kNameBackup) {
        g_crash_loss = CrashSaveLoss{false, nullptr, r, true};
        report_put(&err, ", but no backup was made: ");
        put_no_backup(&err, r);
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
    g_crash_plan.store(nullptr);
    if (saves_writes_refused()) return;
    auto p = std::make_unique<CrashSavePlan>();
    // A linked battery file (or backup) stays linked: the files the links
    // lead to are the ones replaced.
    std::string error;
    p->shown = battery_path();
    if (!files_for(p->shown, &p->files, &error)) {
        say("[saves] %s: no save after a crash\n", error.c_str());
        return;
    }
    p->make_saves_parent = !strncmp(g_saves_dir, "saves/", 6) || !strncmp(g_saves_dir, "saves\\", 6);
    p->dir = g_saves_dir;
    p->keep_from = g_keep_from;
    p->keep_as = g_keep_as;
    p->keep_what = "cannot keep " + g_keep_from + " as";
    p->refused = g_save_refused;
    g_crash_plan.store(p.get());
    g_crash_plans.push_back(std::move(p));
}

void sram_set_crash_plan_taken_hook(void (*hook)()) { g_crash_plan_taken = hook; }

void sram_save_on_crash(int signal_number) {
    const CrashSavePlan* plan = g_crash_plan.exchange(nullptr);
    if (!plan) return;
    if (g_crash_plan_taken) g_crash_plan_taken();
    const CrashSavePlan& p = *plan;
    g_crash_loss = CrashSaveLoss{};
    SaveRam sram = snes_save_ram();
    if (sram.size == 0) return;
    if (!p.refused.empty()) {
        say_crash_loss(CrashSaveLoss{true, p.refused.c_str(), {}, false}, signal_number);
        return;
    }
    if (p.make_saves_parent) mkdir("saves", 0777);
    mkdir(p.dir.c_str(), 0777);
    if (!p.keep_from.empty()) {
        int error = 0;
        if (access(p.keep_as.c_str(), F_OK) == 0) error = EEXIST;
        else if (rename(p.keep_from.c_str(), p.keep_as.c_str()) != 0) error = errno;
        if (error) {
            BatteryPublish kept = {BatteryStep::kReplace, p.keep_what.c_str(), p.keep_as.c_str(), error, nullptr};
            say_crash_loss(CrashSaveLoss{true, nullptr, kept, false}, signal_number);
            return;
        }
    }
    BatteryPublish r = battery_publish(p.files, sram.bytes, sram.size);
    switch (r.step) {
    case BatteryStep::kDone:
    case BatteryStep::kNameBackup:
        say_crash_saved(p, r, signal_number);
        break;
    case BatteryStep::kWriteNew:
    case BatteryStep::kCopyOld:
    case BatteryStep::kReplace:
        say_crash_loss(CrashSaveLoss{true, nullptr, r, false}, signal_number);
        break;
    }
}

bool sram_put_crash_loss(ReportWriter* w) {
    const CrashSaveLoss& loss = g_crash_loss;
    if (loss.no_backup) {
        report_put(w, "no backup of battery RAM was made this run: ");
        put_no_backup(w, loss.failed);
        return true;
    }
    if (!loss.lost) return false;
    report_put(w, "battery RAM could not be saved this run: ");
    if (loss.refused) report_put(w, loss.refused);
    else battery_publish_put(w, loss.failed);
    return true;
}

void sram_say_crash_loss() {
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[saves] ");
    if (!sram_put_crash_loss(&err)) return;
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
    if (!path || !*path || (!data && length)) return kSramNotSaved;
    // A link to a file not made yet is written through, with nothing to back up.
    if (os_target_exists(path) && !os_is_regular_file(path)) {
        say("Unable to write %s: not a regular file\n", path);
        return kSramNotSaved;
    }
    BatteryFiles files;
    std::string error;
    if (!files_for(path, &files, &error)) {
        say("Unable to write %s: %s\n", path, error.c_str());
        return kSramNotSaved;
    }
    BatteryPublish r = battery_publish(files, static_cast<const uint8_t*>(data), (size_t)length);
    std::string bak = std::string(path) + ".bak";
    switch (r.step) {
    case BatteryStep::kDone:
        if (!files.no_backup.empty())
            say("[saves] saved %s; %s %s: no separate backup can be kept there\n", path, bak.c_str(),
                files.no_backup.c_str());
        return kSramSaved;
    case BatteryStep::kWriteNew:
    case BatteryStep::kReplace:
        say("Unable to write %s: %s\n", path, battery_publish_text(r).c_str());
        break;
    case BatteryStep::kCopyOld:
        say("Unable to rotate %s to %s: %s\n", path, bak.c_str(), battery_publish_text(r).c_str());
        break;
    case BatteryStep::kNameBackup:
        say("[saves] saved %s, but no backup was made: %s; the save before it is kept as %s\n", path,
            battery_publish_text(r).c_str(), r.old_file);
        // Left as the backup's copy, it is the only one of the save before:
        // no later save this run (the one after a crash among them) takes
        // its place.
        if (r.old_file == files.bak_tmp.c_str())
            g_save_refused = std::string(files.bak_tmp.c_str()) + " holds the save before the last one";
        return kSramSavedWithoutBackup;
    }
    return kSramNotSaved;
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
    if (sram.size == 0) return kSramSaved;
    if (!saves_may_write(battery_path().c_str())) return kSramNotSaved;
    if (!g_save_refused.empty()) {
        say("[saves] battery RAM not saved: %s\n", g_save_refused.c_str());
        return kSramNotSaved;
    }
    host_make_save_dirs();
    if (!g_keep_from.empty()) {
        if (os_file_exists(g_keep_as.c_str()) || rename(g_keep_from.c_str(), g_keep_as.c_str()) != 0) {
            say("[saves] Unable to keep %s as %s; battery RAM not saved\n", g_keep_from.c_str(),
                    g_keep_as.c_str());
            return kSramNotSaved;
        }
        say("[saves] kept %s as %s\n", g_keep_from.c_str(), g_keep_as.c_str());
        g_keep_from.clear();
        g_keep_as.clear();
    }
    std::string path = battery_path();
    int saved = sram_write_atomic(path.c_str(), sram.bytes, sram.size);
    // Saved now: a later crash must not rotate this save out of the backup.
    // After a failure the plan follows what the failed save changed.
    if (saved != kSramNotSaved) g_crash_plan.store(nullptr);
    else if (g_crash_plan.load()) sram_arm_crash_save();
    return saved;
}
