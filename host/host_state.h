// Process-wide host state shared by start-up, the main loop, input and
// video, and the small process-wide helpers.
#pragma once
#include <cstdint>

struct TitleDescriptor;
struct SDL_Window;

extern const TitleDescriptor* g_title_descriptor;
extern char g_window_title[128];
extern char g_launcher_title[160];
extern double g_sim_rate_hz;
extern uint32_t g_window_flags;
extern uint8_t g_window_scale;
extern SDL_Window* g_window;
extern const char* g_config_path;
extern char g_rom_path[1024];
extern bool g_overlay_active;
// The mods runtime was initialised for this run.
extern bool g_mods_ready;

// Main-loop state that input commands and overlays change.
extern bool g_paused;
// The pause came from PauseDimmed: the shown picture is darkened.
extern bool g_pause_dimmed;
extern bool g_turbo;
extern bool g_pacer_resync;
extern int32_t g_open_state_menu_request;
extern int32_t g_open_rewind_request;
extern int32_t g_open_launcher_request;
extern uint32_t g_last_sim_frame;
extern uint32_t g_last_presented_frame;
extern double g_blend_alpha;

void host_after_state_load();
void host_console_reset();
void host_end_of_frame_hooks(uint32_t frame);
// Run-ahead's frame callback; context points at the frames simulated so far.
void host_runahead_frame_callback(void* context, int phase);

// "TESSERA_<name>", then "<env_prefix>_<name>"; null unless set and non-empty.
const char* host_option_lookup(const char* name);
double host_seconds_now();
double host_cpu_seconds();
int host_mkdir(const char* path);
bool host_relaunch(int argc, char** argv);

// Set by the in-game launcher; shutdown starts the program again with it.
struct HostRelaunchRequest {
    uint8_t requested;
    uint8_t resume;    // pass resume_path as --resume-state
    uint8_t launcher;  // relaunch with the launcher (nothing sets it)
    char rom_path[1024];
    char resume_path[1024];
};
extern HostRelaunchRequest g_relaunch_request;
// Saves battery RAM once when a machine exists, then the message box.
void host_fatal_show(const char* message);
// Whether a message box can be seen: a display is named and SDL is not
// told (or left) to draw nowhere.
bool host_screen_to_show_on();
// An error box that waits for the player, its long lines broken to fit.
void host_show_error_box(const char* title, const char* message);
// A refusal that ends the run, shown in a window until the player closes
// it (after the game window is hidden); nothing without a screen to show
// it on. The caller has printed it.
void host_show_refusal(const char* message);
