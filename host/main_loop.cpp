// The main loop: events, pause, overlay requests, one guest frame when the
// pacer says it is due, presentation, and the deadline wait.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "diagnostics/crash_handlers.h"
#include "host/audio_device.h"
#include "host/host_config.h"
#include "host/host_loop.h"
#include "host/host_profile.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/osd.h"
#include "host/overlay.h"
#include "host/pacer.h"
#include "host/quit_signals.h"
#include "host/saves/rewind.h"
#include "host/saves/runahead.h"
#include "host/script.h"
#include "host/statemenu.h"
#include "host/video.h"
#include "host/video_gl.h"
#include "runtime/common/hashes.h"
#include "runtime/common/host_log.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/exec/title_descriptor.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/framebuffer.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"

bool g_paused = false;
bool g_pause_dimmed = false;
bool g_turbo = false;
bool g_pacer_resync = false;
int32_t g_open_state_menu_request = 0;
int32_t g_open_rewind_request = 0;
int32_t g_open_launcher_request = 0;
uint32_t g_last_sim_frame = 0;
uint32_t g_last_presented_frame = 0;
double g_blend_alpha = 1.0;

void host_end_of_frame_hooks(uint32_t frame) {
    video_update_output_geometry();
    const TitleDescriptor* t = g_title_descriptor;
    if (t && t->host_frame_end_hook) t->host_frame_end_hook(frame);
    if (g_game_info && g_game_info->render_lines) g_game_info->render_lines();
    if (t && t->post_frame_hook_1) t->post_frame_hook_1(snes_framebuffer(), frame);
    if (t && t->post_frame_hook_2) t->post_frame_hook_2(snes_framebuffer(), frame);
}

void host_runahead_frame_callback(void* context, int phase) {
    if (phase == 0) {
        if (g_game_info && g_game_info->render_lines) g_game_info->render_lines();
        return;
    }
    host_end_of_frame_hooks(*static_cast<const uint32_t*>(context) + 1);
}

void host_after_state_load() {
    const TitleDescriptor* t = g_title_descriptor;
    if (t && t->after_reset_hook) t->after_reset_hook();
    video_frame_blend_reset_active();
    g_pacer_resync = true;
    g_last_presented_frame = 0;
}

void host_console_reset() {
    host_log("console reset");
    snes_reset(1);
    host_after_state_load();
}

static double present_rate_for(double display_hz) {
    const TitleDescriptor* t = g_title_descriptor;
    if (t && t->refresh_hook) {
        double r = t->refresh_hook(display_hz);
        if (r > 0) return r;
    }
    return g_sim_rate_hz;
}

// The window changed size or was uncovered: a paused window is drawn again.
static bool g_window_changed = false;

static void handle_event(const SDL_Event* e, bool* running, const char** end_reason) {
    if (input_handle_pad_event(e)) return;
    switch (e->type) {
    case SDL_WINDOWEVENT:
        if (e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e->window.event == SDL_WINDOWEVENT_EXPOSED)
            g_window_changed = true;
        break;
    case SDL_QUIT:
        *end_reason = "SDL_QUIT event";
        *running = false;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: input_key_event(e->key); break;
    case SDL_MOUSEBUTTONDOWN:
        if (e->button.button == 1 && e->button.clicks == 2 && (SDL_GetModState() & KMOD_SHIFT))
            video_toggle_window_border();
        break;
    case SDL_MOUSEWHEEL:
        if ((SDL_GetModState() & 0x00C0) && e->wheel.y != 0) video_set_window_scale(e->wheel.y > 0 ? +1 : -1);
        break;
    default: break;
    }
}

static void write_state_trace(FILE* f, uint32_t frame) {
    const CpuState& c = g_snes->cpu_state;
    fprintf(f, "%u,%08x,%04x,%04x,%04x,%04x,%04x,%02x,%02x,%02x\n", frame,
            crc32_compute(g_snes->wram, sizeof g_snes->ram), c.A, c.X, c.Y, c.S, c.D, c.DB, c.PB, c.P);
}

