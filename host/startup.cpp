// tessera_desktop_main: the whole life of the desktop process, start-up
// first (descriptor, command line, configuration, ROM, SDL, machine,
// window, audio, saved progress), then the main loop and shutdown.
#include <SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/coverage.h"
#include "diagnostics/crash_handlers.h"
#include "diagnostics/framedump.h"
#include "host/audio_device.h"
#include "host/command_line.h"
#include "host/config_settings.h"
#include "host/coprocessor_problem.h"
#include "host/crash_box.h"
#include "host/desktop_main.h"
#include "host/exe_dir.h"
#include "host/host_config.h"
#include "host/host_loop.h"
#include "host/host_profile.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/overlay.h"
#include "host/keybinds.h"
#include "host/launcher_contract.h"
#include "host/osd.h"
#include "host/pacer.h"
#include "host/quit_signals.h"
#include "host/rom_choice.h"
#include "host/runtime_hooks.h"
#include "host/saves/battery_ram.h"
#include "host/saves/rewind.h"
#include "host/saves/save_names.h"
#include "host/saves/saves_lock.h"
#include "host/statemenu.h"
#include "host/saves/runahead.h"
#include "host/saves/savestate.h"
#include "host/saves/savestate_envelope.h"
#include "host/script.h"
#include "host/title_identity.h"
#include "host/video.h"
#include "host/video_gl.h"
#include "modding/mods_commit.h"
#include "modding/mods_entry.h"
#include "modding/mods_install.h"
#include "runtime/audio/msu1.h"
#include "runtime/common/host_fatal.h"
#include "runtime/common/host_log.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/exec/spc_player.h"
#include "runtime/exec/title_descriptor.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"

const TitleDescriptor* g_title_descriptor = nullptr;
char g_window_title[128] = "";
char g_launcher_title[160] = "";
double g_sim_rate_hz = kHostDefaultSimHz;
uint32_t g_window_flags = SDL_WINDOW_RESIZABLE;
uint8_t g_window_scale = 2;
SDL_Window* g_window = nullptr;
const char* g_config_path = nullptr;
char g_rom_path[1024] = "";
bool g_overlay_active = false;

static HostTitleIdentity g_identity;
static KnownDump* g_known_dump_table = nullptr;
static HostOptions g_options;
// The ROM the run plays, read once: what is checked is what is loaded. Its
// bytes stay allocated until the process ends.
static RomImage& g_rom = *new RomImage;
// The --script file, read once when the command line is.
static std::string g_script_text;
static char g_stdout_buffer[4096], g_stderr_buffer[4096];

// Start-up steps return this to go on, or else the process's exit code.
constexpr int kGoOn = -1;

static void set_title_globals(const TitleDescriptor* d) {
    g_title_descriptor = d;
    gl_set_viewport_hook(d->viewport_hook);
    if (d->window_title && *d->window_title) text_copy(g_window_title, sizeof g_window_title, d->window_title);
    else snprintf(g_window_title, sizeof g_window_title, "%s (Recompiled)", d->display_name);
    if (d->launcher_title && *d->launcher_title) text_copy(g_launcher_title, sizeof g_launcher_title, d->launcher_title);
    else snprintf(g_launcher_title, sizeof g_launcher_title, "%s \xE2\x80\x94 Launcher", d->display_name);
    g_sim_rate_hz = d->fps > 0 ? d->fps : kHostDefaultSimHz;
    g_identity = HostTitleIdentity{d->display_name,   d->region,          d->rom_file_name,    d->expected_sha256,
                                   d->expected_crc32, d->known_dump_rows, d->known_dump_count, d->rom_hint};
    g_host_title = &g_identity;
}

// Without an anchor beside the executable: the nearest of the current
// directory, its parent and its grandparent that holds a config.ini.
static void find_config_upwards() {
    char cwd[4064];
    if (!getcwd(cwd, sizeof cwd) || !cwd[0]) return;
    char dir[4064];
    text_copy(dir, sizeof dir, cwd);
    for (int level = 0; level < 3; level++) {
        char probe[4100];
        snprintf(probe, sizeof probe, "%s/config.ini", dir);
        if (host_file_exists(probe)) {
            if (level > 0) {
                printf("Found config.ini in %s\n", dir);
                if (chdir(dir) != 0) fprintf(stderr, "Warning: could not chdir to %s\n", dir);
            }
            return;
        }
        char* cut = strrchr(dir, '/');
        if (!cut || cut == dir) return;
        *cut = 0;
    }
}

// A missing config.ini is generated in the working directory, else beside
// the program (which then becomes the working directory). One that cannot
// be written anywhere is said with the reason and counted for the run's
// last line; the run goes on with the generated settings.
static void generate_missing_config(const char* program) {
    // Only a missing file is generated: a pipe or folder of that name is the
    // player's, and opening one to write could wait for ever.
    // A link to a file not made yet is written through.
    if (os_target_exists("config.ini")) {
        if (!os_is_regular_file("config.ini")) fprintf(stderr, "Warning: not a regular file: config.ini\n");
        return;
    }
    const char* text = config_default_text();
    std::string error;
    if (os_write_file_atomic("config.ini", text, strlen(text), &error)) {
        printf("[config.ini] Generated config.ini in the anchored directory\n");
        return;
    }
    std::string path = "config.ini";
    const char* slash = program ? strrchr(program, '/') : nullptr;
    if (slash) {
        std::string dir(program, (size_t)(slash - program));
        path = dir + "/config.ini";
        if (os_write_file_atomic(path.c_str(), text, strlen(text), &error)) {
            printf("[config.ini] Generated %s\n", path.c_str());
            if (chdir(dir.c_str()) != 0) fprintf(stderr, "Warning: could not chdir to %s\n", dir.c_str());
            return;
        }
    }
    fprintf(stderr, "Warning: could not write default config.ini to %s: %s\n", path.c_str(), error.c_str());
    config_count_failed_write();
}

