// Written as the code generator writes every generated function: name and
// call stack, deadline check, entry frame, watchdog, deadline check, body,
// leave. Both stubs' dispatch is unresolved, so they end by abandoning.
#include "title/vector_functions.h"

#include "runtime/exec/abandon_tracker.h"
#include "runtime/exec/callstack.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/watchdog.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/recomp_bus.h"

static inline uint32_t vector_stub(CpuState* s, const char* name, uint16_t offset) {
    g_callstack.current_name = name;
    callstack_push(name);
    uint32_t resume = static_cast<uint32_t>(s->PB) << 16 | offset;
    if (interp_deadline_check(s)) {
        callstack_pop_yield();
        return interp_yield(s, resume);
    }
    uint16_t entry_s = s->S;
    uint8_t frame = s->host_return_valid;
    if (callstack_take_return_handshake(&entry_s, &frame)) s->host_return_valid = frame;
    if (frame == 2 || frame == 3)
        for (int i = 1; i <= frame; i++) bus_read8(s, 0, static_cast<uint16_t>(entry_s + i));
    WatchdogCheck();
    if (interp_deadline_check(s)) {
        callstack_pop_yield();
        return interp_yield(s, resume);
    }
    // The stub's one instruction (a 4-cycle jump through the vector).
    s->insn_clock = s->master_clock;
    s->cpu_cycles += 4;
    s->master_clock += (g_snes->fastrom && s->PB >= 0x80) ? 24 : 32;
    uint32_t status = abandon_balanced(s, offset, entry_s, frame);
    callstack_pop_normal();
    return status;
}

uint32_t I_NMI_M0X0(CpuState* s) { return vector_stub(s, "I_NMI_M0X0", kNmiStubOffset); }
uint32_t I_NMI_M0X1(CpuState* s) { return vector_stub(s, "I_NMI_M0X1", kNmiStubOffset); }
uint32_t I_NMI_M1X0(CpuState* s) { return vector_stub(s, "I_NMI_M1X0", kNmiStubOffset); }
uint32_t I_NMI_M1X1(CpuState* s) { return vector_stub(s, "I_NMI_M1X1", kNmiStubOffset); }
uint32_t I_IRQ_M0X0(CpuState* s) { return vector_stub(s, "I_IRQ_M0X0", kIrqStubOffset); }
uint32_t I_IRQ_M0X1(CpuState* s) { return vector_stub(s, "I_IRQ_M0X1", kIrqStubOffset); }
uint32_t I_IRQ_M1X0(CpuState* s) { return vector_stub(s, "I_IRQ_M1X0", kIrqStubOffset); }
uint32_t I_IRQ_M1X1(CpuState* s) { return vector_stub(s, "I_IRQ_M1X1", kIrqStubOffset); }
