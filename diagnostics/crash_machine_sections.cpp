// The report's view of the machine: the CPU registers, the work-RAM watch
// arrays and the sections this build keeps disabled.
#include "diagnostics/crash_report.h"
#include "runtime/machine/snes.h"

namespace {

// key is finished JSON text with indent, quotes and colon, written as it stands. offset counts
// from the start of work RAM and is not a bus address.
struct WramWatch {
    const char* key;
    uint32_t offset;
    uint32_t length;
};

// Work RAM begins at 7E0000 on the SNES bus, so 7F8000 is offset 0x18000. Every offset + length
// must stay inside the 0x20000 bytes, since the writer indexes without a check.
constexpr WramWatch kWramWatches[] = {
    {"    \"GameMode_0100\": ", 0x0100, 16},      {"    \"DP_0080\": ", 0x0080, 32},
    {"    \"DP_low_0000\": ", 0x0000, 32},        {"    \"sprite_type_009E\": ", 0x009E, 12},
    {"    \"sprite_status_14C8\": ", 0x14C8, 12}, {"    \"player_state_1925\": ", 0x1925, 32},
    {"    \"init_sig_7F8000\": ", 0x18000, 4},
};

// The machine may not be built yet: zeros then.
const CpuState& cpu_state() {
    static const CpuState none = {};
    return g_snes ? g_snes->cpu_state : none;
}

// The key brings its own separators and line breaks, which is how the callers lay out the JSON.
void put_field(ReportWriter* w, const char* key, uint64_t value) {
    report_put(w, key);
    report_put_u64(w, value);
}

}  // namespace

void postmortem_write_cpu_wram(ReportWriter* w) {
    const CpuState& c = cpu_state();
    put_field(w, "  \"cpu\": {\n    \"A\": ", c.A);
    put_field(w, ", \"X\": ", c.X);
    put_field(w, ", \"Y\": ", c.Y);
    put_field(w, ", \"S\": ", c.S);
    put_field(w, ", \"D\": ", c.D);
    put_field(w, ",\n    \"DB\": ", c.DB);
    put_field(w, ", \"PB\": ", c.PB);
    put_field(w, ", \"P\": ", c.P);
    put_field(w, ",\n    \"m_flag\": ", c.flag_m);
    put_field(w, ", \"x_flag\": ", c.flag_x);
    put_field(w, ", \"emulation\": ", c.flag_e);
    report_put(w, "\n  },\n  \"wram\": {\n");
    // Before the machine exists each array keeps its full length and holds zeros, so the report
    // has the same shape either way.
    const uint8_t* wram = g_snes ? g_snes->wram : nullptr;
    bool first = true;
    for (const WramWatch& watch : kWramWatches) {
        if (!first) report_put(w, ",\n");
        first = false;
        report_put(w, watch.key);
        report_put(w, "[");
        for (uint32_t i = 0; i < watch.length; i++) {
            if (i) report_put(w, ",");
            report_put_u64(w, wram ? wram[watch.offset + i] : 0);
        }
        report_put(w, "]");
    }
    report_put(w, "\n  },\n");
}

// The keys stay present, with empty lists where entries would be, so a reader of the report finds
// them in every case.
void crash_write_disabled_sections(ReportWriter* w) {
    report_put(w, "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n");
    report_put(w, "  \"wram_probes\": {\"disabled\":true},\n");
    report_put(w, "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n");
}

void postmortem_print_cpu_state(ReportWriter* err) {
    const CpuState& c = cpu_state();
    // digits is the width in hex: four for the 16-bit registers, two for the 8-bit DB, PB and P.
    struct Register {
        const char* name;
        uint64_t value;
        int digits;
    } registers[] = {{"  CpuState: A=", c.A, 4}, {" X=", c.X, 4},   {" Y=", c.Y, 4},   {" S=", c.S, 4},
                     {" D=", c.D, 4},            {" DB=", c.DB, 2}, {" PB=", c.PB, 2}, {" P=", c.P, 2}};
    for (const Register& r : registers) {
        report_put(err, r.name);
        report_put_hex(err, r.value, r.digits);
    }
    put_field(err, " m=", c.flag_m);
    put_field(err, " x=", c.flag_x);
    put_field(err, " e=", c.flag_e);
    report_put(err, "\n");
}
