// The interpreter bridge: runs guest code in the 65816 core against the
// shared CpuState, trades control with generated functions at subroutine
// calls, and accounts bus time and APU time for what it interprets.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/exec/bridge_record.h"
#include "runtime/machine/cpu_state.h"

struct Cpu;

// How a run goes: an interrupt handler to its RTI, never cut by the
// deadline; or a scheduler slice of the main program, which the deadline,
// the spin check and the wait loop end.
enum class InterpMode : uint8_t { kPlain, kScheduler };

// Status word of a generated function whose yield unwind is in flight.
constexpr uint32_t kInterpYieldStatus = 0x40000000u;

// Resume reasons (index into the name table) and row kinds.
enum : uint8_t {
    kResumeIrqPending = 0,
    kResumeDeadline = 1,
    kResumeWaitLoopIrq = 2,
    kResumeWaitLoopDeadline = 3,
    kResumeQuiescent = 4,
    kResumeStablePoll = 5,
    kResumeJoypadWait = 6,
    kResumeNestedHandoff = 7,
    kResumeYieldFlag = 8,
    kResumeWai = 9,
    kResumeDeadlineUnwind = 10,
    kResumeYieldUnwind = 11,
    kResumeYieldPrimitive = 12,
    kResumeStepCap = 13,
    kResumeExternal = 14,
    kResumeRollback = 15,
};
enum : uint8_t {
    kResumeKindSet = 0,
    kResumeKindUnwindArm = 1,
    kResumeKindUnwindConsume = 2,
    kResumeKindRestore = 3,
};

// Control-transfer kinds of the edge ring.
enum : uint8_t {
    kEdgeBranch = 1,
    kEdgeJump = 2,
    kEdgeCall = 3,
    kEdgeReturn = 4,
    kEdgeVector = 5,
    kEdgeExternal = 6,
    kEdgeAotCall = 7,
    kEdgeEntry = 8,
};

// What snapshots carry of the bridge (584 bytes, little-endian).
struct InterpSavedState {
    uint8_t magic[4];  // "XBRG"
    uint32_t reserved;
    uint64_t pending_apu_cycles;
    uint64_t bus_write_count;
    uint64_t polled_read_count;
    uint64_t changed_poll_count;
    uint64_t insn_bus_cycles;
    uint32_t insn_bus_accesses;
    uint32_t bus_counting;
    uint32_t resume_pc;
    uint32_t wai_seen;
    uint64_t deadline;
    PollCacheEntry poll_cache[kPollCacheSlots];
};
static_assert(sizeof(InterpSavedState) == 584, "the bridge's saved state is 584 bytes");

// How a run ended. Every run leaves the context holding the core's
// registers; the resume PC is recorded wherever the program goes on.
enum InterpOutcome : int32_t {
    // The step cap, or a scheduler run whose generated callee returned
    // without a yield: the program goes on where it stopped.
    kInterpStopped = 0,
    // The run reached its end: the handler's RTI; an IRQ, deadline, WAI,
    // STP or quiescent exit; a yield unwind that leaves through it; or, in
    // the outermost plain run, a generated callee that returned past the
    // run's entry.
    kInterpFinished = 1,
    // A nested plain run whose generated callee returned above the run's
    // entry stack: the code that entered it returns too.
    kInterpReturnedPast = 3,
    // A nested plain run whose generated callee ended with a status other
    // than a return.
    kInterpCalleeEnded = 4,
};

// Run loop (one run, its modes and the hand-off).
InterpOutcome interp_bridge_enter(CpuState* state, uint32_t entry_pc, uint16_t entry_s, InterpMode mode,
                                  bool ends_at_rti);
InterpOutcome interp_bridge_run(CpuState* state, uint32_t entry_pc, uint16_t entry_s, InterpMode mode,
                                bool ends_at_rti);
// An interrupt handler up to its RTI.
InterpOutcome interp_run_handler(CpuState* state, uint16_t handler);
// The main program from resume_pc until the deadline or an exit.
InterpOutcome interp_scheduler_slice(CpuState* state, uint32_t resume_pc);
void interp_set_deadline(uint64_t deadline);
uint32_t interp_last_resume_pc();
// The interpreted instruction's PB:PC, 0 outside one or without a machine
// (for reports).
uint32_t interp_current_pc();
uint32_t interp_take_wai();
int interp_deadline_check(CpuState* state);
uint32_t interp_yield(CpuState* state, uint32_t resume_pc);
void interp_store_context(const Cpu* cpu, CpuState* state);
void interp_record_resume(uint32_t pc, uint8_t reason, uint16_t s);
// Appends one row to the resume ring (no change of interp_bridge().resume.pc).
void interp_record_resume_row(uint32_t from, uint32_t to, uint16_t s, uint8_t reason, uint8_t kind);
// After the watchdog abandoned a frame: fresh runs and unwind records, the
// CPU no longer in the interpreter.
void interp_bridge_abandon_reset();
// Console reset: that, and a fresh resume record.
void interp_bridge_reset();

// Bus callbacks and accounting.
uint8_t interp_bus_read8(CpuState* state, uint32_t address);
void interp_bus_write8(CpuState* state, uint32_t address, uint8_t value);
bool interp_bus_read16(CpuState* state, uint32_t low, uint32_t high, uint16_t* out);
bool interp_bus_write16(CpuState* state, uint32_t low, uint32_t high, uint16_t value, bool high_first);
bool interp_is_polled_address(uint32_t address);
void interp_apu_flush(CpuState* state);
void interp_save_state(InterpSavedState* out);
void interp_load_state(const InterpSavedState* in);

// Diagnostics.
void interp_record_edge(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s);
void interp_dump_recent(int n, FILE* out);
void interp_dump_edges(int n, FILE* out);
void interp_dump_resume(int n, FILE* out);
void interp_print_bail(uint32_t entry_pc, const uint32_t* head_pc, const uint8_t* head_op, int head_count,
                       const uint32_t* trace_pc, const uint8_t* trace_op, long total_steps);
// Replaces the target list with the addresses of the options' target file.
void interp_load_target_file();
int interp_compare_u32(const void* a, const void* b);
// True when the 24-bit address is in the loaded target list.
bool interp_target_listed(uint32_t address);
const char* interp_resume_reason_name(uint8_t reason);
const char* interp_edge_kind_name(uint8_t kind);
