// After a load, snapshot restore or reset the clocked coprocessors count
// their time from the present master time, not from a stamp of another run.
#include "runtime/coproc/sa1.h"
#include "runtime/machine/cart.h"

void cart_rebase_clocks(Cart* cart, uint64_t master_time) {
    if (!cart) return;
    sa1_rebase_clock(cart->sa1, master_time);
}
