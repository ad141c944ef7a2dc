// The title's generated functions: the NMI and IRQ vector stubs at $00:FF10
// and $00:FF14, one variant per M/X state.
#pragma once
#include <cstdint>

struct CpuState;

constexpr uint16_t kNmiStubOffset = 0xFF10;
constexpr uint16_t kIrqStubOffset = 0xFF14;

uint32_t I_NMI_M0X0(CpuState* state);
uint32_t I_NMI_M0X1(CpuState* state);
uint32_t I_NMI_M1X0(CpuState* state);
uint32_t I_NMI_M1X1(CpuState* state);
uint32_t I_IRQ_M0X0(CpuState* state);
uint32_t I_IRQ_M0X1(CpuState* state);
uint32_t I_IRQ_M1X0(CpuState* state);
uint32_t I_IRQ_M1X1(CpuState* state);
