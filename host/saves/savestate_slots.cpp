// Slot files: numbered slots in the saves directory, the quick slot in the
// title's own saves directory when it has one, the Autosave's own file
// beside the numbered ones; named for the running ROM (save_names.h).
#include <cstdio>
#include <cstring>

#include "host/saves/battery_ram.h"
#include "host/saves/save_names.h"
#include "host/saves/savestate.h"
#include "runtime/common/host_log.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"

bool savestate_slot_path(int slot, char* out, size_t size) {
    const char* prefix = g_game_info && g_game_info->save_prefix && *g_game_info->save_prefix
                             ? g_game_info->save_prefix
                             : nullptr;
    const char* id = g_game_info && g_game_info->title_id && *g_game_info->title_id ? g_game_info->title_id : nullptr;
    char name[160];
    int n;
    const char* dir = g_saves_dir;
    if (slot == kSavestateQuickSlot) {
        if (g_title_saves_dir[0]) dir = g_title_saves_dir;
        if (prefix) n = snprintf(name, sizeof name, "%squick.sav", prefix);
        else if (id) n = snprintf(name, sizeof name, "%s_quick.sav", id);
        else n = snprintf(name, sizeof name, "quick.sav");
    } else {
        if (prefix) n = snprintf(name, sizeof name, "%s%d.sav", prefix, slot);
        else if (id) n = snprintf(name, sizeof name, "%s_save%d.sav", id, slot);
        else n = snprintf(name, sizeof name, "save%d.sav", slot);
    }
    if (n < 0 || (size_t)n >= sizeof name) return false;
    return saves_file_path(dir, name, out, size);
}

bool savestate_resume_path(char* out, size_t size) { return saves_file_path(g_saves_dir, "resume.sav", out, size); }

bool savestate_autosave_path(char* out, size_t size) {
    return saves_file_path(g_saves_dir, "autosave.sav", out, size);
}

// what names the file in the console line ("slot 3", "Autosave").
static bool save_or_load(bool save, const char* what, bool have_path, const char* path) {
    if (!have_path) {
        host_log("savestate %s: %s path too long", save ? "save" : "load", what);
        return false;
    }
    printf("*** %s %s: %s\n", save ? "Saving" : "Loading", what, path);
    fflush(stdout);
    host_log("savestate %s: %s", save ? "save" : "load", path);
    bool ok = save ? savestate_save_file(path) : savestate_load_file(path);
    if (!ok) host_log("savestate %s FAILED: %s", save ? "save" : "load", path);
    return ok;
}

bool savestate_slot_save_load(bool save, int slot) {
    host_make_save_dirs();
    char path[512], what[24];
    // Counted from 1, as the keys, the menu and the toasts count them.
    if (slot == kSavestateQuickSlot) snprintf(what, sizeof what, "quick slot");
    else snprintf(what, sizeof what, "slot %d", slot + 1);
    return save_or_load(save, what, savestate_slot_path(slot, path, sizeof path), path);
}

bool savestate_autosave_save_load(bool save) {
    host_make_save_dirs();
    char path[512];
    return save_or_load(save, "Autosave", savestate_autosave_path(path, sizeof path), path);
}
