// The audio lock: one recursive SDL mutex, the runtime's per-thread depth,
// and the idle callback on the emulation thread's last unlock of a paced
// frame.
#include <SDL.h>

#include "host/audio_device.h"
#include "runtime/hooks.h"
#include "runtime/machine/snes_settings.h"

SDL_mutex* g_audio_mutex = nullptr;
thread_local bool tls_throttle_armed = false;

bool audio_create_lock() {
    if (!g_audio_mutex) g_audio_mutex = SDL_CreateMutex();
    return g_audio_mutex != nullptr;
}

void audio_destroy_lock() {
    if (g_audio_mutex) SDL_DestroyMutex(g_audio_mutex);
    g_audio_mutex = nullptr;
}

int32_t audio_lock_depth() { return tls_audio_lock_depth; }
void audio_set_throttle_armed(bool armed) { tls_throttle_armed = armed; }

void host_audio_lock() {
    if (g_audio_mutex) SDL_LockMutex(g_audio_mutex);
    tls_audio_lock_depth++;
}

void host_audio_unlock() {
    tls_audio_lock_depth--;
    if (g_audio_mutex) SDL_UnlockMutex(g_audio_mutex);
    if (tls_audio_lock_depth == 0 && tls_throttle_armed) snes_run_idle_callback();
}
