// The 65816 interpreter core: one register record with bus callbacks, one
// step operation. It knows nothing of the SNES memory map; every access goes
// through the callbacks (or, for a record type derived from Cpu with a bus
// of its own, cpu_step.h, through that bus), in the order documented below.
//
// Bus order: operand bytes ascending; a 16-bit datum is read low byte first
// and stored low byte first; a 16-bit read-modify-write writes high then low;
// a 16-bit push writes high (at S) then low (at S - 1); a 16-bit pull reads
// low first. The write16 hook is offered every 16-bit data store (high_first
// false) and read-modify-write (high_first true), the read16 hook every
// 16-bit data, pointer and vector read; pushes, pulls and operand fetches
// always go byte by byte.
#pragma once
#include <cstdint>

struct StateStream;

typedef uint8_t (*CpuRead8Fn)(void* context, uint32_t address);
typedef void (*CpuWrite8Fn)(void* context, uint32_t address, uint8_t value);
// A hook that returns false has done nothing; the core then makes two 8-bit
// accesses instead.
typedef bool (*CpuRead16Fn)(void* context, uint32_t low_address, uint32_t high_address, uint16_t* out);
typedef bool (*CpuWrite16Fn)(void* context, uint32_t low_address, uint32_t high_address, uint16_t value,
                             bool high_first);

// What a core has run; interrupt and idle steps add nothing to the totals.
struct CpuCounters {
    uint64_t instructions;
    uint64_t cycles;
    uint32_t last_opcode_address;  // PB:PC of the opcode most recently fetched
};

struct Cpu {
    void* context;
    CpuRead8Fn read8;
    CpuWrite8Fn write8;
    CpuRead16Fn read16;    // optional
    CpuWrite16Fn write16;  // optional
    uint16_t A, X, Y, S, PC, D;
    uint8_t PB, DB;
    uint8_t flag_c, flag_z, flag_v, flag_n, flag_i, flag_d, flag_x, flag_m, flag_e;
    uint8_t irq;      // IRQ input, held by the owner; cleared when taken
    uint8_t nmi;      // NMI latch; cleared when taken
    uint8_t waiting;  // WAI
    uint8_t stopped;  // STP
    uint8_t brk_diag;
    uint8_t cycles;   // CPU cycles of the current step
    // The title's main program relies on PEA $C2AE clearing Y; only the
    // interpreter bridge turns this on. Not part of the saved block.
    uint8_t pea_clears_y;
    CpuCounters counters;  // not part of the saved block
};

constexpr uint32_t kCpuSerializedSize = 28;

Cpu* cpu_create(void* context, CpuRead8Fn read8, CpuWrite8Fn write8);
// A zeroed record the caller allocated (of a type derived from Cpu, whose
// step has its own bus, cpu_step.h) set up as cpu_create sets up its own.
void cpu_init(Cpu* cpu, void* context, CpuRead8Fn read8, CpuWrite8Fn write8);
void cpu_reset(Cpu* cpu);
// One instruction, one interrupt entry or one idle cycle; returns CPU cycles (>= 1).
unsigned runOpcode(Cpu* cpu);
// The same instruction step when the owner has already made the opcode's
// read at PB:PC itself and got op; only for a core that is neither stopped
// nor waiting and has no interrupt to take (runOpcode would not fetch).
unsigned runOpcodeFetched(Cpu* cpu, uint8_t op);
void cpu_set_brk_diag(Cpu* cpu, bool on);
// The "[brk]" lines printed so far in this process, by every Cpu: eight at most.
extern int g_cpu_brk_reports;
void cpu_set_pea_quirk(Cpu* cpu, bool on);
void cpu_serialize(Cpu* cpu, StateStream* stream);

// Packed status byte: N V M X D I Z C from bit 7 down.
uint8_t cpu_get_p(const Cpu* cpu);
