/*
 * Defines audio_sfx_stop_all with an empty body, so calling it changes nothing.
 */
#include "runtime/audio/audio_sfx.h"

void audio_sfx_stop_all() {}