// What a paused window shows besides the frame: a key that acts while
// paused changes it, and the window is drawn again.
struct PausedOverlay {
    char toast[64];
    uint32_t toast_expiry;
    bool volume;
    bool fps_line;
    char fps_text[64];
    bool operator==(const PausedOverlay& o) const {
        return !strcmp(toast, o.toast) && toast_expiry == o.toast_expiry && volume == o.volume &&
               fps_line == o.fps_line && !strcmp(fps_text, o.fps_text);
    }
};

// The frame the paused window shows: of this machine state, drawn by this renderer.
struct PausedFrame {
    uint64_t generation;
    uint32_t render_options;
};

// What the loop keeps from one iteration to the next.
struct MainLoop {
    const HostRunSettings* settings;
    HostLoopResult result;
    FramePacer pacer;
    double present_rate;
    double next_refresh_check;
    double last_clock;
    bool last_pause;
    PausedFrame paused_frame;
    PausedOverlay paused_overlay;
    uint64_t generation;
    bool rewind_latch;
    bool launcher_latch;
    bool running;
    // The audio pace asked for a shorter frame than nominal: frames are then
    // shown only when a presentation is due, so that a present waiting for
    // the display does not hold the producer to the display's rate.
    bool hurried;
};

// One iteration's pacing: the clock reading and whether frames wait for
// their deadline (paced) and presentations for their own (decoupled).
struct LoopPacing {
    double now;
    bool paced;
    bool decoupled;
};

static void end_loop(MainLoop* loop, const char* reason) {
    loop->result.end_reason = reason;
    loop->running = false;
}

static void open_profile_window_when_due(MainLoop* loop) {
    g_profile_frame = loop->result.frames + 1;
    const HostRunSettings* s = loop->settings;
    if (s->profile_enabled && !g_profile_active && g_profile_frame >= s->profile_start_frame) {
        g_profile_active = true;
        g_profile_window_start = host_seconds_now();
    }
}

// A state load or reset drops the queued sound and the rewind ring's
// history (not its memory).
static void follow_state_generation(MainLoop* loop) {
    if (snes_state_generation() == loop->generation) return;
    audio_reset_on_resume();
    rewind_clear();
    loop->generation = snes_state_generation();
}

static void pump_events(MainLoop* loop) {
    double pump_start = host_seconds_now();
    crash_test_drill();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(&event, &loop->running, &loop->result.end_reason);
    // Its quit event may have been dropped during start-up.
    if (loop->running && host_quit_signalled()) {
        loop->running = false;
        loop->result.end_reason = "quit signal";
    }
    host_profile_record(kStageEventPump, host_seconds_now() - pump_start);
}

static PausedOverlay paused_overlay_now() {
    PausedOverlay o = {};
    if (osd_toast_showing()) {
        snprintf(o.toast, sizeof o.toast, "%s", g_osd.toast);
        o.toast_expiry = g_osd.toast_expiry;
    }
    o.volume = osd_volume_showing();
    o.fps_line = g_osd.fps_line_shown;
    snprintf(o.fps_text, sizeof o.fps_text, "%s", g_osd.fps_line);
    return o;
}

static PausedFrame paused_frame_now() { return PausedFrame{snes_state_generation(), g_render_options}; }

// Presents the paused window as it now stands and remembers what it showed.
static void present_paused(MainLoop* loop) {
    video_present_frame();
    loop->paused_frame = paused_frame_now();
    loop->paused_overlay = paused_overlay_now();
    g_window_changed = false;
}

constexpr int32_t kPausedToastMs = 0x7fffffff;

static void follow_pause_state(MainLoop* loop) {
    if (g_paused == loop->last_pause) return;
    loop->last_pause = g_paused;
    audio_pause_device(g_paused);
    // A paused game says so: the last picture is shown once more with the
    // word over it (a paused start would otherwise be a black window).
    if (g_paused) {
        osd_show_toast("Paused", kPausedToastMs);
        present_paused(loop);
    } else if (g_osd.toast_active && strcmp(g_osd.toast, "Paused") == 0) {
        g_osd.toast_expiry = SDL_GetTicks();
    }
}

