// Writes signed 16-bit interleaved PCM to a WAV file so a person can listen
// to what a test produced.
#pragma once
#include <cstdint>
#include <string>

bool wav_write_pcm16(const char* path, const int16_t* samples, uint32_t frames, uint32_t channels,
                     uint32_t rate, std::string* error);

// The tests' output folder (created on demand) joined with a file name.
std::string wav_output_path(const char* name);
