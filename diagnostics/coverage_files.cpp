// Checkpoints: the whole capture as one JSON object, replaced atomically
// so that a reader never sees half a file, on a schedule of wall-clock
// seconds.
#include <cstring>
#include <string>

#include "diagnostics/coverage.h"
#include "diagnostics/coverage_state.h"
#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/hooks.h"

// Indexed by the low two bits of mxe, M above X: an mxe of 6 picks entry 2, "M1X0", and its bit 2
// is written apart as emulation 1.
static const char* const kEntryMx[4] = {"M0X0", "M0X1", "M1X0", "M1X1"};

// A kind without a case of its own, 0 included, is written as "indirect_dispatch".
static const char* site_kind_name(uint8_t kind) {
    switch (kind) {
    case 1: return "indirect_goto";
    case 2: return "bank_miss";
    case kCoverageCallGap: return "call_gap";
    case kCoverageGotoGap: return "goto_gap";
    default: return "indirect_dispatch";
    }
}

// Site observations and checkpoints draw from this one counter, so their numbers can be ordered
// against each other.
uint64_t coverage_next_sequence() { return ++g_coverage.sequence; }

// Leaves the JSON object open after a comma: the caller must add at least one member and the
// closing brace. Preparing comes first because it makes the capture id, and with capture on the
// build digest, that are printed here.
void coverage_write_header(FILE* stream, const char* title, int kind) {
    coverage_prepare_capture(title);
    char safe_title[128];
    // Quotes, backslashes, control and non-ASCII bytes become underscores, so the title can stand
    // in a JSON string without escaping.
    coverage_copy_sanitised(safe_title, sizeof safe_title, title ? title : "unknown", 127);
    const CoverageIdentity& id = g_coverage.identity;
    fprintf(stream,
            "{\"schema\":\"tessera tier2 %s v2\",\"capture_id\":\"%s\",\"rom_title\":\"%s\",\"sequence\":%llu,"
            "\"identity\":{\"rom_sha256\":\"%s\",\"module_id\":\"%s\",\"program_digest\":\"%s\","
            "\"build_digest\":\"%s\",\"generation_digest\":\"%s\",\"mapper\":\"%s\"},",
            kind ? "discovery" : "coverage", g_coverage_capture_id, safe_title,
            (unsigned long long)g_coverage.sequence, id.rom_sha256, id.module_id, id.program_digest, id.build_digest,
            id.generation_digest, id.mapper);
}

// Writes one complete object with no separator or line end, which lets the checkpoint's array and
// the journal's single lines share it.
void coverage_write_discovery_row(FILE* stream, const CoverageSite* s) {
    fprintf(stream,
            "{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,"
            "\"site_kind\":\"%s\",\"fallback_reason\":\"%s\",\"observed_hits\":%llu,\"completed_hits\":%llu,"
            "\"yielded_hits\":%llu,\"pending_hits\":%llu,\"bail_hits\":%llu,\"sequence\":%llu,"
            "\"first_frame\":%d,\"last_frame\":%d}",
            s->site_pc24, s->target_pc24, kEntryMx[s->mxe & 3], (s->mxe >> 2) & 1u, site_kind_name(s->kind),
            s->fallback_reason ? s->fallback_reason : "exact_entry_unavailable",
            (unsigned long long)s->observed_hits, (unsigned long long)s->completed_hits,
            (unsigned long long)s->yielded_hits, (unsigned long long)s->pending_hits,
            (unsigned long long)s->bail_hits, (unsigned long long)s->sequence, s->first_frame, s->last_frame);
}

void coverage_write_discoveries(FILE* stream, const char* indent) {
    const CoverageTables& t = g_coverage.tables;
    for (int32_t i = 0; i < t.site_count; i++) {
        // The separator goes before each row but the first, so the array never ends in a comma;
        // with no sites nothing is written between the brackets.
        fputs(i ? ",\n" : "\n", stream);
        fputs(indent, stream);
        coverage_write_discovery_row(stream, &t.sites[i]);
    }
}

static void write_ram_routine(FILE* stream, const CoverageRamRoutine& r) {
    // A length of 0 means no end was found: all 512 bytes are written and "terminated" is false.
    // The clamp keeps a longer length inside both bytes and the hex buffer.
    uint32_t length = r.likely_len ? r.likely_len : kCoverageRoutineBytes;
    if (length > kCoverageRoutineBytes) length = kCoverageRoutineBytes;
    fprintf(stream,
            "{\"entry_pc24\":\"0x%06X\",\"likely_len\":%u,\"terminated\":%s,\"hash\":\"0x%08X\",\"hits\":%llu,"
            "\"first_frame\":%d,\"first_caller\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,"
            "\"nondeterministic\":%s,\"bytes\":\"",
            r.entry_pc24, length, r.likely_len ? "true" : "false", r.hash, (unsigned long long)r.hits, r.first_frame,
            r.first_caller, kEntryMx[r.mxe & 3], (r.mxe >> 2) & 1u, r.nondeterministic ? "true" : "false");
    static const char kHex[] = "0123456789ABCDEF";
    // Two digits a byte, high half first, so 0x3C becomes "3C". There is no terminator, hence
    // fwrite with an explicit count.
    char hex[2 * kCoverageRoutineBytes];
    for (uint32_t i = 0; i < length; i++) {
        hex[2 * i] = kHex[r.bytes[i] >> 4];
        hex[2 * i + 1] = kHex[r.bytes[i] & 15];
    }
    fwrite(hex, 1, 2 * length, stream);
    fputs("\"}", stream);
}

