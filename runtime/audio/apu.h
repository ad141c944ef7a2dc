// The sound unit: audio RAM, the boot ROM, the SPC700's I/O registers, three
// timers, the ports in both directions and the timed queue that delivers
// the main CPU's port writes at the APU cycle matching their guest time.
#pragma once
#include <cstdint>

struct Spc;
struct Dsp;
struct StateStream;

constexpr uint32_t kApuQueueSize = 1024;
constexpr uint32_t kApuStateSize = 65576;
constexpr uint32_t kApuPortQueueSnapshotSize = 16440;

struct ApuPortWrite {
    uint64_t due;     // APU cycle at which the value reaches the latch
    uint8_t port;     // 0-3
    uint8_t value;
};

struct ApuTimer {
    uint8_t divider;  // countdown to the next stage step
    uint8_t stage;
    uint8_t target;   // $FA-$FC; 0 counts 256 stage steps
    uint8_t counter;  // 4-bit output at $FD-$FF
    uint8_t enable;
};

struct Apu {
    Spc* spc;
    Dsp* dsp;
    uint8_t aram[65536];
    uint8_t ipl_enabled;
    uint8_t dsp_address;
    uint32_t sample_phase;
    uint8_t cpu_to_apu[4];
    uint8_t aux[2];
    uint8_t apu_to_cpu[4];
    ApuTimer timer[3];
    uint8_t spc_cycles_left;
    ApuPortWrite queue[kApuQueueSize];
    uint32_t queue_read, queue_write;   // free-running; slot = index & 1023
    uint64_t apu_cycle;
    uint64_t guest_base;
    uint64_t apu_base;
    uint64_t last_guest;
    uint64_t last_due;
    uint8_t mapped;
    uint32_t timer_lag;   // cycles the timers still owe; 0 outside a batch run
};

// The byte image of the queue and its guest-time mapping that run-ahead
// snapshots carry.
struct ApuPortQueueSnapshot {
    uint8_t bytes[kApuPortQueueSnapshotSize];
};

Apu* apu_create();
void apu_reset(Apu* apu);

extern const uint8_t kApuIplRom[64];

// The I/O registers at $F0-$FF.
uint8_t apu_io_read(Apu* apu, uint16_t address);
void apu_io_write(Apu* apu, uint16_t address, uint8_t value);

// Inline: the SPC700 reaches memory several times per instruction.
inline __attribute__((always_inline)) uint8_t apu_bus_read(Apu* apu, uint16_t address) {
    if ((address & 0xFFF0) == 0x00F0) return apu_io_read(apu, address);
    if (address >= 0xFFC0 && apu->ipl_enabled) return kApuIplRom[address - 0xFFC0];
    return apu->aram[address];
}
inline __attribute__((always_inline)) void apu_bus_write(Apu* apu, uint16_t address, uint8_t value) {
    apu->aram[address] = value;
    if ((address & 0xFFF0) == 0x00F0) apu_io_write(apu, address, value);
}

void apu_step_cycle(Apu* apu);
void apu_run_cycles(Apu* apu, int count);
void apu_run(Apu* apu, int count);

// Runs until the guest time's mapped APU cycle (and every write due by then)
// is reached; false when the budget ran out first.
bool apu_catch_up(Apu* apu, uint64_t guest_time, int budget);
// False when 1,024 writes are pending.
bool apu_queue_port_write(Apu* apu, int port, uint8_t value, uint64_t guest_time);
void apu_write_port_direct(Apu* apu, int port, uint8_t value);
void apu_apply_due_port_writes(Apu* apu);
// Ties the guest time to the current APU cycle (the frames' first start).
void apu_map_guest_time(Apu* apu, uint64_t guest_time);

void apu_serialize(Apu* apu, StateStream* stream);
void apu_export_port_queue(const Apu* apu, ApuPortQueueSnapshot* snapshot);
void apu_import_port_queue(Apu* apu, const ApuPortQueueSnapshot* snapshot);
