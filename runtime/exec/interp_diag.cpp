// Bridge diagnostics: the step, edge and resume rings, their dumps, the
// interpreter target list and the opt-in step traces.
#include "runtime/exec/interp_diag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common/frame_count.h"
#include "runtime/common/runtime_options.h"
#include "runtime/coproc/sdd1.h"
#include "runtime/cpu/cpu.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes.h"

// The records here live in rings addressed by a running count: a writer fills slot count % size
// and then raises the count, so the newest rows replace the oldest. The dumps share one row-count
// rule and walk from count - rows up to count, which prints oldest first, to stderr when no file
// is given. The target list is separate: a hex text file becomes a sorted array that a binary
// search answers from. The trace printers at the end keep no rows and write straight to stderr.
static const char* const kReasonNames[16] = {
    "irq_pending", "deadline",        "d9_irq",        "d9_deadline",     "quiescent", "stable_poll",
    "joypad_wait", "nested_handoff",  "yield_flag",    "wai",             "deadline_unwind",
    "yield_unwind", "yield_primitive", "step_cap",     "external",        "rollback",
};
static const char* const kKindNames[4] = {"set", "unwind_arm", "unwind_consume", "restore"};
// Slot 0 is a placeholder because edge kinds start at 1. The names follow the kind values 1 to 8,
// so a new kind needs its name at the matching place and a wider check in interp_edge_kind_name.
static const char* const kEdgeNames[9] = {"?", "branch", "jump", "call", "return", "vector", "external", "aot_call", "entry"};

const char* interp_resume_reason_name(uint8_t reason) { return reason < 16 ? kReasonNames[reason] : "?"; }
const char* interp_edge_kind_name(uint8_t kind) { return kind >= 1 && kind <= 8 ? kEdgeNames[kind] : "?"; }
static const char* resume_kind_name(uint8_t kind) { return kind < 4 ? kKindNames[kind] : "?"; }

// Folds a repeated transfer into its row instead of adding one, so a loop does not flush the ring.
// A match needs from, to and kind; opcode and s stay as they were at the first occurrence.
// edge_count therefore counts rows, not transfers.
void interp_record_edge(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s) {
    InterpRings& r = interp_bridge().rings;
    uint64_t look = r.edge_count < 8 ? r.edge_count : 8;
    // Newest row first. With edge_count 3, look is 3 and rows 2, 1 and 0 are tried; capping look
    // at the count keeps the subtraction from going below zero.
    for (uint64_t i = 1; i <= look; i++) {
        InterpEdgeRow& row = r.edges[(r.edge_count - i) % kInterpEdgeRing];
        if (row.from == from && row.to == to && row.kind == kind) {
            row.count++;
            row.last_frame = g_frame_counter;
            return;
        }
    }
    InterpEdgeRow& row = r.edges[r.edge_count % kInterpEdgeRing];
    row.from = from;
    row.to = to;
    row.first_frame = row.last_frame = g_frame_counter;
    row.count = 1;
    row.s = s;
    row.kind = kind;
    row.opcode = opcode;
    r.edge_count++;
}

// Adds a row on each call, with no folding. The from address is the caller's to supply, so
// interp_record_resume calls this before it overwrites the stored resume PC.
void interp_record_resume_row(uint32_t from, uint32_t to, uint16_t s, uint8_t reason, uint8_t kind) {
    InterpResumeRow& row = interp_bridge().rings.resumes[interp_bridge().rings.resume_count % kInterpResumeRing];
    row.from = from;
    row.to = to;
    row.frame = g_frame_counter;
    row.s = s;
    row.reason = reason;
    row.kind = kind;
    row.depth = (uint8_t)interp_bridge().runs.interp_depth;
    row.sched = (uint8_t)interp_bridge().runs.sched_depth;
    interp_bridge().rings.resume_count++;
}

// Rows to print: n, or all kept rows when n is not positive or too large.
static uint64_t rows_to_print(int n, uint64_t count, uint64_t ring) {
    // With a ring of 256 and 300 rows written, kept is 256: n = 0 or n = 1000 gives 256, and n =
    // 10 gives 10.
    uint64_t kept = count < ring ? count : ring;
    if (n <= 0 || (uint64_t)n > kept) return kept;
    return (uint64_t)n;
}

