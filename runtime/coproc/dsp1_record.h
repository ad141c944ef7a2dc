// The DSP-1 record and the pieces of its interpreter the state, port and
// clock files share. The chip is a uPD77C25: 24-bit instructions from a
// 2,048-word program ROM, a 1,024-word data ROM and 256 words of data RAM.
#pragma once
#include <cstdint>

constexpr int kDsp1ProgramWords = 2048;
constexpr int kDsp1DataRomWords = 1024;
constexpr int kDsp1DataRamWords = 256;
constexpr uint32_t kDsp1FirmwareBytes = 8192;
constexpr uint32_t kDsp1StateBytes = 716;
constexpr uint64_t kDsp1Hz = 7600000;
constexpr uint64_t kMasterHz = 21477272;
// One catch-up never runs more than a second of DSP time.
constexpr int64_t kDsp1MaxRun = 7600000;

// Flags of one accumulator.
struct Dsp1Flags {
    uint8_t ov0, ov1, z, c, s0, s1;
};

// Command trace of TESSERA_DSP1_TIMING_TRACE.
struct Dsp1Trace {
    uint8_t command;
    uint32_t stage;
    uint64_t mark;  // instruction count at the last host transfer
    uint16_t inputs[7];
    uint8_t input_count;
};

struct Dsp1 {
    uint32_t program_rom[kDsp1ProgramWords];
    uint16_t data_rom[kDsp1DataRomWords];
    bool firmware_present;
    uint16_t data_ram[kDsp1DataRamWords];

    uint16_t pc, rp, dp;
    uint8_t sp;
    uint16_t stack[16];
    uint16_t k, l, m, n, a, b, tr, trb, dr, so, si;
    // SR, one byte per flag.
    uint8_t p0, p1, ei, sic, soc, drc, dma, drs, usf0, usf1, rqm;
    uint8_t siack, soack;  // serial acknowledges; nothing sets them
    Dsp1Flags flags_a, flags_b;

    uint64_t stamp;
    uint32_t remainder;
    int64_t owed;
    uint64_t instructions;
    bool running;
    bool missing_reported;
    Dsp1Trace trace;
};

// Every register, the stack, SR and both flag sets to zero.
void dsp1_clear_registers(Dsp1* dsp);
// One instruction at PC.
void dsp1_step(Dsp1* dsp);
void dsp1_op_alu(Dsp1* dsp, uint32_t op);
void dsp1_op_load(Dsp1* dsp, uint16_t value, uint8_t destination);
void dsp1_op_jump(Dsp1* dsp, uint32_t op);
// A completed host transfer: the trace's stage advances.
void dsp1_timing_trace_mark(Dsp1* dsp);
// RQM went from 0 to 1: the trace lines.
void dsp1_timing_trace_request(Dsp1* dsp);
// Input and output word counts of a known command; false for others.
bool dsp1_command_word_counts(uint8_t command, int* inputs, int* outputs);
