// Before each scheduler step: recognise a machine state that has come back
// unchanged (the program waits for an interrupt), and run the title's one
// known wait loop in closed form.
#include <cstdlib>
#include <cstring>

#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_run_state.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

static constexpr uint64_t kSpinHashK = 0x9E3779B97F4A7C15ull;

void interp_spin_clear(SpinRing* ring) {
    memset(ring->bucket_masks, 0, sizeof ring->bucket_masks);
    memset(ring->slot_bucket, 255, sizeof ring->slot_bucket);
}

static void build_record(const InterpRun* run, SpinRecord* r) {
    const Cpu& c = run->cpu;
    r->pc = (uint32_t)c.PB << 16 | c.PC;
    r->A = c.A;
    r->X = c.X;
    r->Y = c.Y;
    r->S = c.S;
    r->D = c.D;
    r->DB = c.DB;
    r->PB = c.PB;
    r->c = c.flag_c;
    r->z = c.flag_z;
    r->v = c.flag_v;
    r->n = c.flag_n;
    r->i = c.flag_i;
    r->d = c.flag_d;
    r->m = c.flag_m;
    r->x = c.flag_x;
    r->e = c.flag_e;
    r->bus_writes = g_bus_write_count;
    r->polled_reads = g_polled_read_count;
    r->polled_reads8 = g_polled_read8_count;
    r->nonrom_reads = g_nonrom_read_count;
    r->step = (uint32_t)run->steps;
    r->repeat = 0;
    r->replay = 0;
}

static uint32_t bucket_of(const SpinRecord& r) {
    uint64_t h = (((uint64_t)r.A << 16 | r.X) << 16 | r.Y) ^ ((uint64_t)r.pc * kSpinHashK);
    h *= kSpinHashK;
    h ^= (((uint64_t)r.S << 16 | r.D) << 8 | r.DB) << 8 | r.PB;
    h *= kSpinHashK;
    h ^= (uint64_t)r.x << 56 | (uint64_t)r.m << 48 | (uint64_t)r.d << 40 | (uint64_t)r.i << 32 |
         (uint64_t)r.n << 24 | (uint64_t)r.v << 16 | (uint64_t)r.z << 8 | r.c;
    h *= kSpinHashK;
    h ^= r.e;
    h *= kSpinHashK;
    h ^= r.bus_writes;
    h *= kSpinHashK;
    h ^= r.polled_reads8;
    h *= kSpinHashK;
    return (uint32_t)(h >> 58);
}

static bool same_machine(const SpinRecord& a, const SpinRecord& b) {
    return a.pc == b.pc && a.A == b.A && a.X == b.X && a.Y == b.Y && a.S == b.S && a.D == b.D && a.DB == b.DB &&
           a.PB == b.PB && a.c == b.c && a.z == b.z && a.v == b.v && a.n == b.n && a.i == b.i && a.d == b.d &&
           a.m == b.m && a.x == b.x && a.e == b.e && a.bus_writes == b.bus_writes;
}

bool interp_spin_check(InterpRun* run) {
    SpinRing& ring = run->spin;
    SpinRecord r;
    build_record(run, &r);
    uint32_t bucket = bucket_of(r);
    uint64_t mask = ring.bucket_masks[bucket];
    while (mask) {
        int slot = __builtin_ctzll(mask);
        mask &= mask - 1;
        const SpinRecord& p = ring.slots[slot];
        if (p.step == 0 || (int32_t)(r.step - p.step) > 256 || !same_machine(p, r)) continue;
        if (p.polled_reads != g_polled_read_count) continue;
        r.repeat = p.repeat + 1;
        if (r.repeat >= 2) {
            interp_record_resume(r.pc, kResumeQuiescent, run->cpu.S);
            interp_finish_exit(run);
            return true;
        }
        break;
    }
    int slot = (int)(r.step & 63);
    if (ring.slot_bucket[slot] != 255) ring.bucket_masks[ring.slot_bucket[slot]] &= ~(1ull << slot);
    ring.bucket_masks[bucket] |= 1ull << slot;
    ring.slot_bucket[slot] = (uint8_t)bucket;
    ring.slots[slot] = r;
    return false;
}

// ---- The title's wait loop: LDA $D9 / BEQ back, at $C0:84B2 ----

static int g_wait_loop_signature = -1;  // -1 untested, 0 mismatch, 1 match

static bool wait_loop_enabled() {
    static int cached = -1;
    if (cached < 0) {
        const char* text = getenv("TESSERA_NO_D9FF");
        cached = !(text && *text && text[0] != '0');
    }
    return cached != 0;
}

static void advance(InterpRun* run, uint32_t cpu_cycles, uint32_t master_cycles) {
    CpuState* state = run->state;
    state->cpu_cycles += cpu_cycles;
    state->master_clock += master_cycles;
    state->insn_clock = state->master_clock;
    snes_catch_up(g_snes, state->master_clock);
    cart_sync(g_snes->cart, state->master_clock);
}

static bool irq_due(const InterpRun* run) { return !run->cpu.flag_i && g_snes->irq_flag; }
static bool deadline_due(const InterpRun* run) { return g_deadline && run->state->master_clock >= g_deadline; }

int interp_wait_loop_fast_path(InterpRun* run) {
    Cpu& cpu = run->cpu;
    if (!wait_loop_enabled() || !g_snes || cpu.flag_i || g_bus_counting || !cpu.flag_m || cpu.flag_e || cpu.D != 0 ||
        cpu.PB != 0xC0 || (cpu.PC != 0x84B2 && cpu.PC != 0x84B4) || !g_snes->virq_enabled || g_snes->vtime != 216)
        return 0;
    if (g_wait_loop_signature < 0) {
        static const uint8_t kSignature[4] = {0xA5, 0xD9, 0xF0, 0xFC};
        g_wait_loop_signature = 1;
        for (int i = 0; i < 4; i++)
            if (interp_bus_read8(run->state, 0xC084B2 + i) != kSignature[i]) g_wait_loop_signature = 0;
    }
    if (g_wait_loop_signature == 0) return 0;
    for (;;) {
        uint32_t pc = 0xC00000 | cpu.PC;
        if (irq_due(run)) {
            interp_record_resume(pc, kResumeD9Irq, cpu.S);
            interp_finish_exit(run);
            return 1;
        }
        if (deadline_due(run)) {
            interp_record_resume(pc, kResumeD9Deadline, cpu.S);
            interp_finish_exit(run);
            return 1;
        }
        if (cpu.PC == 0x84B4) {
            if (cpu.flag_z) {
                cpu.PC = 0x84B2;
                advance(run, 3, 18);
                continue;
            }
            cpu.PC = 0x84B6;
            advance(run, 2, 12);
            return 2;
        }
        uint8_t value = run->state->wram[0x00D9];
        advance(run, 3, 18);
        cpu.A = (uint16_t)((cpu.A & 0xFF00) | value);
        cpu.flag_z = value == 0;
        cpu.flag_n = value >> 7;
        cpu.PC = 0x84B4;
        if (irq_due(run)) {
            interp_record_resume(0xC084B4, kResumeD9Irq, cpu.S);
            interp_finish_exit(run);
            return 1;
        }
        if (deadline_due(run)) {
            interp_record_resume(0xC084B4, kResumeD9Deadline, cpu.S);
            interp_finish_exit(run);
            return 1;
        }
        if (cpu.flag_z) {
            cpu.PC = 0x84B2;
            advance(run, 3, 18);
            continue;
        }
        cpu.PC = 0x84B6;
        advance(run, 2, 12);
        return 2;
    }
}
