// The runtime's switches in the environment, for tests of how they are read.
#pragma once

// Unsets every TESSERA_* variable but the test harness's own (TESSERA_TEST_*)
// and SNES_MULTITAP, LOCALAPPDATA and XDG_DATA_HOME, so a reading sees only
// what the test sets.
void clear_runtime_switches();
