// The bridge's per-instruction paths, inline for the run loop: the 8-bit
// read of plain ROM (every opcode and most operand fetches) and the time
// accounting after each instruction.
#pragma once
#include <cstdint>

#include "runtime/common/runtime_options.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dram_refresh.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/recomp_bus_decode.h"
#include "runtime/machine/scheduler.h"
#include "runtime/machine/snes.h"

// Everything but plain ROM (interp_bus.cpp).
uint8_t interp_bus_read8_decoded(CpuState* state, uint32_t address);

// Plain ROM at the address: the bus's own work of a read done (open bus,
// the cartridge's last access) and the byte's place returned, else null.
__attribute__((always_inline)) inline const uint8_t* interp_read_plain_rom(CpuState* state, uint32_t address) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t offset = (uint16_t)address;
    const uint8_t* rom = bus_plain_rom(bank, offset);
    if (!rom) return nullptr;
    cart_note_access(bus_cart(), bank, offset);
    state->open_bus = *rom;
    return rom;
}

__attribute__((always_inline)) inline uint8_t interp_bus_read8_inline(CpuState* state, uint32_t address) {
    address &= 0xFFFFFF;
    // Plain ROM: never polled, never a non-ROM read, never an APU port;
    // what remains is the charge and the bus's own work.
    const uint8_t* rom = interp_read_plain_rom(state, address);
    if (!rom) return interp_bus_read8_decoded(state, address);
    InterpBridge& bridge = interp_bridge();
    if (bridge.runs.bus_counting) {
        bridge.bus.insn_accesses++;
        bridge.bus.insn_cycles += bus_rom_access_cycles((uint8_t)(address >> 16));
    }
    return *rom;
}

// A CPU cycle without a bus access takes 6 master cycles.
constexpr uint64_t kIdleCycleMasterCycles = 6;

// The master cycles of an instruction of cost CPU cycles whose accesses
// took bus_cycles.
inline uint64_t interp_step_master_cycles(uint32_t cost, uint32_t accesses, uint64_t bus_cycles) {
    const uint64_t idle = cost > accesses ? (uint64_t)(cost - accesses) * kIdleCycleMasterCycles : 0;
    return bus_cycles + idle;
}

// Whether the S-CPU's steps add nothing to the APU's pending cycles: on an
// SA-1 board once the frames have begun, unless the guest's clock drives
// the APU.
inline bool interp_apu_owes_nothing(const Snes* snes, const Cart* cart) {
    return !snes->apu_guest_clock && snes->apu_timing.frames_started && cart && cart->cartType == kCartSa1 && cart->sa1;
}

// Time after interpreted instructions that cost cycles CPU cycles and took
// delta master cycles, on the installed machine: the clocks, the DRAM
// refresh, the beam and the coprocessors brought to the new time, the APU's
// pending cycles.
__attribute__((always_inline)) inline void interp_account_time(InterpBridge& bridge, CpuState* state, uint64_t cycles,
                                                               uint64_t delta) {
    state->cpu_cycles += cycles;
    state->master_clock += delta;
    // The state is the machine's (the bridge runs on no other): the clock
    // stays in hand until a catch-up's full way moves it.
    Snes* snes = g_snes;
    uint64_t clock = snes_dram_refresh_catchup_at(snes, state->master_clock);
    state->insn_clock = clock;
    Cart* cart = snes->cart;
    if (!snes->catch_up_off && !snes_catch_up_within_line(snes, clock)) {
        snes_catch_up(snes, clock);
        clock = state->master_clock;
    }
    cart_sync(cart, clock);
    if (interp_apu_owes_nothing(snes, cart)) return;
    BridgeBus& bus = bridge.bus;
    bus.pending_apu_cycles += delta;
    if (bus.pending_apu_cycles >= g_runtime_options.apu_flush_threshold) interp_apu_flush(state);
}

// Time after one interpreted instruction of the given cost (CPU cycles).
__attribute__((always_inline)) inline void interp_account_step_inline(InterpBridge& bridge, CpuState* state,
                                                                       uint32_t cost) {
    if (cost < 1) cost = 1;
    const BridgeBus& bus = bridge.bus;
    interp_account_time(bridge, state, cost, interp_step_master_cycles(cost, bus.insn_accesses, bus.insn_cycles));
}
