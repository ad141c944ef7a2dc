// The in-game launcher: the guest frozen while the launcher window runs,
// its settings taken back, and a restart (from this moment when a state can
// be saved) when something changed that a running game cannot take.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/exe_dir.h"
#include "host/host_config.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/launcher_contract.h"
#include "host/overlay.h"
#include "host/rom_choice.h"
#include "host/saves/savestate.h"
#include "host/video.h"
#include "modding/mods_file_limits.h"
#include "runtime/common/host_log.h"
#include "runtime/common/os.h"
#include "runtime/exec/title_descriptor.h"

// Runs the launcher while the guest is frozen, then chooses between resuming the game and asking
// for a restart. overlay_ingame_launcher_run copies the settings and the mods state file
// beforehand, and decide_after_resume compares them with what the launcher left. A restart is only
// requested here: g_relaunch_request is filled in and the main loop told to stop. The resume state
// has to be written before the guest is thawed, so the thaw comes last on every path.
HostRelaunchRequest g_relaunch_request = {};
char g_mods_state_path[1024] = "";

IngameFileSnapshot ingame_file_snapshot(const char* path, uint64_t max_size) {
    IngameFileSnapshot s;
    std::string error;
    s.present = path && *path && os_read_file(path, max_size, &s.bytes, &error);
    return s;
}

// Different as text and in content; a file that cannot be read counts as different.
static bool other_rom(const char* current, const char* returned) {
    if (!returned || !*returned) return false;
    // The same path counts as unchanged without reading the file. A different path to identical
    // bytes is also no change, so a copy of the running ROM does not force a restart.
    if (current && strcmp(current, returned) == 0) return false;
    IngameFileSnapshot a = ingame_file_snapshot(current, kRomVerifyMaxBytes);
    IngameFileSnapshot b = ingame_file_snapshot(returned, kRomVerifyMaxBytes);
    return !a.present || !b.present || a.bytes != b.bytes;
}

// The first match wins, so the self-test is the reason only when nothing real changed.
// decide_after_resume compares the returned text for "a different ROM" and "the self-test"; change
// the wording in both places.
const char* ingame_launcher_restart_reason(const IngameLauncherChange& c) {
    if (other_rom(c.current_rom, c.returned_rom)) return "a different ROM";
    if (c.before->enable_audio != c.after->enable_audio) return "audio output";
    if (c.before->output_method != c.after->output_method || strcmp(c.before->renderer, c.after->renderer) != 0)
        return "the renderer";
    if (c.before->audio_freq != c.after->audio_freq) return "the audio rate";
    if (c.mods_before) {
        IngameFileSnapshot now = ingame_file_snapshot(g_mods_state_path, kModsStateFileLimit);
        // Comparing present as well makes a state file that appeared or vanished count as a
        // change.
        if (now.present != c.mods_before->present || now.bytes != c.mods_before->bytes) return "the mods";
    }
    if (c.selftest_restart) return "the self-test";
    return nullptr;
}

// The restarted process must not run the self-test again.
static void clear_selftest_options() {
    static const char* const kNames[] = {"INGAME_LAUNCHER_SELFTEST", "INGAME_LAUNCHER_SELFTEST_RESTART"};
    const TitleDescriptor* t = g_title_descriptor;
    for (const char* name : kNames) {
        // Each option is blanked under the TESSERA_ name and, when the title has a prefix, under
        // that one too.
        std::string own = std::string("TESSERA_") + name;
        setenv(own.c_str(), "", 1);
        if (t && t->env_prefix && *t->env_prefix) setenv((std::string(t->env_prefix) + "_" + name).c_str(), "", 1);
    }
}

// Reached when no restart is needed, and also when one was needed but the game could not be saved.
static void apply_and_resume(const HostConfig& before) {
    host_apply_changed_settings(before);
    host_log("in-game launcher CLOSED - settings applied, guest resuming");
    if (host_option_lookup("INGAME_LAUNCHER_SELFTEST")) video_request_screenshot();
}

// The caller must have filled in the ROM path and the resume fields first. end_reason gets a
// string literal, so the pointer stays valid after the return.
static void request_relaunch(bool* running, const char** end_reason, const char* reason, const char* tail) {
    g_relaunch_request.requested = 1;
    *running = false;
    *end_reason = "in-game launcher: restarting to apply a setting";
    host_log("in-game launcher: %s changed, which a running game cannot take; restarting%s", reason, tail);
}

