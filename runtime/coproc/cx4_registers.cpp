// The S-CPU side of the CX4: its RAM window, the registers $7F40-$7FEF,
// the vectors it supplies while it owns the bus, and its IRQ line.
#include "runtime/coproc/cx4_record.h"

// Gives the S-CPU byte access to the chip's RAM and registers, and lets register writes start,
// suspend or stop the chip. Writes set fields and request flags; the work itself happens later in
// the catch-up loop, so reads show the state as of the last catch-up. The same register routines
// also serve the chip's own bus. The busy condition here drives both the status byte and the
// switch to the chip's own vectors.
static bool busy(const Cx4* cx4) { return cx4->cache_request || cx4->dma_active || cx4->bus_pending; }

static uint8_t status(const Cx4* cx4) {
    bool b = busy(cx4);
    // Bit 7 is busy, bit 6 busy or running, bit 1 the IRQ flag, bit 0 suspend. A DMA on a halted
    // chip reads $C0, plain execution $40.
    return (uint8_t)(b << 7 | (b || !cx4->halted) << 6 | cx4->irq_flag << 1 | cx4->suspend);
}

// Sixteen 3-byte registers fill 48 bytes, low byte first. The mask makes $7F80 and $7FC0 both
// start at 0: $7F85 is offset 5, the top byte of r[1]. Callers must keep the masked offset below
// 48.
static uint8_t register_file_byte(const Cx4* cx4, uint32_t offset) {
    offset &= 0x3F;
    return (uint8_t)(cx4->r[offset / 3] >> (8 * (offset % 3)));
}

uint8_t cx4_read_register(Cx4* cx4, uint16_t offset) {
    // Rebuilds one canonical address, so the $6C00 and $7C00 windows decode alike.
    uint32_t a = 0x7C00 | (offset & 0x3FF);
    if (a >= 0x7F80 && a <= 0x7FAF) return register_file_byte(cx4, a);
    if (a >= 0x7FC0 && a <= 0x7FEF) return register_file_byte(cx4, a);
    if (a >= 0x7F60 && a <= 0x7F7F) return cx4->vectors[a - 0x7F60];
    switch (a) {
    case 0x7F40: case 0x7F41: case 0x7F42: return (uint8_t)(cx4->dma_source >> (8 * (a - 0x7F40)));
    case 0x7F43: return (uint8_t)cx4->dma_length;
    case 0x7F44: return (uint8_t)(cx4->dma_length >> 8);
    case 0x7F45: case 0x7F46: case 0x7F47: return (uint8_t)(cx4->dma_dest >> (8 * (a - 0x7F45)));
    case 0x7F48: return cx4->cache_page;
    case 0x7F49: case 0x7F4A: case 0x7F4B: return (uint8_t)(cx4->rom_base >> (8 * (a - 0x7F49)));
    case 0x7F4C: return (uint8_t)(cx4->cache_lock[1] << 1 | cx4->cache_lock[0]);
    case 0x7F4D: return (uint8_t)cx4->program_page;
    case 0x7F4E: return (uint8_t)(cx4->program_page >> 8);
    case 0x7F4F: return cx4->start_pc;
    case 0x7F50: return (uint8_t)(cx4->rom_wait << 4 | cx4->ram_wait);
    case 0x7F51: return cx4->irq_mask;
    case 0x7F52: return cx4->bit_7f52;
    case 0x7F58: case 0x7F5A: return 0;
    default: break;
    }
    // $7F58 and $7F5A were answered with 0 above; the remaining addresses in this range read as
    // status.
    if (a >= 0x7F53 && a <= 0x7F5F) return status(cx4);
    return 0;
}

// The byte number must be 0 to 2 to keep the field within 24 bits.
static void set_byte(uint32_t* field, uint32_t byte, uint8_t value) {
    *field = (*field & ~(0xFFu << (8 * byte))) | (uint32_t)value << (8 * byte);
}

