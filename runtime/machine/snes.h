// The machine record: everything the machine is hangs off it. It owns the
// units (made zeroed with it, kept while the process runs), holds the CPU's
// register context, the pads, the APU timing, the MSU-1, its work RAM and
// its settings, and the master clock, the beam position and the flags
// through which the CPU learns of vertical blank, timer IRQs and the
// auto-joypad read.
#pragma once
#include <cstdint>

#include "runtime/audio/msu1.h"
#include "runtime/common/frame_count.h"
#include "runtime/cpu/cpu.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/joypad.h"

struct Snes;
struct CpuRegs;
struct Apu;
struct Ppu;
struct Dma;
struct Cart;
struct InterpBridge;

constexpr uint32_t kMasterCyclesPerLine = 1364;
constexpr uint32_t kLinesPerFrame = 262;
constexpr uint32_t kMasterCyclesPerFrame = kMasterCyclesPerLine * kLinesPerFrame;  // 357,368
constexpr uint32_t kHdmaPointH = 1024;
constexpr uint32_t kVblankLine = 225;
// Vertical blank: from the start of line kVblankLine to the frame's end.
constexpr bool snes_line_in_vblank(uint32_t line) { return line >= kVblankLine; }
constexpr uint32_t kApuCyclesPerFrame = 17088;
constexpr uint32_t kAutoJoypadBusyCycles = 4224;

typedef void (*SnesCycleChargeFn)(Snes* snes, uint64_t master_cycles);
typedef void (*SnesWramWriteHook)(uint32_t address, uint8_t value, const char* tag);
// Where the program is, for the report of the first address that is not ROM
// (the running function's name, "<none>" outside any, and the interpreted
// instruction). The bridge installs it.
typedef void (*BusProgramPosition)(const char** function_name, uint32_t* interp_pc);

// The CPU's DRAM-refresh accounting: mark is the CPU clock counted up to,
// and mark - start the master cycles since the last whole line charged.
// While those are short of a line, due is the clock at which they make one
// (else 0): most catch-ups then only compare the clock and move the mark.
struct DramRefresh {
    uint64_t start;
    uint64_t mark;
    uint64_t due;
};

// The "[fps]" line's count: frames since the wall-clock second last seen.
struct FpsCount {
    int frames;
    int64_t second;
    bool seen;
};

struct Snes {
    CpuRegs* cpu;
    Apu* apu;
    Ppu* ppu;
    Dma* dma;
    Cart* cart;

    // The CPU's running registers and clocks, shared by generated code, the
    // bridge and the machine; 1 in in_interp while the bridge runs the CPU,
    // whose every access is then charged as it happens.
    CpuState cpu_state;
    CpuCounters cpu_counters;  // what the interpreter ran of the S-CPU, over every run
    InterpBridge* bridge;      // the interpreter bridge's record, made with the machine by runtime/exec
    uint32_t in_interp;
    DramRefresh dram_refresh;
    uint8_t fastrom;      // MEMSEL bit 0: FastROM timing in banks $80-$FF
    uint8_t hdmaen_last;  // last value written to $420C
    Joypad joypad;
    ApuTiming apu_timing;
    ApuConsumerWatch apu_consumer;
    ApuPortHooks apu_port_hooks;
    Msu1 msu1;
    uint8_t ram[0x20000];  // work RAM; `wram` points here unless the machine is given other memory

    // Settings and hooks; a reset keeps them. The guest clock, once on,
    // stays on; the state generation counts resets and state loads.
    bool irq_evaluation_off;
    bool catch_up_off;
    bool apu_guest_clock;
    bool audio_suppressed;
    uint32_t state_version;  // the save-state format in effect for the body
    uint64_t state_generation;
    SnesCycleChargeFn cycle_charge;
    SnesWramWriteHook wram_write_hook;
    BusProgramPosition program_position;
    bool rom_miss_reported;  // the first ROM-pointer miss was reported
    bool multitap_set_up;    // the machine's first frame set the multitap up from its switch
    FpsCount fps;

    uint16_t pad1, pad2;
    uint8_t pad_strobe;
    uint8_t pad_serial1, pad_serial2;
    uint16_t pad_latch1, pad_latch2;
    uint8_t skip_present;
    uint32_t wmdata_addr;
    uint8_t* wram;
    uint8_t nmi_flag;
    uint64_t clock;
    // Timing block (saved byte for byte, see runtime/exec/snes_state.cpp) runs from
    // hpos to rddiv.
    uint16_t hpos;
    uint16_t vpos;
    double apu_cycles_owed;
    uint8_t hirq_enabled, virq_enabled, nmi_enabled;
    uint16_t htime, vtime;
    uint8_t in_nmi;
    uint8_t irq_flag;
    uint32_t irq_count;
    uint32_t irq_silent_frames;
    uint16_t irq_silent_vtime;
    uint8_t irq_seen;
    uint32_t irq_late_count;
    uint32_t irq_late_key;
    uint16_t irq_late_line;
    uint16_t irq_late_by;
    uint32_t vtime_behind_count;
    uint16_t vtime_behind_value;
    uint16_t vtime_behind_line;
    uint8_t reserved[20];
    uint8_t vblank;
    uint8_t hdma_by_render;
    uint8_t auto_joypad_enabled;
    uint16_t auto_joypad_busy;
    uint8_t wrio_bit7;
    uint8_t wrmpya;
    uint16_t rdmpy;
    uint16_t wrdiv;
    uint16_t rddiv;
};

// The installed machine: what the recompiled-code bus, the bridge and the
// host work on.
extern Snes* g_snes;

// A machine over its own work RAM, every unit made, the settings at their
// start values.
Snes* snes_create();
void snes_machine_reset(Snes* snes, bool clear_wram);
uint32_t snes_scheduler_step(Snes* snes, uint32_t cycles);
void snes_advance(Snes* snes, uint32_t cycles);
void snes_catch_up(Snes* snes, uint64_t target);
void snes_charge_cycles(Snes* snes, uint64_t cycles);
uint32_t snes_cycles_to_irq(const Snes* snes);
uint32_t snes_cycles_to_line(const Snes* snes, uint32_t line);
void snes_apu_catchup(Snes* snes);
void snes_beam_position(int16_t* v, int16_t* h);

void snes_dram_refresh_catchup();
void snes_dram_refresh_mark();
void snes_dram_refresh_get(uint64_t* remainder, uint64_t* mark);
void snes_dram_refresh_set(uint64_t remainder, uint64_t mark);

void snes_set_scheduler_hdma(Snes* snes, bool on);
void snes_set_irq_evaluation(Snes* snes, bool on);
void snes_set_cycle_charge(Snes* snes, SnesCycleChargeFn fn);
void snes_set_write_hook(Snes* snes, SnesWramWriteHook hook);

// The save-state format version in effect for the machine body, which the
// units' serialisers follow. Version 11 adds the CPU position block and the
// picture unit's port state, version 12 the raster journal, version 13 the
// CX4's block, version 14 the SA-1's lead over the master clock in place of
// its absolute stamp.
constexpr uint32_t kStateVersionCurrent = 14;
constexpr uint32_t kStateVersionOldest = 5;
uint32_t snes_state_version_get();
// 0 selects the current version.
void snes_set_state_version(uint32_t version);
