/*
 * Records port traffic between the main CPU and the SPC700 in a ring that overwrites its oldest
 * entries. Reads from either side and SPC700 writes are compared with g_port_watch first, so
 * polling an unchanged port adds nothing, while CPU writes and latch arrivals are logged
 * unfiltered. Whatever passes is stamped by apu_events_push, which advances a running index.
 * apu_events_copy uses that index to work out which entries still exist.
 */
#include "runtime/audio/apu_port_events.h"

#include "runtime/audio/audio_stats.h"
#include "runtime/common/frame_count.h"
#include "runtime/hooks.h"

ApuPortEventRing g_apu_port_events;

namespace {

// Change detection per port, from both sides.
struct PortWatch {
    uint8_t spc_last_read[4];
    uint8_t spc_last_write[4];
    uint8_t cpu_last_read[4];
    uint8_t cpu_applied[4];    // a CPU value reached the latch since the SPC700's last read
    uint8_t spc_wrote[4];      // the SPC700 wrote since the CPU's last read
};

PortWatch g_port_watch;
ApuEventAnnotator g_annotator;

}  // namespace

void apu_events_set_annotator(ApuEventAnnotator annotator) { g_annotator = annotator; }

void apu_events_push(uint8_t kind, uint8_t port, uint8_t value) {
    ApuPortEvent& e = g_apu_port_events.entries[g_apu_port_events.index % kApuPortEventCount];
    e.sample = g_audio_stats.produced;
    e.frame = g_frame_counter;
    e.scanline = 0;
    e.hpos = 0;
    if (g_annotator) {
        // Zeroed first, so an annotator that leaves a position unset yields 0. Negative positions
        // wrap when stored: -1 becomes 65535.
        int16_t line = 0, h = 0;
        g_annotator(&line, &h);
        e.scanline = static_cast<uint16_t>(line);
        e.hpos = static_cast<uint16_t>(h);
    }
    e.kind = kind;
    e.port = port;
    e.value = value;
    g_apu_port_events.index++;
    audio_stats_count_event();
}

void apu_stats_cpu_port_write(int port, uint8_t value) {
    apu_events_push(kApuEventCpuWrite, static_cast<uint8_t>(port & 3), value);
}

void apu_stats_port_applied(int port, uint8_t value) {
    port &= 3;
    g_port_watch.cpu_applied[port] = 1;
    apu_events_push(kApuEventApplied, static_cast<uint8_t>(port), value);
}

void apu_stats_spc_port_read(int port, uint8_t value) {
    port &= 3;
    // A repeated value is still logged once after each arrival: if the CPU delivers 5 twice with a
    // read after each, both reads appear, but further polls of 5 do not.
    if (value == g_port_watch.spc_last_read[port] && !g_port_watch.cpu_applied[port]) return;
    g_port_watch.spc_last_read[port] = value;
    g_port_watch.cpu_applied[port] = 0;
    apu_events_push(kApuEventSpcRead, static_cast<uint8_t>(port), value);
}

void apu_stats_spc_port_write(int port, uint8_t value) {
    port &= 3;
    // Set before the duplicate test: rewriting the same value logs no write, yet the CPU's next
    // read of it is logged.
    g_port_watch.spc_wrote[port] = 1;
    if (value == g_port_watch.spc_last_write[port]) return;
    g_port_watch.spc_last_write[port] = value;
    apu_events_push(kApuEventSpcWrite, static_cast<uint8_t>(port), value);
}

void apu_stats_cpu_port_read(int port, uint8_t value) {
    port &= 3;
    if (value == g_port_watch.cpu_last_read[port] && !g_port_watch.spc_wrote[port]) return;
    g_port_watch.cpu_last_read[port] = value;
    g_port_watch.spc_wrote[port] = 0;
    apu_events_push(kApuEventCpuRead, static_cast<uint8_t>(port), value);
}

uint32_t apu_events_copy(uint64_t first, uint32_t max_count, ApuPortEvent* destination,
                         uint64_t* out_oldest, uint64_t* out_newest) {
    audio_lock();
    uint64_t newest = g_apu_port_events.index;
    // With the index at 70,000 the oldest kept entry is 4,464, so a request from 0 starts there. A
    // request at or past the newest copies nothing.
    uint64_t oldest = newest > kApuPortEventCount ? newest - kApuPortEventCount : 0;
    uint64_t from = first > oldest ? first : oldest;
    uint32_t copied = 0;
    // When max_count cuts the copy short, the oldest entries of the range are the ones delivered.
    for (uint64_t i = from; i < newest && copied < max_count; i++)
        destination[copied++] = g_apu_port_events.entries[i % kApuPortEventCount];
    audio_unlock();
    if (out_oldest) *out_oldest = oldest;
    if (out_newest) *out_newest = newest;
    return copied;
}

const char* apu_event_kind_name(uint8_t kind) {
    switch (kind) {
    case kApuEventCpuWrite: return "cpu_wr";
    case kApuEventSpcRead: return "spc_rd";
    case kApuEventSpcWrite: return "spc_wr";
    case kApuEventCpuRead: return "cpu_rd";
    case kApuEventApplied: return "cpu_ap";
    default: return "?";
    }
}

uint32_t transfer_events_for_frame(uint32_t, TransferEvent*, uint32_t, uint8_t* out_overflow) {
    if (out_overflow) *out_overflow = 0;
    return 0;
}
