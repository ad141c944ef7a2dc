// Creation, reset and the lines the S-CPU sees.
#include <cstdlib>
#include <cstring>

#include "runtime/coproc/sa1_record.h"

namespace {

// The created state: held in reset, banks C-F on blocks 0-3, every
// BW-RAM byte protected until the program says otherwise.
void sa1_initialise(Sa1* sa1) {
    memset(&sa1->r, 0, sizeof sa1->r);
    memset(sa1->iram, 0, sizeof sa1->iram);
    sa1->stamp = 0;
    sa1->synced = 0;
    sa1->instructions = 0;
    sa1->timer_h = 0;
    sa1->timer_v = 0;
    sa1->cc2_row = 0;
    sa1->cc1_active = 0;
    sa1->pending = kSa1PendingNone;
    sa1->extra_wait = 0;
    sa1->cpu_address = 0;
    sa1->open_bus = 0xFF;
    cpu_set_brk_diag(sa1->core, false);
    cpu_reset(sa1->core);
    cpu_set_brk_diag(sa1->core, false);
    sa1->r.reset = 1;
    // With the projections cleared above, banks below $C0 read the image linearly whatever these
    // values are.
    for (uint8_t i = 0; i < 4; i++) sa1->r.rom_bank[i] = i;
    sa1->r.bwram_protect_code = 15;
    // The width runs from 1 to 16; the zero left by the clearing would never advance the bit
    // reader.
    sa1->r.varlen_width = 16;
    // This comes last because the table is derived from the bank registers set above and from the
    // ROM pointer and size, which sa1_create stores before initialising.
    sa1_map_rom_halves(sa1);
}

}  // namespace

Sa1* sa1_create(uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size) {
    Sa1* sa1 = static_cast<Sa1*>(calloc(1, sizeof(Sa1)));
    if (!sa1) return nullptr;
    sa1->rom = rom;
    sa1->rom_size = rom ? rom_size : 0;
    sa1->bwram = sram;
    sa1->bwram_size = sram ? sram_size : 0;
    sa1->core = static_cast<Sa1Core*>(calloc(1, sizeof(Sa1Core)));
    if (!sa1->core) {
        free(sa1);
        return nullptr;
    }
    cpu_init(sa1->core, sa1, sa1_bus_read, sa1_bus_write);
    sa1_initialise(sa1);
    return sa1;
}

void sa1_destroy(Sa1* sa1) {
    if (!sa1) return;
    // The ROM and the save RAM belong to the caller and are not freed.
    free(sa1->core);
    free(sa1);
}

void sa1_reset(Sa1* sa1) {
    if (sa1) sa1_initialise(sa1);
}

void sa1_set_cpu_address(Sa1* sa1, uint32_t address) {
    if (sa1) sa1->cpu_address = address & 0xFFFFFF;
}

void sa1_rebase_clock(Sa1* sa1, uint64_t master_time) {
    if (!sa1) return;
    // The lead is taken from the old stamp and synced, so synced may change only afterwards. Stamp
    // 1010 over synced 1000, rebased to 5000, gives 5010.
    sa1->stamp = master_time + sa1_lead(sa1);
    sa1->synced = master_time;
}

bool sa1_irq_to_cpu(const Sa1* sa1) {
    if (!sa1) return false;
    const Sa1Registers& r = sa1->r;
    return (r.cpu_irq_flag && r.cpu_irq_enable) || (r.cpu_chdma_irq_flag && r.cpu_chdma_irq_enable);
}
