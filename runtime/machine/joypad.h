// Controller ports: the serial lines at $4016/$4017, the automatic read
// results at $4218-$421F, the RDIO select bits and the multitap.
// Ports are numbered 0 and 1 here ($4016 is port 0); texts shown to people
// call them "port 1" and "port 2".
#pragma once
#include <cstdint>

struct Snes;
struct StateStream;

constexpr int kJoypadSeats = 8;
// A pad's buttons, low bit first in the order the pad shifts them out.
constexpr uint16_t kPadB = 1u << 0, kPadY = 1u << 1, kPadSelect = 1u << 2, kPadStart = 1u << 3;
constexpr uint16_t kPadUp = 1u << 4, kPadDown = 1u << 5, kPadLeft = 1u << 6, kPadRight = 1u << 7;
constexpr uint16_t kPadA = 1u << 8, kPadX = 1u << 9, kPadL = 1u << 10, kPadR = 1u << 11;
constexpr uint16_t kPadDirections = kPadUp | kPadDown | kPadLeft | kPadRight;
constexpr uint16_t kPadButtons = 0xFFF;
// The frame's input word: player 1's pad in bits 0-11, player 2's above it.
constexpr int kPadPlayer2Shift = 12;

// Saved byte for byte as the 58-byte controller block.
struct Joypad {
    uint16_t pads[kJoypadSeats];
    uint8_t seat_present[kJoypadSeats];
    uint8_t multitap[2];
    uint8_t select[2];                 // WRIO bit 6 (port 0) and bit 7 (port 1)
    uint16_t latched[kJoypadSeats];
    uint8_t serial_count[4];           // port * 2 + (multitap with select 0)
    uint16_t auto_result[4];           // $4218, $421A, $421C, $421E
    uint8_t auto_valid;
    uint8_t reserved;
};
static_assert(sizeof(Joypad) == 58, "the controller block is 58 bytes");

// A pad cannot press both ways at once: Up with Down, or Left with Right,
// reads as neither. Other bits of the word stay as they are.
uint16_t joypad_cancel_opposites(uint16_t word);
void joypad_set_pad(int seat, uint16_t word);
void snes_set_pad(int player, uint16_t word);
void joypad_set_multitap(int port, bool on);
bool joypad_multitap_on(int port);
int joypad_seat_count();
int snes_multitap_seats();
// Seat wired to data line (0 or 1) of the port, -1 when nothing is.
int joypad_line_pad(int port, int line);
void joypad_set_wrio(Snes* snes, uint8_t value);
uint8_t joypad_read_rdio(const Snes* snes);
void joypad_strobe(Snes* snes, uint8_t value);
uint8_t joypad_serial_read(Snes* snes, int port);
void joypad_auto_read(Snes* snes);
uint8_t joypad_read_auto(Snes* snes, uint16_t address);
uint8_t joypad_bit_reverse(uint16_t word, uint16_t address);
void joypad_reset(Snes* snes);
void joypad_serialize(Snes* snes, StateStream* s);
