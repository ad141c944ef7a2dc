/*
 * Audio locking that does nothing, and run-ahead reported as inactive.
 */
#include "host/saves/runahead.h"
#include "runtime/common/audio_lock.h"

void audio_lock() {}
void audio_unlock() {}
int runahead_active() { return 0; }
