// The bridge's run loop: one run of the interpreter core over the shared
// CpuState, in plain mode (an interrupt handler up to its RTI) or scheduler
// mode (the main program until a deadline or an exit), with the hand-off to
// generated functions at subroutine calls and the yield protocol.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common/frame_count.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/callstack.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_diag.h"
#include "runtime/exec/interp_replay.h"
#include "runtime/exec/interp_run_state.h"
#include "runtime/exec/interp_step_path.h"
#include "runtime/hooks.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dram_refresh.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes.h"

InterpBridge g_bridge;

// ---- Names of interpreter frames on the call stack ----

static const char* bridge_name(uint32_t pc) {
    for (uint32_t i = 0; i < kBridgeNameSlots; i++) {
        BridgeName& slot = g_bridge.names[(i - 1615u * pc) & (kBridgeNameSlots - 1)];
        if (!slot.used) {
            slot.used = true;
            slot.pc = pc;
            snprintf(slot.text, sizeof slot.text, "interp@$%06X", pc);
            return slot.text;
        }
        if (slot.pc == pc) return slot.text;
    }
    return "interp@(table full)";
}

// ---- Small operations ----

void interp_set_deadline(uint64_t deadline) { g_bridge.runs.deadline = deadline; }
uint32_t interp_last_resume_pc() { return g_bridge.resume.pc; }

uint32_t interp_take_wai() {
    uint32_t seen = g_bridge.resume.wai_seen;
    g_bridge.resume.wai_seen = 0;
    return seen;
}

void interp_record_resume(uint32_t pc, uint8_t reason, uint16_t s) {
    pc &= 0xFFFFFF;
    interp_record_resume_row(g_bridge.resume.pc & 0xFFFFFF, pc, s, reason, kResumeKindSet);
    g_bridge.resume.pc = pc;
}

static void clear_unwind() { g_bridge.unwind = BridgeUnwind{}; }

void interp_bridge_abandon_reset() {
    g_snes->in_interp = 0;
    g_bridge.runs = BridgeRuns{};
    clear_unwind();
}

void interp_bridge_reset() {
    interp_bridge_abandon_reset();
    interp_replay_forget(&g_bridge.replay);
    g_bridge.resume = BridgeResume{};
}

// ---- Register transfer between the core and the context ----

// P from the flag bytes C Z V N I D X M, which lie in this order in the Cpu
// and hold 0 or 1: one multiply moves each byte's bit to its place in P (N
// bit 7, V 6, M 5, X 4, D 3, I 2, Z 1, C 0) in the top byte; the partial
// products below it land on distinct bits, so nothing carries into it.
static_assert(offsetof(Cpu, flag_m) == offsetof(Cpu, flag_c) + 7, "C..M lie packed in the Cpu");
static inline uint8_t pack_p(const Cpu* c) {
    constexpr uint64_t kGather = 1ull << 56 | 1ull << 49 | 1ull << 46 | 1ull << 39 | 1ull << 26 | 1ull << 19 |
                                 1ull << 12 | 1ull << 5;
    uint64_t flags;
    memcpy(&flags, &c->flag_c, sizeof flags);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    flags = __builtin_bswap64(flags);
#endif
    return (uint8_t)((flags * kGather) >> 56);
}

static inline void store_context(const Cpu* cpu, CpuState* state) {
    state->A = cpu->A;
    state->X = cpu->X;
    state->Y = cpu->Y;
    state->S = cpu->S;
    state->D = cpu->D;
    state->DB = cpu->DB;
    state->PB = cpu->PB;
    state->flag_c = cpu->flag_c;
    state->flag_z = cpu->flag_z;
    state->flag_v = cpu->flag_v;
    state->flag_n = cpu->flag_n;
    state->flag_i = cpu->flag_i;
    state->flag_d = cpu->flag_d;
    state->flag_m = cpu->flag_m;
    state->flag_x = cpu->flag_x;
    state->flag_e = cpu->flag_e;
    state->P = pack_p(cpu);
}

void interp_store_context(const Cpu* cpu, CpuState* state) { store_context(cpu, state); }

void interp_load_registers(Cpu* cpu, const CpuState* state) {
    cpu->A = state->A;
    cpu->X = state->X;
    cpu->Y = state->Y;
    cpu->S = state->S;
    cpu->D = state->D;
    cpu->DB = state->DB;
    cpu->flag_c = state->flag_c ? 1 : 0;
    cpu->flag_z = state->flag_z ? 1 : 0;
    cpu->flag_v = state->flag_v ? 1 : 0;
    cpu->flag_n = state->flag_n ? 1 : 0;
    cpu->flag_i = state->flag_i ? 1 : 0;
    cpu->flag_d = state->flag_d ? 1 : 0;
    cpu->flag_m = state->flag_m ? 1 : 0;
    cpu->flag_x = state->flag_x ? 1 : 0;
    cpu->flag_e = state->flag_e ? 1 : 0;
}

void interp_finish_exit(InterpRun* run) {
    interp_store_context(&run->cpu, run->state);
    interp_apu_flush(run->state);
}

// ---- Core callbacks ----

