// Sound-unit throughput: batched APU cycles per second of host time while
// the SPC700 runs a port-, timer- and DSP-polling loop.
#include <chrono>
#include <cstdio>

#include "runtime/audio/apu.h"
#include "runtime/audio/spc700.h"

int main() {
    Apu* apu = apu_create();
    apu_reset(apu);
    // MOV A,$F4; MOV $F5,A; MOV Y,$FD; MOV $F2,#$2C; MOV $F3,A; INC X; BNE; BRA
    const uint8_t loop[] = {0xE4, 0xF4, 0xC4, 0xF5, 0xEB, 0xFD, 0x8F, 0x2C, 0xF2,
                            0xC4, 0xF3, 0x3D, 0xD0, 0xF2, 0x2F, 0xF0};
    for (unsigned i = 0; i < sizeof(loop); i++) apu->aram[0x0400 + i] = loop[i];
    apu->ipl_enabled = 0;
    apu->spc->PC = 0x0400;
    apu_bus_write(apu, 0x00F1, 0x07);
    const int frames = 3000;
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; f++) apu_run(apu, 17088);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("apu_mcycles_per_s: %.1f\n", 17088.0 * frames / seconds / 1e6);
    printf("apu_frames_per_s: %.0f\n", frames / seconds);
    return 0;
}
