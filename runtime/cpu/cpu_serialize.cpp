// The core's 28-byte save block, little-endian, moved in one transfer.
#include <cstring>

#include "runtime/common/state_stream.h"
#include "runtime/cpu/cpu.h"

namespace {

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

void cpu_serialize(Cpu* c, StateStream* s) {
    uint8_t b[kCpuSerializedSize];
    uint8_t* flags[] = {&c->flag_c, &c->flag_z, &c->flag_v, &c->flag_n, &c->flag_i,   &c->flag_d,  &c->flag_x,
                        &c->flag_m, &c->flag_e, &c->irq,    &c->nmi,    &c->waiting, &c->stopped, &c->brk_diag};
    static_assert(14 + sizeof(flags) / sizeof(flags[0]) == kCpuSerializedSize, "block layout");
    if (s->writing) {
        put16(b + 0, c->A);
        put16(b + 2, c->X);
        put16(b + 4, c->Y);
        put16(b + 6, c->S);
        put16(b + 8, c->PC);
        put16(b + 10, c->D);
        b[12] = c->PB;
        b[13] = c->DB;
        for (size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); i++) b[14 + i] = *flags[i];
        s->transfer(s, b, sizeof(b));
        return;
    }
    memset(b, 0, sizeof(b));
    s->transfer(s, b, sizeof(b));
    if (s->error) return;  // a failed load leaves the core as it was
    c->A = get16(b + 0);
    c->X = get16(b + 2);
    c->Y = get16(b + 4);
    c->S = get16(b + 6);
    c->PC = get16(b + 8);
    c->D = get16(b + 10);
    c->PB = b[12];
    c->DB = b[13];
    // Flag bytes are 0 or 1; anything else in a damaged image reads as set.
    for (size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); i++) *flags[i] = b[14 + i] ? 1 : 0;
}
