/*
 * Answers runahead_active() from a global that tests set directly.
 */
#include "host/saves/runahead.h"
#include "tests/support/runahead_for_tests.h"

int g_test_runahead_active = 0;

int runahead_active() { return g_test_runahead_active; }