// Saves beside a program whose folder could not be the working directory
// are not read this run: the start says so, and where this run saves.
static void say_unused_saves_beside_program(const char* cwd) {
    char exe[1024];
    host_exe_dir(exe, sizeof exe);
    std::string folder = exe, beside = folder + "saves";
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!cwd || !os_is_directory(beside.c_str()) || os_full_path(folder.c_str()) == os_full_path(cwd)) return;
    fprintf(stderr,
            "[saves] %s is not used this run (the program's folder takes no writes); this run saves in %s/saves\n",
            beside.c_str(), cwd);
    fflush(stderr);
}

// The working directory: beside the executable when writable, else the
// nearest directory with a config.ini. True when it is the executable's
// directory. Nothing is written yet.
static bool anchor_working_directory() {
    bool anchored = host_anchor_to_exe_dir();
    if (!anchored) find_config_upwards();
    return anchored;
}

// Once the named ROM is settled: a missing config.ini is generated, and the
// directory the run keeps its files in is said.
static void settle_working_directory(const char* program, bool anchored) {
    generate_missing_config(program);
    char cwd[4064];
    const char* here = getcwd(cwd, sizeof cwd);
    host_log("config dir anchored: %s (exe-dir anchor: %s)", here ? here : "(unknown)", anchored ? "ok" : "declined");
    if (!anchored) say_unused_saves_beside_program(here);
}

// Temporaries left by writes that were cut short (a crash, a power cut)
// are never read and would stay until that file is next written. Only the
// program's own files' are taken, each folder's by the names its writer
// gives there: the folders are the player's too. Another copy's write in
// progress is never taken for one; while another copy holds the saves, the
// mods folder's install leftovers may be its work, so this copy leaves all
// of it alone.
static void remove_stale_temporaries() {
    if (saves_writes_refused()) return;
    char keybinds[512], rom_cfg[512];
    input_keybinds_path(keybinds, sizeof keybinds);
    rom_cfg_path(rom_cfg, sizeof rom_cfg);
    const char* config = g_config_path ? g_config_path : "config.ini";
    std::vector<std::string> removed;
    for (const char* path : {config, (const char*)keybinds, (const char*)rom_cfg, (const char*)g_mods_state_path,
                             g_postmortem_report_path})
        if (*path) os_remove_stale_temporaries(path, &removed);
    // The crashes' copies of the run report.
    os_remove_stale_temporaries_in(g_crash_dir, crash_is_report_copy_name, &removed);
    for (const std::string& name : removed) host_log("removed %s, left by an interrupted write", name.c_str());
    savestate_remove_stale_temporaries(g_saves_dir, g_title_descriptor->game_info);
    removed.clear();
    os_remove_stale_temporaries_in("screenshots", gl_is_screenshot_name, &removed);
    for (const std::string& name : removed) host_log("removed %s, left by an interrupted screenshot", name.c_str());
    if (g_mods_ready && g_mods_state_path[0])
        mods_remove_install_leftovers(std::filesystem::path(g_mods_state_path).parent_path() / "packages");
}

// A pad gesture setting, or the chord that its row gives an empty value.
static void parse_gesture(PadGesture* gesture, const char* text, size_t field, const char* tag) {
    const ConfigSetting* s = config_setting_of_field(field);
    input_parse_gesture(gesture, text, s->empty_means, tag, s->key);
}

static void read_configuration(const TitleDescriptor* d) {
    if (d->alt_state_keys) config_use_alt_state_keys();
    if (d->ingame_launcher) config_set_launcher_key_default();
    config_set_max_players(d->max_players);
    config_read(g_options.config);
    g_config_path = g_options.config;
    if (d->rewind_persisted) config_mark_rewind_dirty();
    if (d->config_loaded_hook) d->config_loaded_hook();
    audio_set_volume();
    if (getenv("TESSERA_KEYMAP_DUMP")) config_print_key_map_probe();  // set, even to nothing
    if (config_volume_keys_migrated())
        host_log("config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to Keypad + / Keypad - (rewriting "
                 "config.ini)");
    if (config_deadzone_migrated())
        host_log("config: GamepadDeadzone moved from the former default 10000 (30%%) to %d (10%%) (rewriting "
                 "config.ini)",
                 3277);
    // One rewrite carries both: a file that cannot take it is said once.
    if (config_volume_keys_migrated() || config_deadzone_migrated()) WriteConfigFile(g_config_path);
    const HostConfig& c = g_config;
    host_log("config parsed: output=%d new_renderer=%d scale=%d fullscreen=%d audio=%d freq=%d samples=%d",
             c.output_method, c.new_renderer, c.window_scale, c.fullscreen, c.enable_audio, c.audio_freq,
             c.audio_samples);
    parse_gesture(&g_rewind_gesture, c.rewind_gesture, offsetof(HostConfig, rewind_gesture), "rewind");
    if (d->ingame_launcher)
        parse_gesture(&g_launcher_gesture, c.launcher_gesture, offsetof(HostConfig, launcher_gesture), "launcher");
    coverage_configure(g_options.expose_coverage_mod || c.expose_coverage_mod, c.coverage_capture,
                       g_options.coverage_capture);
}

