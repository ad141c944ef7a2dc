/*
 * Checks the machine record as a whole: what creation wires together, what a reset changes or
 * keeps, and how the clocks, the sound unit's owed cycles and the DRAM refresh charge are counted.
 * Most of the machine tests share one machine from record_machine, so state carries over between
 * them; they set the fields they depend on or measure differences. Tests of functions that work
 * through g_snes save that pointer, install their own value and put the old one back at the end.
 * The CPU register records are tested apart, on objects of their own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/audio/apu.h"
#include "runtime/common/state_stream.h"
#include "runtime/machine/cpu_regs.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"


namespace {

// The machine is created on the first call and the same one is returned from then on. It is not
// freed, and whatever a test leaves in it is seen by the next caller.
Snes* record_machine() {
    static Snes* snes = snes_create();
    return snes;
}

TEST(MachineRecord, CreateOwnsEveryUnit) {
    Snes* snes = record_machine();
    // wram points at the machine's own ram array, so both names reach the same bytes.
    EXPECT_EQ(snes->wram, snes->ram);
    EXPECT_NE(snes->cpu, nullptr);
    EXPECT_NE(snes->apu, nullptr);
    EXPECT_NE(snes->ppu, nullptr);
    EXPECT_NE(snes->dma, nullptr);
    EXPECT_NE(snes->cart, nullptr);
    // The picture unit reads the machine's beam and keeps its own journal.
    EXPECT_EQ(snes->ppu->beam_hpos, &snes->hpos);
    EXPECT_EQ(snes->ppu->beam_vpos, &snes->vpos);
    EXPECT_NE(snes->ppu->journal, nullptr);
    EXPECT_NE(snes->ppu->write_log, nullptr);
}

// Two machines share no unit state: what one does to its pads, its raster
// journal and its CPU clock leaves the other as it was. A reset keeps the
// clocks and the flip count, so those are measured from their values before.
TEST(MachineRecord, MachinesShareNoUnitState) {
    static Snes* a = snes_create();
    static Snes* b = snes_create();
    for (Snes* m : {a, b}) snes_machine_reset(m, true);
    struct Counts {
        uint32_t flips;
        uint64_t master_clock, clock;
    };
    auto counts = [](const Snes* m) {
        return Counts{m->ppu->journal->flip_count, m->cpu_state.master_clock, m->clock};
    };
    const Counts a_before = counts(a), b_before = counts(b);
    // The pad word is set before the auto-read, which latches it. Machine b must show neither the
    // word nor the valid mark.
    a->pad1 = 0x0801;
    joypad_auto_read(a);
    ppu_journal_flip(a->ppu);
    // One charge advances the CPU's master clock and the machine's clock by the same 1500 cycles.
    snes_charge_cycles(a, 1500);
    EXPECT_EQ(a->joypad.auto_valid, 1);
    EXPECT_EQ(a->joypad.latched[0], 0x0801);
    EXPECT_EQ(b->joypad.auto_valid, 0);
    EXPECT_EQ(b->joypad.latched[0], 0);
    EXPECT_EQ(a->ppu->journal->flip_count - a_before.flips, 1u);
    EXPECT_EQ(b->ppu->journal->flip_count, b_before.flips);
    EXPECT_EQ(a->cpu_state.master_clock - a_before.master_clock, 1500u);
    EXPECT_EQ(a->clock - a_before.clock, 1500u);
    EXPECT_EQ(b->cpu_state.master_clock, b_before.master_clock);
    EXPECT_EQ(b->clock, b_before.clock);
}

TEST(MachineRecord, ResetSetsPowerOnValuesAndKeepsTheRest) {
    Snes* snes = record_machine();
    // Fills the fields with a pattern that is no power-on value, so a zero afterwards proves the
    // reset wrote it and a surviving 0x5A proves it did not. The fill ends just before wram, which
    // keeps that pointer usable.
    memset(&snes->pad_strobe, 0x5A, offsetof(Snes, wram) - offsetof(Snes, pad_strobe));
    memset(&snes->nmi_flag, 0x5A, sizeof(Snes) - offsetof(Snes, nmi_flag));
    // Set after the fills, which could otherwise overwrite them. The two RAM bytes are the first
    // and last of the 128 KB.
    snes->pad1 = 0x123;
    snes->pad2 = 0x456;
    snes->clock = 777;
    snes->ram[0] = snes->ram[0x1FFFF] = 0xEE;
    snes_machine_reset(snes, false);
    // With false the reset leaves work RAM alone; with true it clears it from end to end.
    EXPECT_EQ(snes->ram[0x1FFFF], 0xEE);
    snes_machine_reset(snes, true);
    EXPECT_EQ(snes->ram[0], 0);
    EXPECT_EQ(snes->ram[0x1FFFF], 0);

    EXPECT_EQ(snes->htime, 0x1FF);
    EXPECT_EQ(snes->vtime, 0x1FF);
    EXPECT_EQ(snes->wmdata_addr, 0u);
    EXPECT_EQ(snes->hpos, 0);
    EXPECT_EQ(snes->vpos, 0);
    EXPECT_EQ(snes->apu_cycles_owed, 0.0);
    for (uint8_t flag : {snes->hirq_enabled, snes->virq_enabled, snes->nmi_enabled, snes->in_nmi, snes->irq_flag,
                         snes->nmi_flag, snes->vblank, snes->auto_joypad_enabled, snes->pad_strobe, snes->pad_serial1,
                         snes->pad_serial2, snes->wrio_bit7}) {
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(snes->auto_joypad_busy, 0);
    EXPECT_EQ(snes->pad_latch1, 0);
    EXPECT_EQ(snes->pad_latch2, 0);
    EXPECT_EQ(snes->wrmpya, 0xFF);
    // The results agree with operands of all ones: 0xFF * 0xFF = 0xFE01, and 0xFFFF / 0xFF =
    // 0x0101.
    EXPECT_EQ(snes->rdmpy, 0xFE01);
    EXPECT_EQ(snes->wrdiv, 0xFFFF);
    EXPECT_EQ(snes->rddiv, 0x0101);
    // Left as they were.
    EXPECT_EQ(snes->clock, 777u);
    EXPECT_EQ(snes->pad1, 0x123);
    EXPECT_EQ(snes->pad2, 0x456);
    // Still the fill pattern: the reset does not touch these three fields.
    EXPECT_EQ(snes->hdma_by_render, 0x5A);
    EXPECT_EQ(snes->irq_count, 0x5A5A5A5Au);
    EXPECT_EQ(snes->vtime_behind_line, 0x5A5A);
    // The machine's register record is reset with it.
    EXPECT_EQ(snes->cpu->S, 0x0100);
    EXPECT_EQ(snes->cpu->flag_e, 1);
}

TEST(MachineRecord, Settings) {
    Snes* snes = record_machine();
    snes_set_scheduler_hdma(snes, true);
    // The field means the opposite of the setting: HDMA run by the scheduler is HDMA not run by
    // the renderer. irq_evaluation_off below is inverted in the same way.
    EXPECT_EQ(snes->hdma_by_render, 0);
    snes_set_scheduler_hdma(snes, false);
    EXPECT_EQ(snes->hdma_by_render, 1);
    snes_set_irq_evaluation(snes, false);
    EXPECT_TRUE(snes->irq_evaluation_off);
    snes_set_irq_evaluation(snes, true);
    EXPECT_FALSE(snes->irq_evaluation_off);
    auto hook = [](uint32_t, uint8_t, const char*) {};
    snes_set_write_hook(snes, hook);
    EXPECT_EQ(snes->wram_write_hook, (SnesWramWriteHook)hook);
    // Takes the hook out again, because the machine is shared with other tests.
    snes_set_write_hook(snes, nullptr);
}

TEST(MachineRecord, BeamPosition) {
    // -1 is neither expected answer, so the zeros show that both outputs are written even without
    // a machine.
    int16_t v = -1, h = -1;
    Snes* saved = g_snes;
    g_snes = nullptr;
    snes_beam_position(&v, &h);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(h, 0);
    g_snes = record_machine();
    g_snes->vpos = 200;
    g_snes->hpos = 1300;
    snes_beam_position(&v, &h);
    EXPECT_EQ(v, 200);
    EXPECT_EQ(h, 1300);
    g_snes = saved;
}

TEST(MachineRecord, ApuCatchUpRunsWholeOwedCycles) {
    struct Case {
        double owed;
        long long run;
        double left;
    };
    // Whole cycles are run and the fraction stays owed: 5.75 runs 5 and leaves 0.75. One call runs
    // at most 10000, and what lies above that is dropped, not carried over. A negative debt runs
    // nothing and becomes 0.
    const Case cases[] = {{5.75, 5, 0.75}, {12345.5, 10000, 0.0}, {0.5, 0, 0.5}, {-3.0, 0, 0.0}};
    Snes* snes = record_machine();
    for (const Case& c : cases) {
        snes->apu_cycles_owed = c.owed;
        uint64_t before = snes->apu->apu_cycle;
        snes_apu_catchup(snes);
        EXPECT_EQ(static_cast<long long>(snes->apu->apu_cycle - before), c.run) << c.owed;
        EXPECT_DOUBLE_EQ(snes->apu_cycles_owed, c.left) << c.owed;
    }
}

TEST(MachineRecord, DramRefreshCharges40CyclesPerLine) {
    Snes* saved = g_snes;
    g_snes = record_machine();
    struct Case {
        const char* name;
        uint64_t remainder, mark, clock;
        uint64_t clock_after, remainder_after;
    };
    // A line is 1364 master cycles. The time since the mark plus the remainder is divided into
    // lines, each costing 40: 1360 + 4 makes exactly one line, so the clock goes from 1004 to 1044
    // with 0 left. Up to 4096 lines are charged; with 4097 nothing is charged and the remainder is
    // dropped too. A clock behind the mark charges nothing and keeps the remainder.
    const Case cases[] = {
        {"counted from power-on (mark 0)", 0, 0, 5000, 5000 + 3 * 40, 5000 - 3 * 1364},
        {"three lines and a bit", 0, 1000, 1000 + 3 * 1364 + 5, 1000 + 3 * 1364 + 5 + 120, 5},
        {"remainder completes a line", 1360, 1000, 1004, 1044, 0},
        {"less than a line", 0, 1000, 2000, 2000, 1000},
        {"4096 lines still charged", 0, 1, 1 + 4096 * 1364, 1 + 4096 * 1364 + 4096 * 40, 0},
        {"more than 4096 lines dropped", 7, 1, 1 + 4097 * 1364, 1 + 4097 * 1364, 0},
        {"clock behind the mark", 9, 5000, 4000, 4000, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snes_dram_refresh_set(c.remainder, c.mark);
        g_snes->cpu_state.master_clock = c.clock;
        snes_dram_refresh_catchup();
        uint64_t remainder = 0, mark = 0;
        snes_dram_refresh_get(&remainder, &mark);
        EXPECT_EQ(g_snes->cpu_state.master_clock, c.clock_after);
        EXPECT_EQ(remainder, c.remainder_after);
        // The mark moves to the clock after the charge, so the refresh cycles themselves are not
        // counted as elapsed time in the next catch-up.
        EXPECT_EQ(mark, c.clock_after);
    }
    // A second catch-up at the same time charges nothing more.
    snes_dram_refresh_set(0, 1000);
    g_snes->cpu_state.master_clock = 1000 + 1364;
    snes_dram_refresh_catchup();
    snes_dram_refresh_catchup();
    EXPECT_EQ(g_snes->cpu_state.master_clock, 1000u + 1364 + 40);

    g_snes->cpu_state.master_clock = 123456;
    // Moves the mark to the present clock without charging for the time in between.
    snes_dram_refresh_mark();
    uint64_t mark = 0;
    snes_dram_refresh_get(nullptr, &mark);
    EXPECT_EQ(mark, 123456u);
    // Either output may be null; the value is then not reported.
    snes_dram_refresh_get(nullptr, nullptr);
    // The refresh counters are reached without a machine argument, so they are put back to 0 for
    // whatever runs next.
    snes_dram_refresh_set(0, 0);
    g_snes = saved;
}

TEST(CpuRegs, ResetBootAndSerialize) {
    CpuRegs* regs = cpu_regs_create();
    // A new record starts zeroed, not in its reset state: S is 0 here and 0x0100 after the reset.
    EXPECT_EQ(regs->A | regs->S | regs->flag_e, 0);
    memset(regs, 0x77, sizeof *regs);
    cpu_regs_reset(regs);
    EXPECT_EQ(regs->S, 0x0100);
    EXPECT_EQ(regs->A | regs->X | regs->Y | regs->PC | regs->D | regs->PB | regs->DB, 0);
    // The sum is 4 when each of the four flags is 1; OR would hide one that is missing.
    EXPECT_EQ(regs->flag_i + regs->flag_x + regs->flag_m + regs->flag_e, 4);
    EXPECT_EQ(regs->flag_c | regs->flag_z | regs->flag_v | regs->flag_n | regs->flag_d | regs->reserved, 0);

    regs->A = 0x1234;
    regs->D = 0x2100;
    regs->flag_d = 1;
    regs->flag_i = 0;
    // Booting leaves emulation mode with 16-bit registers, moves the stack to 0x01FF, clears D and
    // decimal mode and sets the interrupt mask. A is kept, so the values set above show what is
    // changed and what is not.
    snes_cpu_regs_boot(regs);
    EXPECT_EQ(regs->flag_e, 0);
    EXPECT_EQ(regs->S, 0x01FF);
    EXPECT_EQ(regs->D, 0);
    EXPECT_EQ(regs->flag_m | regs->flag_x | regs->flag_d, 0);
    EXPECT_EQ(regs->flag_i, 1);
    EXPECT_EQ(regs->A, 0x1234);

    uint8_t image[24];
    StateStream out = state_stream_memory(image, sizeof image, true);
    cpu_regs_serialize(regs, &out);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.pos, 24u);
    EXPECT_EQ(image[0], 0x34);  // A, little-endian
    EXPECT_EQ(image[1], 0x12);
    CpuRegs back = {};
    StateStream in = state_stream_memory(image, sizeof image, false);
    cpu_regs_serialize(&back, &in);
    // Compares the whole struct after the round trip through the image, so a field left out of the
    // serializer shows up unless its value is zero.
    EXPECT_EQ(memcmp(&back, regs, sizeof back), 0);
    // The record belongs to the caller and is released with free.
    free(regs);
}

TEST(CpuState, InitGivesPowerOnRegisters) {
    CpuState state;
    memset(&state, 0xCC, sizeof state);
    uint8_t ram[16];
    cpu_state_init(&state, ram);
    EXPECT_EQ(state.S, 0x01FF);
    // 0x34 has bits 5, 4 and 2 set, which are M, X and I. It must agree with the separate flag
    // fields checked below; E has no bit in P.
    EXPECT_EQ(state.P, 0x34);
    EXPECT_EQ(state.A | state.X | state.Y | state.D | state.DB | state.PB | state.host_return_valid, 0);
    EXPECT_EQ(state.flag_m + state.flag_x + state.flag_e + state.flag_i, 4);
    EXPECT_EQ(state.flag_n | state.flag_v | state.flag_z | state.flag_c | state.flag_d | state.open_bus, 0);
    EXPECT_EQ(state.cpu_cycles | state.master_clock | state.insn_clock, 0u);
    EXPECT_EQ(state.wram, ram);
}

}  // namespace