static uint8_t cb_read8(void* ctx, uint32_t address) {
    return interp_bus_read8_inline(static_cast<CpuState*>(ctx), address);
}
static void cb_write8(void* ctx, uint32_t address, uint8_t value) {
    interp_bus_write8(static_cast<CpuState*>(ctx), address, value);
}
static bool cb_read16(void* ctx, uint32_t low, uint32_t high, uint16_t* out) {
    return interp_bus_read16(static_cast<CpuState*>(ctx), low, high, out);
}
static bool cb_write16(void* ctx, uint32_t low, uint32_t high, uint16_t value, bool high_first) {
    return interp_bus_write16(static_cast<CpuState*>(ctx), low, high, value, high_first);
}

// ---- Instruction lengths for the expected next PC ----

// Lengths with 8-bit immediates.
static constexpr uint8_t opcode_length(uint8_t op) {
    constexpr uint8_t kCol0[16] = {2, 2, 3, 2, 1, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    constexpr uint8_t kCol2[16] = {2, 2, 4, 2, 2, 2, 3, 2, 3, 2, 2, 2, 2, 2, 2, 2};
    constexpr uint8_t kCol4[16] = {2, 2, 2, 2, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3};
    int row = op >> 4;
    switch (op & 15) {
        case 0x0: return kCol0[row];
        case 0x2: return kCol2[row];
        case 0x4: return kCol4[row];
        case 0x8: case 0xA: case 0xB: return 1;
        case 0x9: return (row & 1) ? 3 : 2;
        case 0xC: case 0xD: case 0xE: return 3;
        case 0xF: return 4;
        default: return 2;
    }
}

// Lengths by M << 1 | X and opcode: the accumulator immediates take a byte
// more with M clear, the index immediates with X clear.
struct OpcodeLengths {
    uint8_t by_width[4][256];
};

static constexpr OpcodeLengths make_opcode_lengths() {
    OpcodeLengths t{};
    for (int width = 0; width < 4; width++) {
        bool m = width & 2, x = width & 1;
        for (int op = 0; op < 256; op++) {
            int length = opcode_length((uint8_t)op);
            if ((op & 0x1F) == 0x09 && !m) length++;
            if ((op == 0xA0 || op == 0xA2 || op == 0xC0 || op == 0xE0) && !x) length++;
            t.by_width[width][op] = (uint8_t)length;
        }
    }
    return t;
}
static constexpr OpcodeLengths kOpcodeLengths = make_opcode_lengths();

// The core keeps M and X at 0 or 1.
static inline uint32_t expected_next(uint32_t pc, uint8_t op, const Cpu* cpu) {
    uint32_t length = kOpcodeLengths.by_width[cpu->flag_m << 1 | cpu->flag_x][op];
    return (pc & 0xFF0000) | ((pc + length) & 0xFFFF);
}

// ---- Opcodes the run acts on after their step ----

enum : uint8_t { kActCall = 1, kActIndirectJump = 2, kActRti = 4 };

struct StepActions {
    uint8_t by_opcode[256];
};

static constexpr StepActions make_step_actions() {
    StepActions t{};
    t.by_opcode[0x20] = t.by_opcode[0x22] = t.by_opcode[0xFC] = kActCall;
    t.by_opcode[0x6C] = t.by_opcode[0x7C] = t.by_opcode[0xDC] = kActIndirectJump;
    t.by_opcode[0x40] = kActRti;
    return t;
}
static constexpr StepActions kStepActions = make_step_actions();

// ---- Coverage reports ----

static uint8_t mode_byte(const CpuState* state) {
    return (uint8_t)((state->flag_e ? 4 : 0) | (state->flag_m ? 2 : 0) | (state->flag_x ? 1 : 0));
}

static void report_gap(const CpuState* state, uint32_t site, uint32_t target, int kind) {
    if (g_coverage_enabled) g_hooks.coverage.note_gap(site, target, mode_byte(state), kind);
}

// ---- Exits ----

static int32_t exit_with_resume(InterpRun* run, uint32_t pc, uint8_t reason) {
    interp_record_resume(pc, reason, run->cpu.S);
    interp_finish_exit(run);
    return 1;
}

static uint32_t core_pc(const Cpu* cpu) { return (uint32_t)cpu->PB << 16 | cpu->PC; }

static int32_t step_cap_exit(InterpRun* run, uint32_t pc) {
    static int reports = 0;
    static uint32_t last_cap_pc = 0xFFFFFFFF;
    Cpu& cpu = run->cpu;
    uint8_t op = interp_bus_read8(run->state, pc);
    if (reports < 32) {
        reports++;
        uint8_t flag = run->mode != kInterpModePlain ? bus_read8(run->state, 0, 0) : 0;
        fprintf(stderr, "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X flag=$%02X\n",
                run->entry_pc, pc, op, cpu.flag_m, cpu.flag_x, cpu.DB, cpu.S, cpu.A, flag);
        fprintf(stderr, "[interp_cap] head:");
        for (int i = 0; i < run->head_count; i++) fprintf(stderr, " $%06X/%02X", run->head_pc[i], run->head_op[i]);
        fprintf(stderr, "\n[interp_cap] edges:");
        const InterpRings& r = g_bridge.rings;
        uint64_t n = r.edge_count < 8 ? r.edge_count : 8;
        for (uint64_t i = r.edge_count - n; i < r.edge_count; i++) {
            const InterpEdgeRow& e = r.edges[i % kInterpEdgeRing];
            fprintf(stderr, " $%06X>$%06X(%s x%u)", e.from, e.to, interp_edge_kind_name(e.kind), e.count);
        }
        fprintf(stderr, "\n");
    }
    if (g_runtime_options.interp_trace) {
        interp_print_bail(run->entry_pc, run->head_pc, run->head_op, run->head_count, run->trace_pc, run->trace_op,
                          run->trace_total);
        interp_dump_edges(64, stderr);
        interp_dump_resume(32, stderr);
    }
    // The program goes on where the cap stopped it, with the registers it
    // had there; a handler's cap too, or its registers would come back at
    // the interrupted PC.
    interp_record_resume(pc, kResumeStepCap, cpu.S);
    interp_finish_exit(run);
    if (pc != last_cap_pc) {
        last_cap_pc = pc;
        fprintf(stderr, "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X sp=$%04X\n", pc, op,
                cpu.flag_m, cpu.flag_x, cpu.DB, cpu.A, cpu.X, cpu.Y, cpu.S);
        if (op == 0xCD) {
            uint16_t operand = (uint16_t)(bus_read8(run->state, (uint8_t)(pc >> 16), (uint16_t)(pc + 1)) |
                                          bus_read8(run->state, (uint8_t)(pc >> 16), (uint16_t)(pc + 2)) << 8);
            fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", operand, bus_read8(run->state, cpu.DB, operand));
        }
    }
    return 0;
}

// ---- The bounce into generated code ----

enum BounceResult { kBounceContinue, kBounceReturn };

static BounceResult bounce(InterpRun* run, uint32_t site, uint8_t op, int32_t* status) {
    Cpu& cpu = run->cpu;
    CpuState* state = run->state;
    uint32_t target = core_pc(&cpu);
    bool plain = run->mode == kInterpModePlain;
    interp_store_context(&cpu, state);

    bool call = false;
    if (plain || g_runtime_options.lle_bounce) {
        const RuntimeOptions& o = g_runtime_options;
        bool excluded = (o.interp_target_set && (target & 0x7FFFFF) == (o.interp_target & 0x7FFFFF)) ||
                        interp_target_listed(target);
        bool has = aot_has_entry(state, target);
        if (excluded) {
            if (!has) report_gap(state, site, target, 3);
            if (run->watched)
                fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", op, site, target,
                        cpu.S);
            return kBounceContinue;
        }
        if (!has) {
            report_gap(state, site, target, 3);
            if (run->watched)
                fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", op, site, target,
                        cpu.S);
            return kBounceContinue;
        }
        call = true;
    } else if (!aot_has_entry(state, target)) {
        report_gap(state, site, target, 3);
    }
    if (!call) return kBounceContinue;

    if (g_bridge.bus.pending_apu_cycles >= g_runtime_options.apu_flush_threshold) interp_apu_flush(state);
    int32_t saved_owner = g_bridge.runs.bounce_owner_depth;
    uint32_t saved_in_interp = g_snes->in_interp;
    g_bridge.runs.bounce_owner_depth = g_bridge.runs.interp_depth;
    g_snes->in_interp = 0;
    g_bridge.unwind.deadline_fired = 0;
    interp_record_edge(site, target, kEdgeAotCall, op, cpu.S);
    g_bridge.runs.interp_pc = 0;
    uint16_t sp_pre = state->S;
    uint32_t result = aot_call(state, target, op == 0x22 ? 3 : 2);
    g_snes->in_interp = saved_in_interp;
    g_bridge.runs.bounce_owner_depth = saved_owner;
    interp_load_registers(&cpu, state);
    if (run->watched)
        fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n", op, site,
                target, sp_pre, (int)result, state->S);

    uint32_t length = op == 0x22 ? 4 : 3;
    uint32_t continuation = (site + length + aot_inline_bytes(target)) & 0xFFFFFF;
    int32_t depth = g_bridge.runs.interp_depth;

    if (result == 0) {
        cpu.PB = (uint8_t)(continuation >> 16);
        cpu.PC = (uint16_t)continuation;
        return kBounceContinue;
    }
    if (!g_bridge.unwind.armed) {
        if (result == 1) {
            uint16_t above = (uint16_t)(cpu.S - run->entry_s);
            if (plain && above >= 1 && above <= 32767) {
                interp_store_context(&cpu, state);
                *status = depth == 1 ? 1 : 3;
                return kBounceReturn;
            }
            cpu.PB = (uint8_t)(continuation >> 16);
            cpu.PC = (uint16_t)continuation;
            return kBounceContinue;
        }
        if (!plain) {
            static int bails = 0;
            if (bails < 8) {
                bails++;
                fprintf(stderr,
                        "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d target=$%06X frame=%d site=$%06X "
                        "sp_pre=$%04X sp=$%04X s_enter=$%04X - contained bail\n",
                        (int)result, target, (int)g_frame_counter, site, sp_pre, state->S, run->entry_s);
            }
            interp_finish_exit(run);
            *status = 0;
            return kBounceReturn;
        }
        interp_store_context(&cpu, state);
        *status = depth == 1 ? 1 : (int32_t)(result + 2);
        return kBounceReturn;
    }
    if (g_bridge.unwind.by_deadline) {
        if (!plain) {
            interp_record_resume_row(g_bridge.resume.pc & 0xFFFFFF, g_bridge.resume.yield_pc, cpu.S,
                                     kResumeDeadlineUnwind, kResumeKindSet);
            g_bridge.resume.pc = g_bridge.resume.yield_pc;
            clear_unwind();
        }
        interp_finish_exit(run);
        *status = 1;
        return kBounceReturn;
    }
    if (g_bridge.unwind.owner != depth) {
        interp_store_context(&cpu, state);
        *status = 1;
        return kBounceReturn;
    }
    uint32_t yield_pc = g_bridge.resume.yield_pc;
    interp_record_resume_row(site, yield_pc, cpu.S, kResumeYieldUnwind, kResumeKindUnwindConsume);
    clear_unwind();
    interp_record_edge(site, yield_pc, kEdgeExternal, op, cpu.S);
    interp_yield_stack_diag(target, sp_pre, cpu.S, yield_pc);
    if (run->watched)
        fprintf(stderr, "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n", yield_pc, cpu.S,
                yield_pc, g_bridge.runs.sched_depth, g_bridge.runs.interp_depth);
    cpu.PB = (uint8_t)(yield_pc >> 16);
    cpu.PC = (uint16_t)yield_pc;
    return kBounceContinue;
}

