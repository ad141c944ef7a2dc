// APU timing against the master clock: the CPU-side sync and the touch
// estimate before the first frame.
#pragma once
#include <cstdint>

struct ApuTiming {
    uint64_t frame_base_master;
    uint64_t guest_base_master;
    uint64_t frame_apu_base;
    uint64_t next_frame_apu_base;
    uint64_t last_frame_apu_cycles;
    uint64_t io_touches;    // 256 per I/O access of recompiled code
    uint64_t port_touches;  // 256 per APU-port access of recompiled code
    uint64_t port_touches_seen;
    uint64_t last_touch_master;
    double touch_scale;
    uint32_t consumer_read_seen;
    uint64_t consumer_change_tick;
    uint64_t consumer_prev_advance_tick;
};

extern ApuTiming g_apu_timing;

uint64_t apu_target_cycles();
bool apu_sync_to(uint64_t target);
void apu_touch_advance();
uint8_t apu_port_read_hooks(uint16_t address, uint8_t value);
