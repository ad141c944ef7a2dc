// The APU port event log: CPU and SPC700 port transactions of interest,
// stamped with the produced-sample count, the frame and the beam position,
// in a ring of the last 65,536 that the state dump copies out.
#pragma once
#include <cstdint>

constexpr uint32_t kApuPortEventCount = 65536;

enum : uint8_t {
    kApuEventCpuWrite = 4,   // "cpu_wr"
    kApuEventSpcRead = 5,    // "spc_rd"
    kApuEventSpcWrite = 6,   // "spc_wr"
    kApuEventCpuRead = 7,    // "cpu_rd"
    kApuEventApplied = 8,    // "cpu_ap"
};

struct ApuPortEvent {
    uint64_t sample;     // produced frames at the time
    uint32_t frame;
    uint16_t scanline;
    uint16_t hpos;
    uint8_t kind;
    uint8_t port;
    uint8_t value;
};

struct ApuPortEventRing {
    ApuPortEvent entries[kApuPortEventCount];
    uint64_t index;      // running; entry i lives in slot i mod 65,536
};

extern ApuPortEventRing g_apu_port_events;

typedef void (*ApuEventAnnotator)(int16_t* scanline, int16_t* hpos);

void apu_stats_port_applied(int port, uint8_t value);
void apu_stats_spc_port_read(int port, uint8_t value);
void apu_stats_spc_port_write(int port, uint8_t value);
void apu_stats_cpu_port_read(int port, uint8_t value);
void apu_stats_cpu_port_write(int port, uint8_t value);

void apu_events_push(uint8_t kind, uint8_t port, uint8_t value);
void apu_events_set_annotator(ApuEventAnnotator annotator);
// Copies entries from max(first, oldest kept) up to the newest, at most
// max_count; takes the audio lock itself.
uint32_t apu_events_copy(uint64_t first, uint32_t max_count, ApuPortEvent* destination,
                         uint64_t* out_oldest, uint64_t* out_newest);
// The event name the state dump prints, "?" for an unknown kind.
const char* apu_event_kind_name(uint8_t kind);

// A DMA transfer event of the state dump's per-frame table.
struct TransferEvent {
    uint32_t frame;
    uint16_t line;
    uint8_t phase;
    uint8_t channel;
    uint8_t direction;
    uint32_t source;
    uint8_t bbus;
    uint32_t dest;
    uint32_t size;
};

// This system records no transfer events: clears the flag and returns 0.
uint32_t transfer_events_for_frame(uint32_t frame, TransferEvent* destination, uint32_t capacity,
                                   uint8_t* out_overflow);
