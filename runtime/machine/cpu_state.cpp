/*
 * Puts a register context in its start state; P $34 packs flags m, x and i.
 */
#include "runtime/machine/cpu_state.h"

#include <cstring>

void cpu_state_init(CpuState* state, uint8_t* wram) {
    memset(state, 0, sizeof *state);
    state->S = 0x01FF;
    state->P = 0x34;
    state->flag_m = state->flag_x = state->flag_e = state->flag_i = 1;
    state->wram = wram;
}