// A key that acted while paused shows what it did: a state loaded or reset,
// or the other renderer, draws the frame again; its toast (then the pause
// panel again), the volume bar or the frame-rate line is presented over it.
static void show_paused_changes(MainLoop* loop) {
    if (!osd_toast_showing()) osd_show_toast("Paused", kPausedToastMs);
    PausedFrame frame = paused_frame_now();
    bool redraw = frame.generation != loop->paused_frame.generation ||
                  frame.render_options != loop->paused_frame.render_options;
    if (redraw) {
        video_update_output_geometry();
        if (g_game_info && g_game_info->render_lines) g_game_info->render_lines();
    }
    // A screenshot asked for is taken of the paused picture now.
    if (redraw || g_window_changed || gl_screenshot_pending() || !(paused_overlay_now() == loop->paused_overlay))
        present_paused(loop);
}

// Paused with no overlay asked for: sleep with the pacer held at now, so
// no catch-up follows the unpause. True when the iteration ends here.
static bool idle_while_paused(MainLoop* loop) {
    bool requests = g_open_state_menu_request || g_open_rewind_request || g_open_launcher_request;
    if (!g_paused || requests) return false;
    show_paused_changes(loop);
    host_pacer_reset(&loop->pacer, host_seconds_now(), g_sim_rate_hz, loop->present_rate);
    SDL_Delay(16);
    return true;
}

static void follow_display_refresh(MainLoop* loop, double now) {
    if (now < loop->next_refresh_check) return;
    double rate = present_rate_for(video_display_refresh_hz());
    if (rate != loop->present_rate) {
        loop->present_rate = rate;
        loop->pacer.present_hz = rate;
        loop->pacer.present_deadline = now;
    }
    loop->next_refresh_check = now + 0.25;
}

static LoopPacing read_pacing(MainLoop* loop) {
    LoopPacing p;
    p.now = host_seconds_now();
    // A gap between two readings (a stall, a suspended process) is not made up.
    if (p.now - loop->last_clock > 0.05) g_pacer_resync = true;
    loop->last_clock = p.now;
    p.paced = !g_turbo && !g_config.disable_frame_delay;
    p.decoupled = p.paced && video_title_refresh_hz() > 0;
    follow_display_refresh(loop, p.now);
    if (g_pacer_resync) {
        host_pacer_reset(&loop->pacer, p.now, g_sim_rate_hz, loop->present_rate);
        g_pacer_resync = false;
    }
    return p;
}

static void present_frame(MainLoop* loop, double now, bool decoupled) {
    FramePacer* pacer = &loop->pacer;
    g_blend_alpha = decoupled && pacer->present_hz != g_sim_rate_hz ? host_pacer_blend_alpha(pacer, now) : 1.0;
    video_present_frame();
    loop->result.presentations++;
    host_pacer_advance_present(pacer, now);
}

// No frame is due: present when a presentation is, then sleep to the next
// deadline in whole milliseconds and spin the last one and a half.
static void wait_for_deadline(MainLoop* loop, LoopPacing p) {
    double wake;
    if (p.decoupled && host_pacer_present_due(&loop->pacer, p.now)) {
        present_frame(loop, p.now, true);
        wake = host_pacer_next_wake(&loop->pacer);
    } else {
        wake = p.decoupled ? host_pacer_next_wake(&loop->pacer) : loop->pacer.frame_deadline;
    }
    double now = p.now;
    while (wake > now) {
        double remaining = (wake - now) * 1000.0;
        SDL_Delay(remaining > 1.5 ? (Uint32)(remaining - 0.5) : 0);
        now = host_seconds_now();
    }
    host_profile_record(kStageDeadlineWait, now - p.now);
    loop->last_clock = now;
}

// True when the filmstrip ran.
static bool open_rewind_filmstrip(MainLoop* loop) {
    if (rewind_is_browsing() || statemenu_is_open()) return false;
    // A state loaded earlier in this pump of events has started a new history.
    follow_state_generation(loop);
    if (!rewind_begin_browse()) {
        if (rewind_is_on()) osd_show_toast("Nothing to go back to yet", 2000);
        return false;
    }
    overlay_rewind_loop(&loop->running);
    // A committed snapshot keeps the ring: its load is not a new history.
    loop->generation = snes_state_generation();
    if (!loop->running) loop->result.end_reason = "SDL_QUIT event";
    return true;
}