static void write_ram_routines(FILE* stream, const char* indent) {
    const CoverageTables& t = g_coverage.tables;
    for (int32_t i = 0; i < t.ram_routine_count; i++) {
        fputs(i ? ",\n" : "\n", stream);
        fputs(indent, stream);
        write_ram_routine(stream, t.ram_routines[i]);
    }
}

void coverage_write_costs(FILE* stream) {
    const CoverageTables& t = g_coverage.tables;
    fprintf(stream, "\"dropped_cost_samples\":%llu,\"costs\":[", (unsigned long long)t.dropped_costs);
    // Used cells lie scattered through the table, so the slot number cannot tell which row is the
    // first; this flag does.
    bool first = true;
    // The table may be absent, since a change of identity frees it; the array is then written
    // empty.
    for (uint32_t slot = 0; t.costs && slot < kCoverageCostCells; slot++) {
        const CoverageCostSample& c = t.costs[slot];
        if (!c.used) continue;
        if (!first) fputc(',', stream);
        first = false;
        fprintf(stream,
                "{\"record_kind\":\"instruction\",\"site_pc24\":0,\"processor\":\"%s\",\"target_pc24\":\"0x%06X\","
                "\"entry_mx\":\"M%uX%u\",\"emulation\":%u,\"interpreted_instructions\":%llu,\"guest_cycles\":%llu}",
                c.processor == 1 ? "sa1" : "snes_cpu", c.pc24, (c.mx >> 1) & 1u, c.mx & 1u, c.emulation,
                (unsigned long long)c.interpreted_instructions, (unsigned long long)c.guest_cycles);
    }
    // The trailing comma obliges the caller to write another member, which in a checkpoint is
    // "checkpoint_complete".
    fputs("],", stream);
}

// Writes into the stream of an atomic replacement, so the file at export_path changes only at the
// commit. An empty path, which a failed preparation leaves behind, returns before anything is
// opened.
void coverage_write_checkpoint(const char* export_path, const char* title) {
    if (!g_coverage_enabled || !export_path || !*export_path) return;
    if (strlen(export_path) + 4 > 1099) return;
    std::string error;
    FILE* stream = os_atomic_begin(export_path, &error);
    if (!stream) {
        fprintf(stderr, "[coverage] cannot write checkpoint: %s\n", error.c_str());
        return;
    }
    // Advanced before the header is written, so the header carries this checkpoint's own number,
    // above that of each site already stamped.
    coverage_next_sequence();
    coverage_write_header(stream, title, 0);
    const CoverageTables& t = g_coverage.tables;
    // A failed path or journal adds one to the counted write failures, so a checkpoint shows the
    // trouble even when no single line was lost.
    fprintf(stream,
            "\"total_tier_hits\":%ld,\"distinct_sites\":%d,\"overflowed_tuples\":%llu,"
            "\"journal_write_failures\":%llu,\"discoveries\":[",
            (long)t.total_hits, t.site_count, (unsigned long long)t.site_overflow,
            (unsigned long long)(t.journal_failures + (g_coverage.paths.failed ? 1 : 0)));
    coverage_write_discoveries(stream, "  ");
    fprintf(stream, "],\"ram_routines_overflow\":%llu,\"ram_routines\":[", (unsigned long long)t.ram_routine_overflow);
    write_ram_routines(stream, "  ");
    fputs("],", stream);
    coverage_write_costs(stream);
    // Written last, so its presence tells a reader that every section before it was written.
    fputs("\"checkpoint_complete\":true}\n", stream);
    if (!os_atomic_commit(stream, nullptr))
        fprintf(stderr, "[coverage] checkpoint failed; previous export retained: %s\n", export_path);
    // Reached after a failed commit too, so the journal's buffered lines go out either way.
    coverage_flush_journal();
}

void coverage_checkpoint(const char* title) {
    if (!coverage_enabled() || !coverage_has_identity()) return;
    // Asking for the path also prepares the capture on first use.
    const char* path = coverage_export_path(title);
    coverage_write_checkpoint(path, title);
    if (g_runtime_options.coverage.verbose) fprintf(stderr, "[tier2] per-run coverage manifest: %s\n", path);
}

// Cheap enough to call often: it works in whole seconds and does nothing more while the second
// stays the same.
void coverage_periodic() {
    if (!g_coverage_enabled) return;
    CoverageSchedule& s = g_coverage.schedule;
    uint64_t now = os_monotonic_ms() / 1000;
    // The first call only starts the clock, so no checkpoint is written at once.
    if (!s.started) s.last_checkpoint = now;
    if (!s.started || now != s.last_flush) {
        coverage_flush_journal();
        s.last_flush = now;
    }
    s.started = true;
    // Whole seconds are compared: after a checkpoint in second 10, second 14 gives 4 and waits,
    // second 15 gives 5 and writes. The real gap can therefore be little more than four seconds.
    if (now - s.last_checkpoint > 4) {
        coverage_checkpoint(snes_title_id());
        // Set whether or not the write succeeded, so a failing path is tried again at the next
        // interval and not on each call.
        s.last_checkpoint = now;
    }
}
