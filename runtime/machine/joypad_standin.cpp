/*
 * Counts automatic joypad reads instead of performing them.
 */
#include "runtime/machine/joypad.h"

int g_standin_joypad_auto_reads = 0;

void joypad_reset() {}
void joypad_auto_read(Snes*) { g_standin_joypad_auto_reads++; }
