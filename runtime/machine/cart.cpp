// Cartridge mapping: the plain LoROM/HiROM maps, the per-board routing to
// the coprocessor windows, the ROM pointer map and the cartridge's share of
// the machine state.
#include "runtime/machine/cart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common/hashes.h"
#include "runtime/common/host_fatal.h"
#include "runtime/common/state_stream.h"
#include "runtime/coproc/cx4.h"
#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/gsu.h"
#include "runtime/coproc/sa1.h"
#include "runtime/coproc/sdd1.h"
#include "runtime/hooks.h"
#include "runtime/machine/rom_load.h"
#include "runtime/machine/snes.h"

namespace {

// Indexed by cart type, so the order must match the type constants. Entry 0 doubles as the name
// for values out of range.
const char* const kCartTypeNames[kCartTypeCount] = {
    "unknown", "lorom", "hirom", "superfx", "cx4", "dsp1", "dsp1_hirom", "sa1", "sdd1",
};

// The sound driver's upload loop acknowledges port 0 before it has read
// port 1; swapping the two keeps the upload in step with the CPU side.
const uint8_t kHandshakePattern[15] = {0x2F, 0x1E, 0xEB, 0xF4, 0xD0, 0xFC, 0x7E, 0xF4,
                                       0xD0, 0x10, 0xCB, 0xF4, 0xE4, 0xF5, 0xD6};
// Goes over bytes 10 to 13 of a match, CB F4 E4 F5, and holds the same two pairs in the opposite
// order, so nothing after them moves.
const uint8_t kHandshakeFix[4] = {0xE4, 0xF5, 0xCB, 0xF4};

inline bool bank_has_bit6(uint8_t bank) { return (bank & 0x40) != 0; }
inline bool in_window_6000(uint16_t address) { return address >= 0x6000 && address < 0x8000; }
// Banks $00-$1F and $80-$9F: the DSP-1 register window.
inline bool dsp1_register_bank(uint8_t bank) { return (bank & 0x7F) < 0x20; }
// Banks $20-$3F and $A0-$BF: the DSP-1 boards' save-RAM window.
inline bool dsp1_sram_bank(uint8_t bank) { return (bank & 0x7F) >= 0x20 && (bank & 0x7F) < 0x40; }
// The lower range stops at $7D because $7E and $7F are work RAM; the upper range has no such gap.
inline bool lorom_sram_bank(uint8_t bank) {
    return (bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0;
}

// The master time chips are run up to. It is read through the pointer at each call, and a cart
// without a clock stays at time 0.
uint64_t cart_sync_time(const Cart* cart) { return cart->clock_ref ? *cart->clock_ref : 0; }

uint8_t* lorom_pointer(Cart* cart, uint8_t bank, uint16_t address) {
    if (address < 0x8000 && !bank_has_bit6(bank)) return nullptr;
    // Each bank supplies 32 KB: $81:8123 gives 1 << 15 | 0x0123 = 0x8123. In banks with bit 6 the
    // lower half shows the same bytes as the upper half.
    uint32_t offset = ((uint32_t)(bank & 0x7F) << 15) | (address & 0x7FFF);
    // The mask repeats a smaller image across the map, which holds only while rom_size is a power
    // of two.
    return cart->rom + (offset & (cart->rom_size - 1));
}

uint8_t* hirom_pointer(Cart* cart, uint8_t bank, uint16_t address) {
    if (address < 0x8000 && !bank_has_bit6(bank)) return nullptr;
    // Each bank supplies a full 64 KB, so $C1:2345 gives 0x12345. Banks without bit 6 reach only
    // the upper half of theirs.
    uint32_t offset = ((uint32_t)(bank & 0x3F) << 16) | address;
    return cart->rom + (offset & (cart->rom_size - 1));
}

// DSP-1 boards keep ROM out of their register window and, with save RAM,
// out of the save-RAM window.
bool dsp1_window(const Cart* cart, uint8_t bank, uint16_t address) {
    if (!in_window_6000(address)) return false;
    return dsp1_register_bank(bank) || (dsp1_sram_bank(bank) && cart->sram_size > 0);
}

}  // namespace

void cart_destroy_coprocessor(Cart* cart) {
    gsu_destroy(cart->gsu);
    sa1_destroy(cart->sa1);
    sdd1_destroy(cart->sdd1);
    free(cart->cx4);
    free(cart->dsp1);
    // Other code tests these pointers to learn which chip is fitted, so they must not outlive the
    // objects they named.
    cart->gsu = nullptr;
    cart->cx4 = nullptr;
    cart->dsp1 = nullptr;
    cart->sa1 = nullptr;
    cart->sdd1 = nullptr;
    cart->clocked_coprocessor = false;
}

namespace {

void cart_patch_sound_handshake(Cart* cart) {
    // A smaller image would make the unsigned subtraction below wrap to a huge end.
    if (cart->rom_size < 16) return;
    const uint8_t* rom = cart->rom;
    const uint32_t end = cart->rom_size - 16;
    for (uint32_t i = 0; i < end; i++) {
        // Only places that start like the pattern are compared, not every
        // byte of an image of megabytes.
        const void* first = memchr(rom + i, kHandshakePattern[0], end - i);
        if (!first) return;
        // Jumps to the candidate; if the full comparison fails, the loop's increment resumes one
        // byte past it.
        i = (uint32_t)((const uint8_t*)first - rom);
        if (memcmp(rom + i, kHandshakePattern, sizeof kHandshakePattern) != 0) continue;
        memcpy(cart->rom + i + 10, kHandshakeFix, sizeof kHandshakeFix);
        printf("[n-spc] Patched sound driver upload handshake at ROM 0x%06X\n", i + 10);
        // Only the first match is patched.
        return;
    }
}

// A chip the game needs that could not be made: the player is told why and
// the cartridge is refused.
static bool refuse_chip(const char* chip, const char* reason) {
    // The hook receives a pointer to this stack buffer, so the text is valid only until the hook
    // returns.
    char text[256];
    snprintf(text, sizeof text, "This game needs the %s chip, which could not be started: %s", chip, reason);
    g_hooks.coprocessor_problem(chip, text);
    return false;
}

// False when the board's chip could not be made (and was reported).
bool cart_create_coprocessor(Cart* cart) {
    // The chip is handed the cart's ROM and save-RAM buffers with their sizes, so both must be in
    // place before this runs. At most one chip is made, chosen by the cart type.
    switch (cart->cartType) {
    case kCartSuperfx:
        cart->gsu = gsu_create(cart->rom, cart->rom_size, cart->sram, cart->sram_size);
        // gsu_create reports failure only as null, so the reason shown to the player is worked out
        // from the sizes.
        if (!cart->gsu)
            return refuse_chip("SuperFX", cart->sram_size == 0 || cart->rom_size == 0
                                              ? "the cartridge gives it no RAM or no ROM"
                                              : "out of memory");
        break;
    case kCartCx4:
        cart->cx4 = cx4_create(cart->rom, cart->rom_size, cart->sram, cart->sram_size);
        if (!cart->cx4) return refuse_chip("CX4", "out of memory for its record");
        cx4_load_firmware(cart->cx4, nullptr);
        break;
    case kCartDsp1:
    case kCartDsp1Hirom:
        cart->dsp1 = dsp1_create();
        if (cart->dsp1) dsp1_load_firmware(cart->dsp1, nullptr);
        break;
    case kCartSa1:
        cart->sa1 = sa1_create(cart->rom, cart->rom_size, cart->sram, cart->sram_size);
        if (!cart->sa1) return refuse_chip("SA-1", "out of memory");
        break;
    case kCartSdd1:
        cart->sdd1 = sdd1_create(cart->rom, cart->rom_size, cart->sram, cart->sram_size);
        break;
    default:
        break;
    }
    // The S-DD1 is left out: cart_sync_coprocessor has no step that runs it up to a time.
    cart->clocked_coprocessor = cart->gsu || cart->cx4 || cart->dsp1 || cart->sa1;
    // A new chip's time starts now, not at master time 0.
    cart_rebase_clocks(cart, cart_sync_time(cart));
    return true;
}

uint8_t superfx_read(Cart* cart, uint8_t bank, uint16_t address) {
    bool bit6 = bank_has_bit6(bank);
    if (!bit6 && address >= 0x3000 && address < 0x3300) return gsu_read_register(cart->gsu, address);
    // Banks $70-$71 and their mirrors $F0-$F1 have bit 6 set, so they must be caught before the
    // general bit 6 test below sends them to ROM.
    if ((bank & 0x7E) == 0x70) return gsu_cpu_ram_read(cart->gsu, ((uint32_t)(bank & 1) << 16) | address, 0);
    // This window shows the first 8 KB of the RAM in every bank that has it.
    if (!bit6 && in_window_6000(address)) return gsu_cpu_ram_read(cart->gsu, address & 0x1FFF, 0);
    // Banks with bit 6 see the ROM linearly, 64 KB each: $C1:2345 reads offset 0x12345. The other
    // banks see it in 32 KB pieces, so $01:8000 reads offset 0x8000.
    if (bit6) return gsu_cpu_rom_read(cart->gsu, ((uint32_t)((bank & 0x7F) - 0x40) << 16) | address, 0);
    if (address >= 0x8000)
        return gsu_cpu_rom_read(cart->gsu, ((uint32_t)(bank & 0x7F) << 15) | (address & 0x7FFF), 0);
    return 0;
}

// Decodes in the same order as superfx_read, so registers and RAM answer at the same addresses for
// both. A write anywhere else is dropped.
void superfx_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value) {
    bool bit6 = bank_has_bit6(bank);
    if (!bit6 && address >= 0x3000 && address < 0x3300) {
        gsu_write_register(cart->gsu, address, value);
    } else if ((bank & 0x7E) == 0x70) {
        gsu_cpu_ram_write(cart->gsu, ((uint32_t)(bank & 1) << 16) | address, value);
    } else if (!bit6 && in_window_6000(address)) {
        gsu_cpu_ram_write(cart->gsu, address & 0x1FFF, value);
    }
}

// Returns a reference so that reads and writes share one address calculation. Callers must check
// sram_size first, since a size of 0 turns the mask into all ones over a null buffer. With 2 KB of
// RAM, $6001 and $6801 are the same byte.
uint8_t& dsp1_sram_byte(Cart* cart, uint16_t address) {
    return cart->sram[address & (cart->sram_size - 1) & 0x1FFF];
}

uint8_t sdd1_read(Cart* cart, uint8_t bank, uint16_t address) {
    if (!bank_has_bit6(bank) && address >= 0x4800 && address < 0x4808)
        return sdd1_read_register(cart->sdd1, address - 0x4800);
    if (cart->sdd1 && bank >= 0xC0) {
        uint32_t full = ((uint32_t)bank << 16) | address;
        uint8_t served;
        // In the upper half the chip may supply the byte itself; when it declines, the read falls
        // through to the ROM byte its banking selects.
        if (address >= 0x8000 && sdd1_cpu_read(cart->sdd1, full, &served)) return served;
        return sdd1_rom_byte(cart->sdd1, full);
    }
    return cart_read_lorom(cart, bank, address);
}

}  // namespace

