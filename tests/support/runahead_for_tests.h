// Test programs decide whether run-ahead counts as active.
#pragma once

extern int g_test_runahead_active;