// ---- Step diagnostics ----

static inline void step_rows(InterpRun* run, uint32_t pc, uint8_t op) {
    uint16_t sp = run->cpu.S;
    interp_record_step(pc, sp, op);
    if (run->have_prev && pc != run->expected_pc)
        interp_record_step_edge(run->prev_pc, pc, interp_edge_kind_for_opcode(run->prev_op), run->prev_op, sp);
    if (run->head_count < 8) {
        run->head_pc[run->head_count] = pc;
        run->head_op[run->head_count] = op;
        run->head_count++;
    }
}

// The opt-in traces before a step (trace ring, bad-PB trap, XCE, step and
// $C2 window lines).
static void step_traces(InterpRun* run, uint32_t pc, uint8_t op) {
    Cpu& cpu = run->cpu;
    const RuntimeOptions& t = g_runtime_options;
    if (t.interp_pctrace) interp_pctrace_before(t.interp_pctrace, run->steps, pc, op);
    if (t.c2_watch && pc >= kC2WatchFirst && pc <= kC2WatchLast) interp_c2watch_line(run->state, cpu, pc);
    if (t.interp_trace) {
        run->trace_pc[run->trace_total & 255] = pc;
        run->trace_op[run->trace_total & 255] = op;
        run->trace_total++;
    }
    if (t.trap_badpb && ((cpu.PB >= 0x40 && cpu.PB <= 0x7D) || cpu.PB >= 0xC0)) {
        fprintf(stderr, "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d sp=$%04X \xE2\x80\x94 corrupted control transfer\n",
                cpu.PB, pc, op, (int)g_frame_counter, cpu.S);
        interp_print_bail(run->entry_pc, run->head_pc, run->head_op, run->head_count, t.interp_trace ? run->trace_pc : nullptr,
                          run->trace_op, t.interp_trace ? run->trace_total : 0);
        interp_dump_recent(512, stderr);
        fflush(stderr);
        exit(43);
    }
    if (t.xce_trace && op == 0xFB)
        fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", (int)g_frame_counter, pc, cpu.flag_e, cpu.flag_c, cpu.S);
}