static void cart_clear_rom_pages(Cart* cart) {
    cart->rom_pages_static = false;
    memset(cart->rom_pages, 0, sizeof cart->rom_pages);
}

// Every map but the SA-1's and the S-DD1's (both switch banks at run time)
// is fixed per 4 KB page: ROM or not across the page, linear within it.
void cart_build_rom_pages(Cart* cart) {
    // Cleared before the early return, so a board that gets no table cannot keep entries from an
    // earlier image.
    cart_clear_rom_pages(cart);
    // An image under 4 KB would repeat inside a page, and one pointer per page could not describe
    // that.
    if (cart->cartType == kCartSa1 || cart->cartType == kCartSdd1 || cart->rom_size < 0x1000) return;
    // The page number is the bank followed by the top four address bits: page 0x018 is $01:8000.
    for (uint32_t page = 0; page < 256 * 16; page++)
        cart->rom_pages[page] = cart_rom_pointer_mapped(cart, (uint8_t)(page >> 4), (uint16_t)(page << 12));
    cart->rom_pages_static = true;
}

const char* cart_type_name(uint32_t type) {
    return type < kCartTypeCount ? kCartTypeNames[type] : kCartTypeNames[0];
}

Cart* cart_create(Snes* snes) {
    // Zeroed memory matters: cart_load_dump frees and compares the buffers and sizes, and must
    // find null and 0 on the first load.
    Cart* cart = (Cart*)calloc(1, sizeof(Cart));
    if (!cart) host_fatal("out of memory for the cartridge");
    cart->snes = snes;
    // Points at the machine's running clock instead of copying its value, so sync times follow it
    // without further calls.
    cart->clock_ref = snes ? &snes->clock : nullptr;
    return cart;
}