void interp_dump_recent(int n, FILE* out) {
    if (!out) out = stderr;
    const InterpRings& r = interp_bridge().rings;
    uint64_t rows = rows_to_print(n, r.step_count, kInterpStepRing);
    fprintf(out, "[interp_recent] last %d interp steps (of %llu total):\n", (int)rows, (unsigned long long)r.step_count);
    // rows is at most step_count, so the start cannot wrap below zero, and at most the ring size,
    // so no slot is printed twice.
    for (uint64_t i = r.step_count - rows; i < r.step_count; i++) {
        const InterpStepRow& row = r.steps[i % kInterpStepRing];
        fprintf(out, "  f%-6d $%06X op=%02X sp=%04X\n", (int)row.frame, row.pc, row.opcode, row.s);
    }
    // A quarter as many edges as steps: 512 steps bring 128 edges. For n from 1 to 3 the quarter
    // is 0, which would mean all rows, so n itself is passed; an n of zero or less still asks for
    // all.
    int edges = n / 4;
    interp_dump_edges(edges < 1 ? n : edges, out);
    interp_dump_resume(64, out);
}

void interp_dump_edges(int n, FILE* out) {
    if (!out) out = stderr;
    const InterpRings& r = interp_bridge().rings;
    uint64_t rows = rows_to_print(n, r.edge_count, kInterpEdgeRing);
    // The total is of rows; the x column at the end of each line tells how often that row's
    // transfer was seen.
    fprintf(out, "[interp_edges] last %d control transfers (of %llu recorded):\n", (int)rows,
            (unsigned long long)r.edge_count);
    for (uint64_t i = r.edge_count - rows; i < r.edge_count; i++) {
        const InterpEdgeRow& row = r.edges[i % kInterpEdgeRing];
        fprintf(out, "  f%-6d..%-6d %-8s $%06X -> $%06X op=%02X sp=%04X x%u\n", (int)row.first_frame,
                (int)row.last_frame, interp_edge_kind_name(row.kind), row.from, row.to, row.opcode, row.s, row.count);
    }
}

void interp_dump_resume(int n, FILE* out) {
    if (!out) out = stderr;
    const InterpRings& r = interp_bridge().rings;
    uint64_t rows = rows_to_print(n, r.resume_count, kInterpResumeRing);
    fprintf(out, "[interp_resume] last %d resume-PC writes (of %llu total):\n", (int)rows,
            (unsigned long long)r.resume_count);
    for (uint64_t i = r.resume_count - rows; i < r.resume_count; i++) {
        const InterpResumeRow& row = r.resumes[i % kInterpResumeRing];
        fprintf(out, "  f%-6d %-15s %-14s $%06X -> $%06X sp=%04X depth=%d sched=%d\n", (int)row.frame,
                interp_resume_reason_name(row.reason), resume_kind_name(row.kind), row.from, row.to, row.s, row.depth,
                row.sched);
    }
}

void interp_print_bail(uint32_t entry_pc, const uint32_t* head_pc, const uint8_t* head_op, int head_count,
                       const uint32_t* trace_pc, const uint8_t* trace_op, long total_steps) {
    fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", entry_pc, total_steps);
    fprintf(stderr, "[interp_trace] entry path:\n");
    for (int i = 0; i < head_count && i < 8; i++) fprintf(stderr, "    [%d] $%06X op=$%02X\n", i, head_pc[i], head_op[i]);
    // total_steps is the running count of the trace ring, not an index. At 300 the loop prints
    // steps 252 to 299, held in slots 252 to 255 and then 0 to 43.
    long last = total_steps < 48 ? total_steps : 48;
    fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", last);
    // A caller without a filled trace ring passes null and gets the entry path alone.
    if (!trace_pc) return;
    for (long i = total_steps - last; i < total_steps; i++) {
        // The mask fits a ring of 256 slots, so the code that fills the trace arrays has to wrap
        // at the same size.
        uint32_t slot = (uint32_t)i & 255;
        fprintf(stderr, "    $%06X op=$%02X\n", trace_pc[slot], trace_op[slot]);
    }
}

