// Before each scheduler step: recognise a machine state that has come back
// unchanged (the program waits for an interrupt), and run the wait loop a
// title registered in closed form.
#include <cstring>

#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_run_state.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

static constexpr uint64_t kSpinHashK = 0x9E3779B97F4A7C15ull;

void interp_spin_clear(SpinRing* ring) {
    memset(ring->bucket_masks, 0, sizeof ring->bucket_masks);
    memset(ring->slot_bucket, kSpinUnfiled, sizeof ring->slot_bucket);
    ring->live = 0;
    ring->live_writes = 0;
    ring->live_polled = 0;
}

// The key is built from the fields the core has just stored one by one:
// reading them back as whole words would wait on those stores. The flags
// are 0 or 1, so one bit each keeps keys equal exactly when the states are.
static inline SpinKey spin_key(const Cpu& c) {
    SpinKey k;
    k.w[0] = (uint64_t)c.A | (uint64_t)c.X << 16 | (uint64_t)c.Y << 32 | (uint64_t)c.S << 48;
    uint32_t flags = (uint32_t)c.flag_c | (uint32_t)c.flag_z << 1 | (uint32_t)c.flag_v << 2 | (uint32_t)c.flag_n << 3 |
                     (uint32_t)c.flag_i << 4 | (uint32_t)c.flag_d << 5 | (uint32_t)c.flag_x << 6 |
                     (uint32_t)c.flag_m << 7 | (uint32_t)c.flag_e << 8;
    k.w[1] = (uint64_t)c.PC | (uint64_t)c.D << 16 | (uint64_t)c.PB << 32 | (uint64_t)c.DB << 40 |
             (uint64_t)flags << 48;
    return k;
}

// The bucket only narrows the scan: a candidate is compared key by key, and
// equal keys always share a bucket.
static inline uint32_t bucket_of(const SpinKey& k) {
    return (uint32_t)((((k.w[0] * kSpinHashK) ^ k.w[1]) * kSpinHashK) >> 58);
}

static inline bool same_key(const SpinKey& a, const SpinKey& b) {
    return ((a.w[0] ^ b.w[0]) | (a.w[1] ^ b.w[1])) == 0;
}

bool interp_spin_check(InterpRun* run) {
    SpinRing& ring = run->spin;
    if (g_bridge.bus.write_count != ring.live_writes || g_bridge.bus.polled_read_count != ring.live_polled) {
        ring.live = 0;
        ring.live_writes = g_bridge.bus.write_count;
        ring.live_polled = g_bridge.bus.polled_read_count;
    }
    const SpinKey key = spin_key(run->cpu);
    const uint32_t bucket = bucket_of(key);
    const uint32_t step = (uint32_t)run->steps;
    uint8_t repeat = 0;
    // Lowest slot first; a stored repeat count is 0 or 1, since a second
    // repeat ends the run before it is filed.
    for (uint64_t mask = ring.bucket_masks[bucket] & ring.live; mask; mask &= mask - 1) {
        int candidate = __builtin_ctzll(mask);
        uint32_t filed = ring.step[candidate];
        if (filed == 0 || (int32_t)(step - filed) > 256 || !same_key(ring.keys[candidate], key)) continue;
        if (ring.repeat[candidate]) {
            interp_record_resume(((uint32_t)run->cpu.PB << 16 | run->cpu.PC) & 0xFFFFFF, kResumeQuiescent,
                                 run->cpu.S);
            interp_finish_exit(run);
            return true;
        }
        repeat = 1;
        break;
    }
    int slot = (int)(step & 63);
    uint8_t old = ring.slot_bucket[slot];
    if (old != kSpinUnfiled) ring.bucket_masks[old] &= ~(1ull << slot);
    ring.bucket_masks[bucket] |= 1ull << slot;
    ring.slot_bucket[slot] = (uint8_t)bucket;
    ring.keys[slot] = key;
    ring.step[slot] = step;
    ring.repeat[slot] = repeat;
    ring.live |= 1ull << slot;
    return false;
}

