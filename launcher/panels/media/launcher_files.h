// The launcher's file operations: whole-file reads, copies, the one-line
// path files, blank memory-card images and the password record. Every file
// the player keeps is written to a temporary and renamed into place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct LauncherContext;

// The largest game file read whole when the descriptor names no limit.
constexpr uint64_t kGameFileDefaultLimit = 64ull << 20;
constexpr size_t kMemcardBytes = 131072;
constexpr size_t kPasswordRecordBytes = 22;
constexpr int kPasswordDigits = 12;

// The running executable's folder, without a final "/"; 0 when it cannot be
// read or does not fit.
int launcher_exe_dir(char* out, size_t capacity);

// A regular file of at most limit bytes, whole; false (with *out empty) when
// it cannot be opened, is larger or a read fails.
bool launcher_read_whole_file(const char* path, std::vector<uint8_t>* out, uint64_t limit);

// Copies source to destination in 8 KiB pieces through a temporary; false
// (destination untouched) when either side fails.
bool launcher_copy_file(const char* source, const char* destination);

// Writes value and a line feed to folder/file_name (the file name alone
// without a folder); an empty or missing value removes the file, but only
// when it holds what this writer writes (a short text file), so no other
// file of that name is lost. Failures are skipped.
void launcher_write_path_file(const char* folder, const char* file_name, const char* value);

// The blank PlayStation memory card: header, 15 free directory frames, 20
// unused broken-sector frames, the header copy, the rest erased.
void launcher_memcard_format(uint8_t image[kMemcardBytes]);
// Creates a blank card at path, never replacing a file there: 0 when the
// whole image is in place, -1 otherwise (nothing is left behind).
int launcher_memcard_create(const char* path);

// The 12-digit password (each digit 1 to 8, spaces, tabs, line breaks and
// "-" between them) stored as a 22-byte record in the related title's save
// file; without one, the typed text as it stands and a line feed replace
// the plain text file. Then read back.
void launcher_password_write(LauncherContext* ctx, const char* typed);
// password_text = the stored password as "dddd-dddd-dddd" (empty when the
// record is missing or fails its checks), or the text file's first line.
void launcher_password_read(LauncherContext* ctx);
