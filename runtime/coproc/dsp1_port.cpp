// The S-CPU's side of the DSP-1: the data register, 8 or 16 bits wide as
// DRC says, and the status register's high byte.
#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/dsp1_record.h"

// Carries bytes between the main CPU and dr, with rqm as the handshake: the DSP raises it and a
// completed host transfer clears it. With drc set, one byte completes a transfer; otherwise the
// low byte goes first and sets drs, and the high byte clears both flags. Status reads change
// nothing.
uint16_t dsp1_status_register(const Dsp1* d) {
    if (!d) return 0;
    return (uint16_t)(d->p0 | d->p1 << 1 | d->ei << 7 | d->sic << 8 | d->soc << 9 | d->drc << 10 | d->dma << 11 |
                      (d->drs && !d->drc) << 12 | d->usf0 << 13 | d->usf1 << 14 | d->rqm << 15);
}

uint8_t dsp1_read(Dsp1* d, int select) {
    if (!d) return 0;
    if (select & 1) return (uint8_t)(dsp1_status_register(d) >> 8);
    if (d->drc) {
        d->rqm = 0;
        return (uint8_t)d->dr;
    }
    if (!d->drs) {
        d->drs = 1;
        return (uint8_t)d->dr;
    }
    d->drs = 0;
    d->rqm = 0;
    dsp1_timing_trace_mark(d);
    return (uint8_t)(d->dr >> 8);
}

void dsp1_write(Dsp1* d, int select, uint8_t value) {
    if (!d || (select & 1)) return;
    if (d->drc) {
        // An 8-bit write while rqm is set starts a new command in the trace. The stage is zeroed
        // before the mark below, so the command byte itself counts as stage 1.
        if (d->rqm && dsp1_timing_trace_enabled()) {
            d->trace.command = value;
            d->trace.stage = 0;
            d->trace.input_count = 0;
        }
        d->dr = (uint16_t)((d->dr & 0xFF00) | value);
        d->rqm = 0;
        dsp1_timing_trace_mark(d);
        return;
    }
    if (!d->drs) {
        d->dr = (uint16_t)((d->dr & 0xFF00) | value);
        d->drs = 1;
        return;
    }
    d->dr = (uint16_t)((d->dr & 0x00FF) | value << 8);
    d->drs = 0;
    d->rqm = 0;
    if (dsp1_timing_trace_enabled() && d->trace.input_count < 7) d->trace.inputs[d->trace.input_count++] = d->dr;
    dsp1_timing_trace_mark(d);
}
