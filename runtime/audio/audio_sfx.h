// Host sample voices mixed into the output.
#pragma once

void audio_sfx_stop_all();
