// Opt-in record of the SPC700's recent instructions (TESSERA_SPC_TRACE),
// dumped to standard error when the core halts.
#pragma once
#include <cstdint>

constexpr uint32_t kSpcTraceEntries = 65536;

struct SpcTraceEntry {
    uint16_t address;
    uint8_t opcode;
};

struct SpcTrace {
    SpcTraceEntry entries[kSpcTraceEntries];
    uint16_t write_pos;   // wraps
    uint32_t count;       // stops at kSpcTraceEntries
};

extern SpcTrace g_spc_trace;

void spc_trace_record(uint16_t address, uint8_t opcode);
// Writes the halt report and restarts the count (the write position stays).
void spc_trace_report_halt(uint16_t address, uint8_t opcode);