// For an image whose file size is also its mapped size.
bool cart_load(Cart* cart, uint8_t type, const uint8_t* image, uint32_t length, uint32_t sram_size) {
    return cart_load_dump(cart, type, image, length, length, sram_size);
}

// Replaces the cartridge's contents. The digest reads file_size bytes from the mirrored image, so
// file_size must not exceed rom_size. A false result means the chip was refused; the new ROM and
// save RAM are installed all the same.
bool cart_load_dump(Cart* cart, uint8_t type, const uint8_t* dump, uint32_t file_size, uint32_t rom_size,
                    uint32_t sram_size) {
    // The page table points into the image about to be replaced.
    cart_clear_rom_pages(cart);
    // The old chip was given the current ROM and save-RAM buffers, so it goes before they are
    // overwritten or freed.
    cart_destroy_coprocessor(cart);
    cart->cartType = type;
    // A machine loaded again with the same sizes keeps its buffers.
    if (!cart->rom || cart->rom_size != rom_size) {
        free(cart->rom);
        // Asking for at least one byte keeps a null result meaning failure, even for an empty ROM.
        cart->rom = (uint8_t*)malloc(rom_size ? rom_size : 1);
        if (!cart->rom) host_fatal("out of memory for the %u KiB ROM", rom_size >> 10);
    }
    rom_mirror(dump, file_size, cart->rom, rom_size);
    cart->rom_size = rom_size;
    cart->file_size = file_size;
    if (cart->sram && cart->sram_size == sram_size) {
        // The buffer is reused but its contents are not: every load starts with zeroed save RAM.
        memset(cart->sram, 0, sram_size);
    } else {
        free(cart->sram);
        cart->sram = sram_size > 0 ? (uint8_t*)calloc(1, sram_size) : nullptr;
        if (sram_size > 0 && !cart->sram) host_fatal("out of memory for the %u KiB of save RAM", sram_size >> 10);
    }
    cart->sram_size = sram_size;
    // The identity is the dump's own digest, taken before the patch below.
    sha256_digest(cart->rom, file_size, cart->rom_sha256);
    // Patches the cart's own copy, before a chip is created from it; the caller's dump is const
    // and stays as it was.
    cart_patch_sound_handshake(cart);
    bool made = cart_create_coprocessor(cart);
    // Built last because the mapping depends on the type, both sizes and the final ROM buffer.
    cart_build_rom_pages(cart);
    return made;
}

