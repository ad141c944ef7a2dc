// The SA-1 core's bus in its step: the program ROM and I-RAM, which most
// of its accesses are, inline; the rest of the map through sa1_bus_read
// and sa1_bus_write, which answer those two alike.
#pragma once
#include "runtime/common/hot_inline.h"
#include "runtime/coproc/sa1_record.h"

HOT_INLINE uint8_t cpu_bus_read8(Sa1Core* c, uint32_t address24) {
    Sa1* sa1 = static_cast<Sa1*>(c->context);
    uint8_t bank = (uint8_t)(address24 >> 16);
    uint16_t address = (uint16_t)address24;
    uint8_t value;
    if (const uint8_t* byte = sa1_rom_byte(sa1, bank, address)) {
        // A ROM access waits a cycle while the S-CPU is on ROM too.
        if (sa1_rom_address(sa1->cpu_address)) sa1->extra_wait++;
        value = *byte;
    } else if (sa1_side_iram(bank, address)) {
        value = sa1->iram[address & 0x7FF];
    } else {
        return sa1_bus_read(sa1, address24);
    }
    sa1->open_bus = value;
    return value;
}

HOT_INLINE void cpu_bus_write8(Sa1Core* c, uint32_t address24, uint8_t value) {
    Sa1* sa1 = static_cast<Sa1*>(c->context);
    uint8_t bank = (uint8_t)(address24 >> 16);
    uint16_t address = (uint16_t)address24;
    if (!sa1_side_iram(bank, address)) {
        sa1_bus_write(sa1, address24, value);
        return;
    }
    sa1->open_bus = value;
    if (sa1_iram_write_enabled(sa1->r.iram_mask, address)) sa1->iram[address & 0x7FF] = value;
}

// The SA-1 has no word hooks.
inline bool cpu_bus_read16(Sa1Core*, uint32_t, uint32_t, uint16_t*) { return false; }
inline bool cpu_bus_write16(Sa1Core*, uint32_t, uint32_t, uint16_t, bool) { return false; }
