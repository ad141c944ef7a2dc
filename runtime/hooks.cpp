// The defaults of the hooks table: what the runtime does with no layer
// above it. Capture stays off, nothing is logged, no mod takes part,
// run-ahead never runs, the audio lock counts its depth as the host's
// does before its mutex exists, and a coprocessor's problem is printed.
#include "runtime/hooks.h"

#include <cstdio>

thread_local int32_t tls_audio_lock_depth = 0;
uint32_t g_coverage_enabled = 0;
uint8_t g_wlog_call_active = 0;
int32_t g_wlog_addr_switch = -1;

namespace {

void no_op() {}
void set_title_flag(int32_t) {}
void set_reason_callback(const char* (*)(uint32_t, int)) {}
void set_disable_hook(void (*)()) {}
void set_identity(const char*, const char*, const char*, const char*) {}
void set_text(const char*) {}
void record_cost(uint32_t, uint8_t, uint8_t, uint32_t) {}
void record_cost_sa1(uint8_t, uint32_t, uint8_t, uint8_t, uint32_t) {}
void note_gap(uint32_t, uint32_t, uint8_t, int) {}

bool never() { return false; }
void write(uint8_t, uint16_t, uint16_t, int) {}
void addr(uint8_t, uint16_t, uint16_t, int, const char*) {}
void addr_wram(uint32_t, uint8_t, const char*) {}

int32_t filter_apu_write(uint16_t, uint8_t) { return 0; }
void vram_write(uint32_t) {}
uint32_t synthetic_sram_size() { return 0; }

int runahead_active() { return 0; }

void print_coprocessor_problem(const char* chip, const char* message) {
    fprintf(stderr, "[coproc] %s: %s\n", chip, message);
}

void count_lock() { tls_audio_lock_depth++; }
void count_unlock() { tls_audio_lock_depth--; }

}  // namespace

constexpr RuntimeHooks kRuntimeHookDefaults = {
    .coverage = {set_title_flag, set_reason_callback, set_disable_hook, no_op, set_identity, set_text, no_op,
                 set_text, record_cost, record_cost_sa1, note_gap},
    .write_log = {never, set_text, no_op, write, never, addr, addr_wram},
    .mods = {no_op, filter_apu_write, vram_write, synthetic_sram_size},
    .runahead_active = runahead_active,
    .audio_lock = count_lock,
    .audio_unlock = count_unlock,
    .idle = no_op,
    .coprocessor_problem = print_coprocessor_problem,
};

// Filled before any static initialiser runs.
constinit RuntimeHooks g_hooks = kRuntimeHookDefaults;
