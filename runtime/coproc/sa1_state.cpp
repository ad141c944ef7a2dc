// The SA-1's save block: the core's registers, the register block, I-RAM
// and the counters, 2,238 bytes. A loaded block is outside input: every
// field is cut to the width the chip gives it, and a failed read changes
// nothing.
#include <cstring>

#include "runtime/common/little_endian.h"
#include "runtime/common/state_stream.h"
#include "runtime/coproc/sa1_record.h"
#include "runtime/cpu/cpu.h"

namespace {

constexpr uint32_t kTailSize = 8 + 8 + 4 + 2 + 1 + 1 + 1 + 1 + 4 + 4;
constexpr uint32_t kBodySize = sizeof(Sa1Registers) + sizeof(Sa1::iram) + kTailSize;
static_assert(kCpuSerializedSize + kBodySize == kSa1SerializedSize, "save block size");

// The register block's one-bit fields.
uint8_t Sa1Registers::* const kFlags[] = {
    &Sa1Registers::irq_request,        &Sa1Registers::wait,
    &Sa1Registers::reset,              &Sa1Registers::nmi_request,
    &Sa1Registers::cpu_irq_enable,     &Sa1Registers::cpu_chdma_irq_enable,
    &Sa1Registers::cpu_irq_request,    &Sa1Registers::cpu_irq_vector_select,
    &Sa1Registers::cpu_nmi_vector_select, &Sa1Registers::irq_enable,
    &Sa1Registers::timer_irq_enable,   &Sa1Registers::dma_irq_enable,
    &Sa1Registers::nmi_enable,         &Sa1Registers::timer_linear,
    &Sa1Registers::timer_v_enable,     &Sa1Registers::timer_h_enable,
    &Sa1Registers::bwram_bitmap,       &Sa1Registers::cpu_bwram_write_enable,
    &Sa1Registers::bwram_write_enable, &Sa1Registers::dma_enable,
    &Sa1Registers::dma_priority,       &Sa1Registers::dma_char_conversion,
    &Sa1Registers::dma_type1,          &Sa1Registers::dma_dest_bwram,
    &Sa1Registers::cc_end,             &Sa1Registers::bitmap_2bpp,
    &Sa1Registers::sum_mode,           &Sa1Registers::divide_mode,
    &Sa1Registers::math_overflow,      &Sa1Registers::varlen_auto,
    &Sa1Registers::cpu_irq_flag,       &Sa1Registers::cpu_chdma_irq_flag,
    &Sa1Registers::irq_flag,           &Sa1Registers::timer_flag,
    &Sa1Registers::dma_flag,           &Sa1Registers::nmi_flag,
};

void mask_registers(Sa1Registers* r) {
    for (auto flag : kFlags) r->*flag = r->*flag ? 1 : 0;
    for (int i = 0; i < 4; i++) {
        r->projection[i] = r->projection[i] ? 1 : 0;
        r->rom_bank[i] &= 7;
    }
    r->message_from_cpu &= 0x0F;
    r->message_to_cpu &= 0x0F;
    r->cpu_bwram_bank &= 0x1F;
    r->bwram_bank &= 0x7F;
    r->bwram_protect_code &= 0x0F;
    r->dma_source &= 3;
    if (r->cc_size > 5) r->cc_size = 5;
    if (r->cc_depth > 2) r->cc_depth = 2;
    r->dma_source_address &= 0xFFFFFF;
    r->dma_dest_address &= 0xFFFFFF;
    r->math_result &= (1ull << 40) - 1;
    if (r->varlen_width < 1 || r->varlen_width > 16) r->varlen_width = 16;
    r->varlen_bit &= 7;
    r->varlen_address &= 0xFFFFFF;
    r->unused7 = r->unused29 = r->unused59 = r->unused89 = 0;
    memset(r->unused94, 0, sizeof r->unused94);
    memset(r->unused122, 0, sizeof r->unused122);
}

void put_tail(const Sa1* sa1, uint8_t* b, bool lead_form) {
    put_u64(b + 0, lead_form ? sa1_lead(sa1) : sa1->stamp);
    put_u64(b + 8, sa1->instructions);
    put_u32(b + 16, sa1->timer_h);
    put_u16(b + 20, sa1->timer_v);
    b[22] = sa1->cc2_row;
    b[23] = sa1->cc1_active;
    b[24] = sa1->open_bus;
    b[25] = sa1->pending;
    put_u32(b + 26, sa1->extra_wait);
    put_u32(b + 30, sa1->cpu_address);
}

void take_tail(Sa1* sa1, const uint8_t* b, bool lead_form) {
    // The rebase that follows a load turns the lead into a stamp; an
    // absolute stamp leaves it none.
    uint64_t stamp = get_u64(b + 0);
    if (lead_form) {
        sa1->stamp = stamp < kSa1LongestStep ? stamp : kSa1LongestStep;
        sa1->synced = 0;
    } else {
        sa1->stamp = sa1->synced = stamp;
    }
    sa1->instructions = get_u64(b + 8);
    sa1->timer_h = get_u32(b + 16) & 0x7FF;
    sa1->timer_v = (uint16_t)((b[20] | b[21] << 8) & 0x1FF);
    sa1->cc2_row = b[22] & 15;
    sa1->cc1_active = b[23] ? 1 : 0;
    sa1->open_bus = b[24];
    sa1->pending = b[25] <= kSa1PendingIrq ? b[25] : (uint8_t)kSa1PendingNone;
    sa1->extra_wait = get_u32(b + 26);
    sa1->cpu_address = get_u32(b + 30) & 0xFFFFFF;
}

}  // namespace

void sa1_serialize(Sa1* sa1, StateStream* s, bool lead_form) {
    if (!sa1 || !s) return;
    uint8_t body[kBodySize];
    if (s->writing) {
        cpu_serialize(sa1->core, s);
        memcpy(body, &sa1->r, sizeof sa1->r);
        memcpy(body + sizeof sa1->r, sa1->iram, sizeof sa1->iram);
        put_tail(sa1, body + sizeof sa1->r + sizeof sa1->iram, lead_form);
        s->transfer(s, body, sizeof body);
        return;
    }
    Cpu core = *sa1->core;
    cpu_serialize(&core, s);
    memset(body, 0, sizeof body);
    s->transfer(s, body, sizeof body);
    if (s->error) return;
    static_cast<Cpu&>(*sa1->core) = core;
    memcpy(&sa1->r, body, sizeof sa1->r);
    mask_registers(&sa1->r);
    sa1_map_rom_halves(sa1);
    memcpy(sa1->iram, body + sizeof sa1->r, sizeof sa1->iram);
    take_tail(sa1, body + sizeof sa1->r + sizeof sa1->iram, lead_form);
}