// Save RAM hides ROM in the lower half of its banks. Bank $71 starts 32 KB into it, so $71:0010 is
// 0x8010 before masking and 0x0010 with 8 KB fitted. Where neither RAM nor ROM answers, the result
// is 0.
uint8_t cart_read_lorom(Cart* cart, uint8_t bank, uint16_t address) {
    if (cart->sram_size > 0 && address < 0x8000 && lorom_sram_bank(bank))
        return cart->sram[(address | (uint32_t)(bank & 0x0F) << 15) & (cart->sram_size - 1)];
    const uint8_t* p = cart_rom_pointer(cart, bank, address);
    return p ? *p : 0;
}

// The offset must stay the same as in cart_read_lorom, or bytes would not read back where they
// were written. Writes outside save RAM are dropped.
void cart_write_lorom(Cart* cart, uint8_t bank, uint16_t address, uint8_t value) {
    if (cart->sram_size > 0 && address < 0x8000 && lorom_sram_bank(bank))
        cart->sram[(address | (uint32_t)(bank & 0x0F) << 15) & (cart->sram_size - 1)] = value;
}

// Save RAM appears as 8 KB per bank at $6000-$7FFF. With 32 KB fitted, $21:6005 gives 0x42005,
// masked to 0x2005, so four neighbouring banks cover it all.
uint8_t cart_read_hirom(Cart* cart, uint8_t bank, uint16_t address) {
    if (cart->sram_size > 0 && !bank_has_bit6(bank) && in_window_6000(address))
        return cart->sram[((uint32_t)(bank & 0x3F) << 13 | (address & 0x1FFF)) & (cart->sram_size - 1)];
    const uint8_t* p = cart_rom_pointer(cart, bank, address);
    return p ? *p : 0;
}