// ---- One core step (the run loop's and a replayed slice's live steps) ----

// The opcode at pc. An opcode in plain ROM is read once: *fetched says the
// core then steps from it, with the read charged as its own fetch would be.
static inline __attribute__((always_inline)) uint8_t fetch_opcode(const Cpu& cpu, CpuState* state, uint32_t pc,
                                                                   bool* fetched) {
    const uint8_t* rom_op = interp_read_plain_rom(state, pc);
    *fetched = rom_op && !(cpu.stopped | cpu.waiting | cpu.nmi | cpu.irq);
    return rom_op ? *rom_op : interp_bus_read8_decoded(state, pc);
}

// Runs the core's instruction at pc with the bus counting its accesses;
// its cost in CPU cycles, at least 1.
static inline __attribute__((always_inline)) uint32_t execute_step(Cpu* cpu, CpuState* state, uint32_t pc, uint8_t op,
                                                                    bool fetched) {
    g_bridge.bus.insn_cycles = fetched ? bus_rom_access_cycles(cpu->PB) : 0;
    g_bridge.bus.insn_accesses = fetched ? 1 : 0;
    g_bridge.runs.bus_counting = 1;
    g_bridge.runs.interp_pc = pc;
    state->insn_clock = state->master_clock;
    uint32_t cost = fetched ? runOpcodeFetched(cpu, op) : runOpcode(cpu);
    g_bridge.runs.bus_counting = 0;
    return cost < 1 ? 1 : cost;
}

// A write or a changed poll since the last step is progress: the APU is
// brought up to date and the step count starts again.
static inline __attribute__((always_inline)) bool note_progress(InterpRun* run, CpuState* state) {
    if (g_bridge.bus.write_count == run->write_mark && g_bridge.bus.changed_poll_count == run->poll_mark) return false;
    run->write_mark = g_bridge.bus.write_count;
    run->poll_mark = g_bridge.bus.changed_poll_count;
    interp_apu_flush(state);
    return true;
}

// ---- Replaying a recorded slice ----

enum ReplayEnd { kReplayReturned, kReplayDiverged };

