// A small CX4 cartridge made for the tests: the CX4 counts without end and
// keeps the low 16 bits of its count in its RAM at $6000; the S-CPU copies
// those two bytes into work RAM $0000 over and over. Work RAM therefore
// follows the CX4's clock exactly, frame by frame.
#pragma once
#include <string>

// Writes the image into the test output once and returns its path.
std::string cx4_counter_rom_path();
