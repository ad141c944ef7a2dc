// Both processors' address maps: the ROM mapper with its bank projections,
// the vector replacements, I-RAM with its write masks, BW-RAM with its
// windows, protection and bitmap views, and the ROM bus conflict.
#include "runtime/coproc/sa1_record.h"

namespace {

inline bool has_bit6(uint8_t bank) { return (bank & 0x40) != 0; }
inline bool in_iram(uint16_t address) { return address >= 0x3000 && address < 0x3800; }
inline bool in_registers(uint16_t address) { return address >= 0x2200 && address < 0x2400; }
inline bool in_window(uint16_t address) { return address >= 0x6000 && address < 0x8000; }

// ROM offset through the mapper; false where the address is not ROM.
bool rom_offset(const Sa1* sa1, uint8_t bank, uint16_t address, uint32_t* offset) {
    const Sa1Registers& r = sa1->r;
    if (bank >= 0xC0) {
        // Banks $C0, $D0, $E0 and $F0 start blocks 0 to 3 of 1 MiB each. With rom_bank[1] at 5,
        // $D2:1234 maps to 0x521234.
        uint32_t block = (bank >> 4) & 3;
        *offset = (uint32_t)(r.rom_bank[block] & 7) << 20 | (((uint32_t)bank << 16 | address) & 0xFFFFF);
        return true;
    }
    if (has_bit6(bank) || address < 0x8000) return false;
    // Each bank gives 32 KiB, and bit 7 of the bank selects the upper 2 MiB: $81:8000 is (0x80 |
    // 2) << 14 = 0x208000.
    uint32_t linear = ((uint32_t)((bank & 0x80) | (bank & 0x7F) * 2) << 14) | (address & 0x7FFF);
    // Banks $00-$1F, $20-$3F, $80-$9F and $A0-$BF are blocks 0 to 3. A block follows its bank
    // register only if its projection is set; otherwise the linear offset stands.
    uint32_t block = linear >> 20;
    *offset = r.projection[block] ? (uint32_t)(r.rom_bank[block] & 7) << 20 | (linear & 0xFFFFF) : linear;
    return true;
}

// The vector bytes the S-CPU reads from the SA-1's registers instead of ROM.
bool replaced_vector(const Sa1* sa1, uint8_t bank, uint16_t address, uint8_t* out) {
    if (bank != 0x00 && bank != 0x80) return false;
    const Sa1Registers& r = sa1->r;
    uint16_t vector;
    // Clearing bit 0 matches both bytes of a vector; the even address gets the low byte. With its
    // select flag clear, a vector comes from ROM as usual.
    if ((address & 0xFFFE) == 0xFFEA && r.cpu_nmi_vector_select) vector = r.cpu_nmi_vector;
    else if ((address & 0xFFFE) == 0xFFEE && r.cpu_irq_vector_select) vector = r.cpu_irq_vector;
    else return false;
    *out = (uint8_t)(address & 1 ? vector >> 8 : vector);
    return true;
}

// A ROM access of the SA-1 waits a cycle while the S-CPU is on ROM too.
inline void rom_conflict(Sa1* sa1) {
    if (sa1_rom_address(sa1->cpu_address)) sa1->extra_wait++;
}

// Without BW-RAM the S-CPU reads its own open bus, as everywhere else
// nothing answers it.
uint8_t cpu_bwram_read(Sa1* sa1, uint32_t index, uint8_t open_bus) {
    if (!sa1->bwram || sa1->bwram_size == 0) return open_bus;
    // While conversion 1 runs, the S-CPU sees tile bytes in place of the bitmap, and such a read
    // may rewrite I-RAM.
    if (sa1->cc1_active) return sa1_char_conversion(sa1, index);
    return sa1_bwram_read(sa1, index);
}

}  // namespace