// The step of the run loop, for a recorded step that must run for real (the
// run's traces are off, and its opcode, the recorded one, acts on nothing).
static void replay_live_step(InterpRun* run, uint32_t pc) {
    Cpu& cpu = run->cpu;
    CpuState* state = run->state;
    bool fetched;
    uint8_t op = fetch_opcode(cpu, state, pc, &fetched);
    step_rows(run, pc, op);
    run->expected_pc = expected_next(pc, op, &cpu);
    uint32_t cost = execute_step(&cpu, state, pc, op, fetched);
    interp_account_step_inline(state, cost);
    run->have_prev = true;
    run->prev_pc = pc;
    run->prev_op = op;
    run->steps = note_progress(run, state) ? 0 : run->steps + 1;
    run->steps_run++;
}

// The recorded slice's steps in place of the core's, from the entry the
// record was made at; every check and charge at the top and the bottom of
// a step runs as in the run loop, in the same order. Diverged: a live step
// came out otherwise than recorded; the run's core holds its result.
static ReplayEnd replay_slice(InterpRun* run, bool coproc_irq, int32_t* status) {
    const SliceReplay& r = g_bridge.replay;
    Cpu& cpu = run->cpu;
    CpuState* state = run->state;
    Snes* const snes = g_snes;
    Cart* const cart = snes->cart;
    const int32_t cap = g_runtime_options.interp_step_cap;
    const uint64_t polled_reads = g_bridge.bus.polled_read_count;
    const uint8_t* core = r.entry;
    uint32_t pc = core_pc(&cpu);
    for (int k = 0;; k++) {
        // The core as the step finds it: only the exits below read it whole.
        const uint16_t s = (uint16_t)(core[offsetof(Cpu, S) - kReplayCoreFrom] |
                                      core[offsetof(Cpu, S) - kReplayCoreFrom + 1] << 8);
        const uint8_t flag_i = core[offsetof(Cpu, flag_i) - kReplayCoreFrom];
        if (run->steps >= cap) {
            replay_load_core(&cpu, core);
            *status = step_cap_exit(run, pc);
            return kReplayReturned;
        }
        snes_dram_refresh_catchup_fast(snes);
        state->S = s;
        state->DB = core[offsetof(Cpu, DB) - kReplayCoreFrom];
        state->PB = core[offsetof(Cpu, PB) - kReplayCoreFrom];
        if (run->steps_run != 0 && !flag_i && (snes->irq_flag || (coproc_irq && interp_irq_asserted()))) {
            replay_load_core(&cpu, core);
            *status = exit_with_resume(run, pc, kResumeIrqPending);
            return kReplayReturned;
        }
        if (g_bridge.runs.deadline && state->master_clock >= g_bridge.runs.deadline) {
            replay_load_core(&cpu, core);
            *status = exit_with_resume(run, pc, kResumeDeadline);
            return kReplayReturned;
        }
        if (k == r.count) {
            replay_load_core(&cpu, core);
            interp_spin_exit(run);
            *status = 1;
            return kReplayReturned;
        }
        const ReplayStep& step = r.steps[k];
        if (step.live) {
            replay_load_core(&cpu, core);
            replay_live_step(run, pc);
            uint8_t now[kReplayCoreSize];
            replay_copy_core(now, cpu);
            if (run->steps == 0 || g_bridge.bus.polled_read_count != polled_reads ||
                memcmp(now, step.core, kReplayCoreSize) != 0)
                return kReplayDiverged;
        } else {
            interp_record_step(pc, s, step.op);
            if (run->have_prev && pc != run->expected_pc)
                interp_record_step_edge(run->prev_pc, pc, interp_edge_kind_for_opcode(run->prev_op), run->prev_op, s);
            if (run->head_count < 8) {
                run->head_pc[run->head_count] = pc;
                run->head_op[run->head_count] = step.op;
                run->head_count++;
            }
            run->expected_pc = step.expected_pc;
            g_bridge.bus.insn_cycles = step.bus_cycles;
            g_bridge.bus.insn_accesses = step.accesses;
            g_bridge.runs.interp_pc = pc;
            state->insn_clock = state->master_clock;
            state->open_bus = step.open_bus;
            cart->last_access = step.last_access;
            g_cpu_counters.last_opcode_address = pc;
            g_cpu_counters.instructions++;
            g_cpu_counters.cycles += step.cost;
            interp_account_step_inline(state, step.cost);
            run->have_prev = true;
            run->prev_pc = pc;
            run->prev_op = step.op;
            run->steps++;
            run->steps_run++;
        }
        core = step.core;
        pc = k + 1 < r.count ? r.steps[k + 1].pc
                             : (uint32_t)core[offsetof(Cpu, PB) - kReplayCoreFrom] << 16 |
                                   (core[offsetof(Cpu, PC) - kReplayCoreFrom] |
                                    core[offsetof(Cpu, PC) - kReplayCoreFrom + 1] << 8);
    }
}

// After a divergence at step n - 1 (n steps run): the spin ring as the run
// loop would have filed it at the top of steps 0 to n - 1, whose machine
// states and counts were the recorded ones.
static void replay_refile_spin_ring(InterpRun* run, uint64_t write_count, uint64_t polled_read_count) {
    Cpu& cpu = run->cpu;
    uint8_t now[kReplayCoreSize];
    replay_copy_core(now, cpu);
    const int32_t steps = run->steps;
    const int n = (int)run->steps_run;
    for (int j = 0; j < n; j++) {
        replay_load_core(&cpu, j == 0 ? g_bridge.replay.entry : g_bridge.replay.steps[j - 1].core);
        run->steps = j;
        interp_spin_file(run, write_count, polled_read_count);
    }
    replay_load_core(&cpu, now);
    run->steps = steps;
}

