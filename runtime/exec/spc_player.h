// The title's SPC player: an object its descriptor's factory makes once at
// start-up. What its first two operations do is the title's own business;
// the third is its reset entry, called with the object and -1.0 right
// after it is made and at the end of every console reset.
#pragma once

struct SpcPlayer {
    void (*title_operations[2])();
    void (*reset)(SpcPlayer* self, double value);
};

// The descriptor's player; null when it makes none.
extern SpcPlayer* g_spc_player;

// The player's reset entry with the object and -1.0; nothing without one.
void spc_player_reset();