// Uses the same offset as cart_read_hirom and drops writes outside the window.
void cart_write_hirom(Cart* cart, uint8_t bank, uint16_t address, uint8_t value) {
    if (cart->sram_size > 0 && !bank_has_bit6(bank) && in_window_6000(address))
        cart->sram[((uint32_t)(bank & 0x3F) << 13 | (address & 0x1FFF)) & (cart->sram_size - 1)] = value;
}

uint8_t cart_read(Cart* cart, uint8_t bank, uint16_t address) {
    switch (cart->cartType) {
    case kCartLorom:
        return cart_read_lorom(cart, bank, address);
    case kCartHirom:
        return cart_read_hirom(cart, bank, address);
    case kCartSuperfx:
        return superfx_read(cart, bank, address);
    case kCartCx4:
        // The chip is run up to the present before the access, so the CPU sees what it has
        // produced by now and not its state at the last sync.
        cart_sync(cart, cart_sync_time(cart));
        if (!bank_has_bit6(bank) && in_window_6000(address)) return cx4_cpu_read(cart->cx4, address);
        // While the chip has its vectors active they replace the ROM at $FFC0-$FFFF, in banks $00
        // and $80 only, so this must come before the plain LoROM read.
        if ((bank & 0x7F) == 0 && address >= 0xFFC0 && cx4_vectors_active(cart->cx4))
            return cx4_vector_read(cart->cx4, address);
        return cart_read_lorom(cart, bank, address);
    case kCartDsp1:
    case kCartDsp1Hirom:
        cart_sync(cart, cart_sync_time(cart));
        // Address bit 12 selects the chip's port: $6000-$6FFF is 0 and $7000-$7FFF is 1.
        if (in_window_6000(address) && dsp1_register_bank(bank))
            return dsp1_read(cart->dsp1, (address >> 12) & 1);
        if (in_window_6000(address) && dsp1_sram_bank(bank) && cart->sram_size > 0)
            return dsp1_sram_byte(cart, address);
        return cart->cartType == kCartDsp1Hirom ? cart_read_hirom(cart, bank, address)
                                                : cart_read_lorom(cart, bank, address);
    case kCartSa1:
        cart_sync(cart, cart_sync_time(cart));
        return sa1_cpu_read(cart->sa1, bank, address, 0xFF);
    case kCartSdd1:
        cart_sync(cart, cart_sync_time(cart));
        return sdd1_read(cart, bank, address);
    default:
        return 0;
    }
}

