// The address watch: every write by generated code (and every WMDATA
// store) into a range of 16-bit addresses, optionally with the registers
// and direct-page values, and the halt on a work-RAM byte.
#include <cstdlib>

#include "diagnostics/write_log.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/callstack.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/hooks.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes.h"

// Filters writes by address, counts the matches and prints a line for each one up to the cap, with
// registers and direct-page values if that option is set. wlog_addr_init must run first, since it
// parses the settings and opens the file; wlog_addr_wram turns a work-RAM offset into a bank and
// address and hands it to wlog_addr. The halt test comes after the range, cap and stream tests, so
// only a write that was printed can stop the run.
WlogWatch g_wlog_watch;

bool wlog_addr_init() {
    WlogWatch& w = g_wlog_watch;
    w.settings = wlog_watch_parse(getenv("TESSERA_WLOG_ADDR"), getenv("TESSERA_WLOG_ADDR_CAP"),
                                  getenv("TESSERA_WLOG_ADDR_HALT"));
    w.stream = w.settings.on ? fopen(w.settings.path, "w") : nullptr;
    // Unbuffered, so that what was printed is already in the file if the program crashes.
    if (w.stream) setvbuf(w.stream, nullptr, _IONBF, 0);
    w.state = g_runtime_options.wlog_state;
    return w.stream != nullptr;
}

// The bank plays no part here. The default range, first FFFF and last 0000, is false for every
// address.
static bool watched(const WlogWatchSettings& s, uint16_t address) { return address >= s.first && address <= s.last; }

// The direct-page byte at D + offset in bank 0, "--" where the bus has no
// plain memory (reading an I/O register would change the game).
static void put_dp_byte(FILE* out, uint16_t d, uint16_t offset) {
    uint8_t v = 0;
    // The sum wraps within bank 0: D=FFF0 with offset 34 reads address 0024.
    if (bus_peek8(0, (uint16_t)(d + offset), &v)) fprintf(out, "%02X", v);
    else fputs("--", out);
}

static void put_dp_word(FILE* out, uint16_t d, uint16_t offset) {
    uint8_t lo = 0, hi = 0;
    if (bus_peek8(0, (uint16_t)(d + offset), &lo) && bus_peek8(0, (uint16_t)(d + offset + 1), &hi))
        fprintf(out, "%04X", lo | hi << 8);
    else fputs("----", out);
}

static void put_state(FILE* out) {
    const CpuState& s = g_snes->cpu_state;
    fprintf(out, " A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X M=%u Xf=%u IPC=%06X", s.A, s.X, s.Y, s.S, s.D, s.DB,
            s.flag_m, s.flag_x, interp_current_pc());
    const uint16_t d = s.D;
    fputs(" p34=", out);
    // The byte at 36 goes before the word at 34, so the three bytes read as one 24-bit number: 7E
    // and 1234 print as 7E1234.
    put_dp_byte(out, d, 0x36);
    put_dp_word(out, d, 0x34);
    const struct {
        const char* label;
        uint16_t offset;
        bool word;
    } columns[] = {{" p38=", 0x38, true},  {" p3C=", 0x3C, true},  {" p3E=", 0x3E, true},  {" p42=", 0x42, false},
                   {" p46=", 0x46, false}, {" p4A=", 0x4A, false}, {" p4E=", 0x4E, false}, {" p52=", 0x52, false},
                   {" p53=", 0x53, false}, {" p54=", 0x54, true},  {" p56=", 0x56, false}, {" p57=", 0x57, false}};
    for (const auto& c : columns) {
        fputs(c.label, out);
        if (c.word) put_dp_word(out, d, c.offset);
        else put_dp_byte(out, d, c.offset);
    }
}

static const char* function_name() { return g_callstack.current_name ? g_callstack.current_name : "?"; }

// The halted byte of the write, or -1 when it does not touch the halt offset.
static int halt_byte(const WlogWatchSettings& s, uint8_t bank, uint16_t address, uint16_t value, int width) {
    int32_t offset = bus_wram_offset(bank, address);
    if (offset < 0) return -1;
    if (offset == s.halt_offset) return value & 0xFF;
    // The high byte of a word lands one offset up: with the halt at 0x101, the word 0x8034 written
    // to 0x100 yields 0x80.
    if (width == 2 && offset + 1 == s.halt_offset) return value >> 8;
    return -1;
}

void wlog_addr(uint8_t bank, uint16_t address, uint16_t value, int width, const char* tag) {
    WlogWatch& w = g_wlog_watch;
    const WlogWatchSettings& s = w.settings;
    // A word write also touches the byte above its address.
    if (!watched(s, address) && !(width == 2 && watched(s, (uint16_t)(address + 1)))) return;
    // The old count is compared, so a cap of 2 prints the writes that see 0 and 1 and drops the
    // one that sees 2. Saturating matters because a wrap to 0 would start the printing again.
    uint32_t before = w.count;
    if (w.count != UINT32_MAX) w.count++;
    if (before >= s.cap || !w.stream || !g_snes) return;
    unsigned shown = width == 2 ? value : value & 0xFF;
    fprintf(w.stream, "f%-6d %02X:%04X=%0*X w%d %s%s%s", (int)g_frame_counter, bank, address, width * 2, shown, width,
            function_name(), tag ? " via=" : "", tag ? tag : "");
    if (w.state) put_state(w.stream);
    fputc('\n', w.stream);

    if (s.halt_offset < 0) return;
    int byte = halt_byte(s, bank, address, value, width);
    // A miss is -1 and so below every minimum; with a minimum of 0, any write that touches the
    // halt byte stops the run.
    if (byte < s.halt_min) return;
    fprintf(stderr,
            "[wlog_addr] HALT: write of %02X to g_ram[%04lX] at frame=%d func=%s IPC=%06X -- exiting for post-mortem\n",
            byte, (long)s.halt_offset, (int)g_frame_counter, function_name(), interp_current_pc());
    if (g_wlog_dump_hook) g_wlog_dump_hook(512, stderr);
    fflush(nullptr);
    exit(42);
}

void wlog_addr_wram(uint32_t offset, uint8_t value, const char* tag) {
    if (g_wlog_addr_switch != 1) return;
    // Offset 0x12345 becomes 7F:2345, as the cast keeps the low 16 bits.
    wlog_addr(offset < 0x10000 ? 0x7E : 0x7F, (uint16_t)offset, value, 1, tag);
}
