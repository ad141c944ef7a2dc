/*
 * Resolves CPU accesses by bank and offset to work RAM, I/O registers, coprocessor windows, save
 * RAM or ROM, in that order, with a shortcut for byte reads of plain ROM pages. Accesses are noted
 * on the cart, and the open-bus byte follows the data so that a later unmapped read can return it.
 * Word accesses repeat the decode region by region, because their second byte may fall into
 * another region and then needs the byte path. The mirror checks compare host pointers into the
 * ROM.
 */
#include "runtime/machine/recomp_bus.h"

#include "runtime/coproc/sa1.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/recomp_bus_decode.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_io.h"

static inline void note_access(uint8_t bank, uint16_t a) {
    if (Cart* cart = bus_cart()) cart_note_access(cart, bank, a);
}

// Gives a linear offset into both work RAM banks, or -1 elsewhere: $7F:0000 is $10000, while
// $00:0010 and $80:0010 are both $10.
int32_t bus_wram_offset(uint8_t bank, uint16_t a) {
    if (bank == 0x7E) return a;
    if (bank == 0x7F) return 0x10000 + a;
    if (bus_low_mirror(bank, a)) return a;
    return -1;
}

int32_t bus_sram_offset(uint8_t bank, uint16_t a) {
    const Cart* cart = bus_cart();
    if (!cart || !cart->sram || cart->sram_size == 0) return -1;
    // Size minus one acts as an address mask, which relies on a power-of-two size. With 8 KB,
    // $70:2000 wraps to offset 0.
    uint32_t mask = cart->sram_size - 1;
    switch (cart->cartType) {
    case kCartLorom:
    case kCartCx4:
    case kCartSdd1:  // both boards keep the LoROM save-RAM map
        if (a < 0x8000 && ((bank >= 0x70 && bank <= 0x7D) || (bank >= 0xF0 && bank <= 0xFD)))
            return static_cast<int32_t>((((bank & 0x0F) << 15) | a) & mask);
        return -1;
    case kCartDsp1:
    case kCartDsp1Hirom:
        // The bank is not part of the offset, so every bank accepted here shows the same 8 KB.
        // Lower banks belong to the coprocessor window.
        if (bus_expansion(bank, a) && (bank & 0x7F) >= 0x20) return static_cast<int32_t>(a & 0x1FFF & mask);
        return -1;
    case kCartHirom:
        // Each bank contributes 8 KB: $21:6000 gives $21 << 13 = $42000 before the mask.
        if (bus_expansion(bank, a)) return static_cast<int32_t>((((bank & 0x3F) << 13) | (a & 0x1FFF)) & mask);
        return -1;
    default: return -1;
    }
}

static inline uint8_t read_io(CpuState* s, uint16_t a) {
    bus_count_io_touch(a);
    return snes_io_read(a, s->open_bus);
}

static uint8_t read8(CpuState* s, uint8_t bank, uint16_t a) {
    if (bank == 0x7E) return s->wram[a];
    if (bank == 0x7F) return s->wram[0x10000 + a];
    if (bus_low_mirror(bank, a)) return s->wram[a];
    if (bus_io(bank, a)) return read_io(s, a);
    uint8_t type = bus_cart_type();
    if (bus_coproc_window(type, bank, a)) return cart_read(bus_cart(), bank, a);
    int32_t sram = bus_sram_offset(bank, a);
    if (sram >= 0) return bus_cart()->sram[sram];
    // Nothing answers here on a LoROM board, so the last bus value is returned.
    if (type == kCartLorom && bus_expansion(bank, a)) return s->open_bus;
    return *snes_rom_pointer(static_cast<uint32_t>(bank) << 16 | a);
}

uint8_t bus_read8(CpuState* s, uint8_t bank, uint16_t a) {
    note_access(bank, a);
    const uint8_t* rom = bus_plain_rom(bank, a);
    uint8_t v = rom ? *rom : read8(s, bank, a);
    // Set only after the read, because I/O and unmapped reads use the previous bus value.
    s->open_bus = v;
    return v;
}

bool bus_read8_sa1_rom(CpuState* s, uint8_t bank, uint16_t a, uint8_t* value) {
    Cart* cart = bus_cart();
    // All checks come before any side effect, so after a false return the caller can do a normal
    // read without the access being noted twice.
    if (!cart || cart->cartType != kCartSa1 || !sa1_cpu_reads_plain_rom(cart->sa1, bank, a)) return false;
    note_access(bank, a);
    uint8_t v = cart_read_sa1_plain_rom(cart, bank, a);
    s->open_bus = v;
    *value = v;
    return true;
}

uint8_t bus_read8_io(CpuState* s, uint8_t bank, uint16_t a) {
    note_access(bank, a);
    uint8_t v = read_io(s, a);
    s->open_bus = v;
    return v;
}

