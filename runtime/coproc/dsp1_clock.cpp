// The DSP-1's clock: master time converted to 7.6 MHz instructions, the
// remainder carried so that any slicing of the calls gives the same count.
#include <cstdio>

#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/dsp1_record.h"

namespace {

// DSP cycles for a master-time gap, without overflowing for any gap.
int64_t cycles_for(Dsp1* d, uint64_t gap) {
    uint64_t whole = gap / kMasterHz;
    uint64_t x = (gap % kMasterHz) * kDsp1Hz + d->remainder;
    d->remainder = (uint32_t)(x % kMasterHz);
    uint64_t cycles = x / kMasterHz;
    // More than the cap is dropped anyway; keep the sum in range.
    if (whole > (uint64_t)kDsp1MaxRun) return kDsp1MaxRun * 2;
    return (int64_t)(whole * kDsp1Hz + cycles);
}

}  // namespace

void dsp1_rebase_clock(Dsp1* d, uint64_t master_time) {
    if (d) d->stamp = master_time;
}

void dsp1_run(Dsp1* d, uint64_t target) {
    if (!d || d->running) return;
    uint64_t old = d->stamp;
    d->stamp = target;
    if (target <= old) return;
    int64_t owed = d->owed + cycles_for(d, target - old);
    if (owed < 1) {
        d->owed = owed;
        return;
    }
    if (!d->firmware_present) {
        if (!d->missing_reported)
            fprintf(stderr,
                    "[dsp1] firmware missing; DSP-1 will not execute. Set TESSERA_DSP1_ROM or place dsp1b.rom/dsp1.rom "
                    "nearby.\n");
        d->missing_reported = true;
        d->owed = 0;
        return;
    }
    if (owed > kDsp1MaxRun) {
        fprintf(stderr, "[dsp1] catch-up of %lld cycles capped at %lld; %lld dropped\n", (long long)owed,
                (long long)kDsp1MaxRun, (long long)(owed - kDsp1MaxRun));
        owed = kDsp1MaxRun;
    }
    d->running = true;
    for (; owed > 0; owed--) dsp1_step(d);
    d->owed = 0;
    d->running = false;
}
