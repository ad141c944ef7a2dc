// The DSP-1 is not modelled yet: no record is made, and the entry points
// behave as they do for a null record.
#include "runtime/coproc/dsp1.h"

Dsp1* dsp1_create() { return nullptr; }
bool dsp1_load_firmware(Dsp1*, const char*) { return false; }
void dsp1_reset(Dsp1*) {}
void dsp1_run(Dsp1*, uint64_t) {}
void dsp1_serialize(Dsp1*, StateStream*) {}
uint8_t dsp1_read(Dsp1*, int) { return 0; }
void dsp1_write(Dsp1*, int, uint8_t) {}
