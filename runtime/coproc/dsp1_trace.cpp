// TESSERA_DSP1_TIMING_TRACE: how many DSP instructions each stage of a
// command takes, from one host transfer to the next request.
#include <cstdio>

#include "runtime/common/runtime_options.h"
#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/dsp1_record.h"

// Measures the time between host transfers in DSP instructions and prints it when the option is
// on. The port calls dsp1_timing_trace_mark as a transfer completes, which advances the stage and
// notes the instruction count; dsp1_step calls dsp1_timing_trace_request when rqm rises, and the
// difference is printed.
bool dsp1_timing_trace_enabled() { return g_runtime_options.dsp1_timing_trace; }

bool dsp1_command_word_counts(uint8_t command, int* inputs, int* outputs) {
    struct Row {
        uint8_t command, inputs, outputs;
    };
    static const Row kRows[] = {{0x00, 2, 1}, {0x20, 2, 1}, {0x02, 7, 4}, {0x04, 2, 2}, {0x10, 2, 2}, {0x06, 3, 3},
                                {0x08, 3, 2}, {0x0C, 3, 2}, {0x0A, 1, 4}, {0x18, 4, 1}, {0x28, 3, 1}, {0x80, 0, 0}};
    for (const Row& row : kRows) {
        if (row.command != command) continue;
        *inputs = row.inputs;
        *outputs = row.outputs;
        return true;
    }
    return false;
}

void dsp1_timing_trace_mark(Dsp1* d) {
    if (!dsp1_timing_trace_enabled()) return;
    d->trace.stage++;
    d->trace.mark = d->instructions;
}

void dsp1_timing_trace_request(Dsp1* d) {
    if (!dsp1_timing_trace_enabled()) return;
    unsigned long long cycles = (unsigned long long)(d->instructions - d->trace.mark);
    fprintf(stderr, "[dsp1-timing] command=%02x stage=%u dsp_cycles=%llu\n", d->trace.command, d->trace.stage, cycles);
    int inputs = 0, outputs = 0;
    if (!dsp1_command_word_counts(d->trace.command, &inputs, &outputs)) return;
    // The command byte is stage 1 and each input word adds one, so this stage follows the last
    // input and the count is the computing time. Command 0x00 takes 2 inputs and is reported at
    // stage 3.
    if (d->trace.stage != (uint32_t)inputs + 1) return;
    fprintf(stderr, "[dsp1-compute] command=%02x input=", d->trace.command);
    for (int i = 0; i < d->trace.input_count; i++) fprintf(stderr, "%s%04x", i ? "," : "", d->trace.inputs[i]);
    fprintf(stderr, " dsp_cycles=%llu\n", cycles);
}
