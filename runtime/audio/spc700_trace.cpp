/*
 * Keeps the latest instructions in a ring that overwrites its oldest entry once full, and prints
 * them oldest first when a halt is reported.
 */
#include "runtime/audio/spc700_trace.h"

#include <cstdio>

SpcTrace g_spc_trace;

void spc_trace_record(uint16_t address, uint8_t opcode) {
    g_spc_trace.entries[g_spc_trace.write_pos] = SpcTraceEntry{address, opcode};
    g_spc_trace.write_pos = static_cast<uint16_t>(g_spc_trace.write_pos + 1);
    if (g_spc_trace.count < kSpcTraceEntries) g_spc_trace.count++;
}

void spc_trace_report_halt(uint16_t address, uint8_t opcode) {
    const char* name = opcode == 0xEF ? "SLEEP" : opcode == 0xFF ? "STOP" : "other";
    fprintf(stderr, "[spc] HALT at pc=%04x opcode=%02x (%s) after %u traced insns\n", address,
            opcode, name, g_spc_trace.count);
    // The oldest entry sits count places behind the write position.
    uint16_t pos = static_cast<uint16_t>(g_spc_trace.write_pos - g_spc_trace.count);
    for (uint32_t i = 0; i < g_spc_trace.count; i++) {
        // The cast wraps the sum to 16 bits, the ring's size: with write_pos 2 and count 5, pos is
        // 65533 and i = 3 reads entry 0.
        const SpcTraceEntry& e = g_spc_trace.entries[static_cast<uint16_t>(pos + i)];
        fprintf(stderr, "[spc] %04x: %02x\n", e.address, e.opcode);
    }
    g_spc_trace.count = 0;
}