// The byte after a ROM byte: the next host byte while both lie in one
// 32 KB block of the ROM buffer, else a fresh decode (bank wrap included).
static uint8_t rom_high_byte(const uint8_t* low, uint8_t bank, uint16_t a) {
    Cart* cart = bus_cart();
    // The range test also rejects a low pointer outside the ROM buffer, whose neighbour must not
    // be read.
    if ((a & 0x7FFF) != 0x7FFF && cart && cart->rom && low >= cart->rom && low + 1 < cart->rom + cart->rom_size)
        return low[1];
    return *snes_rom_pointer(static_cast<uint32_t>(bank) << 16 | static_cast<uint16_t>(a + 1));
}

static uint16_t read16(CpuState* s, uint8_t bank, uint16_t a) {
    // The address wraps inside the bank: the word at $7E:FFFF takes its high byte from $7E:0000.
    uint16_t a1 = static_cast<uint16_t>(a + 1);
    if (bank == 0x7E || bank == 0x7F) {
        const uint8_t* ram = s->wram + (bank & 1) * 0x10000;
        s->open_bus = ram[a1];
        return static_cast<uint16_t>(ram[a] | ram[a1] << 8);
    }
    if (bus_low_mirror(bank, a)) {
        uint8_t lo = s->wram[a];
        if (a1 < 0x2000) {
            s->open_bus = s->wram[a1];
            return static_cast<uint16_t>(lo | s->open_bus << 8);
        }
        // Reached at $1FFF, whose second byte is the I/O address $2000. The low byte must be on
        // the bus first, since the I/O read is handed the open-bus value.
        s->open_bus = lo;
        return static_cast<uint16_t>(lo | bus_read8(s, bank, a1) << 8);
    }
    if (bus_io(bank, a)) {
        bus_count_io_touch(a);
        if (bus_apu_port(a)) return snes_io_read16(a);
        uint8_t lo = snes_io_read(a, s->open_bus);
        // The low byte just read is the bus value the second register read sees.
        uint8_t hi = snes_io_read(a1, lo);
        s->open_bus = hi;
        return static_cast<uint16_t>(lo | hi << 8);
    }
    uint8_t type = bus_cart_type();
    Cart* cart = bus_cart();
    // These boards take every address that is neither work RAM nor I/O, so both bytes go to the
    // cart without a window check.
    if (type == kCartSuperfx || type == kCartSa1) {
        uint8_t lo = cart_read(cart, bank, a);
        uint8_t hi = cart_read(cart, bank, a1);
        s->open_bus = hi;
        return static_cast<uint16_t>(lo | hi << 8);
    }
    if (bus_coproc_window(type, bank, a)) {
        uint8_t lo = cart_read(cart, bank, a);
        s->open_bus = lo;
        // At $7FFF the second byte lies at $8000, outside the window, and takes the full byte
        // read.
        uint8_t hi = (a1 >= 0x6000 && a1 < 0x8000) ? cart_read(cart, bank, a1) : bus_read8(s, bank, a1);
        s->open_bus = hi;
        return static_cast<uint16_t>(lo | hi << 8);
    }
    int32_t sram = bus_sram_offset(bank, a);
    if (sram >= 0) {
        uint8_t lo = bus_cart()->sram[sram];
        s->open_bus = lo;
        // Looked up afresh rather than as sram + 1: the mask can wrap it to the start, and after
        // $7FFF the next address is no longer save RAM.
        int32_t sram1 = bus_sram_offset(bank, a1);
        uint8_t hi = sram1 >= 0 ? bus_cart()->sram[sram1] : bus_read8(s, bank, a1);
        s->open_bus = hi;
        return static_cast<uint16_t>(lo | hi << 8);
    }
    if (type == kCartLorom && bus_expansion(bank, a)) {
        uint8_t lo = bus_read8(s, bank, a);
        return static_cast<uint16_t>(lo | bus_read8(s, bank, a1) << 8);
    }
    const uint8_t* p = snes_rom_pointer(static_cast<uint32_t>(bank) << 16 | a);
    uint8_t hi = rom_high_byte(p, bank, a);
    s->open_bus = hi;
    return static_cast<uint16_t>(p[0] | hi << 8);
}

uint16_t bus_read16(CpuState* s, uint8_t bank, uint16_t a) {
    note_access(bank, a);
    return read16(s, bank, a);
}

static inline void log_write(uint8_t bank, uint16_t a, uint16_t value, int width) {
    if (g_wlog_call_active) g_hooks.write_log.write(bank, a, value, width);
    // The switch has three states: negative is undecided, so the first write to get here asks
    // addr_init and fixes it at 1 or 0. At 0, later writes leave at once.
    if (g_wlog_addr_switch == 0) return;
    if (g_wlog_addr_switch < 0) g_wlog_addr_switch = g_hooks.write_log.addr_init() ? 1 : 0;
    if (g_wlog_addr_switch > 0) g_hooks.write_log.addr(bank, a, value, width, nullptr);
}