// The mods system explains a wrong ROM resource in the host's words.
static int32_t explain_rom_file(const char* path, const KnownDump* rows, int32_t count, const char* expected_sha256,
                                char* text, size_t capacity) {
    return rom_read_file_for_verify(path, rows, count, expected_sha256, nullptr, nullptr, nullptr, text, capacity);
}

static bool setup_catalogue_and_mods(const TitleDescriptor* d) {
    int rows = d->catalogue_rows && d->catalogue_count > 0 ? d->catalogue_count : 0;
    free(g_known_dump_table);
    g_known_dump_table = static_cast<KnownDump*>(calloc((size_t)rows + 1, sizeof(KnownDump)));
    if (!g_known_dump_table) return false;
    for (int i = 0; i < rows; i++) g_known_dump_table[i] = d->catalogue_rows[i];
    int count = rows;
    static char own_name[160];
    if (d->expected_sha256 && strlen(d->expected_sha256) == 64 &&
        rom_find_known_dump(g_known_dump_table, count, d->expected_sha256) < 0) {
        if (d->region && *d->region) snprintf(own_name, sizeof own_name, "%s (%s)", d->display_name, d->region);
        else text_copy(own_name, sizeof own_name, d->display_name);
        g_known_dump_table[count++] = KnownDump{own_name, d->expected_sha256, nullptr, d->expected_crc32, nullptr};
    }
    g_known_dumps = g_known_dump_table;
    g_known_dump_count = count;
    mods_set_rom_explainer(explain_rom_file);
    snes_mod_runtime_set_rom_catalog_c(count > 0 ? g_known_dumps : nullptr, count);
    return true;
}

bool g_mods_ready = false;

// The mods folder goes where config and saves go: beside the executable
// when that folder is writable, else in the working directory.
static void init_mods(const TitleDescriptor* d, bool exe_dir_anchored) {
    if (!d->mods_game_id || !*d->mods_game_id) return;
    char root[1024];
    if (g_options.config || !exe_dir_anchored) text_copy(root, sizeof root, "mods/preloaded");
    else if (!host_exe_relative_path("mods/preloaded", root, sizeof root)) return;
    if (snes_mod_runtime_initialize_c(root, d->mods_game_id, d->expected_sha256 ? d->expected_sha256 : "")) {
        g_mods_ready = true;
        // A folder too long for the path leaves the comparison off rather than naming another file.
        if (snprintf(g_mods_state_path, sizeof g_mods_state_path, "%s/state.toml", root) >=
            (int)sizeof g_mods_state_path)
            g_mods_state_path[0] = 0;
    } else {
        fprintf(stderr, "mods: unavailable: %s\n", snes_mod_runtime_last_error_c());
    }
}

// Every ROM chosen is a full path by now (a named one was looked for
// when the command line was read).
static void resolve_rom_path() {
    if (!g_rom_path[0]) return;
    char full[1024];
    if (host_full_path(g_rom_path, full, sizeof full)) text_copy(g_rom_path, sizeof g_rom_path, full);
    host_log("rom resolved: %s", g_rom_path);
}

static const char* named_rom() { return g_options.rom && *g_options.rom ? g_options.rom : nullptr; }

enum class LauncherDecision { kSkip, kOpen, kCachedRom };

// The launcher stays closed for runs that must not wait on a window; a
// named ROM skips it unless asked for; SkipLauncher uses rom.cfg's ROM
// (remembered: its line, whose file g_rom holds as read).
static LauncherDecision decide_launcher(const char* named, const char* remembered) {
    const char* skip_env = getenv("TESSERA_NO_LAUNCHER");
    const char* video_driver = getenv("SDL_VIDEODRIVER");
    if (g_options.paused || g_options.script || g_options.framedump) return LauncherDecision::kSkip;
    if (video_driver && !strcmp(video_driver, "dummy")) return LauncherDecision::kSkip;
    if (g_options.no_launcher) return LauncherDecision::kSkip;
    if (skip_env && *skip_env) return LauncherDecision::kSkip;
    if (g_options.launcher) return LauncherDecision::kOpen;
    if (named) return LauncherDecision::kSkip;
    if (!g_config.skip_launcher) return LauncherDecision::kOpen;
    if (remembered) {
        // A remembered file that is no ROM to play is not started blindly.
        if (g_rom.refusal == kRomPlayable) {
            text_copy(g_rom_path, sizeof g_rom_path, g_rom.path.c_str());
            host_log("launcher skipped (SkipLauncher=1, cached rom)");
            return LauncherDecision::kCachedRom;
        }
        host_log("launcher: the remembered ROM %s is not played: %s", remembered, g_rom.why.c_str());
    }
    return LauncherDecision::kOpen;
}

