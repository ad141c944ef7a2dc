// The bundle's register and event files: .regs.json, .ppuw.tsv, .dma.tsv,
// .gsu.tsv and .apu.tsv.
#include <vector>

#include "diagnostics/dump_files.h"
#include "diagnostics/state_dump.h"
#include "runtime/audio/apu_port_events.h"
#include "runtime/coproc/gsu.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"

// Writes the bundle's text files: PPU and DMA registers as JSON, then register writes, a DMA
// table, SuperFX runs and APU port events as tab-separated rows. Each writer opens its own file,
// returns if the stream is null, fills it from the machine or from a recorded history, and commits
// it. None returns a status, so a failure in one neither stops the next nor changes the result of
// state_dump.
static void put_ppu_regs(FILE* f, uint32_t frame, const PpuRegisterBlock& r) {
    fprintf(f, "{\n  \"frame\": %u,\n", frame);
    fprintf(f, "  \"inidisp\": %u, \"obsel\": %u, \"bgmode\": %u, \"mosaic\": %u,\n", r.inidisp, r.obsel, r.bgmode,
            r.mosaic);
    fprintf(f, "  \"bgsc\": [%u, %u, %u, %u], \"bg_tile_adr\": %u,\n", r.bgsc[0], r.bgsc[1], r.bgsc[2], r.bgsc[3],
            dump_bg_tile_base(r));
    fprintf(f, "  \"hscroll\": [%u, %u, %u, %u], \"vscroll\": [%u, %u, %u, %u],\n", r.hofs[0], r.hofs[1], r.hofs[2],
            r.hofs[3], r.vofs[0], r.vofs[1], r.vofs[2], r.vofs[3]);
    // The last four values are cast to 16-bit signed, so a stored 0xFFFF prints as -1 and not
    // 65535.
    fprintf(f, "  \"m7sel\": %u, \"setini\": %u, \"m7matrix\": [%d, %d, %d, %d, %d, %d, %d, %d],\n", r.m7sel, r.setini,
            r.m7a, r.m7b, r.m7c, r.m7d, (int16_t)r.m7x, (int16_t)r.m7y, (int16_t)r.m7hofs, (int16_t)r.m7vofs);
    fprintf(f, "  \"fixed_color\": %u, \"windowsel\": %u, \"wbgobjlog\": %u,\n", r.coldata, dump_window_select(r),
            dump_window_logic(r));
    fprintf(f, "  \"window\": [%u, %u, %u, %u],\n", r.wh[0], r.wh[1], r.wh[2], r.wh[3]);
    fprintf(f, "  \"tm\": %u, \"ts\": %u, \"tmw\": %u, \"tsw\": %u,\n", r.tm, r.ts, r.tmw, r.tsw);
    fprintf(f, "  \"cgwsel\": %u, \"cgadsub\": %u,\n", r.cgwsel, r.cgadsub);
}

// Without a machine or a PPU nothing is printed, but the commit still runs and puts an empty file
// in place.
void state_dump_regs(const char* directory, const char* prefix, uint32_t frame) {
    StateDumpFile file = state_dump_open(directory, prefix, ".regs.json");
    if (!file.stream) return;
    const Snes* snes = g_snes;
    if (snes && snes->ppu) {
        FILE* f = file.stream;
        put_ppu_regs(f, frame, snes->ppu->regs);
        fprintf(f, "  \"hdmaen_last\": %u,\n  \"dma\": [\n", snes->hdmaen_last);
        for (int ch = 0; ch < 8; ch++) {
            // A machine without a DMA unit gets default channels, so the array has eight entries
            // either way.
            DmaChannel c = snes->dma ? snes->dma->channels[ch] : DmaChannel{};
            // Channel 7 takes no comma, because JSON does not allow one before the closing
            // bracket.
            fprintf(f,
                    "    {\"ch\": %d, \"mode\": %u, \"indirect\": %d, \"fromB\": %d, \"bAdr\": %u, \"aBank\": %u, "
                    "\"aAdr\": %u, \"indBank\": %u, \"size\": %u, \"hdmaActive\": %d}%s\n",
                    ch, c.mode, c.indirect, c.fromB, c.bAdr, c.src_bank, c.aAdr, c.ind_bank, c.size, c.hdma_on,
                    ch < 7 ? "," : "");
        }
        fputs("  ]\n}\n", f);
    }
    state_dump_commit(&file);
}

// The order of the names must match the source numbers kept in the write log; a number from 4 up
// prints as "?".
static const char* write_source_name(uint8_t source) {
    static const char* const kNames[] = {"cpu", "dma", "hdma", "replay"};
    return source < 4 ? kNames[source] : "?";
}