// Makes no check of the cart type, so the caller must know that an SA-1 is fitted.
uint8_t cart_read_sa1_plain_rom(Cart* cart, uint8_t bank, uint16_t address) {
    cart_sync(cart, cart_sync_time(cart));
    return sa1_cpu_read_plain_rom(cart->sa1, bank, address);
}

// snes_write passes work-RAM writes here too, so no map may claim banks $7E and $7F, or one write
// would land in two places. Chips are synced first, as in cart_read, so that the write takes
// effect at the right moment in their time.
void cart_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value) {
    switch (cart->cartType) {
    case kCartLorom:
        cart_write_lorom(cart, bank, address, value);
        return;
    case kCartHirom:
        cart_write_hirom(cart, bank, address, value);
        return;
    case kCartSuperfx:
        superfx_write(cart, bank, address, value);
        return;
    case kCartCx4:
        cart_sync(cart, cart_sync_time(cart));
        if (!bank_has_bit6(bank) && in_window_6000(address))
            cx4_cpu_write(cart->cx4, address, value);
        else
            cart_write_lorom(cart, bank, address, value);
        return;
    case kCartDsp1:
    case kCartDsp1Hirom:
        cart_sync(cart, cart_sync_time(cart));
        if (in_window_6000(address) && dsp1_register_bank(bank))
            dsp1_write(cart->dsp1, (address >> 12) & 1, value);
        else if (in_window_6000(address) && dsp1_sram_bank(bank) && cart->sram_size > 0)
            dsp1_sram_byte(cart, address) = value;
        else if (cart->cartType == kCartDsp1Hirom)
            cart_write_hirom(cart, bank, address, value);
        else
            cart_write_lorom(cart, bank, address, value);
        return;
    case kCartSa1:
        cart_sync(cart, cart_sync_time(cart));
        sa1_cpu_write(cart->sa1, bank, address, value);
        return;
    case kCartSdd1:
        cart_sync(cart, cart_sync_time(cart));
        if (!bank_has_bit6(bank) && address >= 0x4800 && address < 0x4808)
            sdd1_write_register(cart->sdd1, address - 0x4800, value);
        else
            cart_write_lorom(cart, bank, address, value);
        return;
    default:
        return;
    }
}

// Works out the ROM address from the board's map without using the page table, which is itself
// filled from here. Null means that ROM does not answer at the address.
uint8_t* cart_rom_pointer_mapped(Cart* cart, uint8_t bank, uint16_t address) {
    if (!cart || !cart->rom || cart->rom_size == 0 || bank == 0x7E || bank == 0x7F) return nullptr;
    switch (cart->cartType) {
    case kCartLorom:
        // Matches cart_read_lorom, which lets save RAM answer here; without save RAM the same
        // addresses show ROM.
        if (cart->sram_size > 0 && address < 0x8000 && lorom_sram_bank(bank)) return nullptr;
        return lorom_pointer(cart, bank, address);
    case kCartHirom:
        return hirom_pointer(cart, bank, address);
    case kCartCx4:
        return lorom_pointer(cart, bank, address);
    case kCartDsp1:
        return dsp1_window(cart, bank, address) ? nullptr : lorom_pointer(cart, bank, address);
    case kCartDsp1Hirom:
        return dsp1_window(cart, bank, address) ? nullptr : hirom_pointer(cart, bank, address);
    case kCartSa1:
        return sa1_map_pointer(cart->sa1, bank, address);
    case kCartSdd1: {
        if (!bank_has_bit6(bank) && address >= 0x4800 && address < 0x4808) return nullptr;
        if (bank >= 0xC0) {
            // A negative offset stands for no ROM here, and a missing chip is treated the same
            // way.
            int32_t offset = cart->sdd1 ? sdd1_mmc_offset(cart->sdd1, ((uint32_t)bank << 16) | address) : -1;
            return offset < 0 ? nullptr : cart->rom + ((uint32_t)offset & (cart->rom_size - 1));
        }
        // Below bank $C0 the chip's own mapping is asked first, and the plain LoROM map serves
        // whatever it leaves unclaimed.
        int32_t offset = cart->sdd1 ? sdd1_lorom_offset(cart->sdd1, bank, address) : -1;
        if (offset >= 0) return cart->rom + ((uint32_t)offset & (cart->rom_size - 1));
        return lorom_pointer(cart, bank, address);
    }
    // SuperFX boards end here as well, so their page table is all null; superfx_read takes their
    // ROM bytes through the GSU's own functions.
    default:
        return nullptr;
    }
}