// The guest stays frozen while the save-state browser is open.
static void run_state_browser(MainLoop* loop) {
    host_log("save-state browser OPEN - guest frozen until it closes (pad B, or Escape/Backspace on the keyboard)");
    overlay_freeze_guest();
    uint32_t pumps = 0;
    while (statemenu_is_open() && loop->running) {
        overlay_pump_events(&loop->running, statemenu_on_key);
        if (!loop->running) {
            statemenu_close();
            loop->result.end_reason = "SDL_QUIT event";
        }
        overlay_selftest_pad_step(pumps);
        // Keys reach the menu as the [KeyMap] player 1 commands the pump
        // dispatched (X loads, S saves, arrows move by default).
        statemenu_on_pad(overlay_player1_held(), SDL_GetTicks());
        overlay_dump_ppm();
        SDL_Delay(8);
        pumps++;
    }
    overlay_thaw_guest();
    host_log("save-state browser CLOSED after %u pumps - guest resuming", pumps);
    host_after_state_load();
}

// A gesture that fires takes its buttons: they are the program's now.
static bool gesture_fires(const PadGesture* gesture, bool* latch, uint32_t buttons) {
    if (!input_gesture_fires(gesture, latch, buttons, g_pad_slots[0].held)) return false;
    input_take_player1_buttons(gesture->pad_mask, gesture->stick_click_mask);
    return true;
}

// Only for titles that offer it; true when the launcher ran.
static bool open_ingame_launcher(MainLoop* loop, uint32_t buttons) {
    bool wanted = g_open_launcher_request != 0;
    g_open_launcher_request = 0;
    const TitleDescriptor* t = g_title_descriptor;
    if (!t || !t->ingame_launcher) return false;
    if (gesture_fires(&g_launcher_gesture, &loop->launcher_latch, buttons)) wanted = true;
    if (!wanted || rewind_is_browsing() || statemenu_is_open()) return false;
    overlay_ingame_launcher_run(&loop->running, &loop->result.end_reason);
    return true;
}

// True when an overlay took the iteration.
static bool open_requested_overlays(MainLoop* loop, uint32_t buttons) {
    if (open_ingame_launcher(loop, buttons)) return true;
    if (gesture_fires(&g_rewind_gesture, &loop->rewind_latch, buttons)) g_open_rewind_request = 1;
    if (g_open_rewind_request) {
        g_open_rewind_request = 0;
        if (open_rewind_filmstrip(loop)) return true;
    }
    statemenu_try_open(input_players_1_and_2());
    if (g_open_state_menu_request) {
        g_open_state_menu_request = 0;
        if (!statemenu_is_open()) statemenu_try_open(0x804);
    }
    if (!statemenu_is_open()) return false;
    run_state_browser(loop);
    return true;
}

// True when run-ahead ran the frame (its callback then runs the end-of-frame hooks).
static bool run_guest_frame(uint32_t word, bool paced) {
    const TitleDescriptor* t = g_title_descriptor;
    if (t && t->before_frame_hook) t->before_frame_hook();
    audio_set_throttle_armed(paced && g_audio_device != 0);
    bool ahead = !g_turbo && runahead_run_frame(word);
    if (!ahead) snes_run_frame(word);
    script_apply_force_pokes();
    osd_fps_tick();
    return ahead;
}

static void count_frame(MainLoop* loop, double guest_start) {
    uint32_t frames = ++loop->result.frames;
    g_last_sim_frame = frames;
    host_profile_frame_timing_hook(frames, loop->settings->start_time, guest_start);
    if (frames == 1) host_log("first frame simulated");
    else if (frames % 3600 == 0) host_log("heartbeat: frame=%u", frames);
    g_snes->skip_present = g_turbo && frames % 16 != 0;
    osd_set_turbo(g_turbo);
}