// ---- The run ----

int32_t interp_bridge_run(CpuState* state, uint32_t entry_pc, uint16_t entry_s, int mode, bool ends_at_rti) {
    InterpRun run;
    Cpu& cpu = run.cpu;
    cpu.context = state;
    cpu.read8 = cb_read8;
    cpu.write8 = cb_write8;
    cpu.read16 = cb_read16;
    cpu.write16 = cb_write16;
    interp_load_registers(&cpu, state);
    entry_pc &= 0xFFFFFF;
    cpu.PB = (uint8_t)(entry_pc >> 16);
    cpu.PC = (uint16_t)entry_pc;
    cpu.brk_diag = 1;
    cpu.pea_clears_y = 1;
    run.state = state;
    run.entry_pc = entry_pc;
    run.entry_s = entry_s;
    run.mode = mode;
    run.ends_at_rti = ends_at_rti;

    const RuntimeOptions& traces = g_runtime_options;
    if (traces.ibr_watch.set && entry_pc >= traces.ibr_watch.lo && entry_pc <= traces.ibr_watch.hi &&
        (!traces.ibr_watch_frame_set || (long)g_frame_counter == traces.ibr_watch_frame)) {
        run.watched = true;
        fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n", (int)g_frame_counter, entry_pc,
                entry_s, cpu.S);
    }
    interp_record_edge(0, entry_pc, kEdgeEntry, 0, cpu.S);
    const bool scheduler = mode != kInterpModePlain;
    // Only scheduler steps look at the spin ring and the wait loop.
    if (scheduler) {
        interp_spin_clear(&run.spin);
        run.wait_loop = interp_wait_loop();
    }
    const uint8_t wait_bank = run.wait_loop ? (uint8_t)(run.wait_loop->address >> 16) : 0;
    const uint16_t wait_pc = run.wait_loop ? (uint16_t)run.wait_loop->address : 0;
    const int32_t cap = traces.interp_step_cap;
    run.write_mark = g_bridge.bus.write_count;
    run.poll_mark = g_bridge.bus.changed_poll_count;
    const bool step_traces_on =
        traces.interp_trace || traces.trap_badpb || traces.xce_trace || traces.interp_pctrace || traces.c2_watch;
    const bool pctrace = traces.interp_pctrace != 0;
    // The machine a run works on stays installed until it ends.
    Snes* const snes = g_snes;
    // Only a board with a coprocessor adds IRQ sources to the machine's own.
    Cart* const cart = snes->cart;
    const bool coproc_irq = cart && (cart->gsu || cart->cx4 || cart->sa1);

    // Replays and records: scheduler slices on a fixed ROM map, with no
    // trace that looks at the core's steps.
    SliceReplay& replay = g_bridge.replay;
    replay.recording = false;
    const bool replayable = scheduler && cart && cart->rom_pages_static && !step_traces_on && !traces.wlog_state &&
                            !traces.interp_dtrace && !traces.cyc_watch.set && !run.watched && !g_coverage_enabled;
    const uint64_t polled_mark = g_bridge.bus.polled_read_count;
    if (replayable) {
        uint8_t entry[kReplayCoreSize];
        replay_copy_core(entry, cpu);
        if (replay.valid && replay.cart == cart && replay.fastrom == snes->fastrom &&
            memcmp(entry, replay.entry, kReplayCoreSize) == 0) {
            const uint64_t write_count = g_bridge.bus.write_count, polled_reads = g_bridge.bus.polled_read_count;
            int32_t status = 1;
            if (replay_slice(&run, coproc_irq, &status) == kReplayReturned) return status;
            replay_refile_spin_ring(&run, write_count, polled_reads);
        } else {
            replay.recording = true;
            replay.valid = false;
            replay.count = 0;
            memcpy(replay.entry, entry, kReplayCoreSize);
            replay.cart = cart;
            replay.fastrom = snes->fastrom;
        }
    }

    for (;;) {
        uint32_t pc = core_pc(&cpu);
        if (run.steps >= cap) return step_cap_exit(&run, pc);
        snes_dram_refresh_catchup_fast(snes);
        // The synchronisation. The core keeps every flag at 0 or 1 and
        // nothing runs between its two halves, so reading the context back
        // would change nothing. Of the stored registers, only PB, DB and S
        // are read before the next full store (the off-rails ROM-pointer
        // report, from inside a bus access): every exit, the bounce and an
        // indirect jump store the whole context before anything else reads
        // it; coverage takes the modes from the core before the step.
        state->S = cpu.S;
        state->DB = cpu.DB;
        state->PB = cpu.PB;

        if (scheduler) {
            // Only the run's very first step skips the IRQ test: a block move
            // makes progress on every step and must not hold the IRQ off.
            if (run.steps_run != 0 && !cpu.flag_i && (snes->irq_flag || (coproc_irq && interp_irq_asserted())))
                return exit_with_resume(&run, pc, kResumeIrqPending);
            if (g_bridge.runs.deadline && state->master_clock >= g_bridge.runs.deadline)
                return exit_with_resume(&run, pc, kResumeDeadline);
            // The wait loop lies at its two PCs only; the fast path's other
            // conditions are tests without side effects.
            if (run.wait_loop && cpu.PB == wait_bank && (cpu.PC == wait_pc || cpu.PC == (uint16_t)(wait_pc + 2))) {
                replay.recording = false;
                int fast = interp_wait_loop_fast_path(&run);
                if (fast == 1) return 1;
                if (fast == 2) {
                    run.steps++;
                    run.steps_run++;
                    continue;
                }
            }
            if (interp_spin_check(&run, g_bridge.bus.write_count, g_bridge.bus.polled_read_count)) {
                if (replay.recording && replay.count == (int)run.steps_run) replay.valid = true;
                replay.recording = false;
                return 1;
            }
        } else if (run.steps_run != 0) {
            // A handler that lets an IRQ in, or is still running at the
            // frame's end, is the program from there (one that never
            // returns, or straddles the frame): the interrupt reaches it like
            // any other code, and a slice resumes it. Its first step always
            // runs.
            if (!cpu.flag_i && (snes->irq_flag || (coproc_irq && interp_irq_asserted())))
                return exit_with_resume(&run, pc, kResumeIrqPending);
            if (g_bridge.runs.deadline && state->master_clock >= g_bridge.runs.deadline)
                return exit_with_resume(&run, pc, kResumeDeadline);
        }

        const uint8_t mx = (uint8_t)(cpu.flag_m << 1 | cpu.flag_x), e = cpu.flag_e;
        const uint64_t decoded_before = g_bridge.bus.decoded_read_count;
        bool fetched;
        uint8_t op = fetch_opcode(cpu, state, pc, &fetched);
        step_rows(&run, pc, op);
        if (step_traces_on) step_traces(&run, pc, op);
        run.expected_pc = expected_next(pc, op, &cpu);
        const uint8_t action = kStepActions.by_opcode[op];
        uint16_t d_before = cpu.D, s_before = cpu.S;
        if (traces.wlog_state) interp_store_context(&cpu, state);

        const uint64_t master_before = state->master_clock;
        uint32_t cost = execute_step(&cpu, state, pc, op, fetched);
        if (pctrace && run.steps < kInterpPctraceFirstSteps) interp_pctrace_after(run.steps, cost, cpu.PB, cpu.PC);
        uint64_t bus_cycles = g_bridge.bus.insn_cycles;
        uint32_t accesses = g_bridge.bus.insn_accesses;
        if (replay.recording) {
            if ((action | cpu.stopped | cpu.waiting) != 0 || g_bridge.bus.write_count != run.write_mark ||
                g_bridge.bus.changed_poll_count != run.poll_mark || g_bridge.bus.polled_read_count != polled_mark ||
                replay.count == kReplaySteps) {
                replay.recording = false;
            } else {
                ReplayStep& step = replay.steps[replay.count++];
                replay_copy_core(step.core, cpu);
                step.pc = pc;
                step.expected_pc = run.expected_pc;
                step.cost = cost;
                step.accesses = accesses;
                step.bus_cycles = bus_cycles;
                step.last_access = cart->last_access;
                step.op = op;
                step.open_bus = state->open_bus;
                step.live = g_bridge.bus.decoded_read_count != decoded_before;
            }
        }
        interp_account_step_inline(state, cost);
        if (g_coverage_enabled) {
            g_hooks.coverage.record_cost(pc, mx, e, cost);
            static uint32_t covered = 0;
            if ((++covered & 16383) == 0) g_hooks.coverage.periodic();
        }
        if (traces.interp_dtrace && cpu.D != d_before)
            fprintf(stderr, "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n", (int)g_frame_counter, pc,
                    op, d_before, cpu.D, s_before, cpu.S);
        if (traces.cyc_watch.set && pc >= traces.cyc_watch.lo && pc <= traces.cyc_watch.hi)
            fprintf(stderr, "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu internal=%u master_delta=%llu\n",
                    (int)g_frame_counter, pc, op, (int)cost, accesses, (unsigned long long)bus_cycles,
                    cost > accesses ? cost - accesses : 0, (unsigned long long)(state->master_clock - master_before));
        run.have_prev = true;
        run.prev_pc = pc;
        run.prev_op = op;

        const bool progress = scheduler && note_progress(&run, state);

        if (__builtin_expect((action | cpu.stopped | cpu.waiting) != 0, 0)) {
            if (cpu.stopped) {
                // STP halts the CPU until a reset: every later slice resumes
                // on the STP itself, so the halt outlives the run's fresh core.
                return exit_with_resume(&run, pc, kResumeQuiescent);
            }
            if (cpu.waiting) {
                cpu.waiting = 0;
                if (scheduler) {
                    g_bridge.resume.wai_seen = 1;
                    return exit_with_resume(&run, core_pc(&cpu), kResumeWai);
                }
            }
            if (ends_at_rti && (action & kActRti)) {
                interp_finish_exit(&run);
                return 1;
            }
            if (action & kActIndirectJump) {
                interp_store_context(&cpu, state);
                uint32_t target = core_pc(&cpu);
                if (!aot_has_entry(state, target)) report_gap(state, pc, target, 4);
            }
            if (action & kActCall) {
                int32_t status = 1;
                if (bounce(&run, pc, op, &status) == kBounceReturn) return status;
            }
        }
        run.steps = progress ? 0 : run.steps + 1;
        run.steps_run++;
    }
}

