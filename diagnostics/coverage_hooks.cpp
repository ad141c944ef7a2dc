/*
 * Fills the runtime's hook table with this capture's functions, so that the runtime reaches them
 * through pointers. Nothing is called here; the caller owns the table and must pass a valid one.
 */
#include "diagnostics/coverage.h"
#include "runtime/hooks.h"

void coverage_fill_hooks(CoverageHooks* hooks) {
    hooks->set_title_flag = coverage_set_title_flag;
    hooks->set_reason_callback = coverage_set_reason_callback;
    hooks->set_disable_hook = coverage_set_disable_hook;
    hooks->reset_tables = coverage_reset_tables;
    hooks->set_identity = coverage_set_identity;
    hooks->set_generation_digest = coverage_set_generation_digest;
    hooks->periodic = coverage_periodic;
    hooks->checkpoint = coverage_checkpoint;
    hooks->record_cost = coverage_record_cost;
    hooks->record_cost_sa1 = coverage_record_cost_sa1;
    hooks->note_gap = coverage_note_gap;
}
