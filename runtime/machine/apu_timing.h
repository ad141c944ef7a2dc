// How far the sound unit runs: guest time (the CPU's master clock in APU
// cycles), the sliced synchronisation toward it, the touch-regime estimate
// used before the first frame, and the timing state frames maintain.
#pragma once
#include <cstdint>

constexpr uint32_t kApuSyncSlice = 17088;
constexpr uint32_t kApuSyncBudget = 1031488;   // after the first slice; 1,048,576 in all
constexpr uint32_t kApuTouchCyclesPerMs = 1024;
constexpr uint32_t kApuTouchMaxMs = 32;
constexpr uint32_t kApuConsumerStallMs = 250;

// The guest-time mapping of the frame regime and the touch counters; a
// reset makes it afresh.
struct ApuTiming {
    bool frames_started;             // the frame regime: set by every frame, cleared by resets
    uint64_t frame_base_master;      // master clock at the start of the current frame
    uint64_t guest_base_master;      // the same for the guest-clock target; 0 after a reset
    uint64_t frame_apu_base;         // guest time at the start of the current frame
    uint64_t next_frame_apu_base;    // guest time at the start of the next frame
    uint64_t last_frame_apu_cycles;  // APU cycles granted at the last frame end
    uint64_t io_touches;             // kept by the recompiled-code bus, 256 per access
    uint64_t port_touches;           // 256 per APU-port access from generated code
    uint64_t port_touches_seen;
    uint64_t last_touch_master;
};

// Is anybody draining the output ring? Watched by the touch regime across
// resets.
struct ApuConsumerWatch {
    uint32_t read_seen;
    bool change_seen;
    uint64_t change_ms;
    bool touch_advanced;
    uint64_t last_touch_ms;
};

bool apu_in_frame();
uint64_t apu_target_cycles();
bool apu_sync_to(uint64_t target);
void apu_sync();
void apu_touch_advance();
void apu_timing_reset();

// The APU side of a frame's start and end.
void apu_timing_frame_start();
void apu_timing_frame_end();

uint8_t apu_port_read_hooks(uint16_t address, uint8_t value);

// CPU-to-APU port write hooks; a non-zero result consumes the write.
typedef int (*ApuPortWriteHook)(uint16_t address, uint8_t value);
constexpr int kApuPortHookCapacity = 8;
struct ApuPortHooks {
    ApuPortWriteHook hooks[kApuPortHookCapacity];
    int count;
};

// The main CPU's APU-port accesses ($2140-$217F), after the machine's own
// filters and hooks.
uint8_t apu_cpu_port_read(uint16_t address);
void apu_cpu_port_write(uint16_t address, uint8_t value);
