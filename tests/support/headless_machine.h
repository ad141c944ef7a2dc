// A machine built from a ROM file and run headless, frame after frame: the
// fixture of every test that runs a real program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Path of a test ROM below the test-ROM folder (TESSERA_TEST_ROMS or the
// build's default); empty when the file is not there.
std::string headless_rom_path(const char* relative);

// Builds the machine from the ROM file with the standard frame hooks (the
// frame driver runs each frame, the render pass draws it). False with the
// reason when the file cannot be read or the cartridge refuses it.
bool headless_boot(const std::string& path, std::string* why);

// The render options every later render uses (PPU_OPT_*; 0 after a boot).
void headless_set_render_options(uint32_t options);

// The 256 x 224 framebuffer the render pass draws into (pitch 256 pixels).
const uint32_t* headless_framebuffer();

// Runs n frames with the input word; renders each when render is set.
void headless_run_frames(int n, uint32_t input = 0, bool render = false);

// The 256 x 224 picture the last render drew (the framebuffer the render
// pass writes, line 1 in row 0).
struct RgbPicture;
RgbPicture headless_picture();

// FNV-1a 64 of the 128 KB work RAM and of the 64 KB video RAM.
uint64_t headless_wram_hash();
uint64_t headless_vram_hash();
// FNV-1a 64 of the framebuffer the render pass draws into.
uint64_t headless_picture_hash();

// The project's demo ROM as the build assembled it; empty when it is not there.
std::string headless_demo_rom_path();

// The machine body written to memory in a state version (0: current), and
// loaded back (dry pass first, as a state load does). Loading fails
// without changing anything when the body does not parse.
std::vector<uint8_t> headless_save_body(uint32_t version = 0);
bool headless_load_body(const std::vector<uint8_t>& body, uint32_t version = 0);

// Moves what the S-DSP made since the last call into out, as interleaved
// stereo (left, right), under the audio lock as the host takes it.
void headless_drain_audio(std::vector<int16_t>* out);

// How often the frame driver entered the NMI handler (counted at its vector).
extern uint32_t g_headless_nmi_count;
