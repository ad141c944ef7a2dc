// The process arguments as the start-up acts on them, and the usage text.
#pragma once
#include <cstdint>

constexpr int kHostOptionPathCapacity = 1024;

struct HostOptions {
    const char* rom;
    const char* rom_as_given;  // the ROM argument as written (rom is its absolute form)
    const char* config;
    const char* script;
    const char* framedump;
    const char* resume_state;
    int32_t paused;
    int32_t launcher;
    int32_t no_launcher;
    int32_t expose_coverage_mod;
    int32_t coverage_capture;  // -1 not given, 1 on, 0 off
    int32_t help;
    char rom_buf[kHostOptionPathCapacity];
    char config_buf[kHostOptionPathCapacity];
    char script_buf[kHostOptionPathCapacity];
    char framedump_buf[kHostOptionPathCapacity];
    char resume_state_buf[kHostOptionPathCapacity];
};

// Fills options and removes the recognised options (and their values) from
// argv, compacting the rest; false on an error (already reported).
bool host_parse_command_line(int* argc, char** argv, HostOptions* options);
// False (with the message and usage) when an unrecognised option is left.
bool host_reject_unknown_option(int argc, char** argv, const char* program, const char* extra);
void host_print_usage(const char* program, const char* extra);
// --help: the usage and where the controls are set, on standard output.
void host_print_help(const char* program);
