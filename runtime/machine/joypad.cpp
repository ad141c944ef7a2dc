/*
 * Models the two controller ports, each with an optional multitap. Pad words are held per seat; a
 * strobe or an automatic read copies them into latched words, which serial reads shift out bit by
 * bit and the automatic read stores bit-reversed. Without a multitap, the machine's pad1 and pad2
 * feed the latch instead. Multitaps change the seat numbering, so the readers go through line_pad
 * to find the seat behind a port and data line.
 */
#include "runtime/machine/joypad.h"

#include <cstring>

#include "runtime/common/state_stream.h"
#include "runtime/machine/snes.h"

namespace {

bool any_multitap(const Joypad& j) { return j.multitap[0] || j.multitap[1]; }

int seat_count(const Joypad& j) { return 2 + 3 * (j.multitap[0] ? 1 : 0) + 3 * (j.multitap[1] ? 1 : 0); }

int line_pad(const Joypad& j, int port, int line) {
    int base = port == 0 ? 0 : (j.multitap[0] ? 4 : 1);
    if (!j.multitap[port]) return line == 0 ? base : -1;
    if (!j.select[port]) base |= 2;
    return base + line;
}

// Each pair of a multitap keeps its own bit count, so switching select between reads does not
// disturb the other pair's position.
int counter_index(const Joypad& j, int port) { return port * 2 + ((j.multitap[port] && !j.select[port]) ? 1 : 0); }

uint16_t reverse16(uint16_t word) {
    uint16_t out = 0;
    for (int i = 0; i < 16; i++)
        if (word & (1u << i)) out |= (uint16_t)(0x8000u >> i);
    return out;
}

void mark_present_seats(Joypad& j) {
    int count = seat_count(j);
    for (int i = 0; i < count; i++) j.seat_present[i] = 1;
}

void latch(Snes* snes) {
    Joypad& j = snes->joypad;
    // Seats 0 and 1 are refreshed from pad1 and pad2 here, replacing what they held, before all
    // seats are copied.
    if (!any_multitap(j)) {
        j.pads[0] = snes->pad1 & kPadButtons;
        j.pads[1] = snes->pad2 & kPadButtons;
    }
    memcpy(j.latched, j.pads, sizeof j.latched);
    memset(j.serial_count, 0, sizeof j.serial_count);
    snes->pad_latch1 = j.latched[0];
    snes->pad_latch2 = j.latched[1];
    snes->pad_serial1 = 0;
    snes->pad_serial2 = 0;
}

uint8_t serial_bit(const Snes* snes, int port, int line, uint32_t n) {
    const Joypad& j = snes->joypad;
    int pad = line_pad(j, port, line);
    if (pad < 0) return 0;
    if (snes->pad_strobe) {
        if (j.multitap[port]) return line == 1 ? 1 : 0;
        if (!any_multitap(j)) return (pad == 0 ? snes->pad1 : snes->pad2) & 1;
        return j.pads[pad] & 1;
    }
    // The first 16 reads shift out the latched word, low bit first. A multitap's 17th bit tells
    // whether the seat is present; past that the line stays at 1.
    if (n < 16) return (j.latched[pad] >> n) & 1;
    if (n == 16 && j.multitap[port]) return j.seat_present[pad];
    return 1;
}

}  // namespace

uint16_t joypad_cancel_opposites(uint16_t word) {
    constexpr uint16_t kOpposites[2] = {kPadUp | kPadDown, kPadLeft | kPadRight};
    for (uint16_t pair : kOpposites)
        if ((word & pair) == pair) word &= (uint16_t)~pair;
    return word;
}

void joypad_set_pad(int seat, uint16_t word) {
    if (g_snes && seat >= 0 && seat < kJoypadSeats) g_snes->joypad.pads[seat] = word & kPadButtons;
}

void snes_set_pad(int player, uint16_t word) {
    word = joypad_cancel_opposites(word) & kPadButtons;
    // The seat and pad1 or pad2 get the same word, because latch takes its input from one or the
    // other depending on the multitaps.
    joypad_set_pad(player, word);
    if (!g_snes) return;
    if (player == 0) g_snes->pad1 = word;
    if (player == 1) g_snes->pad2 = word;
}

