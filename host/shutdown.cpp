// Shutdown in its fixed order: timing output and totals, Autosave, the
// configuration rewrite, battery RAM, buffers, the title's hook, audio,
// video, the window and SDL.
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/framedump.h"
#include "host/audio_device.h"
#include "host/host_config.h"
#include "host/host_loop.h"
#include "host/host_profile.h"
#include "host/host_state.h"
#include "host/keybinds.h"
#include "host/quit_signals.h"
#include "host/rom_choice.h"
#include "host/saves/battery_ram.h"
#include "host/saves/rewind.h"
#include "host/saves/runahead.h"
#include "host/saves/saves_lock.h"
#include "host/saves/savestate.h"
#include "host/script.h"
#include "host/video.h"
#include "runtime/audio/audio_stats.h"
#include "runtime/common/host_log.h"
#include "runtime/common/text.h"
#include "runtime/exec/dsp_output_dump.h"
#include "runtime/exec/title_descriptor.h"
#include "runtime/hooks.h"

// Without timing rows nothing was asked for. The rows are freed even when the file could not be
// written.
static void write_frame_timing(const HostRunSettings* s) {
    if (!g_frame_timing_rows) return;
    if (!host_profile_write_timing(s->frame_timing_path))
        host_log("could not write frame timing file: %s", s->frame_timing_path);
    host_profile_free_rows();
}

static void log_profile_summary(const HostRunSettings* s, const HostLoopResult* r, double end_time) {
    if (!g_profile_active) return;
    host_log("video profile window: first=%u last=%u seconds=%.6f presentations=%u", s->profile_start_frame,
             r->frames, end_time - g_profile_window_start, g_profile_stages[kStageUploadPresent].count);
    for (int i = 0; i < kStageCount; i++) {
        // A stage that did not run has a count of 0, and its mean is printed as 0 rather than
        // divided.
        const ProfileStage& st = g_profile_stages[i];
        host_log("video profile: stage=%s count=%u total_ms=%.3f mean_ms=%.3f max_ms=%.3f max_frame=%u",
                 kProfileStageNames[i], st.count, st.total * 1000.0, st.count ? st.total * 1000.0 / st.count : 0.0,
                 st.max * 1000.0, st.max_frame);
    }
}

// Gaps: silences that an underflow began after playback had started.
static void log_audio_totals() {
    // The totals are copied under the lock so they belong to one moment, and logged after it is
    // released.
    audio_lock();
    AudioStats s = g_audio_stats;
    audio_unlock();
    // The gap is counted in samples at the device's rate: 480 at 48000 a second is 10.0 ms.
    host_log("audio totals: underflows=%llu gaps=%llu longest_gap_ms=%.1f", (unsigned long long)s.underflows,
             (unsigned long long)s.gaps, 1000.0 * (double)s.longest_gap / g_audio_device_rate);
}

static void log_run_totals(const HostRunSettings* s, const HostLoopResult* r, double end_time, double end_cpu) {
    double seconds = end_time - s->start_time;
    // -1 stands for an unknown CPU time: either reading failed, or the clock went backwards.
    double cpu = s->start_cpu < 0 || end_cpu < 0 || end_cpu < s->start_cpu ? -1.0 : end_cpu - s->start_cpu;
    host_log("exit: %s after %u frames", r->end_reason, r->frames);
    host_log("video totals: simulations=%u presentations=%llu seconds=%.3f", r->frames,
             (unsigned long long)r->presentations, seconds);
    host_log("frame service: implementation=%s seconds=%.9f fps=%.3f cpu_seconds=%.9f", "HLE", seconds,
             seconds > 0 ? r->frames / seconds : 0.0, cpu);
    if (g_audio_device) log_audio_totals();
}

// True flags and a zero count mean nothing was lost; host_report_unsaved_files passes exactly
// that.
struct SavedProgress {
    bool autosave;       // saved, or not asked for
    uint32_t states;     // save states of the run (the Autosave apart) that failed
    bool battery;
    bool battery_backup;  // made, or nothing to back up
};

// Autosave, a changed configuration and battery RAM.
static SavedProgress save_progress() {
    // The failed save states are counted before the Autosave is tried, so its failure is not
    // listed a second time among them.
    SavedProgress saved = {true, savestate_failed_saves(), true, true};
    if (g_config.autosave) saved.autosave = savestate_autosave_save_load(true);
    // The result is not kept here: report_failed_writes asks config_failed_writes, which covers
    // the whole run.
    if (g_config_dirty) WriteConfigFile(g_config_path);
    int battery = sram_save();
    // The two failures exclude each other: RAM that was not saved is reported as such, without a
    // second complaint about its backup.
    saved.battery = battery != kSramNotSaved;
    saved.battery_backup = battery != kSramSavedWithoutBackup;
    return saved;
}

