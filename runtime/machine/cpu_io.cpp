/*
 * Answers the CPU's accesses to its I/O registers and turns writes into interrupt, joypad,
 * arithmetic and DMA state. Reads and writes each go through one switch on the address; products
 * and quotients are computed when the last operand is written and only fetched by later reads.
 * Some reads change state too: they drop interrupt flags or, for generated code, move the beam. A
 * write to $420B pays for the transfer first and then runs it to its end before returning.
 */
#include "runtime/machine/cpu_io.h"

#include <cstdio>

#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu_journal.h"


namespace {

constexpr uint32_t kHvbjoyPollCycles = 64;
constexpr int kDmaTriggerTraceLimit = 30;
constexpr int kNmitimenTraceLimit = 20;

int g_dma_trigger_traced = 0;
int g_nmitimen_traced = 0;

// Generated code polls $4212 without running the scheduler; each poll moves
// the beam on so that such loops see it move. The machine clock stays.
void hvbjoy_poll_advance(Snes* snes) {
    uint32_t n = kHvbjoyPollCycles;
    uint32_t h = snes->hpos, v = snes->vpos;
    while (n > 0) {
        // A piece ends at the line's end or with the budget, whichever is nearer, so no line start
        // is skipped. A poll that stops exactly on a boundary leaves the h == 0 check to the next
        // poll.
        uint32_t e = kMasterCyclesPerLine - h;
        if (e > n) e = n;
        if (snes->auto_joypad_enabled && v == kVblankLine && h == 0) {
            snes->auto_joypad_busy = kAutoJoypadBusyCycles;
            joypad_auto_read(snes);
        }
        if (snes->auto_joypad_busy > 0)
            snes->auto_joypad_busy = snes->auto_joypad_busy > e ? snes->auto_joypad_busy - e : 0;
        h += e;
        n -= e;
        if (h == kMasterCyclesPerLine) {
            h = 0;
            if (v == kVblankLine - 1) {
                snes->nmi_flag = 1;
                ppu_journal_flip(snes->ppu);
            }
            if (++v == kLinesPerFrame) {
                v = 0;
                snes->nmi_flag = 0;
                snes->irq_seen = 0;
            }
        }
    }
    snes->hpos = (uint16_t)h;
    snes->vpos = (uint16_t)v;
    snes->vblank = snes_line_in_vblank(v);
}

uint8_t read_hvbjoy(Snes* snes) {
    if (!snes->in_interp) hvbjoy_poll_advance(snes);
    uint8_t value = 0;
    if (snes->vblank || snes_line_in_vblank(snes->vpos)) value |= 0x80;
    if (snes->hpos >= kHdmaPointH) value |= 0x40;
    if (snes->auto_joypad_busy > 0) value |= 0x01;
    return value;
}

void write_nmitimen(Snes* snes, uint8_t v) {
    snes->auto_joypad_enabled = v & 1;
    // Switching the automatic read off also ends one in progress, so bit 0 of $4212 drops at once.
    if (!snes->auto_joypad_enabled) snes->auto_joypad_busy = 0;
    snes->hirq_enabled = (v >> 4) & 1;
    snes->virq_enabled = (v >> 5) & 1;
    if (snes_reg_trace_enabled() && g_nmitimen_traced < kNmitimenTraceLimit) {
        g_nmitimen_traced++;
        fprintf(stderr, "[CPU_W] $4200=$%02X (NMI=%d IRQ_h=%d IRQ_v=%d AJR=%d)\n", v, (v >> 7) & 1,
                (v >> 4) & 1, (v >> 5) & 1, v & 1);
    }
    snes->nmi_enabled = (v >> 7) & 1;
    // A pending IRQ is dropped only when both timer sources are off: writing $80 clears it, $90
    // keeps it.
    if (!snes->hirq_enabled && !snes->virq_enabled) snes->irq_flag = 0;
}

void pay_dma_cost(Snes* snes, uint64_t cost) {
    // An installed hook takes the whole cost; otherwise the scheduler is stepped here, and the
    // clock advances by what each step really moved.
    if (snes->cycle_charge) {
        snes->cycle_charge(snes, cost);
        return;
    }
    while (cost > 0) {
        uint32_t piece = cost > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)cost;
        uint32_t moved = snes_scheduler_step(snes, piece);
        snes->clock += moved;
        // A step that moves nothing would leave cost unchanged and the loop endless.
        if (moved == 0) break;
        cost -= moved;
    }
}

void start_general_dma(Snes* snes, uint8_t v) {
    Dma* dma = snes->dma;
    // HDMA has priority over general DMA: a channel that HDMA owns moves
    // nothing, and its address registers keep the HDMA table start.
    for (int i = 0; i < 8; i++)
        if (dma->channels[i].hdma_on) v &= (uint8_t)~(1u << i);
    if (snes_reg_trace_enabled() && v != 0 && g_dma_trigger_traced < kDmaTriggerTraceLimit) {
        g_dma_trigger_traced++;
        for (int i = 0; i < 8; i++) {
            if (!(v & (1 << i))) continue;
            const DmaChannel& c = dma->channels[i];
            fprintf(stderr, "[DMA_TRIG] ch%d bAdr=$%02X src=%02X:%04X size=$%04X\n", i, c.bAdr, c.src_bank,
                    c.aAdr, c.size);
        }
    }
    // The cost has to be taken before the run, which counts the channels' sizes down to zero. If
    // HDMA owned all requested channels, v is 0 here: the base cost is still paid and nothing
    // moves.
    pay_dma_cost(snes, snes_dma_cost(snes, v));
    dma_enable(dma, v, false);
    dma_run_general(dma);
}

}  // namespace


