// What codegen_install resolved for the generator and rebuild runs, and the
// reader that turns the generator's output into lines.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/codegen.h"

struct CodegenSettings {
    const CodegenConfig* config;
    const char* root_env_name;
    const char* generator_script;
    const char* bank_config;
    char script_path[kCodegenPackCapacity];
    char display[128];
    char cfg_dir[256];
    char out_dir[256];
    char funcs_header[256];
    char target[256];
    char expected_crc32[64];
    char expected_sha256[128];
    bool use_funcs_header;
    bool cfg_roots;
};
extern CodegenSettings g_codegen;

// Lines of at most kCodegenLineLimit characters; carriage returns are
// dropped and the rest of an over-long line is lost.
constexpr size_t kCodegenLineLimit = 1023;
struct CodegenLineReader {
    char line[kCodegenLineLimit + 1];
    size_t length;
    LauncherProgress progress;
    void* user;
};
void codegen_read_output(CodegenLineReader* reader, const char* bytes, size_t count);
// Hands on a last line that had no line feed.
void codegen_finish_output(CodegenLineReader* reader);

// The message into out (capacity size), when there is somewhere to put it.
void codegen_say(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// One progress step, when a callback was given.
void codegen_progress(LauncherProgress progress, void* user, float fraction, const char* text);
