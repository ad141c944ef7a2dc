// A 65816 core over a flat 16 MB memory that logs every bus access, and a
// runner for table-driven single-step cases written as short texts.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cpu/cpu.h"

enum class CpuHookMode { kNone, kAccept, kDecline };

struct CpuTestBus {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1u << 24, 0);
    std::string log;  // "r008000 w000010=34 R7E1234/7E1235 W7E1234/7E1235=1234 Wh..."
    CpuHookMode hooks = CpuHookMode::kNone;
};

// A Cpu on the stack, as the interpreter bridge builds it, wired to `bus`.
void cpu_test_attach(Cpu* cpu, CpuTestBus* bus, CpuHookMode hooks);

// Register texts: space-separated KEY=hex with keys A X Y S D PC DB PB P E
// NMI IRQ WAI STP. P writes or compares the eight flag bytes N V M X D I Z C.
void cpu_test_set(Cpu* cpu, const char* regs);
// Differences between the core and the listed registers ("" when all match).
std::string cpu_test_diff(const Cpu* cpu, const char* regs);

// Memory texts: space-separated ADDR:BYTES, ADDR 6 hex digits, BYTES pairs.
void cpu_test_poke(CpuTestBus* bus, const char* memory);
std::string cpu_test_memory_diff(const CpuTestBus* bus, const char* memory);

struct CpuStepCase {
    const char* name;
    const char* regs;    // applied over native mode, P=30, S=01FF, PC=8000
    const char* memory;
    const char* expect_regs;
    const char* expect_memory;
    unsigned cycles;
    const char* bus;     // the exact access log, "-" for none, null to skip
};

// Runs one step of the case; failures name the case.
void cpu_test_run_case(const CpuStepCase& c, CpuHookMode hooks = CpuHookMode::kNone);
