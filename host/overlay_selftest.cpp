// The overlay self-tests run from the main loop at a chosen frame: the
// save-state browser driven through its pad input (open, draw, save, load),
// the virtual pad's gestures, the volume step and the in-game launcher,
// each reported on stderr.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "host/audio_device.h"
#include "host/host_state.h"
#include "host/overlay.h"
#include "host/statemenu.h"
#include "runtime/exec/title_descriptor.h"

// -1 when the option is not set.
static long frame_option(const char* name) {
    const char* text = host_option_lookup(name);
    if (!text) return -1;
    // Base 0 also takes hexadecimal, so "0x20" means frame 32; a negative number turns the test
    // off like an unset option.
    long n = strtol(text, nullptr, 0);
    return n >= 0 ? n : -1;
}

// Reports a press and, one millisecond later, a release, so that a following tap arrives as a new
// press.
static void tap(uint32_t buttons) {
    uint32_t now = SDL_GetTicks();
    statemenu_on_pad(buttons, now);
    statemenu_on_pad(0, now + 1);
}

static void browser_selftest(long frame) {
    fprintf(stderr, "[overlay_selftest] opening save-state browser at frame %ld\n", frame);
    if (!statemenu_try_open(0x804)) {
        fprintf(stderr, "[overlay_selftest] FAILED: gesture did not open it\n");
        return;
    }
    // These passes use the same drawer as the real overlay loops, so the picture dump can be
    // written here too.
    for (int i = 0; i < 30; i++) overlay_dump_ppm();
    if (host_option_lookup("OVERLAY_SELFTEST_SAVEONLY")) {
        fprintf(stderr, "[overlay_selftest] pad X (save) only\n");
        tap(0x200);
    } else if (host_option_lookup("OVERLAY_SELFTEST_SAVELOAD")) {
        fprintf(stderr, "[overlay_selftest] pad X (save)...\n");
        tap(0x200);
        overlay_dump_ppm();
        fprintf(stderr, "[overlay_selftest] pad A (load)...\n");
        tap(0x100);
        fprintf(stderr, "[overlay_selftest] after load, menu is %s\n", statemenu_is_open() ? "open" : "closed");
    }
    // Read before the close below, which would otherwise hide what the taps left behind.
    bool still_open = statemenu_is_open();
    statemenu_close();
    fprintf(stderr, "[overlay_selftest] pumped 30 present passes, closed: %s\n", still_open ? "STILL OPEN" : "ok");
    host_after_state_load();
}

static void load_selftest(long frame) {
    fprintf(stderr, "[overlay_selftest] loading the state saved earlier, at frame %ld\n", frame);
    // Nothing is saved here: the load relies on a state from an earlier save.
    if (!statemenu_try_open(0x804)) return;
    tap(0x100);
    statemenu_close();
    host_after_state_load();
    fprintf(stderr, "[overlay_selftest] load issued\n");
}

// The options are read once, at the first call. Each one-shot test needs the count to equal its
// frame exactly, so a number that is skipped never fires.
void overlay_selftest_frame(uint32_t frames) {
    static const long browser_at = frame_option("OVERLAY_SELFTEST");
    static const long load_at = frame_option("OVERLAY_SELFTEST_LOADAT");
    static const long volume_at = frame_option("VOLUME_DEMO");
    static const long pad_at = frame_option("OVERLAY_SELFTEST_PAD");
    static long launcher_at = frame_option("INGAME_LAUNCHER_SELFTEST");
    // Starts at the largest value so that frame 0 is not mistaken for a repeat.
    static uint32_t last = ~0u;
    if (frames == last) return;
    last = frames;
    if (pad_at >= 0) overlay_selftest_pad_frame(frames, (uint32_t)pad_at);
    if (volume_at >= 0 && frames == (uint32_t)volume_at) audio_step_volume(-1);
    // Runs before the browser test, so with both set to one frame the load comes before the new
    // save.
    if (load_at >= 0 && frames == (uint32_t)load_at) load_selftest(load_at);
    if (browser_at >= 0 && frames == (uint32_t)browser_at) browser_selftest(browser_at);
    const TitleDescriptor* t = g_title_descriptor;
    // Titles without an in-game launcher ignore the option.
    if (launcher_at >= 0 && frames == (uint32_t)launcher_at && t && t->ingame_launcher) {
        fprintf(stderr, "[ingame_launcher_selftest] opening the launcher at frame %ld\n", launcher_at);
        // Disarmed for good, so a frame count that comes back to the same number does not open the
        // launcher twice. The next line only raises a request; nothing opens inside this call.
        launcher_at = -1;
        g_open_launcher_request = 1;
    }
}
