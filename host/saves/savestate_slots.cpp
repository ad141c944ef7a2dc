// Slot files: numbered slots in the saves directory, the quick slot in the
// title's own saves directory when it has one, the Autosave's own file
// beside the numbered ones; named for the running ROM (save_names.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "host/saves/battery_ram.h"
#include "host/saves/save_names.h"
#include "host/saves/savestate.h"
#include "runtime/common/host_log.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"

namespace {

// A numbered slot's name is its word and its number ("save3.sav"); the
// quick slot's is a name of its own.
struct SlotNames {
    std::string numbered, quick;
};

SlotNames slot_names(const GameInfo* game) {
    const char* prefix = game && game->save_prefix && *game->save_prefix ? game->save_prefix : nullptr;
    const char* id = game && game->title_id && *game->title_id ? game->title_id : nullptr;
    if (prefix) return {prefix, std::string(prefix) + "quick.sav"};
    if (id) return {std::string(id) + "_save", std::string(id) + "_quick.sav"};
    return {"save", "quick.sav"};
}

bool is_slot_file(const SlotNames& slots, const std::string& name) {
    if (name == slots.quick || name == "resume.sav" || name == "autosave.sav") return true;
    const size_t word = slots.numbered.size(), end = name.size() >= 4 ? name.size() - 4 : 0;
    if (name.size() <= word + 4 || name.compare(0, word, slots.numbered) != 0 || name.compare(end, 4, ".sav") != 0)
        return false;
    for (size_t i = word; i < end; i++)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

bool savestate_slot_path(int slot, char* out, size_t size) {
    SlotNames slots = slot_names(g_game_info);
    const char* dir = g_saves_dir;
    std::string name = slots.quick;
    if (slot == kSavestateQuickSlot) {
        if (g_title_saves_dir[0]) dir = g_title_saves_dir;
    } else {
        name = slots.numbered + std::to_string(slot) + ".sav";
    }
    if (name.size() >= 160) return false;
    return saves_file_path(dir, name.c_str(), out, size);
}

bool savestate_is_state_name(const GameInfo* game, const std::string& name) {
    const SlotNames slots = slot_names(game);
    std::string state = name;
    if (state.size() > 6 && state.compare(state.size() - 6, 6, ".thumb") == 0) state.resize(state.size() - 6);
    if (is_slot_file(slots, state)) return true;
    // Another ROM's: "<its file name>.<8 hex digits>." first.
    for (size_t dot = state.find('.', 1); dot != std::string::npos; dot = state.find('.', dot + 1)) {
        if (state.size() < dot + 10 || state[dot + 9] != '.') continue;
        if (state.find_first_not_of("0123456789abcdef", dot + 1) != dot + 9) continue;
        if (is_slot_file(slots, state.substr(dot + 10))) return true;
    }
    return false;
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
