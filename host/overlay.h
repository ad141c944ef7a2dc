// The host screens that take over the main loop while the guest is frozen:
// the rewind filmstrip loop, the save-state browser's shared pump and
// frame drawer with their picture dumps, and the self-test pad script.
#pragma once
#include <cstdint>

struct _SDL_Joystick;

typedef void (*OverlayKeyCallback)(int32_t key, bool repeat);

// The virtual pad the overlay self-test drives: mode 0 off, 1 save-state
// browser, 2 rewind; opened modes as bits 0 and 1.
struct OverlaySelftestPad {
    _SDL_Joystick* joystick;
    int32_t mode;
    uint32_t opened;
    bool failed;
};
extern OverlaySelftestPad g_overlay_selftest_pad;

// One pass over the SDL event queue; a quit event clears running.
void overlay_pump_events(bool* running, OverlayKeyCallback on_key);
void overlay_filmstrip_key(int32_t key, bool repeat);
// One overlay frame through the video backend, and the optional dumps.
void overlay_dump_ppm();
void overlay_selftest_pad_step(uint32_t pump);
// The frame-numbered self-tests (TESSERA_OVERLAY_SELFTEST and its forms,
// TESSERA_VOLUME_DEMO); once per new frame count.
void overlay_selftest_frame(uint32_t frames);
void overlay_rewind_loop(bool* running);
// The player 1 controller bits held now: stick direction, keys and pad.
uint32_t overlay_player1_held();
