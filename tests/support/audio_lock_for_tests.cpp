// The audio lock for test executables: a plain recursive mutex.
#include "runtime/common/audio_lock.h"

#include <mutex>

static std::recursive_mutex g_test_audio_mutex;

void audio_lock() { g_test_audio_mutex.lock(); }
void audio_unlock() { g_test_audio_mutex.unlock(); }
