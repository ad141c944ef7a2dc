// Filling the bridge's own records of what it did (recent steps, control
// transfers, resume-PC writes); the rings live in the bridge record.
#pragma once
#include <cstdint>

#include "runtime/common/frame_count.h"
#include "runtime/exec/interp_bridge.h"

// The kind of the edge from a step with this opcode to an unexpected PC.
constexpr uint8_t interp_edge_kind_of(uint8_t op) {
    switch (op) {
        case 0x00: case 0x02: return kEdgeVector;
        case 0x10: case 0x30: case 0x50: case 0x70: case 0x80: case 0x82:
        case 0x90: case 0xB0: case 0xD0: case 0xF0: return kEdgeBranch;
        case 0x20: case 0x22: case 0xFC: return kEdgeCall;
        case 0x40: case 0x60: case 0x6B: return kEdgeReturn;
        case 0x4C: case 0x5C: case 0x6C: case 0x7C: case 0xDC: return kEdgeJump;
        default: return kEdgeExternal;
    }
}

struct InterpEdgeKinds {
    uint8_t by_opcode[256];
};

constexpr InterpEdgeKinds interp_make_edge_kinds() {
    InterpEdgeKinds t{};
    for (int op = 0; op < 256; op++) t.by_opcode[op] = interp_edge_kind_of((uint8_t)op);
    return t;
}
inline constexpr InterpEdgeKinds kInterpEdgeKinds = interp_make_edge_kinds();

inline uint8_t interp_edge_kind_for_opcode(uint8_t op) { return kInterpEdgeKinds.by_opcode[op]; }

// One step row; on the per-instruction path, hence inline.
inline void interp_record_step(InterpRings& r, uint32_t pc, uint16_t s, uint8_t opcode) {
    InterpStepRow& row = r.steps[r.step_count % kInterpStepRing];
    row.pc = pc;
    row.frame = g_frame_counter;
    row.s = s;
    row.opcode = opcode;
    row.zero = 0;
    r.step_count++;
}

// interp_record_edge for a step's edge. A loop repeats one transfer on
// every pass, so the newest rows mostly hold it already; they are the first
// ones the search of interp_record_edge looks at (newest first), so a match
// there is the row it would find.
inline bool interp_edge_row_repeats(InterpEdgeRow& row, uint32_t from, uint32_t to, uint8_t kind) {
    if (row.from != from || row.to != to || row.kind != kind) return false;
    row.count++;
    row.last_frame = g_frame_counter;
    return true;
}

inline void interp_record_step_edge(InterpRings& r, uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode,
                                    uint16_t s) {
    uint64_t n = r.edge_count;
    if (n >= 1 && interp_edge_row_repeats(r.edges[(n - 1) % kInterpEdgeRing], from, to, kind)) return;
    if (n >= 2 && interp_edge_row_repeats(r.edges[(n - 2) % kInterpEdgeRing], from, to, kind)) return;
    interp_record_edge(from, to, kind, opcode, s);
}

struct Cpu;
struct CpuState;

// TESSERA_INTERP_PCTRACE: before a step, the line of every Nth step and,
// for the first steps after a run's start or progress, the pre-step line;
// after it, the post-step line.
void interp_pctrace_before(long every, long step, uint32_t pc, uint8_t opcode);
void interp_pctrace_after(long step, uint32_t cycles, uint8_t pb, uint16_t pc);
constexpr long kInterpPctraceFirstSteps = 4;

// TESSERA_C2WATCH: one line for a step in its window, at most 3,000.
constexpr uint32_t kC2WatchFirst = 0xC2FC40, kC2WatchLast = 0xC2FF00;
void interp_c2watch_line(CpuState* state, const Cpu& cpu, uint32_t pc);

// TESSERA_YIELD_STACK_DIAG: a line at each consumed yield.
void interp_yield_stack_diag(uint32_t bounce_target, uint16_t sp_pre, uint16_t sp_unwind, uint32_t resume_pc);
