#include "host/saves/battery_ram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cart.h"

char g_saves_dir[128] = "saves";
char g_title_saves_dir[128] = "";

static bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

static void make_dir_with_parent(const char* dir) {
    if (!strncmp(dir, "saves/", 6) || !strncmp(dir, "saves\\", 6)) mkdir("saves", 0777);
    mkdir(dir, 0777);
}

void host_make_save_dirs() {
    make_dir_with_parent(g_saves_dir);
    if (g_title_saves_dir[0] && strcmp(g_title_saves_dir, g_saves_dir)) make_dir_with_parent(g_title_saves_dir);
}

// Writes all bytes to a new file and forces it to disk; removes it on any
// failure.
static bool write_file_durably(const char* path, const void* data, uint64_t length) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = length == 0 || fwrite(data, 1, length, f) == length;
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok) remove(path);
    return ok;
}

int sram_write_atomic(const char* path, const void* data, uint64_t length) {
    if (!path || !*path || (!data && length)) return 0;
    char bak[1024], tmp[1024];
    if (strlen(path) + 5 > sizeof bak) return 0;
    snprintf(bak, sizeof bak, "%s.bak", path);
    snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (!write_file_durably(tmp, data, length)) {
        fprintf(stderr, "Unable to write %s\n", tmp);
        return 0;
    }
    remove(bak);
    if (exists(path) && rename(path, bak) != 0) {
        fprintf(stderr, "Unable to rotate %s to %s\n", path, bak);
        remove(tmp);
        return 0;
    }
    if (rename(tmp, path) != 0) {
        fprintf(stderr, "Unable to publish %s\n", path);
        rename(bak, path);
        remove(tmp);
        return 0;
    }
    return 1;
}

// Copies the legacy file to a temporary beside the new name, checking every
// write, and renames it into place only when all of it arrived.
static void migrate_legacy(const char* legacy, const char* current) {
    FILE* in = fopen(legacy, "rb");
    if (!in) return;
    host_make_save_dirs();
    char tmp[160];
    snprintf(tmp, sizeof tmp, "%s.tmp", current);
    FILE* out = fopen(tmp, "wb");
    if (!out) {
        fclose(in);
        return;
    }
    char chunk[4096];
    bool ok = true;
    size_t n;
    while (ok && (n = fread(chunk, 1, sizeof chunk, in)) > 0) ok = fwrite(chunk, 1, n, out) == n;
    ok = !ferror(in) && ok;
    fclose(in);
    ok = fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = fclose(out) == 0 && ok;
    if (ok && rename(tmp, current) == 0) {
        fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, current);
        return;
    }
    remove(tmp);
    fprintf(stderr, "[saves] could not migrate legacy %s -> %s\n", legacy, current);
}

void sram_load() {
    SaveRam sram = snes_save_ram();
    if (sram.size == 0) return;
    const char* title_id = g_game_info ? g_game_info->title_id : nullptr;
    if (title_id && *title_id && !strcmp(g_saves_dir, "saves")) {
        char legacy[64];
        snprintf(legacy, sizeof legacy, "saves/%s.srm", title_id);
        if (!exists("saves/save.srm") && !exists("saves/save.srm.bak") && strcmp(legacy, "saves/save.srm") &&
            exists(legacy))
            migrate_legacy(legacy, "saves/save.srm");
    }
    char path[sizeof g_saves_dir + 16], bak[sizeof path + 4];
    snprintf(path, sizeof path, "%s/save.srm", g_saves_dir);
    snprintf(bak, sizeof bak, "%s.bak", path);
    const char* opened = path;
    FILE* f = fopen(path, "rb");
    if (!f) {
        // A crash between the two renames of a save leaves only the backup.
        f = fopen(bak, "rb");
        if (!f) return;
        fprintf(stderr, "[saves] %s is missing; loading %s\n", path, bak);
        opened = bak;
    }
    size_t got = fread(sram.bytes, 1, sram.size, f);
    if (got < sram.size) fprintf(stderr, "Error reading %s\n", opened);
    fclose(f);
}

int sram_save() {
    SaveRam sram = snes_save_ram();
    if (sram.size == 0) return 1;
    host_make_save_dirs();
    char path[sizeof g_saves_dir + 16];
    snprintf(path, sizeof path, "%s/save.srm", g_saves_dir);
    return sram_write_atomic(path, sram.bytes, sram.size);
}
