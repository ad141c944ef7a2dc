// Which ROM file to run: the command line, the cached rom.cfg, a search
// beside the executable, or the open-file dialog; each one verified.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/rom_identify.h"

struct RomVerifyContext {
    const char* expected_sha256;  // null when the title's digests did not parse
    const KnownDump* known_dumps;
    int32_t known_dump_count;
    const char* game_name;  // null or empty: "This game"
    const char* hint;
};

// Accept (true) or refuse a file; forced when it came from the command line.
typedef bool (*RomVerifyCallback)(const char* path, bool forced, void* data);

bool host_choose_rom(int count, char** values, char* out, size_t capacity, RomVerifyCallback verify, void* data);
bool host_choose_rom_verified(int count, char** values, char* out, size_t capacity, const RomVerifyContext* context);
bool rom_verify_prompt_callback(const char* path, bool forced, void* context);

// No console image is larger than this; bigger files are refused unread.
constexpr int64_t kRomVerifyMaxBytes = 64ll << 20;
int32_t rom_read_file_for_verify(const char* path, const KnownDump* dumps, int count, const char* expected_sha256,
                                 const char* game_name, const char* hint, RomIdentity* identity, char* text,
                                 size_t capacity);
// What keeps a file from being played: the one rule behind the command
// line, rom.cfg and the launcher. The loader refuses the first kinds; text
// and a file without any header it would take are plainly no ROM, though
// the loader would run them.
enum RomRefusal : int32_t {
    kRomPlayable = 0,
    kRomNoFile,    // missing, a folder, not a regular file, or unreadable
    kRomEmpty,
    kRomTooSmall,  // below 32 KiB
    kRomTooLarge,  // above kRomVerifyMaxBytes
    kRomNoBoard,   // its header names a board the loader does not have
    kRomText,
    kRomNoHeader,
};
// The refusal, with the reason in *why (English, without the path).
RomRefusal rom_image_refusal(const uint8_t* image, size_t size, std::string* why);
RomRefusal rom_file_refusal(const char* path, std::string* why);
// Says "Cannot play PATH: why" in one line on standard error when the file
// is no ROM to play; false, and nothing said, when it may be played.
bool rom_say_if_unplayable(const char* path);
// Whether the loader itself takes the image (a regular file from 32 KiB to
// kRomVerifyMaxBytes whose header names a board it supports); false with
// the reason in *why otherwise. Text passes it: play goes by the refusal.
bool rom_image_loadable(const uint8_t* image, size_t size, std::string* why);
// The verdict of an image against the title's known dumps, with the header
// text in the message.
int32_t rom_verify_image(const uint8_t* image, size_t size, char* text, size_t capacity);
int32_t host_launcher_verify_callback(void* context, const uint8_t* image, size_t size, char* text, size_t capacity);

bool host_find_rom(char* out, size_t capacity);
void rom_cfg_path(char* out, size_t capacity);
bool rom_cfg_read(char* out, size_t capacity);
// True when rom.cfg names the path (written now, or already); a write
// refused for want of the saves lock is counted.
bool rom_cfg_write(const char* path);
// The ROM choices of the run that rom.cfg did not take.
uint32_t rom_cfg_refused_writes();
bool rom_open_file_dialog(char* out, size_t capacity);
// Says so in one line when the path does not fit a buffer of that capacity.
bool rom_say_if_path_too_long(const char* path, size_t capacity);
bool host_file_exists(const char* path);
