// ROM loading: header candidates and their scores, board type detection,
// copier-header removal, mirroring to a power of two and save-RAM sizing.
#pragma once
#include <cstdint>

struct Snes;

// One header candidate as the loader reads it; positions are file offsets.
struct RomHeader {
    uint8_t kind;  // 1 plain, 2 with a sub-type byte, 3 extended header
    char name[22];
    uint8_t speed, map, coprocessor, chips;
    uint32_t rom_bytes, ram_bytes;
    uint8_t region, developer, version;
    uint16_t complement, checksum;
    char maker_code[3];
    char game_code[5];
    uint32_t flash_bytes, exram_bytes;
    uint8_t special_version, subtype;
    int16_t score;
    uint8_t pal;
    uint8_t position_type;  // 1 lorom, 2 hirom
};

constexpr uint32_t kRomMinimumSize = 32768;
constexpr uint32_t kCopierHeaderSize = 512;
constexpr int16_t kRomHeaderUnexamined = -50;
// The largest save RAM any board carries; a header that asks for more gets this.
constexpr uint32_t kSramMaximumSize = 512 * 1024;

// Parses the candidate at position (the image must hold position + $40
// bytes) and scores it.
void rom_parse_header(const uint8_t* image, uint32_t size, uint32_t position, RomHeader* out);
int16_t snes_score_header(const RomHeader* header, const uint8_t* image, uint32_t size, uint32_t position);
// Picks the best of the four candidate places; returns its position.
uint32_t rom_choose_header(const uint8_t* image, uint32_t size, RomHeader* chosen);
// The board type for a header, or -1 with the refusal text in *error.
int rom_detect_type(const RomHeader* header, char* error, int error_size);
// The smallest power of two, at least 32 KB, that holds size bytes.
uint32_t rom_mirrored_size(uint32_t size);
// Fills out (mirrored_size bytes) with the image repeated up to that size.
void rom_mirror(const uint8_t* image, uint32_t size, uint8_t* out, uint32_t mirrored_size);
// The save-RAM size the board asks for; synthetic is what the mods ask for.
// snes_load caps it at kSramMaximumSize.
uint32_t rom_sram_size(const RomHeader* header, int type, uint32_t synthetic);

// Loads the image (the caller keeps it) into the machine's cartridge; false
// with a message on standard output when it refuses.
bool snes_load(Snes* snes, const uint8_t* image, int32_t size);
