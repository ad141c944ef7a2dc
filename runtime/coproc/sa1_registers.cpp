// The register windows $2200-$23FF as each processor writes and reads
// them: control, messages, interrupts, vectors, timer, banks and masks.
// The data engines' registers go on to their own files.
#include "runtime/coproc/sa1_record.h"
#include "runtime/cpu/cpu.h"

namespace {

inline uint8_t bit(uint8_t value, int n) { return (value >> n) & 1; }
inline void set_low(uint16_t* field, uint8_t value) { *field = (uint16_t)((*field & 0xFF00) | value); }
inline void set_high(uint16_t* field, uint8_t value) { *field = (uint16_t)((*field & 0x00FF) | value << 8); }

// $2200: leaving reset restarts the core at the SA-1 reset vector.
void control_write(Sa1* sa1, uint8_t value) {
    Sa1Registers& r = sa1->r;
    bool nmi_before = sa1_nmi_level(sa1);
    if (r.reset && !bit(value, 5)) {
        Cpu* core = sa1->core;
        cpu_reset(core);
        core->PC = r.reset_vector;
        core->PB = 0;
        core->DB = 0;
        core->stopped = 0;
        core->waiting = 0;
        r.iram_mask = 0;
    }
    r.reset = bit(value, 5);
    r.message_from_cpu = value & 0x0F;
    r.nmi_request = bit(value, 4);
    r.wait = bit(value, 6);
    r.irq_request = bit(value, 7);
    if (r.irq_request) r.irq_flag = 1;
    if (r.nmi_request) r.nmi_flag = 1;
    sa1_nmi_update(sa1, nmi_before);
}

}  // namespace

void sa1_nmi_update(Sa1* sa1, bool level_before) {
    if (!level_before && sa1_nmi_level(sa1)) sa1->core->nmi = 1;
}

void sa1_cpu_register_write(Sa1* sa1, uint16_t address, uint8_t value) {
    Sa1Registers& r = sa1->r;
    switch (address) {
    case 0x2200: control_write(sa1, value); break;
    case 0x2201:
        r.cpu_irq_enable = bit(value, 7);
        r.cpu_chdma_irq_enable = bit(value, 5);
        break;
    case 0x2202:
        if (bit(value, 5)) r.cpu_chdma_irq_flag = 0;
        if (bit(value, 7)) r.cpu_irq_flag = 0;
        break;
    case 0x2203: set_low(&r.reset_vector, value); break;
    case 0x2204: set_high(&r.reset_vector, value); break;
    case 0x2205: set_low(&r.nmi_vector, value); break;
    case 0x2206: set_high(&r.nmi_vector, value); break;
    case 0x2207: set_low(&r.irq_vector, value); break;
    case 0x2208: set_high(&r.irq_vector, value); break;
    case 0x2220:
    case 0x2221:
    case 0x2222:
    case 0x2223:
        r.projection[address - 0x2220] = bit(value, 7);
        r.rom_bank[address - 0x2220] = value & 7;
        sa1_map_rom_halves(sa1);
        break;
    case 0x2224: r.cpu_bwram_bank = value & 0x1F; break;
    case 0x2226: r.cpu_bwram_write_enable = bit(value, 7); break;
    case 0x2228: r.bwram_protect_code = value & 0x0F; break;
    case 0x2229: r.cpu_iram_mask = value; break;
    default:
        if (address >= 0x2231 && address <= 0x2237) sa1_dma_register_write(sa1, address, value);
        break;
    }
}

