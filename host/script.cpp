// Playing a script: one step before every guest frame. Instant entries
// (until, dump, switches, quit) run back to back within one step; a held
// entry acts for its frames, and one frame without script input separates
// two held entries.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/state_dump.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/saves/savestate.h"
#include "host/script.h"
#include "host/video.h"
#include "runtime/common/frame_count.h"
#include "runtime/machine/framebuffer.h"
#include "runtime/machine/snes.h"

// Plays the parsed entries of g_script, one script_step per guest frame. A step first writes the
// forced pokes, then counts down the current entry's wait, runs instant entries until one blocks
// or a held one is reached, and lets that one act, returning its buttons. Position and countdown
// live in g_script between steps: phase 1 counts the wait, phase 0 the frames left to act. Quit
// and a timed-out until set the ended flag, which stops the entries but not the forced pokes.
bool script_ended() { return g_script.ended; }
bool script_timed_out() { return g_script.timed_out; }
uint32_t script_connect_bits() { return g_script.connect; }

// The installed machine's work RAM; before the machine is built pokes go
// nowhere and an until reads zeros.
static uint8_t* script_wram() { return g_snes ? g_snes->wram : nullptr; }

// Pokes are written in the order they were added, so where two overlap the later one wins.
void script_apply_force_pokes() {
    uint8_t* wram = script_wram();
    if (!wram) return;
    for (const ScriptForcePoke& p : g_script.force_pokes)
        if (!p.data.empty() && p.address + p.data.size() <= kScriptWramSize)
            memcpy(wram + p.address, p.data.data(), p.data.size());
}

static bool is_instant(const ScriptEntry& e) { return e.kind & (kScriptCommand | kScriptQuit | kScriptDump | kScriptUntil); }

// Loads the next entry's wait into the countdown; past the last entry there is none to read, so it
// is 0.
static void advance() {
    g_script.index++;
    g_script.phase = 1;
    g_script.phase_counter = g_script.index < g_script.entries.size() ? g_script.entries[g_script.index].wait : 0;
}

// False while an until is not satisfied yet (or has just timed out).
static bool run_until(ScriptEntry& e) {
    const uint8_t* wram = script_wram();
    uint16_t value = wram ? wram[e.address] : 0;
    if (wram && e.width == 2) value = (uint16_t)(value | wram[e.address + 1] << 8);
    // For "==" negate is 0 and a match succeeds; for "!=" it is 1 and a mismatch does.
    if ((value == e.expected) != (e.negate != 0)) {
        fprintf(stderr, "script f=%u until %05X ok after %d frames\n", g_frame_counter, e.address, e.counter);
        return true;
    }
    // One failed check per step is counted, in the entry itself. A time-out of 2 lets two checks
    // fail and ends the script on the third; 0 ends it on the first.
    if (++e.counter > e.timeout) {
        fprintf(stderr, "script f=%u until %05X timed out after %d frames\n", g_frame_counter, e.address, e.timeout);
        g_script.timed_out = true;
        g_script.ended = true;
    }
    return false;
}

static void run_dump(const ScriptEntry& e) {
    const char* dir = getenv("TESSERA_DUMP_DIR");
    FinishedFrame frame = snes_finished_frame();
    int32_t result = state_dump(dir ? dir : "", e.dump_name.c_str(), frame.pixels, frame.pitch, g_widescreen_margin,
                                frame.height, g_frame_counter);
    const char* outcome = result == 0 ? "ok" : result == -1 ? "partial" : "not written";
    fprintf(stderr, "script f=%u dump %s %s\n", g_frame_counter, e.dump_name.c_str(), outcome);
}

static bool run_instant(ScriptEntry& e) {
    if (e.kind & kScriptUntil) return run_until(e);
    if (e.kind & kScriptDump) {
        run_dump(e);
    } else if (e.kind & kScriptQuit) {
        fprintf(stderr, "script f=%u quit\n", g_frame_counter);
        g_script.ended = true;
    } else if (e.command) {
        input_dispatch_command((uint16_t)e.command, true);
        fprintf(stderr, "script f=%u renderer=%s\n", g_frame_counter, g_render_options & 1u ? "new" : "reference");
    } else {
        g_turbo = e.kind & 1u;
        fprintf(stderr, "script f=%u turbo %s\n", g_frame_counter, g_turbo ? "on" : "off");
    }
    return true;
}

// Called once for each frame a held entry lasts, so a poke held for 3 frames is written three
// times. The high kind bits are tested first; what falls through is a plain button mask.
static uint32_t act(const ScriptEntry& e) {
    if (e.kind & kScriptLoadState) {
        savestate_slot_save_load(false, (int)(e.kind & 15u));
        host_after_state_load();
    } else if (e.kind & kScriptReset) {
        host_console_reset();
    } else if (e.kind & kScriptPoke) {
        uint8_t* wram = script_wram();
        if (wram && e.address + e.data.size() <= kScriptWramSize)
            memcpy(wram + e.address, e.data.data(), e.data.size());
    } else if (e.kind & kScriptForcePoke) {
        // Joins the list that script_apply_force_pokes writes; this step's pass has already run,
        // so nothing is written here.
        g_script.force_pokes.push_back(ScriptForcePoke{e.address, e.data});
    } else {
        return e.kind;  // a press: its buttons
    }
    return 0;
}

uint32_t script_step() {
    script_apply_force_pokes();
    ScriptPlayer& s = g_script;
    if (!s.loaded || s.ended) return 0;
    // Loops only over instant entries. An unsatisfied until returns with phase still 0, so the
    // next step checks it again without repeating its wait.
    while (s.index < s.entries.size()) {
        ScriptEntry& e = s.entries[s.index];
        if (s.phase == 1) {
            if (s.phase_counter > 0) {
                s.phase_counter--;
                return 0;
            }
            s.phase_counter = e.frames;
            s.phase = 0;
        }
        if (!is_instant(e)) break;
        if (!run_instant(e)) return 0;
        advance();
        if (s.ended) return 0;
    }
    if (s.index >= s.entries.size()) return 0;
    // A press of 2 frames acts in two steps; the third finds the countdown at 0, moves on and
    // returns no buttons. That is the separating frame, and the next entry's wait is counted after
    // it.
    if (s.phase_counter < 1) {
        advance();
        return 0;
    }
    s.phase_counter--;
    return act(s.entries[s.index]);
}