// kGoOn with *chosen set when the launcher chose the ROM, kGoOn alone when
// the ROM is still to be chosen without it, else the exit code.
static int run_launcher(const char* named, const char* found, const char* remembered, bool* chosen) {
    const HostLauncherOps* ops = host_launcher_ops();
    if (!ops || !ops->run) return kGoOn;
    host_log("launcher: opening GUI");
    LauncherSettings settings;
    LauncherProfile profile;
    host_build_launcher_descriptor(&settings, &profile, g_config_path, 0);
    // The page reads what it shows; the ROM played is read once it is chosen.
    const char* hint = named ? named : found[0] ? found : remembered;
    LauncherAction action = ops->run(g_launcher_title, &settings, &profile, ".", hint, g_rom_path, sizeof g_rom_path);
    host_log("launcher: action=%d rom=%s", action, g_rom_path[0] ? g_rom_path : "(none)");
    if (profile.exit_callback && !(action == kLauncherLaunch && settings.netplay_match)) profile.exit_callback(0);
    if (action == kLauncherNoWindow) return kGoOn;
    host_apply_launcher_settings(&settings, g_config_path);
    if (action == kLauncherQuit) {
        host_log("exit: player quit from the launcher");
        return host_report_unsaved_files() ? 1 : 0;
    }
    if (action == kLauncherRebuild) return ops->relaunch_at_exit ? ops->relaunch_at_exit(g_rom_path) : 1;
    if (action != kLauncherLaunch) return kGoOn;
    if (!g_rom_path[0]) {
        fprintf(stderr, "launcher: LAUNCH returned without a ROM path%s; refusing to fall back to a file picker\n",
                settings.netplay_match ? " (netplay match)" : "");
        return 1;
    }
    rom_cfg_write(g_rom_path);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_QUIT);
    // The file may have changed since the page looked at it.
    rom_image_read(g_rom_path, &g_rom);
    if (rom_say_if_unplayable(g_rom)) return 1;
    *chosen = true;
    return kGoOn;
}

static int choose_rom_verified(const TitleDescriptor* d, const char* program, const char* rom_text) {
    static uint8_t sha[32];
    static uint32_t crc;
    bool digests = host_parse_expected_digests(sha, &crc);
    char* values[2] = {const_cast<char*>(program ? program : "tessera"), const_cast<char*>(rom_text)};
    RomVerifyContext context = {digests ? d->expected_sha256 : nullptr, g_known_dumps, g_known_dump_count,
                                d->display_name,
                                d->rom_hint && *d->rom_hint
                                    ? d->rom_hint
                                    : "Headered (.smc) and headerless (.sfc) copies of the right dump both work; "
                                      "renaming a file does not change which dump it is.",
                                &g_rom};
    if (!host_choose_rom_verified(rom_text[0] ? 2 : 1, values, g_rom_path, sizeof g_rom_path, &context)) {
        // A file refused has named itself and the reason in the run's last line.
        if (rom_text[0]) return 1;
        host_print_usage(program, nullptr);
        fprintf(stderr, "\n%s needs its ROM file: name it on the command line, or pick it in the launcher.\n",
                d->display_name);
        return 1;
    }
    return kGoOn;
}

// Whether SDL finds no display to open a window on. It then falls back to
// its offscreen driver by itself, where the launcher's window and the file
// dialog could never be seen or answered. A driver the player chose is
// taken as meant. Asked once.
static bool display_missing() {
    static int missing = -1;
    if (missing >= 0) return missing != 0;
    const char* chosen = getenv("SDL_VIDEODRIVER");
    missing = 0;
    if (chosen && *chosen) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        missing = 1;
        return true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    missing = !driver || !strcmp(driver, "offscreen");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return missing != 0;
}

// Without a display only a ROM the run already knows is played (the game
// then says in one line that it runs without a window); with none the run
// ends at once rather than wait for a choice nobody can make.
static int choose_rom_without_display(const TitleDescriptor* d, const char* program, const char* rom_text,
                                     const char* remembered) {
    host_log("launcher skipped: no display");
    if (rom_text[0]) return choose_rom_verified(d, program, rom_text);
    // The ROM beside the program was not found either; a remembered file is
    // left out only when it is no ROM to play.
    if (remembered)
        fprintf(stderr,
                "no display found and no ROM to run: the remembered ROM %s is not played (%s); name one on the "
                "command line\n",
                remembered, g_rom.why.c_str());
    else
        fprintf(stderr, "no display found and no ROM to run: name one on the command line\n");
    return 1;
}

static int choose_rom(const TitleDescriptor* d, const char* program) {
    const char* named = named_rom();
    char found[1024] = "", line[1024];
    // The ROM the player chose last comes before one found beside the
    // program; its file is read once, here, for every look at it.
    const char* remembered = !named && rom_cfg_read(line, sizeof line) ? line : nullptr;
    if (remembered) {
        char full[1024];
        rom_image_read(host_full_path(remembered, full, sizeof full) ? full : remembered, &g_rom);
        if (g_rom.refusal == kRomPlayable) text_copy(found, sizeof found, g_rom.path.c_str());
    }
    if (!named && !found[0]) host_find_rom(found, sizeof found);
    LauncherDecision decision = decide_launcher(named, remembered);
    if (decision == LauncherDecision::kCachedRom) return kGoOn;
    if (decision == LauncherDecision::kOpen && display_missing())
        return choose_rom_without_display(d, program, named ? named : found, remembered);
    if (decision == LauncherDecision::kOpen) {
        g_rom = RomImage{};
        bool chosen = false;
        int code = run_launcher(named, found, remembered, &chosen);
        if (code != kGoOn || chosen) return code;
    }
    return choose_rom_verified(d, program, named ? named : found);
}

