// Coprocessors count their time from a master-time stamp; after a load, a
// snapshot restore, a reset or the chip's creation that stamp moves to the
// present, keeping what the chip still owes, so the next catch-up grants
// only the time since then.
#include "runtime/coproc/cx4.h"
#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/gsu.h"
#include "runtime/coproc/sa1.h"
#include "runtime/machine/cart.h"

void cart_rebase_clocks(Cart* cart, uint64_t master_time) {
    if (!cart) return;
    if (cart->cx4) cx4_rebase_clock(cart->cx4, master_time);
    if (cart->sa1) sa1_rebase_clock(cart->sa1, master_time);
    if (cart->gsu) gsu_rebase_clock(cart->gsu, master_time);
    if (cart->dsp1) dsp1_rebase_clock(cart->dsp1, master_time);
}