uint64_t snes_dma_cost(const Snes* snes, uint8_t channels) {
    uint64_t cost = 12;
    for (int i = 0; i < 8; i++) {
        if (!(channels & (1 << i))) continue;
        uint16_t size = snes->dma->channels[i].size;
        // A size of 0 stands for 65536 bytes. Channels $03 with sizes $0010 and 0 cost 12 + (8 +
        // 128) + (8 + 524288) = 524444.
        cost += 8 + 8 * (size ? (uint64_t)size : 65536u);
    }
    return cost;
}

uint8_t snes_read_cpu_io(Snes* snes, uint16_t address) {
    switch (address) {
    case 0x4016:
    case 0x4017:
        return joypad_serial_read(snes, address - 0x4016);
    case 0x4210: {
        const uint8_t value = snes_rdnmi_value(snes);
        snes_rdnmi_acknowledge(snes);
        return value;
    }
    case 0x4211: {
        // The read takes the flag with it: $80 once, then 0 until the flag is raised again.
        uint8_t value = (uint8_t)(snes->irq_flag << 7);
        snes->irq_flag = 0;
        return value;
    }
    case 0x4212:
        return read_hvbjoy(snes);
    case 0x4213:
        return joypad_read_rdio(snes);
    case 0x4214:
        return snes->rddiv & 0xFF;
    case 0x4215:
        return snes->rddiv >> 8;
    case 0x4216:
        return snes->rdmpy & 0xFF;
    case 0x4217:
        return snes->rdmpy >> 8;
    default:
        if (address >= 0x4218 && address <= 0x421F) return joypad_read_auto(snes, address);
        return 0;
    }
}

void snes_write_cpu_io(Snes* snes, uint16_t address, uint8_t v) {
    switch (address) {
    case 0x4016:
        joypad_strobe(snes, v);
        break;
    case 0x4200:
        write_nmitimen(snes, v);
        break;
    case 0x4201:
        // A falling bit 7 latches the PPU counters, as a $2137 read does.
        if (!(v & 0x80) && snes->wrio_bit7) ppu_read_register(snes->ppu, 0x37);
        // Stored after the edge check, which needs the previous level; two writes of $00 in a row
        // latch once.
        snes->wrio_bit7 = (v >> 7) & 1;
        joypad_set_wrio(snes, v);
        break;
    case 0x4202:
        snes->wrmpya = v;
        break;
    case 0x4203:
        // The product shares rdmpy with the remainder of a division, so whichever was started last
        // is what $4216/$4217 return. The largest, 255 * 255 = 65025, fits.
        snes->rdmpy = (uint16_t)(snes->wrmpya * v);
        break;
    case 0x4204:
        snes->wrdiv = (snes->wrdiv & 0xFF00) | v;
        break;
    case 0x4205:
        snes->wrdiv = (uint16_t)((snes->wrdiv & 0x00FF) | v << 8);
        break;
    case 0x4206:
        if (v) {
            // 1000 divided by 7 leaves 142 in rddiv and 6 in rdmpy.
            snes->rddiv = snes->wrdiv / v;
            snes->rdmpy = snes->wrdiv % v;
        } else {
            // Division by zero answers with quotient $FFFF and the dividend as the remainder.
            snes->rddiv = 0xFFFF;
            snes->rdmpy = snes->wrdiv;
        }
        break;
    case 0x4207:
        // The timer target has 9 bits and each write keeps the other part: $50 here and $01 to
        // $4208 give $150.
        snes->htime = (snes->htime & 0x100) | v;
        break;
    case 0x4208:
        snes->htime = (uint16_t)((snes->htime & 0xFF) | (v & 1) << 8);
        break;
    case 0x4209:
        snes->vtime = (snes->vtime & 0x100) | v;
        // Only a record for diagnosis: a target already behind the beam before vertical blank is
        // counted and kept with its line, while the timer itself is not altered.
        if (snes->virq_enabled && snes->vpos <= kVblankLine - 1 && snes->vtime < snes->vpos) {
            snes->vtime_behind_count++;
            snes->vtime_behind_value = snes->vtime;
            snes->vtime_behind_line = snes->vpos;
        }
        break;
    case 0x420A:
        snes->vtime = (uint16_t)((snes->vtime & 0xFF) | (v & 1) << 8);
        break;
    case 0x420B:
        start_general_dma(snes, v);
        break;
    case 0x420C:
        snes->hdmaen_last = v;
        ppu_write_log_append(snes->ppu, 0x420C, v);
        ppu_journal_record(snes->ppu, 0x420C, snes->vpos, v);
        dma_enable(snes->dma, v, true);
        break;
    default:
        break;
    }
}