// A ROM named on the command line, before anything of the run is written.
// A name that is not where the program was started is looked for from the
// working directory (rom_search_named); the first place that holds it
// wins. Unless the launcher opens on it (its page then says what is wrong
// with it), the file is read once, here, and one that cannot be played
// ends the run in one line naming it and why.
static int settle_named_rom() {
    const char* named = named_rom();
    if (!named) return kGoOn;
    if (!rom_say_if_path_too_long(named, sizeof g_rom_path)) {
        if (!os_target_exists(named) &&
            rom_search_named(g_options.rom_as_given, g_options.rom_buf, sizeof g_options.rom_buf))
            g_options.rom = g_options.rom_buf;
        if (decide_launcher(named_rom(), nullptr) == LauncherDecision::kOpen && !display_missing()) return kGoOn;
        rom_image_read(named_rom(), &g_rom);
        if (!rom_say_if_unplayable(g_rom)) return kGoOn;
    }
    // No ROM to play is no run: its folder gets no report.
    postmortem_withhold_ordinary_report();
    return 1;
}

static void validate_debug_port() {
    const char* v = getenv("TESSERA_DEBUG_PORT");
    if (!v || !*v) return;
    char* end = nullptr;
    long port = strtol(v, &end, 0);
    if (*end || port < 1 || port > 65535) fprintf(stderr, "[main] Ignoring invalid TESSERA_DEBUG_PORT='%s'\n", v);
}

static void clamp_run_time_settings() {
    input_reset_slots();
    g_render_options = (g_config.no_sprite_limits ? 8u : 0u) | (g_config.new_renderer ? 1u : 0u);
    if (g_config.fullscreen == 1) g_window_flags ^= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else if (g_config.fullscreen == 2) g_window_flags ^= SDL_WINDOW_FULLSCREEN;
    const uint8_t scale = g_config.window_scale;
    g_window_scale = scale == 0 ? 2 : scale > kLargestWindowScale ? kLargestWindowScale : scale;
}

static SDL_HitTestResult hit_test(SDL_Window* window, const SDL_Point* point, void*) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    return (SDL_HitTestResult)video_window_hit_test(point->x, point->y, w, h, fullscreen,
                                                    (SDL_GetModState() & KMOD_CTRL) != 0);
}

// Only the program's own restart file is removed after loading; a file the
// player named is theirs.
static bool is_own_resume_file(const char* path) {
    char resume[1024], own[1024], given[1024];
    return savestate_resume_path(resume, sizeof resume) && host_full_path(resume, own, sizeof own) &&
           host_full_path(path, given, sizeof given) && !strcmp(own, given);
}

// A first start has no Autosave yet: nothing failed.
static bool autosave_saved_before() {
    char path[512];
    if (!savestate_autosave_path(path, sizeof path) || os_target_exists(path)) return true;
    printf("*** No Autosave yet: %s (%s)\n", path,
           saves_writes_refused() ? "this copy saves none" : "it is saved when the game ends");
    fflush(stdout);
    return false;
}

static void restore_progress() {
    if (g_config.autosave && autosave_saved_before() && savestate_autosave_save_load(false)) host_after_state_load();
    if (g_options.resume_state) {
        const char* path = g_options.resume_state;
        if (savestate_load_file(path)) {
            host_after_state_load();
            host_log("resume state %s: %s", "loaded", path);
            if (is_own_resume_file(path)) remove(path);
        } else {
            const char* why = savestate_refusal_reason();
            host_log("resume state %s: %s: %s", "FAILED to load (kept)", path, *why ? why : "not loaded");
            char toast[sizeof g_osd.toast];
            snprintf(toast, sizeof toast, "State not loaded: %s", *why ? why : path);
            osd_show_toast(toast, 6000);
        }
    }
}

static const char* sdl_video_driver() { return SDL_GetCurrentVideoDriver(); }
static const char* sdl_audio_driver() { return SDL_GetCurrentAudioDriver(); }

static void install_crash_handlers() {
    host_fatal_set_hook(host_fatal_show);
    crash_install_signal_handlers();
    host_install_quit_signals();
    SDL_version compiled, linked;
    SDL_VERSION(&compiled);
    SDL_GetVersion(&linked);
    CrashSdlInfo sdl = {{compiled.major, compiled.minor, compiled.patch},
                        {linked.major, linked.minor, linked.patch},
                        sdl_video_driver,
                        sdl_audio_driver};
    crash_set_sdl_info(&sdl);
    atexit(postmortem_at_exit);
}

static void buffer_standard_streams() {
    setvbuf(stdout, g_stdout_buffer, _IOFBF, sizeof g_stdout_buffer);
    setvbuf(stderr, g_stderr_buffer, _IOFBF, sizeof g_stderr_buffer);
}

