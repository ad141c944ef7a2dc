// Slot files: numbered slots in the saves directory, the quick slot in the
// title's own saves directory when it has one.
#include <cstdio>
#include <cstring>

#include "host/osd.h"
#include "host/saves/battery_ram.h"
#include "host/saves/savestate.h"
#include "runtime/common/host_log.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"

bool savestate_slot_path(int slot, char* out, size_t size) {
    const char* prefix = g_game_info && g_game_info->save_prefix && *g_game_info->save_prefix
                             ? g_game_info->save_prefix
                             : nullptr;
    const char* id = g_game_info && g_game_info->title_id && *g_game_info->title_id ? g_game_info->title_id : nullptr;
    int n;
    if (slot == kSavestateQuickSlot) {
        const char* dir = g_title_saves_dir[0] ? g_title_saves_dir : g_saves_dir;
        if (prefix) n = snprintf(out, size, "%s/%squick.sav", dir, prefix);
        else if (id) n = snprintf(out, size, "%s/%s_quick.sav", dir, id);
        else n = snprintf(out, size, "%s/quick.sav", dir);
    } else {
        if (prefix) n = snprintf(out, size, "%s/%s%d.sav", g_saves_dir, prefix, slot);
        else if (id) n = snprintf(out, size, "%s/%s_save%d.sav", g_saves_dir, id, slot);
        else n = snprintf(out, size, "%s/save%d.sav", g_saves_dir, slot);
    }
    return n >= 0 && (size_t)n < size;
}

bool savestate_slot_save_load(bool save, int slot) {
    host_make_save_dirs();
    // A path cut to fit would name another file.
    char path[512];
    if (!savestate_slot_path(slot, path, sizeof path)) {
        host_log("savestate %s: slot %d path too long", save ? "save" : "load", slot);
        return false;
    }
    printf("*** %s slot %d: %s\n", save ? "Saving" : "Loading", slot, path);
    fflush(stdout);
    host_log("savestate %s: %s", save ? "save" : "load", path);
    bool ok = save ? savestate_save_file(path) : savestate_load_file(path);
    if (!ok) {
        host_log("savestate %s FAILED: %s", save ? "save" : "load", path);
        char toast[64];
        snprintf(toast, sizeof toast, "Slot %d %s failed", slot, save ? "save" : "load");
        osd_show_toast(toast, 0);
    }
    return ok;
}
