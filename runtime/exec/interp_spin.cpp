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
    ring->live = 0;
    ring->unhashed = 0;
}

static void build_record(const InterpRun* run, SpinRecord* r) {
    const Cpu& c = run->cpu;
    r->where = ((uint32_t)c.PB << 16 | c.PC) | (uint64_t)c.A << 32 | (uint64_t)c.X << 48;
    r->regs = c.Y | (uint64_t)c.S << 16 | (uint64_t)c.D << 32 | (uint64_t)c.DB << 48 | (uint64_t)c.PB << 56;
    r->flags = c.flag_c | c.flag_z << 1 | c.flag_v << 2 | c.flag_n << 3 | c.flag_i << 4 | c.flag_d << 5 |
               c.flag_m << 6 | c.flag_x << 7 | (uint32_t)c.flag_e << 8;
    r->bus_writes = g_bus_write_count;
    r->polled_reads = g_polled_read_count;
    r->polled_reads8 = g_polled_read8_count;
    r->nonrom_reads = g_nonrom_read_count;
    r->step = (uint32_t)run->steps;
    r->repeat = 0;
    r->replay = 0;
}

// The bucket only narrows the scan: a candidate is compared field by field,
// and a record equal to the current one holds the same PC and registers, so
// it lies in the same bucket whatever else the key leaves out.
static uint32_t bucket_of(const SpinRecord& r) {
    return (uint32_t)(((r.where ^ r.regs << 8) * kSpinHashK) >> 58);
}

static bool same_machine(const SpinRecord& a, const SpinRecord& b) {
    return a.where == b.where && a.regs == b.regs && a.flags == b.flags && a.bus_writes == b.bus_writes;
}

static void file_under(SpinRing& ring, int slot, uint32_t bucket) {
    ring.bucket_masks[bucket] |= 1ull << slot;
    ring.slot_bucket[slot] = (uint8_t)bucket;
}

// Takes the slot out of its bucket before a new record lands in it.
static void unfile(SpinRing& ring, int slot) {
    if (ring.slot_bucket[slot] == 255) return;
    ring.bucket_masks[ring.slot_bucket[slot]] &= ~(1ull << slot);
    ring.slot_bucket[slot] = 255;
}

bool interp_spin_check(InterpRun* run) {
    SpinRing& ring = run->spin;
    if (g_bus_write_count != ring.live_writes || g_polled_read_count != ring.live_polled) {
        ring.live = 0;
        ring.unhashed = 0;
        ring.live_writes = g_bus_write_count;
        ring.live_polled = g_polled_read_count;
    }
    int slot = (int)((uint32_t)run->steps & 63);
    uint64_t bit = 1ull << slot;
    if (!ring.live) {
        // No record can match: file this one without hashing it.
        unfile(ring, slot);
        build_record(run, &ring.slots[slot]);
        ring.live = bit;
        ring.unhashed = bit;
        return false;
    }
    for (uint64_t pending = ring.unhashed; pending; pending &= pending - 1) {
        int s = __builtin_ctzll(pending);
        file_under(ring, s, bucket_of(ring.slots[s]));
    }
    ring.unhashed = 0;

    SpinRecord r;
    build_record(run, &r);
    uint32_t bucket = bucket_of(r);
    // Dead records fail the comparison anyway; only live ones are scanned.
    uint64_t mask = ring.bucket_masks[bucket] & ring.live;
    while (mask) {
        int candidate = __builtin_ctzll(mask);
        mask &= mask - 1;
        const SpinRecord& p = ring.slots[candidate];
        if (p.step == 0 || (int32_t)(r.step - p.step) > 256 || !same_machine(p, r)) continue;
        if (p.polled_reads != g_polled_read_count) continue;
        r.repeat = p.repeat + 1;
        if (r.repeat >= 2) {
            interp_record_resume((uint32_t)r.where & 0xFFFFFF, kResumeQuiescent, run->cpu.S);
            interp_finish_exit(run);
            return true;
        }
        break;
    }
    unfile(ring, slot);
    file_under(ring, slot, bucket);
    ring.slots[slot] = r;
    ring.live |= bit;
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