// From here argv[0] is the program name (null without arguments).
static int read_command_line(int* argc, char** argv, const char** program) {
    if (!host_parse_command_line(argc, argv, &g_options)) return 2;
    *program = *argc >= 1 ? argv[0] : nullptr;
    if (g_options.help) {
        host_print_help(*program);
        return 0;
    }
    if (!host_reject_unknown_option(*argc, argv, *program, nullptr)) return 2;
    // A script that cannot be read is a bad argument, as a missing value is.
    std::string why;
    if (g_options.script && !script_read_file(g_options.script, &g_script_text, &why)) {
        fprintf(stderr, "--script: %s\n", why.c_str());
        return 2;
    }
    return kGoOn;
}

// Before the first write of the run: a second copy on the same saves folder
// writes nothing the first one keeps.
static void take_saves_lock() {
    host_make_save_dirs();
    saves_lock_take(g_saves_dir);
    saves_say_if_unwritable(g_saves_dir);
}

static int read_settings(const TitleDescriptor* d, const char* program) {
    bool exe_dir_anchored = !g_options.config && anchor_working_directory();
    int code = settle_named_rom();
    if (code != kGoOn) return code;
    if (!g_options.config) settle_working_directory(program, exe_dir_anchored);
    // The run report's place is settled with the working directory.
    postmortem_follow_report_link();
    take_saves_lock();
    read_configuration(d);
    if (!setup_catalogue_and_mods(d)) host_fatal("out of memory");
    init_mods(d, exe_dir_anchored);
    return kGoOn;
}

static int settle_rom(const TitleDescriptor* d, const char* program) {
    int code = choose_rom(d, program);
    if (code != kGoOn) return code;
    resolve_rom_path();
    if (g_mods_ready && !snes_mod_runtime_commit_c(g_rom_path)) {
        // The launcher has closed: the findings say what is wrong, on
        // standard error and in a window.
        const char* findings = snes_mod_runtime_plan_findings_c();
        const char* error = snes_mod_runtime_last_error_c();
        bool listed = findings && *findings;
        std::string text = std::string("mods: plan rejected: ") +
                           (listed && !strcmp(error, kModsFindingsRefusal) ? "the enabled mods cannot start:" : error) +
                           "\n" + (listed ? findings : "");
        fputs(text.c_str(), stderr);
        fflush(stderr);
        host_show_refusal(text.c_str());
        return 1;
    }
    return kGoOn;
}

static bool start_sdl() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        host_log("SDL_Init FAILED: %s", SDL_GetError());
        printf("Failed to init SDL: %s\n", SDL_GetError());
        return false;
    }
    const char* vd = SDL_GetCurrentVideoDriver();
    const char* ad = SDL_GetCurrentAudioDriver();
    host_log("SDL init ok: video=%s audio=%s", vd ? vd : "(none)", ad ? ad : "(none)");
    // SDL falls back to its offscreen driver by itself; only a driver the
    // player chose may run unseen without a word.
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (vd && !strcmp(vd, "offscreen") && !(chosen && *chosen)) printf("no display found: running without a window\n");
    return true;
}

struct WindowSize {
    int32_t w, h;
};

static WindowSize window_size() {
    if (g_config.window_width && g_config.window_height)
        return WindowSize{(int32_t)g_config.window_width, (int32_t)g_config.window_height};
    int32_t w = 1, h = 1;
    video_start_window_base_size(&w, &h);
    // A scale whose window the screen cannot hold opens at the largest it
    // can; the file keeps the player's value for a larger screen.
    int32_t opened = video_start_scale(g_window_scale, video_largest_start_scale());
    if (opened != g_window_scale) {
        host_log("window scale: WindowScale = %d does not fit the screen; the window opens at %dx (%d x %d)",
                 g_window_scale, opened, w * opened, h * opened);
        g_window_scale = (uint8_t)opened;
    }
    return WindowSize{w * g_window_scale, h * g_window_scale};
}

// A Renderer of OpenGL or the software renderer decides over OutputMethod;
// when the two disagree the player is told which one is read.
static void note_output_disagreement() {
    const HostConfig& c = g_config;
    uint8_t named = !strcmp(c.renderer, "opengl") ? 2 : !strcmp(c.renderer, "software") ? 1 : c.output_method;
    if (named == c.output_method) return;
    static const char* const kMethods[3] = {"SDL", "SDL-Software", "OpenGL"};
    printf("[video] Renderer = %s decides over OutputMethod = %s; Renderer = auto leaves the choice to "
           "OutputMethod\n",
           c.renderer, kMethods[c.output_method <= 2 ? c.output_method : 0]);
}

// Which line the output was read from: Renderer when it names one, else
// OutputMethod; an output the launcher changed and could not write is its own.
static const char* output_choice_source() {
    if (strcmp(config_renderer_choice(g_config), config_renderer_choice(g_config_as_read)) != 0) return "the launcher";
    const char* named = g_config_as_read.renderer;
    return named[0] && strcmp(named, "auto") ? "[Graphics] Renderer" : "[Graphics] OutputMethod";
}

