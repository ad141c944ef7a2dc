// The recursive lock around everything the audio callback touches; the host
// provides it.
#pragma once

void audio_lock();
void audio_unlock();