void sa1_map_rom_halves(Sa1* sa1) {
    // A power-of-two image of at least a half keeps every half in one run.
    const bool runs = sa1->rom && sa1->rom_size >= 0x8000 && (sa1->rom_size & (sa1->rom_size - 1)) == 0;
    // The index is bank << 1 | address >> 15, as sa1_rom_byte forms it: entry 3 is $01:8000.
    for (uint32_t i = 0; i < 512; i++) {
        uint32_t offset;
        const bool rom = runs && rom_offset(sa1, (uint8_t)(i >> 1), (uint16_t)((i & 1) << 15), &offset);
        // The mask mirrors a small image through the larger map.
        sa1->rom_halves[i] = rom ? sa1->rom + (offset & (sa1->rom_size - 1)) : nullptr;
    }
}

bool sa1_cpu_reads_plain_rom(const Sa1* sa1, uint8_t bank, uint16_t address) {
    return sa1 && sa1_rom_byte(sa1, bank, address);
}

uint8_t sa1_cpu_read_plain_rom(Sa1* sa1, uint8_t bank, uint16_t address) {
    // The caller must first have had true from sa1_cpu_reads_plain_rom for this address, since the
    // pointer is not tested here. Open bus is updated as sa1_cpu_read does.
    sa1->open_bus = *sa1_rom_byte(sa1, bank, address);
    return sa1->open_bus;
}

uint8_t sa1_rom_mapped(const Sa1* sa1, uint8_t bank, uint16_t address) {
    uint32_t offset;
    // Vector replacements are not applied on this path.
    if (!sa1->rom || sa1->rom_size == 0 || !rom_offset(sa1, bank, address, &offset)) return sa1->open_bus;
    return sa1->rom[sa1_reduce(offset, sa1->rom_size)];
}

uint8_t sa1_shared_read(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t open_bus) {
    // The direct path stops below $FFE0, so the vectors always reach the replacement test. Images
    // without direct runs go through the mapper at the end.
    if (const uint8_t* byte = sa1_rom_byte(sa1, bank, address)) return *byte;
    uint8_t vector_byte;
    if (replaced_vector(sa1, bank, address, &vector_byte)) return vector_byte;
    uint32_t offset;
    if (!sa1->rom || sa1->rom_size == 0 || !rom_offset(sa1, bank, address, &offset)) return open_bus;
    return sa1->rom[sa1_reduce(offset, sa1->rom_size)];
}

bool sa1_bwram_write_allowed(const Sa1* sa1, uint32_t index) {
    // Either processor's enable opens the whole BW-RAM to both.
    if (sa1->r.cpu_bwram_write_enable || sa1->r.bwram_write_enable) return true;
    // The test uses the low 18 bits of the index, before it is reduced to the real size. Code 0
    // protects 256 bytes; from code 10 on, 256 << 10 = 0x40000 exceeds the highest index and
    // everything is protected.
    return (index & 0x3FFFF) >= (256u << sa1->r.bwram_protect_code);
}

uint8_t sa1_bwram_read(const Sa1* sa1, uint32_t index) {
    if (!sa1->bwram || sa1->bwram_size == 0) return sa1->open_bus;
    return sa1->bwram[sa1_reduce(index, sa1->bwram_size)];
}

void sa1_bwram_write(Sa1* sa1, uint32_t index, uint8_t value) {
    if (!sa1->bwram || sa1->bwram_size == 0 || !sa1_bwram_write_allowed(sa1, index)) return;
    sa1->bwram[sa1_reduce(index, sa1->bwram_size)] = value;
}

uint8_t sa1_cpu_read(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t open_bus) {
    if (!sa1) return open_bus;
    uint8_t value;
    // Below bank $40 and in $80-$BF, registers, I-RAM and the BW-RAM window are tried before ROM.
    // The window shows one 8 KiB block: with cpu_bwram_bank 2, $7010 is index 0x5010.
    if (!has_bit6(bank)) {
        if (in_registers(address)) value = sa1_cpu_register_read(sa1, address, open_bus);
        else if (in_iram(address)) value = sa1->iram[address & 0x7FF];
        else if (in_window(address))
            value = cpu_bwram_read(sa1, (uint32_t)sa1->r.cpu_bwram_bank << 13 | (address & 0x1FFF), open_bus);
        else value = sa1_shared_read(sa1, bank, address, open_bus);
    } else if (bank < 0x50) {
        // Banks $40-$4F show BW-RAM linearly, 64 KiB to a bank.
        value = cpu_bwram_read(sa1, (uint32_t)(bank & 0xF) << 16 | address, open_bus);
    } else {
        value = sa1_shared_read(sa1, bank, address, open_bus);
    }
    sa1->open_bus = value;
    return value;
}