static void finish_frame(MainLoop* loop, bool ahead, double guest_end) {
    if (!ahead) host_end_of_frame_hooks(loop->result.frames);
    FinishedFrame frame = snes_finished_frame();
    statemenu_capture_game_frame(frame.pixels, frame.width, frame.height, frame.pitch);
    rewind_capture_thumbnail(frame.pixels, frame.width, frame.height, frame.pitch);
    rewind_push();
    audio_set_throttle_armed(false);
    double raster_end = host_seconds_now();
    host_profile_record(kStageRasterCapture, raster_end - guest_end);
    const HostRunSettings* s = loop->settings;
    if (s->state_trace && loop->result.frames >= s->state_trace_start) {
        write_state_trace(s->state_trace, loop->result.frames);
        host_profile_record(kStageStateTrace, host_seconds_now() - raster_end);
    }
}

static double advance_pacer_after_frame(MainLoop* loop, bool paced) {
    double now = host_seconds_now();
    if (paced) {
        const TitleDescriptor* t = g_title_descriptor;
        bool catch_up = t && t->frame_due_hook && t->frame_due_hook();
        double pace = audio_producer_pace();
        loop->hurried = pace < 1.0;
        host_pacer_advance_frame(&loop->pacer, now, catch_up, snes_apu_frame_progress() * pace);
    } else {
        loop->hurried = false;
        host_pacer_reset(&loop->pacer, now, g_sim_rate_hz, loop->present_rate);
    }
    return now;
}

// Presents unless turbo skips this frame or, decoupled or hurried, no
// presentation is due (the last frame of TESSERA_RUN_FRAMES is always
// presented).
static void present_after_frame(MainLoop* loop, LoopPacing p, double now) {
    const HostRunSettings* s = loop->settings;
    bool run_frames_reached = s->run_frames && loop->result.frames >= s->run_frames;
    bool on_present_clock = p.decoupled || loop->hurried;
    bool present = !g_snes->skip_present &&
                   (!on_present_clock || host_pacer_present_due(&loop->pacer, now) || run_frames_reached);
    if (present) present_frame(loop, now, p.decoupled);
    loop->last_clock = host_seconds_now();
    if (run_frames_reached) end_loop(loop, "RUN_FRAMES reached");
}

static void run_frame_block(MainLoop* loop, LoopPacing p) {
    input_read_keyboard_bindings();
    if (open_requested_overlays(loop, input_players_1_and_2()) || g_paused) return;

    double guest_start = host_seconds_now();
    uint32_t buttons = script_step();
    if (script_ended()) {
        end_loop(loop, script_timed_out() ? "script until timed out" : "script quit");
        return;
    }
    uint32_t word = input_guest_word(buttons, input_players_1_and_2());
    input_feed_players_3_and_up();
    bool ahead = run_guest_frame(word, p.paced);
    double guest_end = host_seconds_now();
    host_profile_record(kStageGuest, guest_end - guest_start);

    count_frame(loop, guest_start);
    finish_frame(loop, ahead, guest_end);
    overlay_selftest_frame(loop->result.frames);
    double now = advance_pacer_after_frame(loop, p.paced);
    present_after_frame(loop, p, now);
    // --paused pauses after the first frame, so the pause shows a picture.
    if (loop->settings->start_paused && loop->result.frames == 1) g_paused = true;
}

static void run_iteration(MainLoop* loop) {
    open_profile_window_when_due(loop);
    follow_state_generation(loop);
    pump_events(loop);
    if (!loop->running) return;
    follow_pause_state(loop);
    if (idle_while_paused(loop)) return;
    input_clear_sticks_under_keyboard_dpad();
    LoopPacing p = read_pacing(loop);
    if (p.paced && !host_pacer_frame_due(&loop->pacer, p.now)) wait_for_deadline(loop, p);
    else run_frame_block(loop, p);
}

HostLoopResult host_main_loop(const HostRunSettings* s) {
    MainLoop loop = {};
    loop.settings = s;
    loop.result = HostLoopResult{"loop ended", 0, 0};
    double now = host_seconds_now();
    loop.present_rate = present_rate_for(video_display_refresh_hz());
    host_pacer_reset(&loop.pacer, now, g_sim_rate_hz, loop.present_rate);
    loop.next_refresh_check = now;
    loop.last_clock = now;
    loop.last_pause = true;
    loop.generation = snes_state_generation();
    loop.running = true;
    while (loop.running) run_iteration(&loop);
    return loop.result;
}
