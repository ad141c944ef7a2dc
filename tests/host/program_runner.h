// Runs the real program (the build's tessera) in a test's folder with extra
// environment, and small file helpers for what it leaves behind.
#pragma once
#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

// The file's bytes, as far as a file still being written goes; empty when
// it is missing or no regular file (a pipe is never waited on).
std::string read_all(const std::string& path);
void write_all(const std::string& path, const std::string& text);

// Starts the program in dir; standard output and error go to
// dir/output.txt, or error to dir/errors.txt when split. An environment
// entry without "=" removes that variable. The run ends at the latest with
// the test (see ChildProcess); its wait gives the exit code.
ChildProcess start_program(const TempDir& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, bool split = false);
// The same with another copy of the program, and both streams into
// dir/log_name (two programs can then share one folder).
ChildProcess start_program_as(const std::string& program, const TempDir& dir, const std::string& log_name,
                              const std::vector<std::string>& args, const std::vector<std::string>& env);
// A copy of the program (or of another build of it) in the folder, whose
// path it returns: the files the program keeps beside itself (rom.cfg
// among them) are then the test's, not those of every test that runs it.
std::string copy_program(const std::string& folder, const char* program = TESSERA_PROGRAM);
// The program's exit code (as ChildProcess::wait gives it), its output in
// *output.
int run_program(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                std::string* output, int limit_seconds = 0);
// A battery image as the demo game keeps it: its boot counter, its
// signature "LD", and a pattern that shows any byte moved or lost.
std::string battery_image(size_t size, uint16_t counter);
// A LoROM DSP-1 board (map $20, type $03) whose program spins at
// $00:8000: without the firmware file the program warns before the game.
std::string dsp1_rom();
// The text's last line that is not empty (the run's last word).
std::string last_line(const std::string& text);
// The text with each temporary's random letters said as "*"
// ("saves/save.srm.tessera-*.tmp"), for a case that looks for a line
// naming one.
std::string unlettered(const std::string& text);
// Whether the file comes to hold the text within the limit in seconds.
bool wait_for_text(const std::string& path, const std::string& text, int limit_seconds);
// --config dir/config.ini --no-launcher and the demo ROM.
std::vector<std::string> rom_args(const TempDir& dir);

extern const std::vector<std::string> kDummyDrivers;
std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string>& more);

// Runs a tool from PATH on the display; its exit code.
int run_tool(const std::vector<std::string>& args, const std::string& display);

// The program's window title.
constexpr const char* kProgramWindow = "Lumen Drift";
// Waits (60 s at most each) for the program that logs to dir/log_name to
// have entered its main loop, past every step that makes its window, and
// then for that window to take the focus: keys sent then reach it. Its X
// window id, 0 when either did not come.
unsigned long focus_program_window(const TempDir& dir, const std::string& display,
                                   const char* log_name = "output.txt");

// The RGB body of a PPM picture, with its size.
std::string ppm_pixels(const std::string& ppm, int* w, int* h);