static void choose_video_backend() {
    note_output_disagreement();
    const char* source = output_choice_source();
    video_choose_renderer(video_renderer_available());
    if (strcmp(g_config.renderer, "auto")) host_log("renderer request: %s (%s)", g_config.renderer, source);
    // Naming the backend the files chose changes no setting: the writer
    // leaves both lines alone unless the player picks another output.
    g_config_as_read.output_method = g_config.output_method;
    snprintf(g_config_as_read.renderer, sizeof g_config_as_read.renderer, "%s", g_config.renderer);
    if (g_config.output_method == 2) {
        g_window_flags |= SDL_WINDOW_OPENGL;
        gl_set_vsync_preference(video_vsync_choice());
        gl_set_context_attributes(&g_backend_ops);
        return;
    }
    g_window_flags |= video_sdl_window_flags();
    g_backend_ops = kVideoSdlOps;
}

// Whether the ROM is the title's own dump, whose battery RAM is the title's
// save file (without an expected dump every ROM counts as the title's), and
// its SHA-256, which tells the saves of two games apart.
static bool is_title_rom(const TitleDescriptor* d, const uint8_t* rom, uint64_t size, RomIdentity* identity) {
    static uint8_t sha[32];
    static uint32_t crc;
    const char* expected = host_parse_expected_digests(sha, &crc) ? d->expected_sha256 : nullptr;
    return rom_identify(rom, (size_t)size, nullptr, 0, expected, nullptr, nullptr, identity, nullptr, 0) ==
           kRomAccepted;
}

// False when the cartridge's coprocessor could not be started: the player
// has been told, and the run ends there.
static bool build_machine(const TitleDescriptor* d) {
    // Every way of choosing has read the file it chose: this is that read.
    if (g_rom.path != g_rom_path) rom_image_read(g_rom_path, &g_rom);
    if (g_rom.refusal != kRomPlayable) host_fatal("unable to load rom %s: %s", g_rom_path, g_rom.why.c_str());
    uint8_t* rom = g_rom.bytes.data();
    uint64_t rom_size = g_rom.bytes.size();
    host_log("rom loaded: %u bytes", (unsigned)rom_size);
    if (d->rom_loaded_hook) d->rom_loaded_hook(rom, rom_size);
    snes_set_game_info(const_cast<GameInfo*>(d->game_info));
    Snes* snes = SnesInit(rom, (int32_t)rom_size);
    host_log("SnesInit: %s", snes ? "ok" : "FAILED");
    if (!snes && host_coprocessor_problem_text()[0]) return false;
    if (!snes) host_fatal("unable to load rom %s", g_rom_path);
    // On before any state is loaded: a load maps the sound unit's time by
    // the clock it will run on.
    snes_enable_apu_guest_clock();
    msu1_set_rom_path(&snes->msu1, g_rom_path);  // the machine build started the unit
    RomIdentity identity = {};
    bool title_rom = is_title_rom(d, rom, rom_size, &identity);
    saves_use_rom(g_rom_path, title_rom, identity.sha256_hex);
    if (!saves_writes_refused()) {
        saves_adopt_earlier_names(g_saves_dir);
        if (g_title_saves_dir[0] && strcmp(g_title_saves_dir, g_saves_dir))
            saves_adopt_earlier_names(g_title_saves_dir);
    }
    if (g_game_info && g_game_info->frame_reset) g_game_info->frame_reset();
    if (g_mods_ready) snes_mod_runtime_activate_plugins_c();
    video_frame_blend_enable();
    runahead_set_frames(g_config.run_ahead);
    runahead_configure_from_env();
    return true;
}

static SDL_Window* create_window(WindowSize size) {
    return SDL_CreateWindow(g_window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                            g_window_flags);
}

