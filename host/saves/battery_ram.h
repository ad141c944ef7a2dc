// Battery RAM: one file per ROM in the saves folder (save.srm for the
// title's own dump, save_names.h), read once at start-up and published once
// at shutdown (battery_publish.h: the new file and a copy of the old one
// whole on the disk, the new file renamed into place, then the copy into the
// backup; a backup that cannot take its name never undoes the new file). A
// file that cannot be read, or whose size differs from the save RAM, is
// never overwritten nor rotated into the backup; beside a backup of the
// right size, the backup is loaded instead.
#pragma once
#include <cstdint>
#include <string>

struct ReportWriter;

extern char g_saves_dir[128];
extern char g_title_saves_dir[128];

void host_make_save_dirs();
// The first free name path + mark (then mark-2, mark-3 ...) to keep a file
// aside under, saying why; empty when none of 99 is free.
std::string saves_keep_name(const std::string& path, const char* mark);
std::string sram_battery_path();
void sram_load();

// What a battery save did.
enum SramSaved : int {
    kSramNotSaved = 0,
    kSramSaved = 1,  // also with nothing to save
    // The new file is in place, but the backup could not take its name: no
    // backup was made, and the save before is kept under a name of its own
    // (both said).
    kSramSavedWithoutBackup = 2,
};
int sram_save();
// The save on the fatal path, armed after sram_load: every name is made
// then, so sram_save_on_crash is async-signal-safe. It keeps the same rules
// as sram_save (the old file as ".bak", a whole new file or none) and says
// on standard error what it did, after a fatal error (signal_number 0) or
// after a crash by that signal. A completed sram_save disarms it.
void sram_arm_crash_save();
void sram_save_on_crash(int signal_number);
// For tests: runs in sram_save_on_crash once it holds its plan, before it
// reads any of it. Null removes it.
void sram_set_crash_plan_taken_hook(void (*hook)());
// When that save could not keep the battery RAM, or made no backup, puts
// that with the reason ("battery RAM could not be saved this run: ...",
// "no backup of battery RAM was made this run: ...") and returns true;
// false, putting nothing, otherwise. Async-signal-safe.
bool sram_put_crash_loss(ReportWriter* w);
// The same as the run's last line, on standard error, tagged "[saves]".
void sram_say_crash_loss();
// Publishes path: kSramSaved when path holds exactly the bytes
// afterwards with the old file as ".bak" (where the backup has names of
// its own; said where it has not); kSramNotSaved, said, with both files as
// they were; kSramSavedWithoutBackup, said, when path holds the bytes but
// the backup could not take its name.
int sram_write_atomic(const char* path, const void* data, uint64_t length);
