// What a run does after a step: the opcodes it acts on (a call hands off,
// an indirect jump may meet a gap, RTI ends a handler), and the action.
#pragma once
#include <cstdint>

#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_run_state.h"

enum : uint8_t { kActCall = 1, kActIndirectJump = 2, kActRti = 4 };

struct StepActions {
    uint8_t by_opcode[256];
};

constexpr StepActions interp_make_step_actions() {
    StepActions t{};
    t.by_opcode[0x20] = t.by_opcode[0x22] = t.by_opcode[0xFC] = kActCall;
    t.by_opcode[0x6C] = t.by_opcode[0x7C] = t.by_opcode[0xDC] = kActIndirectJump;
    t.by_opcode[0x40] = kActRti;
    return t;
}
inline constexpr StepActions kStepActions = interp_make_step_actions();

// After a step that stopped or waited the core, or whose opcode acts: true
// when the run goes on, false when it ends as *out says.
bool interp_act_on_step(InterpRun* run, uint32_t pc, uint8_t op, uint8_t action, InterpOutcome* out);