int interp_compare_u32(const void* a, const void* b) {
    uint32_t x = *static_cast<const uint32_t*>(a);
    uint32_t y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Ascending 24-bit addresses. The pointer is null exactly when the count is 0, and then the search
// loop does not run.
static uint32_t* g_target_list = nullptr;
static uint32_t g_target_count = 0;

// Drops the old list before anything can fail, so an empty path, an unreadable file or one without
// addresses leaves an empty list rather than the previous one.
void interp_load_target_file() {
    free(g_target_list);
    g_target_list = nullptr;
    g_target_count = 0;
    const std::string& path = g_runtime_options.interp_target_file;
    if (path.empty()) return;
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return;
    uint32_t capacity = 256, count = 0;
    uint32_t* list = static_cast<uint32_t*>(malloc(capacity * sizeof(uint32_t)));
    char line[64];
    while (list && fgets(line, sizeof line, f)) {
        char* end = nullptr;
        unsigned long value = strtoul(line, &end, 16);
        // strtoul stops at the first character that is not a hex digit, so text after an address
        // is ignored; a line with no number leaves end at its start and is skipped.
        if (end == line) continue;
        if (count == capacity) {
            uint32_t* grown = static_cast<uint32_t*>(realloc(list, capacity * 2 * sizeof(uint32_t)));
            // A failed realloc leaves the old block valid, so the addresses read so far are still
            // sorted and used.
            if (!grown) break;
            list = grown;
            capacity *= 2;
        }
        list[count++] = (uint32_t)value & 0xFFFFFF;
    }
    fclose(f);
    if (!list || count == 0) {
        free(list);
        return;
    }
    // interp_target_listed depends on this order. Duplicates may stay, since any equal entry
    // answers the search.
    qsort(list, count, sizeof(uint32_t), interp_compare_u32);
    g_target_list = list;
    g_target_count = count;
}

// Searches the half-open range lo to hi. Entries were cut to 24 bits on loading, so an address
// with higher bits set is not found.
bool interp_target_listed(uint32_t address) {
    uint32_t lo = 0, hi = g_target_count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (g_target_list[mid] == address) return true;
        if (g_target_list[mid] < address) lo = mid + 1;
        else hi = mid;
    }
    return false;
}

// every must not be zero, as it divides; the observer calls this only when the option is nonzero.
// Step 0 prints both lines.
void interp_pctrace_before(long every, long step, uint32_t pc, uint8_t opcode) {
    if (step % every == 0) fprintf(stderr, "[pctrace] step=%ld pc=%06X op=%02X\n", step, pc, opcode);
    if (step < kInterpPctraceFirstSteps) fprintf(stderr, "[pctrace] step=%ld pre-runOpcode pc=%06X\n", step, pc);
}

void interp_pctrace_after(long step, uint32_t cycles, uint8_t pb, uint16_t pc) {
    fprintf(stderr, "[pctrace] step=%ld post-runOpcode cyc=%d pc=%02X:%04X\n", step, (int)cycles, pb, pc);
}

void interp_c2watch_line(CpuState* state, const Cpu& cpu, uint32_t pc) {
    int& lines = interp_bridge().tallies.c2watch_lines;
    if (lines >= 3000) return;
    lines++;
    uint8_t bank = (uint8_t)(pc >> 16);
    uint8_t b[4];
    // The cast wraps the offset within the bank: from $FFFF the next byte is $0000 of the same
    // bank.
    for (int i = 0; i < 4; i++) b[i] = bus_read8(state, bank, (uint16_t)(pc + i));
    const Sdd1* sdd1 = g_snes && g_snes->cart ? g_snes->cart->sdd1 : nullptr;
    uint8_t r[4];
    // Registers 4 to 7 are the ones printed as r4804 to r4807; without the chip they show as FF.
    for (int i = 0; i < 4; i++) r[i] = sdd1 ? sdd1_read_register(sdd1, 4 + i) : 0xFF;
    fprintf(stderr,
            "[c2w] f=%d pc=$%06X m=%u x=%u e=%u db=$%02X sp=$%04X a=$%04X b=%02X %02X %02X %02X r4804=%02X "
            "r4805=%02X r4806=%02X r4807=%02X\n",
            (int)g_frame_counter, pc, cpu.flag_m, cpu.flag_x, cpu.flag_e, cpu.DB, cpu.S, cpu.A, b[0], b[1], b[2], b[3],
            r[0], r[1], r[2], r[3]);
}

void interp_yield_stack_diag(uint32_t bounce_target, uint16_t sp_pre, uint16_t sp_unwind, uint32_t resume_pc) {
    // Even with the option on, nothing is printed before frame 5390.
    if (g_frame_counter <= 5389 || !g_runtime_options.yield_stack_diag) return;
    fprintf(stderr, "[yield_stack] frame=%d bounce=$%06X sp_pre=$%04X sp_unwind=$%04X resume=$%06X\n",
            (int)g_frame_counter, bounce_target, sp_pre, sp_unwind, resume_pc);
}
