// Which ROM file to run: the command line, the cached rom.cfg, a search
// beside the executable, or the open-file dialog; each one verified.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/rom_identify.h"

struct RomImage;

struct RomVerifyContext {
    const char* expected_sha256;  // null when the title's digests did not parse
    const KnownDump* known_dumps;
    int32_t known_dump_count;
    const char* game_name;  // null or empty: "This game"
    const char* hint;
    // Where the file checked is read (null: a read of the check's own). One
    // that already holds the path is checked as read; the one accepted
    // keeps its bytes for the machine, one refused is emptied.
    RomImage* image;
};

// Accept (true) or refuse a file; forced when it came from the command line.
typedef bool (*RomVerifyCallback)(const char* path, bool forced, void* data);

bool host_choose_rom(int count, char** values, char* out, size_t capacity, RomVerifyCallback verify, void* data);
bool host_choose_rom_verified(int count, char** values, char* out, size_t capacity, const RomVerifyContext* context);
bool rom_verify_prompt_callback(const char* path, bool forced, void* context);

// No console image is larger than this; bigger files are refused unread.
constexpr int64_t kRomVerifyMaxBytes = 64ll << 20;
// The verdict on a file as read (rom_read_file_for_verify without its read).
int32_t rom_verify_read_image(const RomImage& image, const KnownDump* dumps, int count, const char* expected_sha256,
                              const char* game_name, const char* hint, RomIdentity* identity, char* text,
                              size_t capacity);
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
// A ROM file read once, whole: every check of the run looks at these bytes,
// and they are the bytes the machine loads.
struct RomImage {
    std::string path;  // as read; empty before a read
    bool read = false;  // the bytes are the file's (false: it could not be read)
    std::vector<uint8_t> bytes;
    uint64_t size = 0;  // the file's size, also of one too large to read
    RomRefusal refusal = kRomNoFile;
    std::string why;    // the refusal's reason (English, without the path)
    std::string error;  // why it could not be read, naming the path
};
void rom_image_read(const char* path, RomImage* image);
RomRefusal rom_file_refusal(const char* path, std::string* why);
// Says "Cannot play PATH: why" in one line on standard error when the file
// is no ROM to play; false, and nothing said, when it may be played.
bool rom_say_if_unplayable(const RomImage& image);
// Whether the loader itself takes the image (a regular file from 32 KiB to
// kRomVerifyMaxBytes whose header names a board it supports); false with
// the reason in *why otherwise. Text passes it: play goes by the refusal.
bool rom_image_loadable(const uint8_t* image, size_t size, std::string* why);
// The verdict of an image against the title's known dumps, with the header
// text in the message.
int32_t rom_verify_image(const uint8_t* image, size_t size, char* text, size_t capacity);
int32_t host_launcher_verify_callback(void* context, const uint8_t* image, size_t size, char* text, size_t capacity);

bool host_find_rom(char* out, size_t capacity);
// A relative ROM name looked for in the working directory, the two above
// it, the ROM folder in each and the absolute ROM folder: true with the
// full path of the first place that holds it.
bool rom_search_named(const char* name, char* out, size_t capacity);
void rom_cfg_path(char* out, size_t capacity);
bool rom_cfg_read(char* out, size_t capacity);
// True when rom.cfg names the path (written now, or already). A write that
// fails is said with the reason (once for a path) and counted, as is one
// refused for want of the saves lock; a rom.cfg not made in a program
// folder that takes no writes is only said.
bool rom_cfg_write(const char* path);
// The ROM choices of the run that rom.cfg did not take.
uint32_t rom_cfg_refused_writes();
bool rom_open_file_dialog(char* out, size_t capacity);
// Says so in one line when the path does not fit a buffer of that capacity.
bool rom_say_if_path_too_long(const char* path, size_t capacity);
bool host_file_exists(const char* path);
