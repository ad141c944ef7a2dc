/*
 * Runs the host's open-file dialog over the launcher window and copies the chosen path into the
 * caller's buffer. That buffer is both input and output: its old text seeds the dialog, and it is
 * overwritten only once the choice is known to fit. Fullscreen is left before the dialog and
 * restored right after it, ahead of the checks on the result, so a cancelled or failed choice
 * restores it too.
 */
#include "launcher/launcher_rom.h"

#include <SDL.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "host/dialog.h"

namespace {

// A window switched out of fullscreen needs a moment before the dialog can
// stack above it.
constexpr uint32_t kFullscreenSettleMs = 50;

// True only when the mode was switched here, which tells the caller whether there is anything to
// undo.
bool set_fullscreen(SDL_Window* window, bool on) {
    if (!window) return false;
    bool was = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (was == on) return false;
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Delay(kFullscreenSettleMs);
    return true;
}

}  // namespace

bool launcher_pick_rom_file(SDL_Window* window, char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    static const DialogFilter kFilters[] = {{"ROMs de Super Nintendo (*.sfc;*.smc)", "*.sfc *.smc"},
                                            {"Todos los archivos (*.*)", "*"}};
    // The dialog starts at the ROM the buffer holds, when it names one.
    const char* start = std::memchr(out, 0, capacity) ? out : nullptr;
    bool left_fullscreen = set_fullscreen(window, false);
    char chosen[PATH_MAX];
    DialogResult result = dialog_open_file("Selecciona la ROM de Super Nintendo (.sfc, .smc)", start, kFilters, 2,
                                           chosen, sizeof(chosen));
    if (left_fullscreen) set_fullscreen(window, true);
    if (window) SDL_RaiseWindow(window);
    if (result == kDialogUnavailable) {
        std::fprintf(stderr, "[Launcher] No file dialog is available (install zenity or kdialog)\n");
        return false;
    }
    if (result != kDialogChosen || !chosen[0]) return false;
    size_t n = std::strlen(chosen);
    // The terminator needs a byte too: with a capacity of 260, a path of 259 characters fits and
    // one of 260 is refused.
    if (n >= capacity) {
        std::fprintf(stderr, "[Launcher] ROM path too long (%zu characters at most): %s\n", capacity - 1, chosen);
        return false;
    }
    std::memcpy(out, chosen, n + 1);
    return true;
}