static bool open_window(WindowSize size) {
    g_window = create_window(size);
    // Without an OpenGL library the SDL output still has its software renderer.
    if (!g_window && g_config.output_method != 2 && (g_window_flags & SDL_WINDOW_OPENGL)) {
        host_log("SDL_CreateWindow FAILED for OpenGL: %s (trying without)", SDL_GetError());
        g_window_flags &= ~SDL_WINDOW_OPENGL;
        g_window = create_window(size);
    }
    if (!g_window) {
        host_log("SDL_CreateWindow FAILED: %s", SDL_GetError());
        printf("Failed to create window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowHitTest(g_window, hit_test, nullptr);
    host_log("window created: %dx%d flags=0x%x", size.w, size.h, g_window_flags);
    SDL_ShowWindow(g_window);
    SDL_RaiseWindow(g_window);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_QUIT);
    return true;
}

static void start_spc_player(const TitleDescriptor* d) {
    if (!d->spc_player_factory) return;
    g_spc_player = d->spc_player_factory();
    if (!g_spc_player) return;
    spc_player_reset();
    host_log("SPC player initialized");
}

static bool start_video_and_audio(const TitleDescriptor* d) {
    video_update_output_geometry();
    if (!g_backend_ops.init()) {
        host_log("renderer init FAILED (output_method=%d)", g_config.output_method);
        return false;
    }
    host_log("renderer initialized: %s",
             g_config.output_method == 2 ? "opengl" : g_config.output_method == 1 ? "sdl-software" : "sdl");
    if (!audio_create_lock()) host_fatal("No mutex");
    start_spc_player(d);
    if (g_config.enable_audio) {
        // The refusal names the file wherever the player started from.
        const char* config = g_config_path ? g_config_path : "config.ini";
        char full[1024];
        if (!audio_open_device(host_full_path(config, full, sizeof full) ? full : config)) return false;
    } else {
        host_log("audio disabled in config");
    }
    return true;
}

static void prepare_saves_and_pads() {
    video_update_output_geometry();
    host_mkdir("saves");
    host_log("battery RAM file: %s", sram_battery_path().c_str());
    sram_load();
    if (const char* refusal = saves_refusal_toast()) osd_show_toast(refusal, 8000);
    sram_arm_crash_save();
    crash_set_emergency_save(sram_save_on_crash, sram_say_crash_loss);
    crash_box_arm();
    const char* pad_at = host_option_lookup("OVERLAY_SELFTEST_PAD");
    if (pad_at && strtol(pad_at, nullptr, 0) >= 0) overlay_selftest_pad_attach();
    input_discover_pads();
}

static void start_script_and_dumps(const TitleDescriptor* d) {
    if (g_options.script) script_load_text(g_script_text.data(), g_script_text.size(), g_options.script);
    if (g_options.framedump) framedump_init(g_options.framedump);
    if (d->rewind_persisted)
        rewind_set_host_settings(g_config.rewind_enabled, g_config.rewind_depth, g_config.rewind_interval);
    runahead_set_frame_callback(host_runahead_frame_callback, &g_last_sim_frame);
}

static uint32_t env_u32(const char* name, uint32_t fallback) {
    const char* v = host_option_lookup(name);
    return v ? (uint32_t)strtoul(v, nullptr, 10) : fallback;
}

// The loop's switches from the environment, the FPS display and the start
// times.
static HostRunSettings read_run_settings() {
    HostRunSettings run = {};
    run.run_frames = env_u32("RUN_FRAMES", 0);
    const char* trace = host_option_lookup("STATE_TRACE");
    run.state_trace = trace ? fopen(trace, "w") : nullptr;
    // A row per frame as it ends, so whoever watches the trace sees the run go on.
    if (run.state_trace) setvbuf(run.state_trace, nullptr, _IOLBF, 0);
    run.state_trace_start = env_u32("STATE_TRACE_START_FRAME", 1);
    run.frame_timing_path = host_option_lookup("FRAME_TIMING");
    if (run.frame_timing_path)
        g_frame_timing_rows = static_cast<FrameTimingRow*>(calloc(kFrameTimingRowCapacity, sizeof(FrameTimingRow)));
    const char* profile = host_option_lookup("HOST_PROFILE");
    run.profile_enabled = g_frame_timing_rows || (profile && atoi(profile) != 0);
    run.profile_start_frame = env_u32("HOST_PROFILE_START_FRAME", 1);
    run.start_paused = g_options.paused;
    if (run.profile_start_frame == 0) run.profile_start_frame = 1;
    const char* osd_fps = host_option_lookup("OSD_FPS");
    if ((osd_fps && atoi(osd_fps)) || g_config.display_perf_in_title) osd_set_fps_visible(true);
    run.start_time = host_seconds_now();
    run.start_cpu = host_cpu_seconds();
    return run;
}

static HostLoopResult enter_main_loop(const HostRunSettings* run) {
    rewind_init();
    statemenu_set_frame_capture(video_capture_thumbnail_frame);
    host_log("entering main loop");
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_QUIT);
    return host_main_loop(run);
}

static int run_desktop(const TitleDescriptor* d, int argc, char** argv) {
    if (!d || !d->game_info || !d->display_name) {
        fprintf(stderr, "tessera_desktop_main: descriptor needs display_name and game_info\n");
        return 2;
    }
    host_fill_runtime_hooks();
    set_title_globals(d);
    install_crash_handlers();
    buffer_standard_streams();
    host_report(d->display_name, d->title_version ? d->title_version : "dev");
    const char* program = nullptr;
    int code = read_command_line(&argc, argv, &program);
    if (code != kGoOn) {
        // The usage, or a command line refused, is no run: its folder gets no report.
        postmortem_withhold_ordinary_report();
        return code;
    }
    code = read_settings(d, program);
    if (code != kGoOn) return code;
    remove_stale_temporaries();
    code = settle_rom(d, program);
    if (code != kGoOn) return code;
    validate_debug_port();
    clamp_run_time_settings();
    if (!start_sdl()) return 1;
    input_keybinds_init(nullptr);
    WindowSize window = window_size();
    choose_video_backend();
    if (!build_machine(d)) return 1;
    if (!open_window(window)) return 1;
    if (!start_video_and_audio(d)) return 1;
    prepare_saves_and_pads();
    restore_progress();
    start_script_and_dumps(d);
    HostRunSettings run = read_run_settings();
    HostLoopResult result = enter_main_loop(&run);
    return host_shutdown(&run, &result);
}

int tessera_desktop_main(const TitleDescriptor* d, int argc, char** argv) {
    if (crash_box_run(argc, argv)) return 0;
    int code = run_desktop(d, argc, argv);
    // A run that a quit signal ended before its game (at a refusal's box,
    // in the launcher) says so last, as one ended in play does.
    host_log_quit_signals();
    return code;
}
