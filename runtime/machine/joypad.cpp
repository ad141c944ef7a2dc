#include "runtime/machine/joypad.h"

#include <cstring>

#include "runtime/common/state_stream.h"
#include "runtime/machine/snes.h"

Joypad g_joypad;

namespace {

bool any_multitap() { return g_joypad.multitap[0] || g_joypad.multitap[1]; }

int counter_index(int port) {
    return port * 2 + ((g_joypad.multitap[port] && !g_joypad.select[port]) ? 1 : 0);
}

uint16_t reverse16(uint16_t word) {
    uint16_t out = 0;
    for (int i = 0; i < 16; i++)
        if (word & (1u << i)) out |= (uint16_t)(0x8000u >> i);
    return out;
}

void mark_present_seats() {
    int count = joypad_seat_count();
    for (int i = 0; i < count; i++) g_joypad.seat_present[i] = 1;
}

void latch(Snes* snes) {
    if (!any_multitap()) {
        g_joypad.pads[0] = snes->pad1 & 0xFFF;
        g_joypad.pads[1] = snes->pad2 & 0xFFF;
    }
    memcpy(g_joypad.latched, g_joypad.pads, sizeof g_joypad.latched);
    memset(g_joypad.serial_count, 0, sizeof g_joypad.serial_count);
    snes->pad_latch1 = g_joypad.latched[0];
    snes->pad_latch2 = g_joypad.latched[1];
    snes->pad_serial1 = 0;
    snes->pad_serial2 = 0;
}

uint8_t serial_bit(const Snes* snes, int port, int line, uint32_t n) {
    int pad = joypad_line_pad(port, line);
    if (pad < 0) return 0;
    if (snes->pad_strobe) {
        if (g_joypad.multitap[port]) return line == 1 ? 1 : 0;
        if (!any_multitap()) return (pad == 0 ? snes->pad1 : snes->pad2) & 1;
        return g_joypad.pads[pad] & 1;
    }
    if (n < 16) return (g_joypad.latched[pad] >> n) & 1;
    if (n == 16 && g_joypad.multitap[port]) return g_joypad.seat_present[pad];
    return 1;
}

}  // namespace

void joypad_set_pad(int seat, uint16_t word) {
    if (seat >= 0 && seat < kJoypadSeats) g_joypad.pads[seat] = word & 0xFFF;
}

void snes_set_pad(int player, uint16_t word) {
    if ((word & (kPadUp | kPadDown)) == (kPadUp | kPadDown)) word &= (uint16_t)~(kPadUp | kPadDown);
    if ((word & (kPadLeft | kPadRight)) == (kPadLeft | kPadRight)) word &= (uint16_t)~(kPadLeft | kPadRight);
    word &= 0xFFF;
    joypad_set_pad(player, word);
    if (!g_snes) return;
    if (player == 0) g_snes->pad1 = word;
    if (player == 1) g_snes->pad2 = word;
}

void joypad_set_multitap(int port, bool on) {
    if (port < 0 || port > 1 || g_joypad.multitap[port] == (uint8_t)on) return;
    g_joypad.multitap[port] = on;
    mark_present_seats();
}

bool joypad_multitap_on(int port) { return (port == 0 || port == 1) && g_joypad.multitap[port]; }

int joypad_seat_count() { return 2 + 3 * (g_joypad.multitap[0] ? 1 : 0) + 3 * (g_joypad.multitap[1] ? 1 : 0); }

int snes_multitap_seats() { return joypad_seat_count(); }

int joypad_line_pad(int port, int line) {
    int base = port == 0 ? 0 : (g_joypad.multitap[0] ? 4 : 1);
    if (!g_joypad.multitap[port]) return line == 0 ? base : -1;
    if (!g_joypad.select[port]) base |= 2;
    return base + line;
}

void joypad_set_wrio(Snes*, uint8_t value) {
    g_joypad.select[0] = (value >> 6) & 1;
    g_joypad.select[1] = (value >> 7) & 1;
}

uint8_t joypad_read_rdio() { return (g_joypad.select[0] ? 0x40 : 0) | (g_joypad.select[1] ? 0x80 : 0); }

void joypad_strobe(Snes* snes, uint8_t value) {
    uint8_t s = value & 1;
    if (s == 1 || s != snes->pad_strobe) latch(snes);
    snes->pad_strobe = s;
}

uint8_t joypad_serial_read(Snes* snes, int port) {
    if (!snes || port < 0 || port > 1) return 1;
    int c = counter_index(port);
    uint32_t n = g_joypad.serial_count[c];
    uint8_t result = serial_bit(snes, port, 0, n) | serial_bit(snes, port, 1, n) << 1;
    if (!snes->pad_strobe) {
        if (g_joypad.serial_count[c] < 255) g_joypad.serial_count[c]++;
        if (!g_joypad.multitap[port]) {
            uint8_t& counter = port == 0 ? snes->pad_serial1 : snes->pad_serial2;
            if (counter < 16) counter++;
        }
    }
    return result;
}

void joypad_auto_read(Snes* snes) {
    latch(snes);
    for (int p = 0; p < 2; p++) {
        g_joypad.auto_result[p] = reverse16(g_joypad.latched[joypad_line_pad(p, 0)]);
        g_joypad.auto_result[p + 2] =
            g_joypad.multitap[p] ? reverse16(g_joypad.latched[joypad_line_pad(p, 1)]) : 0;
        g_joypad.serial_count[counter_index(p)] = 16;
    }
    snes->pad_serial1 = 16;
    snes->pad_serial2 = 16;
    g_joypad.auto_valid = 1;
}

uint8_t joypad_read_auto(Snes* snes, uint16_t address) {
    int k = (address - 0x4218) / 2;
    if (k < 0 || k > 3) return 0;
    if (!any_multitap()) {
        if (k == 0) return joypad_bit_reverse(snes->pad1, address);
        if (k == 1) return joypad_bit_reverse(snes->pad2, address);
        return 0;
    }
    if (!g_joypad.auto_valid) return 0;
    uint16_t word = g_joypad.auto_result[k];
    return (address & 1) ? word >> 8 : word & 0xFF;
}

uint8_t joypad_bit_reverse(uint16_t word, uint16_t address) {
    uint16_t reversed = reverse16(word);
    return (address & 1) ? reversed >> 8 : reversed & 0xFF;
}

void joypad_reset() {
    uint8_t multitap[2] = {g_joypad.multitap[0], g_joypad.multitap[1]};
    memset(&g_joypad, 0, sizeof g_joypad);
    g_joypad.multitap[0] = multitap[0];
    g_joypad.multitap[1] = multitap[1];
    mark_present_seats();
}

void joypad_serialize(StateStream* s) {
    if (s) s->transfer(s, &g_joypad, sizeof g_joypad);
}
