// The SPC700's view of memory: audio RAM, the I/O registers at $F0-$FF and
// the boot ROM at $FFC0-$FFFF.
#include "runtime/audio/apu.h"

#include "runtime/audio/apu_port_events.h"
#include "runtime/audio/apu_timer_clock.h"
#include "runtime/audio/dsp.h"

uint8_t apu_io_read(Apu* apu, uint16_t address) {
    switch (address) {
    case 0xF2: return apu->dsp_address;
    case 0xF3: return dsp_read_register(apu->dsp, apu->dsp_address & 0x7F);
    case 0xF4: case 0xF5: case 0xF6: case 0xF7: {
        int port = address - 0xF4;
        uint8_t value = apu->cpu_to_apu[port];
        apu_stats_spc_port_read(port, value);
        return value;
    }
    case 0xF8: case 0xF9: return apu->aux[address - 0xF8];
    case 0xFD: case 0xFE: case 0xFF: {
        // Reading a timer's output counter clears it.
        apu_timers_catch_up(apu);
        ApuTimer& timer = apu->timer[address - 0xFD];
        uint8_t value = timer.counter;
        timer.counter = 0;
        return value;
    }
    default: return 0;   // $F0, $F1 and the timer targets read 0
    }
}

static void apu_write_control(Apu* apu, uint8_t value) {
    for (int n = 0; n < 3; n++) {
        uint8_t enable = (value >> n) & 1;
        ApuTimer& timer = apu->timer[n];
        // Switching a timer on restarts its counts; the divider runs on.
        if (enable && !timer.enable) {
            timer.stage = 0;
            timer.counter = 0;
        }
        timer.enable = enable;
    }
    if (value & 0x10) apu->cpu_to_apu[0] = apu->cpu_to_apu[1] = 0;
    if (value & 0x20) apu->cpu_to_apu[2] = apu->cpu_to_apu[3] = 0;
    apu->ipl_enabled = value >> 7;
}

void apu_io_write(Apu* apu, uint16_t address, uint8_t value) {
    switch (address) {
    case 0xF1:
        apu_timers_catch_up(apu);
        apu_write_control(apu, value);
        break;
    case 0xF2: apu->dsp_address = value; break;
    case 0xF3:
        if (apu->dsp_address < 0x80) dsp_write_register(apu->dsp, apu->dsp_address, value);
        break;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7: {
        int port = address - 0xF4;
        apu->apu_to_cpu[port] = value;
        apu_stats_spc_port_write(port, value);
        break;
    }
    case 0xF8: case 0xF9: apu->aux[address - 0xF8] = value; break;
    case 0xFA: case 0xFB: case 0xFC:
        apu_timers_catch_up(apu);
        apu->timer[address - 0xFA].target = value;
        break;
    default: break;   // $F0 and the counters: audio RAM only
    }
}