void joypad_set_multitap(int port, bool on) {
    if (!g_snes || port < 0 || port > 1) return;
    Joypad& j = g_snes->joypad;
    if (j.multitap[port] == (uint8_t)on) return;
    j.multitap[port] = on;
    mark_present_seats(j);
}

bool joypad_multitap_on(int port) { return g_snes && (port == 0 || port == 1) && g_snes->joypad.multitap[port]; }

int joypad_seat_count() { return g_snes ? seat_count(g_snes->joypad) : 2; }

int snes_multitap_seats() { return joypad_seat_count(); }

int joypad_line_pad(int port, int line) {
    static const Joypad kNoMultitap = {};
    return line_pad(g_snes ? g_snes->joypad : kNoMultitap, port, line);
}

void joypad_set_wrio(Snes* snes, uint8_t value) {
    snes->joypad.select[0] = (value >> 6) & 1;
    snes->joypad.select[1] = (value >> 7) & 1;
}

uint8_t joypad_read_rdio(const Snes* snes) {
    return (snes->joypad.select[0] ? 0x40 : 0) | (snes->joypad.select[1] ? 0x80 : 0);
}

void joypad_strobe(Snes* snes, uint8_t value) {
    uint8_t s = value & 1;
    // Latches on every write of 1 and again when the strobe falls, so the shifted word is the one
    // held at that moment. Repeating a 0 leaves the bit counts alone.
    if (s == 1 || s != snes->pad_strobe) latch(snes);
    snes->pad_strobe = s;
}

uint8_t joypad_serial_read(Snes* snes, int port) {
    if (!snes || port < 0 || port > 1) return 1;
    Joypad& j = snes->joypad;
    int c = counter_index(j, port);
    uint32_t n = j.serial_count[c];
    uint8_t result = serial_bit(snes, port, 0, n) | serial_bit(snes, port, 1, n) << 1;
    if (!snes->pad_strobe) {
        // Stops at 255 instead of wrapping to 0, which would shift the buttons out a second time.
        if (j.serial_count[c] < 255) j.serial_count[c]++;
        if (!j.multitap[port]) {
            uint8_t& counter = port == 0 ? snes->pad_serial1 : snes->pad_serial2;
            if (counter < 16) counter++;
        }
    }
    return result;
}

void joypad_auto_read(Snes* snes) {
    latch(snes);
    Joypad& j = snes->joypad;
    for (int p = 0; p < 2; p++) {
        j.auto_result[p] = reverse16(j.latched[line_pad(j, p, 0)]);
        j.auto_result[p + 2] = j.multitap[p] ? reverse16(j.latched[line_pad(j, p, 1)]) : 0;
        // The automatic read uses up 16 bits, so a serial read after it starts past the buttons.
        // Only the selected pair of a multitap is advanced; the latch left the other at 0.
        j.serial_count[counter_index(j, p)] = 16;
    }
    snes->pad_serial1 = 16;
    snes->pad_serial2 = 16;
    j.auto_valid = 1;
}

uint8_t joypad_read_auto(Snes* snes, uint16_t address) {
    int k = (address - 0x4218) / 2;
    if (k < 0 || k > 3) return 0;
    const Joypad& j = snes->joypad;
    // Without a multitap the result comes from the current pad1 and pad2, not from auto_result,
    // and therefore does not depend on auto_valid.
    if (!any_multitap(j)) {
        if (k == 0) return joypad_bit_reverse(snes->pad1, address);
        if (k == 1) return joypad_bit_reverse(snes->pad2, address);
        return 0;
    }
    if (!j.auto_valid) return 0;
    uint16_t word = j.auto_result[k];
    return (address & 1) ? word >> 8 : word & 0xFF;
}

uint8_t joypad_bit_reverse(uint16_t word, uint16_t address) {
    uint16_t reversed = reverse16(word);
    return (address & 1) ? reversed >> 8 : reversed & 0xFF;
}

// The ports start afresh; the multitaps stay plugged in.
void joypad_reset(Snes* snes) {
    Joypad fresh{};
    fresh.multitap[0] = snes->joypad.multitap[0];
    fresh.multitap[1] = snes->joypad.multitap[1];
    mark_present_seats(fresh);
    snes->joypad = fresh;
}

void joypad_serialize(Snes* snes, StateStream* s) {
    if (s) s->transfer(s, &snes->joypad, sizeof snes->joypad);
}
