// Counts the machine's calls into the DMA and controller units, then runs
// the real ones: the machine tests link with --wrap on these three symbols
// (tests/CMakeLists.txt). The counter names are the ones the scheduler
// tests read.
struct Dma;
struct Snes;

int g_standin_hdma_init_calls = 0;
int g_standin_hdma_line_calls = 0;
int g_standin_joypad_auto_reads = 0;

extern "C" {
void __real__Z13dma_hdma_initP3Dma(Dma* dma);
void __real__Z13dma_hdma_lineP3Dma(Dma* dma);
void __real__Z16joypad_auto_readP4Snes(Snes* snes);

void __wrap__Z13dma_hdma_initP3Dma(Dma* dma) {
    g_standin_hdma_init_calls++;
    __real__Z13dma_hdma_initP3Dma(dma);
}
void __wrap__Z13dma_hdma_lineP3Dma(Dma* dma) {
    g_standin_hdma_line_calls++;
    __real__Z13dma_hdma_lineP3Dma(dma);
}
void __wrap__Z16joypad_auto_readP4Snes(Snes* snes) {
    g_standin_joypad_auto_reads++;
    __real__Z16joypad_auto_readP4Snes(snes);
}
}