int32_t interp_bridge_enter(CpuState* state, uint32_t entry_pc, uint16_t entry_s, int mode, bool ends_at_rti) {
    entry_pc &= 0xFFFFFF;
    uint32_t saved_in_interp = g_snes->in_interp;
    g_snes->in_interp = 1;
    bool scheduler = mode != kInterpModePlain;
    if (scheduler) g_bridge.runs.sched_depth++;
    uint16_t saved_entry_s = g_bridge.runs.entry_s;
    uint32_t saved_entry_valid = g_bridge.runs.entry_s_valid;
    uint32_t saved_run_sched = g_bridge.runs.run_sched;
    g_bridge.runs.interp_depth++;
    g_bridge.runs.run_sched = scheduler;
    g_bridge.runs.entry_s = entry_s;
    g_bridge.runs.entry_s_valid = 1;
    const char* saved_name = g_callstack.current_name;
    const char* name = bridge_name(entry_pc);
    g_callstack.current_name = name;
    callstack_push_interp(name);

    int32_t status = interp_bridge_run(state, entry_pc, entry_s, mode, ends_at_rti);

    g_bridge.runs.interp_pc = 0;
    callstack_pop_normal();
    g_bridge.runs.interp_depth--;
    g_callstack.current_name = saved_name;
    g_bridge.runs.entry_s = saved_entry_s;
    g_bridge.runs.entry_s_valid = saved_entry_valid;
    g_bridge.runs.run_sched = saved_run_sched;
    if (scheduler) {
        g_bridge.runs.sched_depth--;
        if (g_bridge.unwind.armed) {
            clear_unwind();
            fprintf(stderr, "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$%06X)\n",
                    g_bridge.resume.yield_pc);
        }
    }
    g_snes->in_interp = saved_in_interp;
    return status;
}

