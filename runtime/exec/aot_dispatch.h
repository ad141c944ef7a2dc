// Directory of generated functions: which guest addresses have one for the
// current register widths, whether it may be trusted, and calling it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/common/report_writer.h"
#include "runtime/exec/program_module.h"

struct CpuState;

// The tables every lookup uses (the title's own, from its "main" module).
void aot_use_tables(const AotEntry* entries, uint32_t entry_count, const RamGuard* guards, uint32_t guard_count);

const AotEntry* aot_find_entry(uint32_t address);
GeneratedFn aot_variant(CpuState* state, uint32_t address);
bool aot_has_entry(CpuState* state, uint32_t target);
uint8_t aot_inline_bytes(uint32_t target);
uint32_t aot_call(CpuState* state, uint32_t target, uint8_t return_frame_size);
const char* aot_fallback_reason(uint32_t address, int mx);
void aot_report_dispatch_log(ReportWriter* report);
