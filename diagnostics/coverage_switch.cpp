// The capture switch: which of the command line, the environment,
// config.ini and the title and mod defaults decides, and what changes when
// capture goes on or off.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics/coverage.h"
#include "diagnostics/coverage_state.h"
#include "runtime/common/runtime_options.h"
#include "runtime/hooks.h"

// Decides whether capture is on and defines the state that the coverage files share. The flag
// setters and coverage_configure store their input in g_coverage.sw, then call
// coverage_resolve_enable, which weighs all sources afresh, so the order of those calls does not
// change the outcome. A later source overrides an earlier one: title and mod flags, config,
// environment, launch. The result goes to g_coverage_enabled, which the recording functions test,
// and the deciding source's name is kept for coverage_enable_source.
CoverageCapture g_coverage = [] {
    CoverageCapture c{};
    // Zero would count as an explicit off, so config and launch start at -1, which leaves the
    // decision to the other sources.
    c.sw.config_value = -1;
    c.sw.launch_value = -1;
    c.sw.source = "default";
    strcpy(c.identity.module_id, "main");
    strcpy(c.identity.mapper, "unknown");
    return c;
}();

// An environment word: 1 or 0, or -1 when it decides nothing. A bad word
// is reported once, not at every resolution.
static int environment_word(const std::string& text) {
    // Empty text and text of eight characters or more decide nothing and are not reported; the
    // longest accepted word, "false", has five.
    if (text.empty() || text.size() >= 8) return -1;
    std::string word = text;
    for (char& ch : word) ch = (char)tolower((unsigned char)ch);
    for (const char* on : {"1", "true", "on", "yes"})
        if (word == on) return 1;
    for (const char* off : {"0", "false", "off", "no"})
        if (word == off) return 0;
    static std::string reported;
    if (word != reported) {
        reported = word;
        fprintf(stderr, "[coverage] invalid boolean '%s'; override ignored\n", word.c_str());
    }
    return -1;
}

void coverage_resolve_enable() {
    CoverageSwitchState& s = g_coverage.sw;
    int32_t value = s.title_flag || s.mod_flag ? 1 : 0;
    const char* source = s.mod_flag ? "mod" : "default";
    if (s.config_value >= 0) {
        value = s.config_value;
        source = "config";
    }
    CoverageSwitches& env = g_runtime_options.coverage;
    runtime_options_read_coverage(&env);
    // The tier2 word counts only when capture is empty: an invalid capture word does not fall back
    // to it, though the journal setting below may still decide.
    int word = environment_word(!env.capture.empty() ? env.capture : env.tier2);
    if (word >= 0) {
        value = word;
        source = "environment";
    } else if (!env.journal.empty() && env.journal != "0") {
        value = 1;
        source = "journal environment";
    }
    if (s.launch_value >= 0) {
        value = s.launch_value;
        source = "launch";
    }
    s.source = source;

    // Entered only when capture goes from on to off. The flag is cleared further down, so the hook
    // and the flush still run with capture enabled.
    if (g_coverage_enabled && value == 0) {
        if (s.disable_hook) s.disable_hook();
        coverage_flush_journal();
    }
    // A set-up made while capture was off made no folders and no digest.
    if (value == 1 && g_coverage.paths.prepared_while_off) g_coverage.paths.prepared = false;
    g_coverage_enabled = (uint32_t)value;
    s.resolved = true;
}

static int32_t tri_state(int32_t value) { return value < 0 ? -1 : value ? 1 : 0; }

void coverage_configure(int32_t expose, int32_t config_value, int32_t launch_value) {
    g_coverage.sw.expose = expose ? 1 : 0;
    g_coverage.sw.config_value = tri_state(config_value);
    g_coverage.sw.launch_value = tri_state(launch_value);
    coverage_resolve_enable();
}

void coverage_set_title_flag(int32_t flag) {
    g_coverage.sw.title_flag = flag ? 1 : 0;
    coverage_resolve_enable();
}

void coverage_set_mod_flag(int32_t flag) {
    g_coverage.sw.mod_flag = flag ? 1 : 0;
    coverage_resolve_enable();
}

int32_t coverage_enabled() {
    // If no setter has run yet, the first query resolves the sources itself.
    if (!g_coverage.sw.resolved) coverage_resolve_enable();
    return (int32_t)g_coverage_enabled;
}

const char* coverage_enable_source() { return g_coverage.sw.source; }

int32_t coverage_expose_mod_flag() { return g_coverage.sw.expose; }

void coverage_set_reason_callback(CoverageReasonFn fn) { g_coverage.sw.reason_callback = fn; }

void coverage_set_disable_hook(CoverageDisableHook hook) { g_coverage.sw.disable_hook = hook; }
