// A title's wait loop, which the bridge runs in closed form instead of
// interpreting it: `LDA dp` followed by `BEQ` back to it, polled with the
// accumulator 8 bits wide, the direct page at 0 and IRQs enabled while the
// vertical timer IRQ is set for one line. The loop ends when the byte turns
// non-zero, or an IRQ or the slice's deadline comes.
#pragma once
#include <cstdint>

struct WaitLoop {
    uint32_t address;  // 24-bit address of the LDA; the BEQ follows at +2
    uint8_t flag;      // the direct-page byte the loop polls
    uint16_t vtime;    // the V-IRQ line the program waits with
};

// The title registers its loop once, before the machine runs (a machine's
// record of whether the code matches starts again); null removes it.
void interp_set_wait_loop(const WaitLoop* loop);
const WaitLoop* interp_wait_loop();
