// After a state load, a snapshot restore or a reset each clocked
// coprocessor counts its time from the given master time, keeping what it
// still owes, instead of catching up from a stamp that is stale or zero.
#include "runtime/coproc/dsp1.h"
#include "runtime/machine/cart.h"

void cart_rebase_clocks(Cart* cart, uint64_t master_time) {
    if (!cart) return;
    if (cart->dsp1) dsp1_rebase_clock(cart->dsp1, master_time);
}