static void write8(CpuState* s, uint8_t bank, uint16_t a, uint8_t v) {
    int32_t wram = bus_wram_offset(bank, a);
    if (wram >= 0) {
        s->wram[wram] = v;
        return;
    }
    if (bus_io(bank, a)) {
        bus_count_io_touch(a);
        snes_io_write(a, v);
        return;
    }
    uint8_t type = bus_cart_type();
    if (bus_coproc_window(type, bank, a)) {
        cart_write(bus_cart(), bank, a, v);
        return;
    }
    int32_t sram = bus_sram_offset(bank, a);
    // A write that matches no region, such as one to ROM, is dropped.
    if (sram >= 0) bus_cart()->sram[sram] = v;
}

// One byte of a write the log has already seen.
static void store8(CpuState* s, uint8_t bank, uint16_t a, uint8_t v) {
    note_access(bank, a);
    s->open_bus = v;
    write8(s, bank, a, v);
}

void bus_write8(CpuState* s, uint8_t bank, uint16_t a, uint8_t v) {
    log_write(bank, a, v, 1);
    store8(s, bank, a, v);
}

void bus_write16(CpuState* s, uint8_t bank, uint16_t a, uint16_t v) {
    // Logged once as a two-byte write; halves split off below use store8, which does not log
    // again.
    log_write(bank, a, v, 2);
    note_access(bank, a);
    uint8_t lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
    uint16_t a1 = static_cast<uint16_t>(a + 1);
    int32_t wram = bus_wram_offset(bank, a);
    if (wram >= 0) {
        int32_t wram1 = bus_wram_offset(bank, a1);
        // Offsets are not adjacent at the edges: $7E:FFFF continues at $7E:0000, and $00:1FFF
        // continues at $2000, where the high byte becomes an I/O write. Each half is then stored
        // by its own address.
        if (wram1 == wram + 1) {
            s->wram[wram] = lo;
            s->wram[wram1] = hi;
            s->open_bus = hi;
        } else {
            store8(s, bank, a, lo);
            store8(s, bank, a1, hi);
        }
        return;
    }
    s->open_bus = hi;
    if (bus_io(bank, a)) {
        bus_count_io_touch(a);
        snes_io_write16(a, v);
        return;
    }
    uint8_t type = bus_cart_type();
    Cart* cart = bus_cart();
    if (type == kCartSuperfx || type == kCartSa1) {
        cart_write(cart, bank, a, lo);
        cart_write(cart, bank, a1, hi);
        return;
    }
    if (bus_coproc_window(type, bank, a)) {
        cart_write(cart, bank, a, lo);
        if (a1 >= 0x6000 && a1 < 0x8000) cart_write(cart, bank, a1, hi);
        else store8(s, bank, a1, hi);
        return;
    }
    int32_t sram = bus_sram_offset(bank, a);
    if (sram < 0) return;
    bus_cart()->sram[sram] = lo;
    int32_t sram1 = bus_sram_offset(bank, a1);
    if (sram1 >= 0) bus_cart()->sram[sram1] = hi;
    else store8(s, bank, a1, hi);
}

bool bus_mirror_same(uint32_t address) {
    uint8_t bank = static_cast<uint8_t>(address >> 16);
    uint16_t a = static_cast<uint16_t>(address);
    // Only the upper half of the system banks is compared below; other addresses can match only
    // under the HiROM rule.
    if ((bank & 0x40) || a < 0x8000) return bus_hirom_mirror_same(address);
    Cart* cart = bus_cart();
    if (!cart) return true;
    const uint8_t* p = cart_rom_pointer(cart, bank, a);
    // Flipping bit 7 gives the partner bank, $05 and $85 for example. They are the same when both
    // decode to one host byte.
    return p && p == cart_rom_pointer(cart, static_cast<uint8_t>(bank ^ 0x80), a);
}

bool bus_hirom_mirror_same(uint32_t address) {
    Cart* cart = bus_cart();
    if (!cart || cart->cartType != kCartHirom) return false;
    uint8_t bank = static_cast<uint8_t>(address >> 16);
    uint8_t low = bank & 0x7F;
    // $7E and $7F are left out because they are work RAM, unlike their partners $FE and $FF.
    if (low < 0x40 || low > 0x7D) return false;
    uint16_t a = static_cast<uint16_t>(address);
    const uint8_t* p = cart_rom_pointer(cart, bank, a);
    return p && p == cart_rom_pointer(cart, static_cast<uint8_t>(bank ^ 0x80), a);
}
