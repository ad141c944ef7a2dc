/*
 * Hands out a small zeroed block as the cartridge; reset does nothing.
 */
#include <cstdlib>

#include "runtime/machine/cart.h"

Cart* cart_create(Snes*) { return static_cast<Cart*>(calloc(1, 64)); }
void cart_reset(Cart*) {}