void sa1_cpu_write(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t value) {
    if (!sa1) return;
    // The value stays on the bus even when a mask, protection or ROM drops the write.
    sa1->open_bus = value;
    if (!has_bit6(bank)) {
        if (in_registers(address)) sa1_cpu_register_write(sa1, address, value);
        else if (in_iram(address) && sa1_iram_write_enabled(sa1->r.cpu_iram_mask, address))
            sa1->iram[address & 0x7FF] = value;
        else if (in_window(address))
            sa1_bwram_write(sa1, (uint32_t)sa1->r.cpu_bwram_bank << 13 | (address & 0x1FFF), value);
    } else if (bank < 0x50) {
        sa1_bwram_write(sa1, (uint32_t)(bank & 0xF) << 16 | address, value);
    }
}

uint8_t* sa1_map_pointer(Sa1* sa1, uint8_t bank, uint16_t address) {
    if (!sa1) return nullptr;
    // Pointers follow the bank registers as they stand now, so one kept across a mapper or window
    // change may show the wrong block.
    if (uint8_t* byte = sa1_rom_byte(sa1, bank, address)) return byte;
    if (!has_bit6(bank) && in_iram(address)) return sa1->iram + (address & 0x7FF);
    // BW-RAM under character conversion 1 is not plain memory.
    bool bwram = sa1->bwram && sa1->bwram_size && !sa1->cc1_active;
    if (!has_bit6(bank) && in_window(address)) {
        // Null sends the caller to sa1_cpu_read, where the conversion happens.
        if (!bwram) return nullptr;
        uint32_t index = (uint32_t)sa1->r.cpu_bwram_bank << 13 | (address & 0x1FFF);
        return sa1->bwram + sa1_reduce(index, sa1->bwram_size);
    }
    if (bank >= 0x40 && bank < 0x50) {
        if (!bwram) return nullptr;
        return sa1->bwram + sa1_reduce(((uint32_t)bank << 16 | address) - 0x400000, sa1->bwram_size);
    }
    uint8_t vector_byte;
    // A replaced vector lives in registers, so there is no image byte to point at.
    if (replaced_vector(sa1, bank, address, &vector_byte)) return nullptr;
    uint32_t offset;
    if (!sa1->rom || sa1->rom_size == 0 || !rom_offset(sa1, bank, address, &offset)) return nullptr;
    return sa1->rom + sa1_reduce(offset, sa1->rom_size);
}