void cart_sync_coprocessor(Cart* cart, uint64_t master_time) {
    if (cart->gsu) gsu_catch_up(cart->gsu, master_time);
    if (cart->cx4) cx4_catch_up(cart->cx4, master_time);
    if (cart->dsp1) dsp1_run(cart->dsp1, master_time);
    if (cart->sa1) {
        // The SA-1 gets the CPU's last bus address before it runs, so the run works with the
        // current one.
        sa1_set_cpu_address(cart->sa1, cart->last_access);
        sa1_run(cart->sa1, master_time);
    }
}

// The pointer is kept, so the clock must outlive the cart or be replaced. The chips' own times are
// not rebased here. A null clock makes the sync time 0.
void cart_set_clock(Cart* cart, uint64_t* clock) {
    if (cart) cart->clock_ref = clock;
}

// Resets only whichever chip is fitted. The ROM, the page table and the save-RAM buffer are not
// replaced.
void cart_reset(Cart* cart) {
    if (cart->gsu) gsu_reset(cart->gsu);
    if (cart->cx4) cx4_reset(cart->cx4);
    if (cart->dsp1) dsp1_reset(cart->dsp1);
    if (cart->sa1) sa1_reset(cart->sa1);
    if (cart->sdd1) sdd1_reset(cart->sdd1);
}

// Saving and loading share this path, so the order of the transfers is the state format and must
// be kept.
void cart_serialize(Cart* cart, StateStream* s) {
    if (cart->sram && cart->sram_size > 0) s->transfer(s, cart->sram, cart->sram_size);
    // Older states carry no record for this chip. Reading one anyway would consume bytes that
    // belong to whatever follows in the stream.
    if (cart->gsu && snes_state_version_get() >= 9) gsu_serialize(cart->gsu, s, cart_sync_time(cart));
    if (cart->cx4 && snes_state_version_get() >= 13) cx4_serialize(cart->cx4, s);
    if (cart->dsp1) dsp1_serialize(cart->dsp1, s);
    if (cart->sdd1) sdd1_serialize(cart->sdd1, s);
    if (cart->sa1) {
        // Stored low byte first whatever the host's byte order: 0x00123456 becomes 56 34 12 00.
        // When loading, the transfer overwrites these bytes and last_access is rebuilt from them.
        uint8_t bytes[4] = {(uint8_t)cart->last_access, (uint8_t)(cart->last_access >> 8),
                            (uint8_t)(cart->last_access >> 16), (uint8_t)(cart->last_access >> 24)};
        s->transfer(s, bytes, 4);
        if (!s->writing)
            cart->last_access = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | (uint32_t)bytes[3] << 24;
        sa1_serialize(cart->sa1, s, snes_state_version_get() >= 14);
    }
}

// Hands out the live buffer, which the cart still owns. A later load with a different save-RAM
// size frees it, so the pointer should be fetched again after each load.
SaveRam snes_save_ram() {
    const Cart* cart = g_snes ? g_snes->cart : nullptr;
    if (!cart || !cart->sram) return SaveRam{nullptr, 0};
    return SaveRam{cart->sram, cart->sram_size};
}
