// Recording a scheduler slice, step by step, for the replay to stand in for
// when the next slice starts from the same registers.
#include "runtime/exec/interp_replay_record.h"

#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_peek.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"

// Builds the record of one slice, which a later slice replays if it starts from the same core,
// board and ROM speed. Beginning empties the record, each step then appends its resulting core and
// charges, and the end at a spin makes it valid. Until then valid stays false, so a recording cut
// short is not replayed.
void interp_replay_begin_record(SliceReplay* replay, const ReplayCore& entry, const Snes* snes) {
    replay->recording = true;
    replay->valid = false;
    replay->count = 0;
    replay->entry = entry;
    replay->cart = snes->cart;
    replay->fastrom = snes->fastrom;
}

void interp_replay_record_step(InterpRun* run, uint32_t pc, uint8_t op, uint8_t action, uint32_t cost,
                               uint64_t decoded_before) {
    SliceReplay& replay = interp_bridge().replay;
    const Cpu& cpu = run->cpu;
    const BridgeBus& bus = interp_bridge().bus;
    // A replay makes no writes and acts on no opcode, so a step that did either ends the record,
    // as does a 129th step, the array holding 128.
    if ((action | cpu.stopped | cpu.waiting) != 0 || bus.write_count != run->write_mark ||
        bus.changed_poll_count != run->poll_mark || bus.polled_read_count != run->polled_at_start ||
        replay.count == kReplaySteps) {
        replay.recording = false;
        return;
    }
    ReplayStep& step = replay.steps[replay.count++];
    step.core = replay_core_of(cpu);
    step.pc = pc;
    step.expected_pc = run->expected_pc;
    step.cost = cost;
    step.accesses = bus.insn_accesses;
    step.bus_cycles = bus.insn_cycles;
    step.last_access = g_snes->cart->last_access;
    step.op = op;
    step.open_bus = run->state->open_bus;
    step.live = bus.decoded_read_count != decoded_before;
    // One address and value cannot stand for two reads, so such a step keeps kNone and a replay
    // runs it for real.
    step.peek = bus.decoded_read_count == decoded_before + 1 && bus.decoded_address != kInterpNoAddress
                    ? interp_peek_kind(bus.decoded_address)
                    : InterpPeek::kNone;
    step.peek_address = bus.decoded_address;
    step.peek_value = bus.decoded_value;
}

void interp_replay_end_at_spin(const InterpRun* run) {
    SliceReplay& replay = interp_bridge().replay;
    if (replay.recording && replay.count == (int)run->steps_run) {
        replay.valid = true;
        replay.quiet_runs = false;
        // A lone quiet step goes the single way, which costs less than
        // setting up a run.
        uint8_t run_length = 0;
        // Backwards, as each step adds one to its successor's run: plain, plain, live without a
        // peek, plain gives 2, 1, 0, 1.
        for (int k = replay.count - 1; k >= 0; k--) {
            const ReplayStep& step = replay.steps[k];
            run_length = step.live && step.peek == InterpPeek::kNone ? 0 : (uint8_t)(run_length + 1);
            replay.steps[k].quiet_run = run_length;
            replay.quiet_runs |= run_length >= 2;
        }
    }
    replay.recording = false;
}
