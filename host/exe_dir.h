// The running executable's directory, paths beside it, full paths, and the
// write probe that anchors configuration and saves there.
#pragma once
#include <cstddef>

// The executable's directory with its trailing slash, or "./" when unknown.
void host_exe_dir(char* out, size_t capacity);
bool host_exe_relative_path(const char* relative, char* out, size_t capacity);
// File name without directory and without a final ".exe" (any case).
bool host_exe_base_name(char* out, size_t capacity);
bool host_module_path(char* out, size_t capacity);
// Lexical absolute form of a non-empty path; false when it does not fit.
bool host_full_path(const char* path, char* out, size_t capacity);
// Whether the folder that holds path takes writes.
bool host_folder_takes_writes(const char* path);

// Changes the working directory to the executable's directory when a file
// can be created there.
bool host_anchor_to_exe_dir();
// The same for a given directory (with its trailing slash).
bool host_anchor_to_dir(const char* dir);
