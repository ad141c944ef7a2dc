// The audio lock for test programs: a plain recursive mutex.
#include <mutex>

#include "runtime/common/audio_lock.h"

static std::recursive_mutex g_test_audio_mutex;

void audio_lock() { g_test_audio_mutex.lock(); }
void audio_unlock() { g_test_audio_mutex.unlock(); }