static void write_ppu_writes(const char* directory, const char* prefix, uint32_t frame) {
    StateDumpFile file = state_dump_open(directory, prefix, ".ppuw.tsv");
    if (!file.stream) return;
    const Ppu* ppu = g_snes ? g_snes->ppu : nullptr;
    // Room for the whole ring, so a frame's writes are cut only when the ring is.
    std::vector<PpuWriteLogEntry> rows;
    // Both stay 0 when there is no PPU or no write log, which leaves a table with only its header.
    uint32_t n = 0;
    uint8_t evicted = 0;
    if (ppu && ppu->write_log) {
        rows.resize(kPpuWriteLogCapacity);
        n = ppu_write_log_query(ppu, frame, rows.data(), kPpuWriteLogCapacity, &evicted);
    }
    // The header line itself says when rows may be missing. A count equal to the capacity is
    // marked as cut, since a frame that exactly fills the buffer looks the same as one that had
    // more.
    fprintf(file.stream, "# frame\tline\taddr\tvalue\tsource%s%s\n", evicted ? "\t(ring evicted part of this frame)" : "",
            n == kPpuWriteLogCapacity ? "\t(cut at the log's capacity)" : "");
    for (uint32_t i = 0; i < n; i++) {
        const PpuWriteLogEntry& e = rows[i];
        // Frame and line are decimal, while address and value are hexadecimal.
        fprintf(file.stream, "%u\t%d\t%04X\t%02X\t%s\n", e.frame, e.line, e.address, e.value,
                write_source_name(e.source));
    }
    state_dump_commit(&file);
}

// The machine records no transfer events (transfer_events_for_frame never
// has a row), so the table is its header.
static void write_dma_events(const char* directory, const char* prefix) {
    StateDumpFile file = state_dump_open(directory, prefix, ".dma.tsv");
    if (!file.stream) return;
    fputs("# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize\n", file.stream);
    state_dump_commit(&file);
}

// The cartridge test comes before the open, so other cartridges get no .gsu.tsv at all, not an
// empty one.
static void write_gsu_runs(const char* directory, const char* prefix) {
    const Cart* cart = g_snes ? g_snes->cart : nullptr;
    if (!cart || cart->cartType != kCartSuperfx) return;
    StateDumpFile file = state_dump_open(directory, prefix, ".gsu.tsv");
    if (!file.stream) return;
    std::vector<GsuRunRecord> rows(kGsuRunHistoryRows);
    int n = gsu_export_run_history(rows.data(), (int)rows.size());
    fputs("# start_master\tstop_master\tclocks\tpc24\n", file.stream);
    for (int i = 0; i < n; i++) {
        const GsuRunRecord& r = rows[i];
        // A stop time of 0 is treated as a run with no recorded end and gives -1. Otherwise the
        // length is the difference: start 1000 and stop 1600 give 600.
        long long clocks = r.stop_master ? (long long)(r.stop_master - r.start_master) : -1;
        // The mask keeps the program counter to 24 bits, so the column is always six digits.
        fprintf(file.stream, "%llu\t%llu\t%lld\t%06X\n", (unsigned long long)r.start_master,
                (unsigned long long)r.stop_master, clocks, r.start_pc & 0xFFFFFF);
    }
    state_dump_commit(&file);
}

// Takes no frame number: events from several frames can appear together, and the frame column
// tells them apart.
static void write_apu_events(const char* directory, const char* prefix) {
    StateDumpFile file = state_dump_open(directory, prefix, ".apu.tsv");
    if (!file.stream) return;
    std::vector<ApuPortEvent> events(kApuPortEventCount);
    uint32_t n = apu_events_copy(0, kApuPortEventCount, events.data(), nullptr, nullptr);
    fputs("# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n", file.stream);
    // Goes by the returned count, not the vector's size, as slots past n hold only default events.
    for (uint32_t i = 0; i < n; i++) {
        const ApuPortEvent& e = events[i];
        fprintf(file.stream, "%u\t%u\t%u\t%s\t%u\t%02X\t%llu\n", e.frame, e.scanline, e.hpos,
                apu_event_kind_name(e.kind), e.port, e.value, (unsigned long long)e.sample);
    }
    state_dump_commit(&file);
}

// Only the PPU writes are limited to the given frame; the SuperFX and APU tables export their
// recorded history.
void state_dump_tables(const char* directory, const char* prefix, uint32_t frame) {
    write_ppu_writes(directory, prefix, frame);
    write_dma_events(directory, prefix);
    write_gsu_runs(directory, prefix);
    write_apu_events(directory, prefix);
}
