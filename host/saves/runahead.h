// Run-ahead: look-ahead frames replayed from a snapshot.
#pragma once

// Non-zero while run-ahead is switched on and a machine exists.
int runahead_active();
