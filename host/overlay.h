// The host screens that take over the main loop while the guest is frozen:
// the rewind filmstrip loop, the save-state browser's shared pump and
// frame drawer with their picture dumps, and the self-test pad script.
#pragma once
#include <cstdint>
#include <vector>

struct _SDL_Joystick;
struct HostConfig;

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
// TESSERA_OVERLAY_SELFTEST_PAD: the virtual pad, attached at start-up.
void overlay_selftest_pad_attach();
bool overlay_selftest_pad_is(int32_t joystick_id);
// The pad's gesture script, once per new frame from the start frame on.
void overlay_selftest_pad_frame(uint32_t frame, uint32_t start);
// The frame-numbered self-tests (TESSERA_OVERLAY_SELFTEST and its forms,
// TESSERA_VOLUME_DEMO); once per new frame count.
void overlay_selftest_frame(uint32_t frames);
void overlay_rewind_loop(bool* running);
// The player 1 controller bits held now (stick direction, keys and pad),
// with those that keys pressed during the last pump.
uint32_t overlay_player1_held();
// Every overlay loop: the guest's sound paused while it runs; afterwards the
// queued sound dropped, the device as the pause says, and the keys and
// buttons still held taken from the pads until let go.
void overlay_freeze_guest();
void overlay_thaw_guest();

// A file read whole for a before/after comparison; absent when unreadable.
struct IngameFileSnapshot {
    bool present = false;
    std::vector<uint8_t> bytes;
};
// A file that cannot be read, or is larger than max_size, is not present.
IngameFileSnapshot ingame_file_snapshot(const char* path, uint64_t max_size);

// What the in-game launcher left, to decide whether the game must restart.
struct IngameLauncherChange {
    const HostConfig* before;
    const HostConfig* after;
    const char* current_rom;
    const char* returned_rom;                // null or empty: unchanged
    const IngameFileSnapshot* mods_before;   // null: no mods state file
    bool selftest_restart;
};
// The change a running game cannot take ("a different ROM", "audio output",
// "the renderer", "the audio rate", "the mods", "the self-test"), or null.
const char* ingame_launcher_restart_reason(const IngameLauncherChange& change);
// The mods state file compared around the launcher ("" when mods are off).
extern char g_mods_state_path[1024];
// Runs the launcher over the frozen game; may clear running and set the end reason.
void overlay_ingame_launcher_run(bool* running, const char** end_reason);