static void restart_for(const char* reason, const char* returned_rom, bool rom_changed, const HostConfig& before,
                        bool* running, const char** end_reason) {
    HostRelaunchRequest& r = g_relaunch_request;
    snprintf(r.rom_path, sizeof r.rom_path, "%s", returned_rom && *returned_rom ? returned_rom : g_rom_path);
    // The request is a global, so the flag is cleared first and set again only once a state has
    // been written.
    r.resume = 0;
    // A state of the running game is no use to another ROM, so the new one starts from the
    // beginning.
    if (rom_changed) {
        request_relaunch(running, end_reason, reason, "");
        return;
    }
    char resume[1024];
    // The path is made full and the state saved to that full path; if any step fails, resume stays
    // 0 and no restart is requested.
    if (savestate_resume_path(resume, sizeof resume) && host_full_path(resume, r.resume_path, sizeof r.resume_path) &&
        savestate_save_file(r.resume_path))
        r.resume = 1;
    if (r.resume) {
        request_relaunch(running, end_reason, reason, " from this moment");
        return;
    }
    host_log("in-game launcher: %s changed but the game could not be saved to restart; it applies next time the game "
             "starts",
             reason);
    apply_and_resume(before);
}

static void decide_after_resume(const HostConfig& before, const IngameFileSnapshot* mods_before,
                                const char* returned_rom, bool* running, const char** end_reason) {
    IngameLauncherChange change = {&before, &g_config, g_rom_path, returned_rom, mods_before,
                                   host_option_lookup("INGAME_LAUNCHER_SELFTEST_RESTART") != nullptr};
    const char* reason = ingame_launcher_restart_reason(change);
    if (!reason) {
        apply_and_resume(before);
        return;
    }
    if (strcmp(reason, "the self-test") == 0) clear_selftest_options();
    restart_for(reason, returned_rom, strcmp(reason, "a different ROM") == 0, before, running, end_reason);
}

static void freeze_game() {
    overlay_freeze_guest();
    if (g_window) SDL_HideWindow(g_window);
}

static void show_game_again(int cursor) {
    if (g_window) {
        SDL_ShowWindow(g_window);
        SDL_RaiseWindow(g_window);
    }
    // Closing the launcher window can leave a quit event behind, which would end the game at the
    // next pump. Pumping first brings waiting events into the queue so that the flush catches
    // them.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_QUIT);
    SDL_ShowCursor(cursor);
    if (g_backend_ops.apply_settings) g_backend_ops.apply_settings();
}

static void thaw_game() {
    overlay_thaw_guest();
    g_pacer_resync = true;
}

void overlay_ingame_launcher_run(bool* running, const char** end_reason) {
    host_log("in-game launcher OPEN - guest frozen until RESUME (or closing the launcher window)");
    // A copy by value, taken before the launcher's settings are applied; both the restart decision
    // and host_apply_changed_settings compare against it.
    HostConfig before = g_config;
    g_turbo = false;
    IngameFileSnapshot mods_before;
    bool have_mods = g_mods_state_path[0] != 0;
    if (have_mods) mods_before = ingame_file_snapshot(g_mods_state_path, kModsStateFileLimit);
    // SDL_QUERY reads the cursor's visibility without changing it, for show_game_again to restore.
    int cursor = SDL_ShowCursor(SDL_QUERY);
    freeze_game();

    LauncherSettings settings;
    LauncherProfile profile;
    host_build_launcher_descriptor(&settings, &profile, g_config_path, 1);
    char returned[1024] = "";
    const HostLauncherOps* ops = host_launcher_ops();
    if (ops && ops->set_in_game) ops->set_in_game(1);
    // Without a launcher to run, the action is kLauncherNoWindow: no settings are applied and the
    // game simply thaws.
    LauncherAction action = ops && ops->run ? ops->run(g_launcher_title, &settings, &profile, ".",
                                                       g_rom_path[0] ? g_rom_path : nullptr, returned, sizeof returned)
                                            : kLauncherNoWindow;
    if (ops && ops->set_in_game) ops->set_in_game(0);
    host_log("in-game launcher: action=%d rom=%s", action, returned[0] ? returned : "(unchanged)");
    // Quitting from the launcher still applies its settings, since only a missing window skips
    // this.
    if (action != kLauncherNoWindow) host_apply_launcher_settings(&settings, g_config_path);
    show_game_again(cursor);

    if (action == kLauncherQuit) {
        *running = false;
        *end_reason = "player quit from the in-game launcher";
    } else if (action == kLauncherLaunch) {
        // returned stays empty unless the launcher writes a path, and empty means the ROM is
        // unchanged. The mods pointer is null when there is no state file path, which skips that
        // comparison.
        decide_after_resume(before, have_mods ? &mods_before : nullptr, returned, running, end_reason);
    }
    thaw_game();
}
