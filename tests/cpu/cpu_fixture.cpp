/*
 * Connects a CPU core to a flat memory that records bus accesses, and turns short texts into
 * register and memory state and then into lists of differences. A case starts with
 * cpu_test_attach, which zeroes the core and so has to come before cpu_test_set. The core then
 * reaches memory through the callbacks, which find their bus in the context pointer and append to
 * its log. Pokes and diffs go to the memory directly, so the log holds nothing but what the core
 * did.
 */
#include "tests/cpu/cpu_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Puts a space between entries and none at either end, because the log is compared as one exact
// string.
void log_add(CpuTestBus* b, const char* text) {
    if (!b->log.empty()) b->log += ' ';
    b->log += text;
}

// The log shows the address as the core passed it, while the array index is cut to 24 bits:
// 0x1000000 would log as r1000000 and read mem[0].
uint8_t bus_read8(void* ctx, uint32_t a) {
    auto* b = static_cast<CpuTestBus*>(ctx);
    char t[32];
    snprintf(t, sizeof t, "r%06X", a);
    log_add(b, t);
    return b->mem[a & 0xFFFFFF];
}

void bus_write8(void* ctx, uint32_t a, uint8_t v) {
    auto* b = static_cast<CpuTestBus*>(ctx);
    char t[32];
    snprintf(t, sizeof t, "w%06X=%02X", a, v);
    log_add(b, t);
    b->mem[a & 0xFFFFFF] = v;
}

// A declining hook returns before it logs or touches out, so only the core's byte accesses appear
// afterwards. Both addresses are passed because hi need not be lo + 1, as in 00FFFF/000000. They
// index mem unmasked and must stay below 0x1000000.
bool bus_read16(void* ctx, uint32_t lo, uint32_t hi, uint16_t* out) {
    auto* b = static_cast<CpuTestBus*>(ctx);
    if (b->hooks != CpuHookMode::kAccept) return false;
    char t[48];
    snprintf(t, sizeof t, "R%06X/%06X", lo, hi);
    log_add(b, t);
    *out = uint16_t(b->mem[lo] | (b->mem[hi] << 8));
    return true;
}

bool bus_write16(void* ctx, uint32_t lo, uint32_t hi, uint16_t v, bool high_first) {
    auto* b = static_cast<CpuTestBus*>(ctx);
    if (b->hooks != CpuHookMode::kAccept) return false;
    char t[48];
    // The order flag shows only as the "h" in the log; the same two bytes are stored either way.
    snprintf(t, sizeof t, "W%s%06X/%06X=%04X", high_first ? "h" : "", lo, hi, v);
    log_add(b, t);
    b->mem[lo] = uint8_t(v);
    b->mem[hi] = uint8_t(v >> 8);
    return true;
}

// The array index is the bit number in P, from C at bit 0 to N at bit 7, so bit must be 0 to 7.
uint8_t* flag_ptr(Cpu* c, int bit) {
    uint8_t* flags[8] = {&c->flag_c, &c->flag_z, &c->flag_i, &c->flag_d,
                         &c->flag_x, &c->flag_m, &c->flag_v, &c->flag_n};
    return flags[bit];
}

template <typename F>
void each_pair(const char* text, F f) {
    std::istringstream in(text ? text : "");
    std::string item;
    while (in >> item) {
        size_t eq = item.find_first_of("=:");
        // A failed assert returns from each_pair only: later items are skipped, but the caller
        // goes on.
        ASSERT_NE(eq, std::string::npos) << "bad item " << item;
        f(item.substr(0, eq), item.substr(eq + 1));
    }
}

}  // namespace

void cpu_test_attach(Cpu* cpu, CpuTestBus* bus, CpuHookMode hooks) {
    // Zeroing also leaves the BRK diagnostic and the PEA switch off, and the 16-bit hooks null
    // unless they are set below.
    memset(cpu, 0, sizeof *cpu);
    cpu->context = bus;
    cpu->read8 = bus_read8;
    cpu->write8 = bus_write8;
    bus->hooks = hooks;
    // kDecline installs hooks that refuse, which is a different path through the core from the
    // null hooks of kNone.
    if (hooks != CpuHookMode::kNone) {
        cpu->read16 = bus_read16;
        cpu->write16 = bus_write16;
    }
}

