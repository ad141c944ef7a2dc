// No coprocessor of this build keeps a clock of its own (cart_sync reaches
// only their absent stand-ins), so after a load there is no time to rebase.
#include "runtime/machine/cart.h"

void cart_rebase_clocks(Cart*, uint64_t) {}