uint8_t sa1_bus_read(void* context, uint32_t address24) {
    Sa1* sa1 = static_cast<Sa1*>(context);
    uint8_t bank = (uint8_t)(address24 >> 16);
    uint16_t address = (uint16_t)address24;
    uint8_t value;
    // ROM first: most of what a program reads is its own code.
    if (const uint8_t* byte = sa1_rom_byte(sa1, bank, address)) {
        rom_conflict(sa1);
        value = *byte;
    } else if (bank == 0 && sa1->pending != kSa1PendingNone &&
        ((address & 0xFFFA) == 0xFFEA || (address & 0xFFFA) == 0xFFFA)) {
        // The mask 0xFFFA ignores bits 0 and 2, so the test covers both bytes of the NMI and IRQ
        // vectors, at $FFEA and $FFEE in native mode and $FFFA and $FFFE in emulation mode. The
        // pending kind picks the register, whichever of these addresses is read.
        uint16_t vector = sa1->pending == kSa1PendingNmi ? sa1->r.nmi_vector : sa1->r.irq_vector;
        value = (uint8_t)(address & 1 ? vector >> 8 : vector);
    } else if (sa1_side_iram(bank, address)) {
        value = sa1->iram[address & 0x7FF];
    } else if (!has_bit6(bank) && in_registers(address)) {
        value = sa1_side_register_read(sa1, address);
    } else if (!has_bit6(bank) && in_window(address)) {
        sa1->extra_wait++;
        uint32_t index = (uint32_t)(sa1->r.bwram_bank & 0x7F) << 13 | (address & 0x1FFF);
        // In bitmap mode the window index counts pixels, not bytes, so each address holds one
        // pixel.
        value = sa1->r.bwram_bitmap ? sa1_bwram_bitmap_read(sa1, index) : sa1_bwram_read(sa1, index);
    } else if (bank >= 0x40 && bank < 0x60) {
        sa1->extra_wait++;
        value = sa1_bwram_read(sa1, (uint32_t)(bank - 0x40) << 16 | address);
    } else if (bank >= 0x60 && bank < 0x70) {
        sa1->extra_wait++;
        // These banks are the bitmap view whatever bwram_bitmap says: at 4 bits per pixel,
        // $60:0005 is the high half of byte 2.
        value = sa1_bwram_bitmap_read(sa1, (uint32_t)(bank - 0x60) << 16 | address);
    } else {
        rom_conflict(sa1);
        // This serves the addresses from $FFE0 up and ROM that has no direct run.
        value = sa1_shared_read(sa1, bank, address, sa1->open_bus);
    }
    sa1->open_bus = value;
    return value;
}

void sa1_bus_write(void* context, uint32_t address24, uint8_t value) {
    Sa1* sa1 = static_cast<Sa1*>(context);
    uint8_t bank = (uint8_t)(address24 >> 16);
    uint16_t address = (uint16_t)address24;
    sa1->open_bus = value;
    if (sa1_side_iram(bank, address)) {
        // The SA-1's own mask applies here; the S-CPU's writes go by cpu_iram_mask.
        if (sa1_iram_write_enabled(sa1->r.iram_mask, address)) sa1->iram[address & 0x7FF] = value;
    } else if (!has_bit6(bank) && in_registers(address)) {
        sa1_side_register_write(sa1, address, value);
    } else if (!has_bit6(bank) && in_window(address)) {
        // The wait is charged even if protection then drops the write.
        sa1->extra_wait++;
        uint32_t index = (uint32_t)(sa1->r.bwram_bank & 0x7F) << 13 | (address & 0x1FFF);
        if (sa1->r.bwram_bitmap) sa1_bwram_bitmap_write(sa1, index, value);
        else sa1_bwram_write(sa1, index, value);
    } else if (bank >= 0x40 && bank < 0x60) {
        sa1->extra_wait++;
        sa1_bwram_write(sa1, (uint32_t)(bank - 0x40) << 16 | address, value);
    } else if (bank >= 0x60 && bank < 0x70) {
        sa1->extra_wait++;
        sa1_bwram_bitmap_write(sa1, (uint32_t)(bank - 0x60) << 16 | address, value);
    } else if (sa1_rom_address(address24)) {
        // Nothing is stored in ROM, but the access can still collide with the S-CPU's.
        rom_conflict(sa1);
    }
}

uint8_t sa1_rom_read(Sa1* sa1, uint32_t address24) {
    uint8_t bank = (uint8_t)(address24 >> 16);
    uint16_t address = (uint16_t)address24;
    // Unlike sa1_bus_read, this leaves open bus and the wait cycles alone, so the port can look
    // ahead freely.
    if (sa1_rom_address(address24)) return sa1_rom_mapped(sa1, bank, address);
    if (!has_bit6(bank) && in_window(address))
        return sa1_bwram_read(sa1, (uint32_t)sa1->r.cpu_bwram_bank << 13 | (address & 0x1FFF));
    if (bank >= 0x40 && bank < 0x50) return sa1_bwram_read(sa1, (uint32_t)(bank - 0x40) << 16 | address);
    if (sa1_side_iram(bank, address)) return sa1->iram[address & 0x7FF];
    return 0xFF;
}