void cpu_test_set(Cpu* c, const char* regs) {
    each_pair(regs, [c](const std::string& k, const std::string& v) {
        unsigned n = unsigned(strtoul(v.c_str(), nullptr, 16));
        if (k == "A") c->A = uint16_t(n);
        else if (k == "X") c->X = uint16_t(n);
        else if (k == "Y") c->Y = uint16_t(n);
        else if (k == "S") c->S = uint16_t(n);
        else if (k == "D") c->D = uint16_t(n);
        else if (k == "PC") c->PC = uint16_t(n);
        else if (k == "DB") c->DB = uint8_t(n);
        else if (k == "PB") c->PB = uint8_t(n);
        else if (k == "E") c->flag_e = uint8_t(n);
        else if (k == "NMI") c->nmi = uint8_t(n);
        else if (k == "IRQ") c->irq = uint8_t(n);
        else if (k == "WAI") c->waiting = uint8_t(n);
        else if (k == "STP") c->stopped = uint8_t(n);
        else if (k == "P") {
            for (int bit = 0; bit < 8; bit++) *flag_ptr(c, bit) = (n >> bit) & 1;
        } else
            ADD_FAILURE() << "unknown register " << k;
    });
}

// Registers that are not listed are not compared, so a case must name each one it cares about.
std::string cpu_test_diff(const Cpu* cc, const char* regs) {
    Cpu* c = const_cast<Cpu*>(cc);
    std::string out;
    each_pair(regs, [&](const std::string& k, const std::string& v) {
        unsigned want = unsigned(strtoul(v.c_str(), nullptr, 16));
        unsigned got = 0;
        if (k == "A") got = c->A;
        else if (k == "X") got = c->X;
        else if (k == "Y") got = c->Y;
        else if (k == "S") got = c->S;
        else if (k == "D") got = c->D;
        else if (k == "PC") got = c->PC;
        else if (k == "DB") got = c->DB;
        else if (k == "PB") got = c->PB;
        else if (k == "E") got = c->flag_e;
        else if (k == "NMI") got = c->nmi;
        else if (k == "IRQ") got = c->irq;
        else if (k == "WAI") got = c->waiting;
        else if (k == "STP") got = c->stopped;
        else if (k == "P") got = cpu_get_p(c);
        else ADD_FAILURE() << "unknown register " << k;
        if (got != want) {
            char t[64];
            snprintf(t, sizeof t, " %s=%X (want %X)", k.c_str(), got, want);
            out += t;
        }
    });
    return out;
}

void cpu_test_poke(CpuTestBus* bus, const char* memory) {
    each_pair(memory, [bus](const std::string& k, const std::string& v) {
        uint32_t a = uint32_t(strtoul(k.c_str(), nullptr, 16));
        // Bytes go to rising addresses as written: 7E1234:CDAB stores CD, then AB at 7E1235, which
        // a 16-bit load sees as ABCD.
        for (size_t i = 0; i < v.size(); i += 2)
            bus->mem[(a + i / 2) & 0xFFFFFF] = uint8_t(strtoul(v.substr(i, 2).c_str(), nullptr, 16));
    });
}

std::string cpu_test_memory_diff(const CpuTestBus* bus, const char* memory) {
    std::string out;
    each_pair(memory, [&](const std::string& k, const std::string& v) {
        uint32_t a = uint32_t(strtoul(k.c_str(), nullptr, 16));
        for (size_t i = 0; i < v.size(); i += 2) {
            uint32_t at = (a + uint32_t(i / 2)) & 0xFFFFFF;
            unsigned want = unsigned(strtoul(v.substr(i, 2).c_str(), nullptr, 16));
            if (bus->mem[at] != want) {
                char t[64];
                snprintf(t, sizeof t, " %06X=%02X (want %02X)", at, bus->mem[at], want);
                out += t;
            }
        }
    });
    return out;
}

void cpu_test_run_case(const CpuStepCase& tc, CpuHookMode hooks) {
    SCOPED_TRACE(tc.name);
    static CpuTestBus bus;  // 16 MB: allocated once, cleared per case
    std::fill(bus.mem.begin(), bus.mem.end(), 0);
    bus.log.clear();
    Cpu cpu;
    cpu_test_attach(&cpu, &bus, hooks);
    // The defaults go in first so that the case's own text can override them.
    cpu_test_set(&cpu, "S=01FF PC=8000 P=30 E=0");
    cpu_test_set(&cpu, tc.regs);
    cpu_test_poke(&bus, tc.memory);
    unsigned cycles = runOpcode(&cpu);
    EXPECT_EQ(cycles, tc.cycles);
    EXPECT_EQ(cpu_test_diff(&cpu, tc.expect_regs), "");
    EXPECT_EQ(cpu_test_memory_diff(&bus, tc.expect_memory), "");
    if (tc.bus) {
        EXPECT_EQ(bus.log, std::string(tc.bus) == "-" ? "" : tc.bus);
    }
}
