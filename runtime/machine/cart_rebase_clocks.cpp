// After a load, a snapshot restore or a reset the master clock may stand
// anywhere: each clocked coprocessor counts from the given time on, keeping
// what it owes.
#include "runtime/coproc/cx4.h"
#include "runtime/machine/cart.h"

void cart_rebase_clocks(Cart* cart, uint64_t master_time) {
    if (!cart) return;
    if (cart->cx4) cx4_rebase_clock(cart->cx4, master_time);
}
