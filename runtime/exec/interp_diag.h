// The bridge's own records of what it did (recent steps, control transfers,
// resume-PC writes) and its opt-in trace switches.
#pragma once
#include <cstdint>

struct InterpStepRow {
    uint32_t pc;
    uint32_t frame;
    uint16_t s;
    uint8_t opcode;
    uint8_t zero;
};

struct InterpEdgeRow {
    uint32_t from, to;
    uint32_t first_frame, last_frame;
    uint32_t count;
    uint16_t s;
    uint8_t kind;
    uint8_t opcode;
};

struct InterpResumeRow {
    uint32_t from, to;
    uint32_t frame;
    uint16_t s;
    uint8_t reason, kind;
    uint8_t depth, sched;
};

constexpr uint32_t kInterpStepRing = 8192;
constexpr uint32_t kInterpEdgeRing = 16384;
constexpr uint32_t kInterpResumeRing = 1024;

struct InterpRings {
    InterpStepRow steps[kInterpStepRing];
    uint64_t step_count;
    InterpEdgeRow edges[kInterpEdgeRing];
    uint64_t edge_count;
    InterpResumeRow resumes[kInterpResumeRing];
    uint64_t resume_count;
};
extern InterpRings g_interp_rings;

// Switches read from the environment once per process (wlog_state at every
// run start).
struct InterpTraceSwitches {
    bool wlog_state;
    bool ibr_watch;
    uint32_t ibr_lo, ibr_hi;
    bool ibr_frame_set;
    long ibr_frame;
    bool trace;
    bool dtrace;
    bool xce;
    bool trap_badpb;
    bool cyc_watch;
    uint32_t cyc_lo, cyc_hi;
    bool trap_yield;
    uint32_t yield_lo, yield_hi;
};
extern InterpTraceSwitches g_interp_traces;

// Reads the switches (the cached ones only the first time).
void interp_read_trace_switches();
// The kind of the edge from a step with this opcode to an unexpected PC.
uint8_t interp_edge_kind_for_opcode(uint8_t opcode);
