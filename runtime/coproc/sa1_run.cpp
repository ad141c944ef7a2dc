// The run loop on the master clock (2 master cycles per SA-1 cycle) and
// the H/V timer, advanced a stretch at a time.
#include "runtime/coproc/sa1_core_bus.h"
#include "runtime/cpu/cpu_step.h"
#include "runtime/hooks.h"

namespace {

struct TimerShape {
    uint32_t period;  // master cycles per line (or linear period)
    uint32_t lines;
};

inline TimerShape timer_shape(const Sa1* sa1) {
    return sa1->r.timer_linear ? TimerShape{2048, 512} : TimerShape{1364, 262};
}

inline uint32_t next_line(const Sa1* sa1, uint32_t v) {
    TimerShape shape = timer_shape(sa1);
    return v + 1 >= shape.lines ? 0 : v + 1;
}

// Whether the counter position (h, v), reached after a step, matches.
inline bool timer_match(const Sa1* sa1, uint32_t h, uint32_t v) {
    const Sa1Registers& r = sa1->r;
    uint32_t hc = (uint32_t)r.timer_h_compare * 4;
    if (r.timer_h_enable && r.timer_v_enable) return h == hc && v == r.timer_v_compare;
    if (r.timer_h_enable) return h == hc;
    if (r.timer_v_enable) return h == 0 && v == r.timer_v_compare;
    return false;
}

// Whether one of the steps to h + 1 .. h + k on line v (all below the
// period) matches.
inline bool timer_match_within(const Sa1* sa1, uint32_t h, uint32_t k, uint32_t v) {
    const Sa1Registers& r = sa1->r;
    if (!r.timer_h_enable) return false;  // V alone matches only at H = 0
    uint32_t hc = (uint32_t)r.timer_h_compare * 4;
    if (hc <= h || hc > h + k) return false;
    return !r.timer_v_enable || v == r.timer_v_compare;
}

// The counters moved on without looking for matches, whole frames at once.
void timer_skip(Sa1* sa1, uint64_t n) {
    TimerShape shape = timer_shape(sa1);
    while (n > 0 && (sa1->timer_h >= shape.period || sa1->timer_v >= shape.lines)) {
        uint64_t to_end = sa1->timer_h >= shape.period ? 1 : shape.period - sa1->timer_h;
        if (n < to_end) {
            sa1->timer_h += (uint32_t)n;
            return;
        }
        n -= to_end;
        sa1->timer_h = 0;
        sa1->timer_v = (uint16_t)next_line(sa1, sa1->timer_v);
    }
    uint64_t frame = (uint64_t)shape.period * shape.lines;
    uint64_t position = ((uint64_t)sa1->timer_v * shape.period + sa1->timer_h + n) % frame;
    sa1->timer_v = (uint16_t)(position / shape.period);
    sa1->timer_h = (uint32_t)(position % shape.period);
}

// A core stopped, or waiting with nothing that could wake it before the
// target (no interrupt standing, no timer IRQ to come), only lets time pass.
inline bool core_idle(const Sa1* sa1, const Cpu* core, bool irq) {
    if (core->stopped) return true;
    if (!core->waiting || core->nmi || irq) return false;
    const Sa1Registers& r = sa1->r;
    return !r.timer_irq_enable || r.timer_flag || !(r.timer_h_enable || r.timer_v_enable);
}

// Time passed at 2 master cycles per idle step, all of it at once; each
// idle step counts as a step, as it would one at a time.
void run_idle(Sa1* sa1, uint64_t target, bool counted) {
    uint64_t d = (target - sa1->stamp + 1) & ~1ull;
    sa1->stamp += d;
    sa1_timer_tick(sa1, d);
    if (counted) sa1->instructions += d / 2;
}

// The step of one instruction stays on its line, mostly: true when it did,
// and the counter has moved.
inline bool timer_tick_within_line(Sa1* sa1, uint64_t n) {
    const Sa1Registers& r = sa1->r;
    const uint32_t period = r.timer_linear ? 2048 : 1364;
    const uint32_t h = sa1->timer_h;
    if (n >= period || h + (uint32_t)n >= period) return false;
    if (!r.timer_flag && timer_match_within(sa1, h, (uint32_t)n, sa1->timer_v)) sa1->r.timer_flag = 1;
    sa1->timer_h = h + (uint32_t)n;
    return true;
}

}  // namespace

void sa1_timer_tick(Sa1* sa1, uint64_t n) {
    if (timer_tick_within_line(sa1, n)) return;
    const Sa1Registers& r = sa1->r;
    TimerShape shape = timer_shape(sa1);
    // A match is looked for only until it sets the flag, and for no more
    // than a frame and a line: a match that has not come by then never will.
    uint32_t lines_left = shape.lines + 2;
    while (n > 0 && !r.timer_flag && (r.timer_h_enable || r.timer_v_enable) && lines_left-- > 0) {
        const uint32_t h = sa1->timer_h;
        uint64_t to_end = h >= shape.period ? 1 : shape.period - h;
        if (n < to_end) {
            if (timer_match_within(sa1, h, (uint32_t)n, sa1->timer_v)) sa1->r.timer_flag = 1;
            sa1->timer_h = h + (uint32_t)n;
            return;
        }
        if (to_end > 1 && timer_match_within(sa1, h, (uint32_t)to_end - 1, sa1->timer_v)) sa1->r.timer_flag = 1;
        sa1->timer_h = 0;
        sa1->timer_v = (uint16_t)next_line(sa1, sa1->timer_v);
        if (timer_match(sa1, 0, sa1->timer_v)) sa1->r.timer_flag = 1;
        n -= to_end;
    }
    timer_skip(sa1, n);
}

namespace {

// The steps up to target, from a stamp short of it.
__attribute__((noinline)) void run_steps(Sa1* sa1, uint64_t target) {
    Sa1Core* core = sa1->core;
    // Read once per run: a coverage switch takes effect at the next.
    const bool covered = g_coverage_enabled != 0;
    while (sa1->stamp < target) {
        if (sa1->r.reset || sa1->r.wait) {
            run_idle(sa1, target, false);
            return;
        }
        bool irq = sa1_irq_level(sa1);
        // Capture samples every step, idle ones too.
        if (!covered && core_idle(sa1, core, irq)) {
            run_idle(sa1, target, true);
            return;
        }
        core->irq = irq ? 1 : 0;
        if (core->nmi) sa1->pending = kSa1PendingNmi;
        else if (irq && !core->flag_i) sa1->pending = kSa1PendingIrq;
        else sa1->pending = kSa1PendingNone;
        sa1->extra_wait = 0;
        unsigned cycles;
        if (covered) {
            uint32_t pc = (uint32_t)core->PB << 16 | core->PC;
            uint8_t mode = (uint8_t)(core->flag_m << 1 | core->flag_x);
            uint8_t e = core->flag_e;
            cycles = cpu_run_opcode(core);
            g_hooks.coverage.record_cost_sa1(1, pc, mode, e, cycles);
        } else {
            cycles = cpu_run_opcode(core);
        }
        uint64_t d = ((uint64_t)cycles + sa1->extra_wait) * 2;
        sa1->stamp += d;
        if (!timer_tick_within_line(sa1, d)) sa1_timer_tick(sa1, d);
        sa1->instructions++;
        sa1->pending = kSa1PendingNone;
    }
}

}  // namespace

// Most calls, one per access of the S-CPU, find the chip already there.
void sa1_run(Sa1* sa1, uint64_t target) {
    if (!sa1) return;
    if (target > sa1->synced) sa1->synced = target;
    if (sa1->stamp < target) run_steps(sa1, target);
}
