// The machine body of a save state: which unit writes what, in which order,
// and how older versions are read. The version in effect is the machine's
// (snes.h), which the units' serialisers read too.
#pragma once
#include <cstdint>

#include "runtime/machine/snes.h"

struct StateStream;

void snes_serialize(Snes* snes, StateStream* stream);