// ---- A title's wait loop: LDA dp / BEQ back ----

void interp_set_wait_loop(const WaitLoop* loop) {
    g_bridge.wait_loop = loop;
    g_bridge.wait_loop_signature = kWaitLoopUnchecked;
}

const WaitLoop* interp_wait_loop() { return g_bridge.wait_loop; }

static void advance(InterpRun* run, uint32_t cpu_cycles, uint32_t master_cycles) {
    CpuState* state = run->state;
    state->cpu_cycles += cpu_cycles;
    state->master_clock += master_cycles;
    state->insn_clock = state->master_clock;
    snes_catch_up(g_snes, state->master_clock);
    cart_sync(g_snes->cart, state->master_clock);
}

static bool irq_due(const InterpRun* run) { return !run->cpu.flag_i && g_snes->irq_flag; }
static bool deadline_due(const InterpRun* run) {
    return g_bridge.runs.deadline && run->state->master_clock >= g_bridge.runs.deadline;
}

int interp_wait_loop_fast_path(InterpRun* run) {
    const WaitLoop* loop = run->wait_loop;
    Cpu& cpu = run->cpu;
    const uint8_t bank = (uint8_t)(loop->address >> 16);
    const uint16_t load_pc = (uint16_t)loop->address;
    const uint16_t branch_pc = (uint16_t)(load_pc + 2);
    const uint16_t exit_pc = (uint16_t)(load_pc + 4);
    if (!g_snes || cpu.flag_i || g_bridge.runs.bus_counting || !cpu.flag_m || cpu.flag_e || cpu.D != 0 ||
        cpu.PB != bank || (cpu.PC != load_pc && cpu.PC != branch_pc) || !g_snes->virq_enabled ||
        g_snes->vtime != loop->vtime)
        return 0;
    if (g_bridge.wait_loop_signature == kWaitLoopUnchecked) {
        const uint8_t signature[4] = {0xA5, loop->flag, 0xF0, 0xFC};  // LDA dp, BEQ -4
        g_bridge.wait_loop_signature = kWaitLoopMatch;
        for (int i = 0; i < 4; i++)
            if (interp_bus_read8(run->state, loop->address + i) != signature[i])
                g_bridge.wait_loop_signature = kWaitLoopMismatch;
    }
    if (g_bridge.wait_loop_signature == kWaitLoopMismatch) return 0;
    const uint32_t bank_base = (uint32_t)bank << 16;
    for (;;) {
        uint32_t pc = bank_base | cpu.PC;
        if (irq_due(run)) {
            interp_record_resume(pc, kResumeWaitLoopIrq, cpu.S);
            interp_finish_exit(run);
            return 1;
        }
        if (deadline_due(run)) {
            interp_record_resume(pc, kResumeWaitLoopDeadline, cpu.S);
            interp_finish_exit(run);
            return 1;
        }
        if (cpu.PC == branch_pc) {
            if (cpu.flag_z) {
                cpu.PC = load_pc;
                advance(run, 3, 18);
                continue;
            }
            cpu.PC = exit_pc;
            advance(run, 2, 12);
            return 2;
        }
        uint8_t value = run->state->wram[loop->flag];
        advance(run, 3, 18);
        cpu.A = (uint16_t)((cpu.A & 0xFF00) | value);
        cpu.flag_z = value == 0;
        cpu.flag_n = value >> 7;
        cpu.PC = branch_pc;
        if (irq_due(run)) {
            interp_record_resume(bank_base | branch_pc, kResumeWaitLoopIrq, cpu.S);
            interp_finish_exit(run);
            return 1;
        }
        if (deadline_due(run)) {
            interp_record_resume(bank_base | branch_pc, kResumeWaitLoopDeadline, cpu.S);
            interp_finish_exit(run);
            return 1;
        }
        if (cpu.flag_z) {
            cpu.PC = load_pc;
            advance(run, 3, 18);
            continue;
        }
        cpu.PC = exit_pc;
        advance(run, 2, 12);
        return 2;
    }
}
