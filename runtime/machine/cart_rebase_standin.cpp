/*
 * Accepts the clock rebase call with an empty body, touching no coprocessor.
 */
#include "runtime/machine/cart.h"

void cart_rebase_clocks(Cart*, uint64_t) {}