int32_t interp_run_handler(CpuState* state, uint16_t handler) {
    return interp_bridge_enter(state, handler, state->S, kInterpModePlain, true);
}

int32_t interp_scheduler_slice(CpuState* state, uint32_t resume_pc) {
    return interp_bridge_enter(state, resume_pc, state->S, kInterpModeScheduler, false);
}

// ---- Generated code's side of the deadline protocol ----

int interp_deadline_check(CpuState* state) {
    if (!state) return 0;
    bool passed = g_bridge.runs.deadline != 0 && state->master_clock >= g_bridge.runs.deadline;
    if (passed && g_bridge.runs.sched_depth > 0 && g_bridge.runs.bounce_owner_depth > 0) {
        g_bridge.unwind.deadline_fired = 1;
        static int fired_lines = 0;
        if (g_runtime_options.deadline_diag && fired_lines < 4) {
            fired_lines++;
            fprintf(stderr,
                    "[deadline_diag] FIRED master=%llu deadline=%llu sched=%d bounce=%d S=%04X X=%04X Y=%04X DB=%02X "
                    "D=%04X PB=%02X m=%u x=%u\n",
                    (unsigned long long)state->master_clock, (unsigned long long)g_bridge.runs.deadline,
                    g_bridge.runs.sched_depth, g_bridge.runs.bounce_owner_depth, state->S, state->X, state->Y,
                    state->DB, state->D, state->PB, state->flag_m, state->flag_x);
        }
        return 1;
    }
    if (passed) {
        static int suppressed_lines = 0;
        if (g_runtime_options.deadline_diag && suppressed_lines < 8) {
            suppressed_lines++;
            fprintf(stderr,
                    "[deadline_diag] past deadline but suppressed: sched_depth=%d bounce_owner_depth=%d master=%llu "
                    "deadline=%llu\n",
                    g_bridge.runs.sched_depth, g_bridge.runs.bounce_owner_depth,
                    (unsigned long long)state->master_clock, (unsigned long long)g_bridge.runs.deadline);
        }
    }
    return 0;
}

uint32_t interp_yield(CpuState* state, uint32_t resume_pc) {
    resume_pc &= 0xFFFFFF;
    const OptionRange& trap = g_runtime_options.trap_yield;
    if (trap.set && resume_pc >= trap.lo && resume_pc <= trap.hi) {
        fprintf(stderr, "[trap-yield] f%d resume=$%06X S=$%04X func=%s deadline=%d depth=%d\n", (int)g_frame_counter,
                resume_pc, state ? state->S : 0, g_callstack.current_name ? g_callstack.current_name : "?",
                (int)g_bridge.unwind.deadline_fired, g_bridge.runs.bounce_owner_depth);
        fflush(stderr);
    }
    uint16_t entry_s = 0;
    uint8_t frame_size = 0;
    callstack_take_return_handshake(&entry_s, &frame_size);
    interp_record_resume_row(g_bridge.unwind.armed ? g_bridge.resume.yield_pc : 0, resume_pc, state ? state->S : 0,
                             kResumeYieldPrimitive, kResumeKindUnwindArm);
    g_bridge.unwind.owner = g_bridge.runs.bounce_owner_depth;
    g_bridge.unwind.by_deadline = g_bridge.unwind.deadline_fired;
    g_bridge.unwind.armed = 1;
    g_bridge.resume.yield_pc = resume_pc;
    g_bridge.unwind.deadline_fired = 0;
    return kInterpYieldStatus;
}
