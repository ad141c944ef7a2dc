/*
 * Counts the dispatches that generated code gave up, one row per site, and puts the guest stack
 * pointer back so that the caller can go on. abandon_balanced does the recording in
 * g_abandon_sites, and callstack_report_abandons later writes the same table out as part of a JSON
 * report. Rows fill from index 0 and keep their place. total_hits equals the sum of the rows' hits
 * plus overflow_hits.
 */
#include "runtime/exec/abandon_tracker.h"

#include "runtime/common/frame_count.h"
#include "runtime/machine/cpu_state.h"

AbandonTable g_abandon_sites;

static AbandonSite* find_site(uint32_t site) {
    for (int32_t i = 0; i < g_abandon_sites.distinct_sites; i++)
        if (g_abandon_sites.rows[i].site == site) return &g_abandon_sites.rows[i];
    return nullptr;
}

uint32_t abandon_balanced(CpuState* state, uint32_t site, uint16_t entry_s, uint8_t frame_size) {
    AbandonTable& t = g_abandon_sites;
    if (frame_size == 1) {
        if (!t.legacy_warned) {
            t.legacy_warned = true;
            fprintf(stderr,
                    "[abandon_balanced] LEGACY hrv==1 seen at $%06X (S=$%04X entry_s=$%04X) \xE2\x80\x94 a "
                    "host_return_valid setter still writes boolean 1; frame size unknown, restoring entry baseline "
                    "only\n",
                    site, state->S, entry_s);
        }
        // From here on a 1 is applied and recorded as 0, so S returns to entry_s itself.
        frame_size = 0;
    }
    t.total_hits++;
    int32_t frame = static_cast<int32_t>(g_frame_counter);
    AbandonSite* row = find_site(site);
    // Only a new site can overflow; one that already has a row is still counted there when the
    // table is full.
    if (!row && t.distinct_sites >= kAbandonSiteCapacity) {
        t.overflow_hits++;
    } else {
        if (!row) {
            // The row starts with 0 hits because the shared code below counts this first one too.
            row = &t.rows[t.distinct_sites++];
            *row = AbandonSite{site, 0, frame, frame, frame_size};
            fprintf(stderr,
                    "[unresolved-abandon] first hit site=$%06X frame=%d entry_s=$%04X hrv=%u (handler side effects "
                    "SKIPPED \xE2\x80\x94 authorize this dispatch)\n",
                    site, frame, entry_s, frame_size);
        }
        row->hits++;
        row->last_frame = frame;
        row->last_frame_size = frame_size;
    }
    // Runs for overflowed sites as well. With entry_s $1FF0 and a frame of 3 bytes, S becomes
    // $1FF3; the cast wraps within 16 bits.
    state->S = static_cast<uint16_t>(entry_s + frame_size);
    return 0;
}

// Also written from a fatal-signal handler: the writer's own formatting only.
void callstack_report_abandons(ReportWriter* report) {
    const AbandonTable& t = g_abandon_sites;
    report_put(report, "  \"unresolved_abandons\": {\n    \"total_hits\": ");
    report_put_u64(report, t.total_hits);
    report_put(report, ",\n    \"distinct_sites\": ");
    report_put_i64(report, t.distinct_sites);
    report_put(report, ",\n    \"overflowed_hits\": ");
    report_put_u64(report, t.overflow_hits);
    report_put(report, ",\n    \"sites\": [");
    int32_t count = t.distinct_sites < kAbandonSiteCapacity ? t.distinct_sites : kAbandonSiteCapacity;
    for (int32_t i = 0; i < count; i++) {
        const AbandonSite& r = t.rows[i];
        report_put(report, i ? ",\n      {\"site\": \"0x" : "\n      {\"site\": \"0x");
        report_put_hex(report, r.site, 6);
        report_put(report, "\", \"hits\": ");
        report_put_u64(report, r.hits);
        report_put(report, ", \"first_frame\": ");
        report_put_i64(report, r.first_frame);
        report_put(report, ", \"last_frame\": ");
        report_put_i64(report, r.last_frame);
        report_put(report, ", \"last_hrv\": ");
        report_put_u64(report, r.last_frame_size);
        report_put(report, "}");
    }
    // The trailing comma leaves the enclosing object open, so another member has to follow.
    report_put(report, "\n    ]\n  },\n");
}