// The run's last line when the player's progress did not all reach the
// disk, or a dump asked for could not be written: the exit status says so
// too.
static bool report_failed_writes(const SavedProgress& saved) {
    std::vector<std::string> unsaved;
    if (!saved.autosave) unsaved.push_back("the Autosave");
    if (!saved.battery) unsaved.push_back("battery RAM");
    if (!saved.battery_backup) unsaved.push_back("the backup of battery RAM");
    if (saved.states) unsaved.push_back(std::to_string(saved.states) + " save state" + (saved.states == 1 ? "" : "s"));
    if (config_failed_writes() > 0) unsaved.push_back("config.ini");
    if (input_keybinds_failed_writes() > 0) unsaved.push_back("keybinds.ini");
    if (rom_cfg_refused_writes() > 0) unsaved.push_back("rom.cfg");
    std::vector<std::string> dumps;
    if (g_framedump.failed) dumps.push_back("the frame dump");
    if (dsp_output_dump_failed()) dumps.push_back("the S-DSP output dump");
    // Nothing failed, so no line is logged and the exit status is left alone.
    if (unsaved.empty() && dumps.empty()) return false;
    // With battery RAM and the frame dump lost, the line reads "battery RAM could not be saved
    // this run and the frame dump could not be written".
    std::string what = unsaved.empty() ? "" : text_join_listed(unsaved) + " could not be saved this run";
    if (!dumps.empty()) what += (what.empty() ? "" : " and ") + text_join_listed(dumps) + " could not be written";
    host_log("exit status 1: %s (see above)", what.c_str());
    return true;
}

// For a run that ends before its game, as when the player quits from the launcher: there is no
// Autosave or battery RAM to judge, so the write counters and dumps decide.
bool host_report_unsaved_files() { return report_failed_writes(SavedProgress{true, 0, true, true}); }

static void free_run_buffers() {
    rewind_free();
    runahead_free();
    video_frame_blend_shutdown();
}

// The order matters: the device closes before the lock its users take is destroyed, the renderer
// shuts down while its window still exists, and SDL goes last.
static void close_audio_video_and_sdl() {
    audio_close_device();
    audio_destroy_lock();
    if (g_backend_ops.shutdown) g_backend_ops.shutdown();
    if (g_window) SDL_DestroyWindow(g_window);
    g_window = nullptr;
    SDL_Quit();
}

// The in-game launcher's restart: a new process with the same configuration,
// from the resume state when one was saved.
static bool relaunch_when_requested() {
    const HostRelaunchRequest& r = g_relaunch_request;
    // At most 7 entries are filled: the launcher switch, then a pair each for the configuration,
    // the resume state and the ROM.
    char* argv[8];
    int argc = 0;
    argv[argc++] = const_cast<char*>(r.launcher ? "--launcher" : "--no-launcher");
    if (g_config_path) {
        argv[argc++] = const_cast<char*>("--config");
        argv[argc++] = const_cast<char*>(g_config_path);
    }
    if (r.resume) {
        argv[argc++] = const_cast<char*>("--resume-state");
        argv[argc++] = const_cast<char*>(r.resume_path);
    }
    argv[argc++] = const_cast<char*>("--rom");
    argv[argc++] = const_cast<char*>(r.rom_path);
    // Everything is saved: the new process takes the saves folder over.
    saves_lock_release();
    // On success this process carries on to its own exit; on failure the caller makes the exit
    // status 1.
    if (!host_relaunch(argc, argv)) {
        host_log("in-game launcher: restart FAILED; start the game again");
        return false;
    }
    host_log("in-game launcher: restarted");
    return true;
}

// Progress is saved while the machine, buffers and window still exist, and a restart waits until
// audio, video and SDL are closed. The result is 0, 1 for a failed restart or lost writes, or 3
// for a script that timed out.
int host_shutdown(const HostRunSettings* s, const HostLoopResult* r) {
    // Both clocks are read first, so the time spent saving and closing is not counted in the run's
    // totals.
    double end_time = host_seconds_now();
    double end_cpu = host_cpu_seconds();
    if (s->state_trace) fclose(s->state_trace);
    write_frame_timing(s);
    log_run_totals(s, r, end_time, end_cpu);
    // Finished before the failed writes are reported, since report_failed_writes asks whether this
    // dump failed.
    dsp_output_dump_finish();
    log_profile_summary(s, r, end_time);
    SavedProgress saved = save_progress();
    free_run_buffers();
    const TitleDescriptor* t = g_title_descriptor;
    if (t && t->shutdown_hook) t->shutdown_hook();
    close_audio_video_and_sdl();
    int code = script_timed_out() ? 3 : 0;
    // A failed restart replaces even the script's 3.
    if (g_relaunch_request.requested && !relaunch_when_requested()) code = 1;
    host_log_quit_signals();
    // The report is called first in the condition so its line is logged whatever the code; it
    // raises only a 0 to 1.
    if (report_failed_writes(saved) && code == 0) code = 1;
    // Start-up gave both streams full buffers, so the last lines are pushed out here.
    fflush(stdout);
    fflush(stderr);
    return code;
}