void cx4_write_register(Cx4* cx4, uint16_t offset, uint8_t value) {
    uint32_t a = 0x7C00 | (offset & 0x3FF);
    if ((a >= 0x7F80 && a <= 0x7FAF) || (a >= 0x7FC0 && a <= 0x7FEF)) {
        uint32_t o = a & 0x3F;
        set_byte(&cx4->r[o / 3], o % 3, value);
        return;
    }
    if (a >= 0x7F60 && a <= 0x7F7F) {
        cx4->vectors[a - 0x7F60] = value;
        return;
    }
    if (a >= 0x7F56 && a <= 0x7F5C) {
        cx4->suspend = 1;
        // $7F56 suspends for 32 cycles and $7F5C for 224, so the count fits its byte.
        cx4->suspend_cycles = (uint8_t)((a - 0x7F55) * 32);
        return;
    }
    switch (a) {
    case 0x7F40: case 0x7F41: case 0x7F42: set_byte(&cx4->dma_source, a - 0x7F40, value); break;
    case 0x7F43: cx4->dma_length = (uint16_t)((cx4->dma_length & 0xFF00) | value); break;
    case 0x7F44: cx4->dma_length = (uint16_t)((cx4->dma_length & 0x00FF) | value << 8); break;
    case 0x7F45: case 0x7F46: set_byte(&cx4->dma_dest, a - 0x7F45, value); break;
    case 0x7F47:
        set_byte(&cx4->dma_dest, 2, value);
        // Writing the top destination byte starts the transfer, so source, length and the lower
        // bytes must be set first. While the chip runs, the byte is stored and no transfer starts.
        if (cx4->halted) cx4->dma_active = 1;
        break;
    case 0x7F48:
        cx4->cache_page = value & 1;
        // A request is raised on a halted chip only; cx4_cache_load clears it.
        if (cx4->halted) cx4->cache_request = 1;
        break;
    case 0x7F49: case 0x7F4A: case 0x7F4B: set_byte(&cx4->rom_base, a - 0x7F49, value); break;
    case 0x7F4C:
        cx4->cache_lock[0] = value & 1;
        cx4->cache_lock[1] = (value >> 1) & 1;
        break;
    case 0x7F4D: cx4->program_page = (uint16_t)((cx4->program_page & 0x7F00) | value); break;
    // Seven bits here keep the page number within the 15 bits PB holds.
    case 0x7F4E: cx4->program_page = (uint16_t)((cx4->program_page & 0x00FF) | (value & 0x7F) << 8); break;
    case 0x7F4F:
        cx4->start_pc = value;
        // Starts a halted chip at the page already in program_page, so $7F4D and $7F4E must be
        // written beforehand. A running chip keeps its PC.
        if (cx4->halted) {
            cx4->pb = cx4->program_page;
            cx4->pc = value;
            cx4->halted = 0;
        }
        break;
    case 0x7F50:
        cx4->ram_wait = value & 7;
        cx4->rom_wait = (value >> 4) & 7;
        break;
    case 0x7F51:
        cx4->irq_mask = value & 1;
        // Masking also withdraws an IRQ already raised, not just later ones.
        if (cx4->irq_mask) cx4->irq_flag = cx4->irq_line = 0;
        break;
    case 0x7F52: cx4->bit_7f52 = value & 1; break;
    case 0x7F53:
        // Stopping also ends a transfer that locked the chip up, which
        // would otherwise run again and lock it once more.
        cx4->lockup = 0;
        cx4->dma_active = 0;
        cx4->halted = 1;
        break;
    case 0x7F55:
        cx4->suspend = 1;
        // Zero cycles with suspend set means no time limit: the run loop waits for $7F5D.
        cx4->suspend_cycles = 0;
        break;
    case 0x7F5D: cx4->suspend = 0; break;
    case 0x7F5E:
        // The line follows the flag: an acknowledged IRQ stays down.
        cx4->irq_flag = cx4->irq_line = 0;
        break;
    default: break;
    }
}

uint8_t cx4_cpu_read(Cx4* cx4, uint16_t address) {
    if (!cx4) return 0;
    if (uint8_t* p = cx4_ram_pointer(cx4, address)) return *p;
    if ((address >= 0x6C00 && address < 0x7000) || (address >= 0x7C00 && address < 0x8000))
        return cx4_read_register(cx4, address & 0x3FF);
    return 0;
}

void cx4_cpu_write(Cx4* cx4, uint16_t address, uint8_t value) {
    if (!cx4) return;
    if (uint8_t* p = cx4_ram_pointer(cx4, address)) {
        *p = value;
    } else if ((address >= 0x6C00 && address < 0x7000) || (address >= 0x7C00 && address < 0x8000)) {
        cx4_write_register(cx4, address & 0x3FF, value);
    }
}

// Both windows reach the same 3,072 bytes, so $6000 and $7000 give the same pointer. It points
// into the record and must not outlive it; other addresses give null, which the read and write
// routines take as a cue to try the registers.
uint8_t* cx4_ram_pointer(Cx4* cx4, uint16_t address) {
    if (!cx4) return nullptr;
    if ((address >= 0x6000 && address < 0x6C00) || (address >= 0x7000 && address < 0x7C00))
        return cx4->ram + (address & 0xFFF);
    return nullptr;
}

// True while a cache request, DMA or bus access is outstanding; merely executing from the cache
// does not count.
bool cx4_vectors_active(Cx4* cx4) { return cx4 && busy(cx4); }

uint8_t cx4_vector_read(Cx4* cx4, uint16_t address) {
    // The low six bits select the register: $FFEA becomes $7F6A, entry 10 of vectors. Addresses
    // $FFE0-$FFFF thus cover all 32 bytes.
    return cx4 ? cx4_read_register(cx4, (0x7F40 | (address & 0x3F)) & 0x3FF) : 0;
}

int cx4_irq_pending(const Cx4* cx4) { return cx4 && cx4->irq_line; }