void sa1_side_register_write(Sa1* sa1, uint16_t address, uint8_t value) {
    Sa1Registers& r = sa1->r;
    bool nmi_before = sa1_nmi_level(sa1);
    switch (address) {
    case 0x2209:
        r.message_to_cpu = value & 0x0F;
        r.cpu_nmi_vector_select = bit(value, 4);
        r.cpu_irq_vector_select = bit(value, 6);
        r.cpu_irq_request = bit(value, 7);
        if (r.cpu_irq_request) r.cpu_irq_flag = 1;
        break;
    case 0x220A:
        r.irq_enable = bit(value, 7);
        r.timer_irq_enable = bit(value, 6);
        r.dma_irq_enable = bit(value, 5);
        r.nmi_enable = bit(value, 4);
        sa1_nmi_update(sa1, nmi_before);
        break;
    case 0x220B:
        if (bit(value, 4)) r.nmi_flag = 0;
        if (bit(value, 5)) r.dma_flag = 0;
        if (bit(value, 6)) r.timer_flag = 0;
        if (bit(value, 7)) r.irq_flag = 0;
        break;
    case 0x220C: set_low(&r.cpu_nmi_vector, value); break;
    case 0x220D: set_high(&r.cpu_nmi_vector, value); break;
    case 0x220E: set_low(&r.cpu_irq_vector, value); break;
    case 0x220F: set_high(&r.cpu_irq_vector, value); break;
    case 0x2210:
        r.timer_h_enable = bit(value, 0);
        r.timer_v_enable = bit(value, 1);
        r.timer_linear = bit(value, 7);
        break;
    case 0x2211:
        sa1->timer_h = 0;
        sa1->timer_v = 0;
        break;
    case 0x2212: set_low(&r.timer_h_compare, value); break;
    case 0x2213: set_high(&r.timer_h_compare, value); break;
    case 0x2214: set_low(&r.timer_v_compare, value); break;
    case 0x2215: set_high(&r.timer_v_compare, value); break;
    case 0x2225:
        r.bwram_bitmap = bit(value, 7);
        r.bwram_bank = value & 0x7F;
        break;
    case 0x2227: r.bwram_write_enable = bit(value, 7); break;
    case 0x222A: r.iram_mask = value; break;
    case 0x2250:
        r.divide_mode = bit(value, 0);
        r.sum_mode = bit(value, 1);
        if (r.sum_mode) r.math_result = 0;
        break;
    case 0x2251: r.math_a = (int16_t)((r.math_a & 0xFF00) | value); break;
    case 0x2252: r.math_a = (int16_t)((r.math_a & 0x00FF) | value << 8); break;
    case 0x2253: set_low(&r.math_b, value); break;
    case 0x2254:
        set_high(&r.math_b, value);
        sa1_math_run(sa1);
        break;
    case 0x2258:
        r.varlen_width = (value & 0x0F) ? (value & 0x0F) : 16;
        r.varlen_auto = bit(value, 7);
        if (!r.varlen_auto) sa1_varlen_advance(sa1);
        break;
    case 0x2259: r.varlen_address = (r.varlen_address & 0xFFFF00) | value; break;
    case 0x225A: r.varlen_address = (r.varlen_address & 0xFF00FF) | (uint32_t)value << 8; break;
    case 0x225B:
        r.varlen_address = (r.varlen_address & 0x00FFFF) | (uint32_t)value << 16;
        r.varlen_bit = 0;
        break;
    default:
        if ((address >= 0x2230 && address <= 0x2239) || address == 0x223F || (address >= 0x2240 && address <= 0x224F))
            sa1_dma_register_write(sa1, address, value);
        break;
    }
}

uint8_t sa1_cpu_register_read(Sa1* sa1, uint16_t address, uint8_t open_bus) {
    if (address != 0x2300) return open_bus;
    const Sa1Registers& r = sa1->r;
    return (uint8_t)(r.cpu_irq_flag << 7 | r.cpu_irq_vector_select << 6 | r.cpu_chdma_irq_flag << 5 |
                     r.cpu_nmi_vector_select << 4 | (r.message_to_cpu & 0x0F));
}

uint8_t sa1_side_register_read(Sa1* sa1, uint16_t address) {
    Sa1Registers& r = sa1->r;
    switch (address) {
    case 0x2301:
        return (uint8_t)(r.irq_flag << 7 | r.timer_flag << 6 | r.dma_flag << 5 | r.nmi_flag << 4 |
                         (r.message_from_cpu & 0x0F));
    case 0x2302:
        r.latch_h = (uint16_t)(sa1->timer_h >> 2);
        r.latch_v = sa1->timer_v;
        return (uint8_t)r.latch_h;
    case 0x2303: return (uint8_t)(r.latch_h >> 8);
    case 0x2304: return (uint8_t)r.latch_v;
    case 0x2305: return (uint8_t)(r.latch_v >> 8);
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309:
    case 0x230A: return (uint8_t)(r.math_result >> (8 * (address - 0x2306)));
    case 0x230B: return (uint8_t)(r.math_overflow << 7);
    case 0x230C: return sa1_varlen_read(sa1, false);
    case 0x230D: return sa1_varlen_read(sa1, true);
    default: return 0xFF;
    }
}
