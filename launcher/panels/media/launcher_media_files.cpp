// The battery-save file operations of the save page and the MSU-1 offer's
// "not now". The player's file is never left half-written: every copy goes
// through a temporary file beside its target, and the old contents stay in
// a numbered backup.
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "launcher/panels/media/launcher_files.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/os.h"

bool launcher_file_opens(const char* path) {
    if (!path || !path[0]) return false;
    std::string error;
    FILE* f = os_open_regular_file(path, &error);
    if (!f) return false;
    fclose(f);
    return true;
}

// The player's own read-only mark is respected even where the folder
// would let the file be replaced.
static bool marked_read_only(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || (st.st_mode & 0222) != 0) return false;
    fprintf(stderr, "launcher: %s is read-only\n", path);
    return true;
}

// Earlier backups are kept, so an import followed by a clear still leaves
// the player's original file.
static bool free_backup_name(const char* path, std::string* out) {
    for (int n = 0; n < 1000; n++) {
        std::string name = std::string(path) + ".bak" + (n ? std::to_string(n) : std::string());
        if (!os_file_exists(name.c_str())) {
            *out = name;
            return true;
        }
    }
    return false;
}

// Copies path into its next free backup, whose name lands in *backup.
static bool back_up(const char* path, std::string* backup) {
    if (!free_backup_name(path, backup)) {
        fprintf(stderr, "launcher: no free backup name for %s\n", path);
        return false;
    }
    if (!launcher_copy_file(path, backup->c_str())) {
        fprintf(stderr, "launcher: cannot back up %s as %s\n", path, backup->c_str());
        return false;
    }
    return true;
}

bool launcher_backup_replace(LauncherContext* ctx, const char* target, const char* new_file) {
    if (!ctx || !target || !target[0] || !new_file || !new_file[0]) return false;
    if (launcher_same_path(target, new_file)) {
        fprintf(stderr, "launcher: %s is already the save file\n", new_file);
        return false;
    }
    if (!launcher_file_opens(new_file)) {
        fprintf(stderr, "launcher: cannot read %s\n", new_file);
        return false;
    }
    std::string backup;
    if (os_file_exists(target) && (marked_read_only(target) || !back_up(target, &backup))) return false;
    if (!launcher_copy_file(new_file, target)) {
        fprintf(stderr, "launcher: cannot copy %s over %s\n", new_file, target);
        // The target is as it was, so the copy just made of it goes too.
        if (!backup.empty()) remove(backup.c_str());
        return false;
    }
    return true;
}

bool launcher_clear_battery_save(LauncherContext* ctx) {
    if (!ctx || !ctx->battery_save_path || !ctx->battery_save_path[0]) return false;
    const char* path = ctx->battery_save_path;
    if (!os_file_exists(path)) return false;
    std::string backup;
    if (marked_read_only(path) || !back_up(path, &backup)) return false;
    if (remove(path) != 0) {
        perror("launcher: cannot remove the battery save");
        remove(backup.c_str());
        return false;
    }
    return true;
}

void launcher_skip_msu1_patch(LauncherContext* ctx) {
    if (!ctx || !ctx->msu1_patch_offer) return;
    ctx->msu1_patch_offer = 0;
    ctx->msu1_patch_done = 1;
}
