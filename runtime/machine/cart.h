// The cartridge: ROM image, battery-backed save RAM and the one coprocessor
// its board carries. It answers every CPU access the system bus does not
// take itself and gives host pointers into the ROM for generated code.
#pragma once
#include <cstdint>

struct Snes;
struct StateStream;
struct Gsu;
struct Cx4;
struct Dsp1;
struct Sa1;
struct Sdd1;

enum CartType : uint8_t {
    kCartUnknown = 0,
    kCartLorom = 1,
    kCartHirom = 2,
    kCartSuperfx = 3,
    kCartCx4 = 4,
    kCartDsp1 = 5,
    kCartDsp1Hirom = 6,
    kCartSa1 = 7,
    kCartSdd1 = 8,
};
constexpr int kCartTypeCount = 9;

struct Cart {
    Snes* snes;
    uint8_t cartType;
    uint8_t* rom;          // owned, length a power of two
    uint32_t rom_size;
    uint32_t file_size;    // image length without copier header
    uint8_t* sram;         // owned, null when the board has none
    uint32_t sram_size;
    uint64_t* clock_ref;   // master time coprocessors are brought to
    uint32_t last_access;  // last 24-bit S-CPU address (SA-1 sync)
    Gsu* gsu;
    Cx4* cx4;
    Dsp1* dsp1;
    Sa1* sa1;
    Sdd1* sdd1;
    // One of the coprocessors cart_sync runs is present; kept by their
    // creation and destruction.
    bool clocked_coprocessor;
    uint8_t pal;
    // SHA-256 of the dump as loaded (copier header removed, before the
    // sound-driver patch): the ROM identity.
    uint8_t rom_sha256[32];
    // Boards whose ROM map never changes answer ROM pointers from a table
    // of 4 KB pages built at load: the host address of the page's first
    // byte, or null where the page is not ROM. A ROM smaller than a page
    // mirrors within it and goes without the table. Without the table every
    // entry is null.
    bool rom_pages_static;
    uint8_t* rom_pages[256 * 16];
};

// "unknown", "lorom", ... for 0..8; "unknown" above 8.
const char* cart_type_name(uint32_t type);

Cart* cart_create(Snes* snes);
// Replaces the contents: the image is copied (its length must be a power of
// two), the save RAM zero-filled, the board's coprocessor created. False
// when that coprocessor could not be started (reported through the hooks).
bool cart_load(Cart* cart, uint8_t type, const uint8_t* image, uint32_t length, uint32_t sram_size);
// The same from a dump of file_size bytes repeated up to rom_size (a power
// of two at least as large, as rom_mirror fills it): the cartridge's
// file_size and identity are the dump's.
bool cart_load_dump(Cart* cart, uint8_t type, const uint8_t* dump, uint32_t file_size, uint32_t rom_size,
                    uint32_t sram_size);
// Frees the board's coprocessor record; cart_load does it before loading.
void cart_destroy_coprocessor(Cart* cart);
// Fills the ROM page table from the board's map; cart_load calls it, and
// whoever changes the board's save RAM afterwards calls it again.
void cart_build_rom_pages(Cart* cart);
uint8_t cart_read(Cart* cart, uint8_t bank, uint16_t address);
// cart_read on an SA-1 board of plain mapped ROM (sa1_cpu_reads_plain_rom),
// without the decode.
uint8_t cart_read_sa1_plain_rom(Cart* cart, uint8_t bank, uint16_t address);
void cart_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value);
uint8_t cart_read_lorom(Cart* cart, uint8_t bank, uint16_t address);
uint8_t cart_read_hirom(Cart* cart, uint8_t bank, uint16_t address);
void cart_write_lorom(Cart* cart, uint8_t bank, uint16_t address, uint8_t value);
void cart_write_hirom(Cart* cart, uint8_t bank, uint16_t address, uint8_t value);
// Host pointer to the ROM byte at bank:address, null where it is not ROM.
uint8_t* cart_rom_pointer_mapped(Cart* cart, uint8_t bank, uint16_t address);
inline uint8_t* cart_rom_pointer(Cart* cart, uint8_t bank, uint16_t address) {
    if (!cart || !cart->rom_pages_static) return cart_rom_pointer_mapped(cart, bank, address);
    uint8_t* page = cart->rom_pages[((uint32_t)bank << 16 | address) >> 12];
    return page ? page + (address & 0xFFFu) : nullptr;
}
__attribute__((always_inline)) inline void cart_note_access(Cart* cart, uint8_t bank, uint16_t address) {
    if (cart) cart->last_access = ((uint32_t)bank << 16) | address;
}
void cart_sync_coprocessor(Cart* cart, uint64_t master_time);
// Brings the board's clocked coprocessor to master_time; a board without one
// has nothing to do.
inline void cart_sync(Cart* cart, uint64_t master_time) {
    if (cart && cart->clocked_coprocessor) cart_sync_coprocessor(cart, master_time);
}
void cart_set_clock(Cart* cart, uint64_t* clock);
// After a state load or snapshot restore: the coprocessor counts its time
// from this master time instead of catching up from the saved one.
void cart_rebase_clocks(Cart* cart, uint64_t master_time);
void cart_reset(Cart* cart);
void cart_serialize(Cart* cart, StateStream* s);

// The installed machine's battery-backed save RAM; null and 0 without a
// machine or on a board without one.
struct SaveRam {
    uint8_t* bytes;
    uint32_t size;
};
SaveRam snes_save_ram();
