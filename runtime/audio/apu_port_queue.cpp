// The timed CPU-to-APU port queue: writes are stamped with the APU cycle
// that matches their guest time and reach the latches when the unit gets
// there.
#include "runtime/audio/apu.h"

#include "runtime/audio/apu_port_events.h"

static inline uint32_t apu_queue_pending(const Apu* apu) { return apu->queue_write - apu->queue_read; }

static inline void apu_latch_port(Apu* apu, int port, uint8_t value) {
    apu->cpu_to_apu[port & 3] = value;
    apu_stats_port_applied(port & 3, value);
}

void apu_apply_due_port_writes(Apu* apu) {
    while (apu->queue_write != apu->queue_read) {
        const ApuPortWrite& w = apu->queue[apu->queue_read & (kApuQueueSize - 1)];
        if (w.due > apu->apu_cycle) break;
        apu_latch_port(apu, w.port, w.value);
        apu->queue_read++;
    }
}

void apu_write_port_direct(Apu* apu, int port, uint8_t value) { apu_latch_port(apu, port, value); }

void apu_map_guest_time(Apu* apu, uint64_t guest_time) {
    apu->apu_base = apu->apu_cycle;
    apu->guest_base = guest_time;
    apu->mapped = 1;
}

bool apu_queue_port_write(Apu* apu, int port, uint8_t value, uint64_t guest_time) {
    if (apu_queue_pending(apu) >= kApuQueueSize) return false;
    // Guest time that went backwards (a reset, a state load) starts a new mapping.
    if (!apu->mapped || guest_time < apu->last_guest) apu_map_guest_time(apu, guest_time);
    uint64_t due = apu->apu_base + (guest_time - apu->guest_base);
    if (due < apu->apu_cycle) {
        // The guest is behind the unit: deliver now and map from here.
        apu_map_guest_time(apu, guest_time);
        due = apu->apu_cycle;
    }
    // Due cycles never decrease, so the queue stays in order.
    if (due < apu->last_due) due = apu->last_due;
    ApuPortWrite& slot = apu->queue[apu->queue_write & (kApuQueueSize - 1)];
    slot.due = due;
    slot.port = static_cast<uint8_t>(port & 3);
    slot.value = value;
    apu->queue_write++;
    apu->last_due = due;
    apu->last_guest = guest_time;
    return true;
}

// True while a queued write is due at or before the target.
static inline bool apu_write_due_by(const Apu* apu, uint64_t target) {
    return apu_queue_pending(apu) != 0 && apu->queue[apu->queue_read & (kApuQueueSize - 1)].due <= target;
}

bool apu_catch_up(Apu* apu, uint64_t guest_time, int budget) {
    if (!apu->mapped || guest_time < apu->guest_base) return true;
    uint64_t target = apu->apu_base + (guest_time - apu->guest_base);
    if (target < apu->last_due) target = apu->last_due;
    for (;;) {
        bool reached = apu->apu_cycle >= target;
        if (reached && !apu_write_due_by(apu, target)) return true;
        if (budget <= 0) return false;
        // At the target, one more cycle applies a write due exactly there.
        uint64_t run = reached ? 1 : target - apu->apu_cycle;
        if (run > static_cast<uint64_t>(budget)) run = static_cast<uint64_t>(budget);
        apu_run_cycles(apu, static_cast<int>(run));
        budget -= static_cast<int>(run);
    }
}
