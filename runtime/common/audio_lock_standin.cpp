/*
 * Gives the lock calls empty bodies, so they exclude no thread.
 */
#include "runtime/common/audio_lock.h"

void audio_lock() {}
void audio_unlock() {}
