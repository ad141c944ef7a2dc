// Battery RAM: one file per ROM in the saves folder (save.srm for the
// title's own dump, save_names.h), read once at start-up and published once
// at shutdown (battery_publish.h: the new file and a copy of the old one
// whole on the disk, the new file renamed into place, then the copy into the
// backup). A file that cannot be read, or whose size
// differs from the save RAM, is never overwritten nor rotated into the
// backup; beside a backup of the right size, the backup is loaded instead.
#pragma once
#include <cstdint>
#include <string>

extern char g_saves_dir[128];
extern char g_title_saves_dir[128];

void host_make_save_dirs();
// The first free name path + mark (then mark-2, mark-3 ...) to keep a file
// aside under, saying why; empty when none of 99 is free.
std::string saves_keep_name(const std::string& path, const char* mark);
std::string sram_battery_path();
void sram_load();
// 1 on success or with nothing to save, 0 on failure.
int sram_save();
// The save on the fatal path, armed after sram_load: every name is made
// then, so sram_save_on_crash is async-signal-safe. It keeps the same rules
// as sram_save (the old file as ".bak", a whole new file or none) and says
// on standard error what it did. A completed sram_save disarms it.
void sram_arm_crash_save();
void sram_save_on_crash();
// When that save could not keep the battery RAM, says so again with the
// reason, as the run's last line. Async-signal-safe.
void sram_say_crash_loss();
// 1 when path holds exactly the bytes afterwards (the old file as ".bak",
// where the backup has names of its own; said where it has not); 0, said,
// with both files as they were. The one exception is said too: where the
// copy can take neither the backup's name nor, put back, the old file's,
// and the old file's bytes cannot be written back either, path holds the
// new bytes and the old ones stay in the backup's temporary.
int sram_write_atomic(const char* path, const void* data, uint64_t length);
