// 65816 core throughput: a mixed loop (loads, stores, arithmetic, width
// switches, indexed and indirect modes, a subroutine call, branches) run
// through plain 8-bit bus callbacks over a flat memory.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/cpu/cpu.h"

namespace {

std::vector<uint8_t> g_mem(1u << 24);

uint8_t bench_read8(void*, uint32_t a) { return g_mem[a]; }
void bench_write8(void*, uint32_t a, uint8_t v) { g_mem[a] = v; }

struct Emitter {
    uint32_t pc = 0x8000;
    void b(std::initializer_list<int> bytes) {
        for (int v : bytes) g_mem[pc++] = uint8_t(v);
    }
    void branch_to(int op, uint32_t target) {  // 8-bit relative
        b({op, int((target - (pc + 2)) & 0xFF)});
    }
};

void build_program() {
    Emitter e;
    e.b({0x18, 0xFB});                 // CLC; XCE: native mode
    e.b({0xC2, 0x30});                 // REP #$30
    e.b({0xA9, 0x00, 0x20, 0x85, 0x20});  // LDA #$2000; STA $20 (pointer)
    e.b({0xA0, 0x04, 0x00});           // LDY #4
    uint32_t restart = e.pc;
    e.b({0xA2, 0x00, 0x00});           // LDX #0
    uint32_t loop = e.pc;
    e.b({0xBD, 0x00, 0x10});           // LDA $1000,X
    e.b({0x18, 0x69, 0x01, 0x00});     // CLC; ADC #1
    e.b({0x9D, 0x00, 0x10});           // STA $1000,X
    e.b({0xE8, 0xE8});                 // INX; INX
    e.b({0xE2, 0x20});                 // SEP #$20
    e.b({0xA5, 0x10, 0x1A, 0x85, 0x10});  // LDA $10; INC A; STA $10
    e.b({0xC2, 0x20});                 // REP #$20
    uint32_t call = e.pc;
    e.b({0x20, 0x00, 0x00});           // JSR sub (patched)
    e.b({0xE0, 0x00, 0x08});           // CPX #$0800
    e.branch_to(0xD0, loop);           // BNE loop
    e.branch_to(0x80, restart);        // BRA restart
    uint32_t sub = e.pc;
    e.b({0x48, 0xB1, 0x20, 0x45, 0x30, 0x68, 0x60});  // PHA; LDA ($20),Y; EOR $30; PLA; RTS
    g_mem[call + 1] = uint8_t(sub);
    g_mem[call + 2] = uint8_t(sub >> 8);
    g_mem[0xFFFC] = 0x00;
    g_mem[0xFFFD] = 0x80;
}

}  // namespace

int main() {
    build_program();
    Cpu* cpu = cpu_create(nullptr, bench_read8, bench_write8);
    if (!cpu) return 1;
    cpu_reset(cpu);

    const uint64_t kSteps = 200000000;
    uint64_t cycles = 0;
    for (int i = 0; i < 1000000; i++) cycles += runOpcode(cpu);  // warm-up
    cycles = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < kSteps; i++) cycles += runOpcode(cpu);
    auto t1 = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(t1 - t0).count();

    printf("instructions: %llu\n", (unsigned long long)kSteps);
    printf("seconds: %.3f\n", seconds);
    printf("cycles_per_instruction: %.2f\n", double(cycles) / double(kSteps));
    printf("cpu_minstr_per_s: %.1f\n", double(kSteps) / seconds / 1e6);
    free(cpu);
    return 0;
}
