// Recording stand-ins of the picture unit and the interpreter bridge that
// the title's hooks and vector functions call.
#include "tests/title/title_fakes.h"

#include "runtime/exec/interp_bridge.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_widescreen.h"

// Holds calls in order as text, such as "margin 64"; nothing here clears it, so entries stay until
// a test empties it.
std::vector<std::string> g_title_calls;
bool g_deadline_passed;

static void record(const std::string& text) { g_title_calls.push_back(text); }

Ppu* g_ppu;
void ppu_write_register(Ppu*, uint8_t, uint8_t) {}
uint8_t ppu_read_register(Ppu*, uint8_t) { return 0; }
void ppu_set_pal_flag(Ppu*, uint8_t flag) { record("pal " + std::to_string(flag)); }
void ppu_set_widescreen(Ppu*, uint32_t n) { record("widescreen " + std::to_string(n)); }
void ppu_set_widescreen_margin(Ppu*, uint32_t n) { record("margin " + std::to_string(n)); }

uint32_t g_interp_pc;
// Answers from the flag alone, so a stub's first check already yields when it is set.
int interp_deadline_check(CpuState*) { return g_deadline_passed ? 1 : 0; }
// Bank 0x80 with offset 0xFF14 is recorded as "yield 80FF14".
uint32_t interp_yield(CpuState*, uint32_t resume_pc) {
    char text[32];
    snprintf(text, sizeof text, "yield %06X", resume_pc);
    record(text);
    return 0x40000000u;
}
