// The bridge record: everything the interpreter bridge and the frame driver
// keep between runs, in one place. Its parts are grouped by how long they
// live: abandoning a frame gives fresh `runs` and `unwind`; a console reset
// also a fresh `resume` and `frame`; the bus counters, the rings and the
// registrations last for the process.
#pragma once
#include <cstdint>

#include "runtime/exec/interp_replay.h"
#include "runtime/exec/wait_loop.h"
#include "runtime/machine/snes.h"

// The runs in flight: their nesting, the entry of the innermost one, the
// slice's deadline and whether an instruction's accesses are being charged.
struct BridgeRuns {
    uint64_t deadline;
    int32_t interp_depth;
    int32_t sched_depth;
    int32_t bounce_owner_depth;
    uint32_t interp_pc;
    uint16_t entry_s;
    uint32_t entry_s_valid;
    uint32_t run_sched;
    uint32_t bus_counting;
};

// The yield unwind in flight and the deadline that a generated function saw.
struct BridgeUnwind {
    uint32_t armed;
    int32_t owner;
    uint32_t by_deadline;
    uint32_t deadline_fired;
};

// Where the interpreted program goes on; a console reset forgets it.
struct BridgeResume {
    uint32_t pc;
    uint32_t wai_seen;
    uint32_t yield_pc;
};

struct PollCacheEntry {
    uint32_t address;
    uint8_t value;
    uint8_t valid;
    uint8_t reserved[2];
};
static_assert(sizeof(PollCacheEntry) == 8, "poll cache entries are saved as 8 bytes");
constexpr int kPollCacheSlots = 64;

// Bus accounting: the running instruction's charge, and the counters by
// which a waiting program is recognised (snapshots carry them).
struct BridgeBus {
    uint64_t insn_cycles;
    uint32_t insn_accesses;
    uint64_t write_count;
    uint64_t polled_read_count;
    uint64_t polled_read8_count;
    uint64_t changed_poll_count;
    uint64_t nonrom_read_count;
    uint64_t decoded_read_count;  // reads of anything but plain ROM (not saved)
    PollCacheEntry poll_cache[kPollCacheSlots];
    uint64_t pending_apu_cycles;
    // The last 8-bit read of the decode, for the slice recorder (not saved);
    // a word read leaves kInterpNoAddress.
    uint32_t decoded_address;
    uint8_t decoded_value;
};

// The main program's registers as they stood at its resume PC.
struct FrameRegisters {
    uint16_t A, X, Y, S, D;
    uint8_t DB, PB, P;
    uint8_t m, x, e, n, v, z, c, i, d;
    bool kept;
};

// The frame driver's hold on the main program: where it resumes (24-bit
// PB:PC, 0 before the first frame), whether it waits in WAI, and the
// registers that go with the resume PC, kept before each slice and each
// interrupt entry.
struct FramePosition {
    uint32_t resume_pc;
    uint8_t wai_wait;
    FrameRegisters registers;
};

// The bridge's own records of what it did: recent steps, control transfers
// and resume-PC writes.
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

// What lasts for the process besides: the lines each limited report has
// printed, and the coverage steps towards the next periodic tick.
struct BridgeTallies {
    int step_cap_reports;
    bool cap_pc_reported;
    uint32_t last_cap_pc;
    int contained_bails;
    int deadline_fired_lines;
    int deadline_suppressed_lines;
    int c2watch_lines;
    int low_exec_lines;
    int cop_lines;
    int apu_read_lines;
    bool apu_read_seen;
    uint16_t apu_last_read;
    uint32_t apu_port_lines;
    uint32_t covered_steps;
};

// Names of interpreter frames on the call stack, one slot per entry PC.
struct BridgeName {
    char text[20];
    uint32_t pc;
    bool used;
};
constexpr uint32_t kBridgeNameSlots = 4096;

// Whether the registered wait loop's code is the one described (0 until
// the first look, which decides it for the registration).
enum : uint8_t { kWaitLoopUnchecked = 0, kWaitLoopMismatch = 1, kWaitLoopMatch = 2 };

// Zero throughout when made.
struct InterpBridge {
    BridgeRuns runs;
    BridgeUnwind unwind;
    BridgeResume resume;
    FramePosition frame;
    BridgeBus bus;
    uint8_t wait_loop_signature;  // of the title's registered loop
    BridgeName names[kBridgeNameSlots];
    InterpRings rings;
    BridgeTallies tallies;
    SliceReplay replay;  // forgotten on a console reset and a wait-loop registration
};

// The installed machine's bridge record.
inline InterpBridge& interp_bridge() { return *g_snes->bridge; }
// A record for a new machine, zero throughout.
InterpBridge* interp_bridge_create();
