// Cartridge: what the machine record calls.
#pragma once

struct Snes;
struct Cart;

Cart* cart_create(Snes* snes);
void cart_reset(Cart* cart);
