/*
 * Turns environment variables into a RuntimeOptions struct. A read first puts back the defaults,
 * then goes through the variables with small helpers that differ in what counts as on, off or a
 * valid number. Some fields are assigned whatever the variable holds, others only when it parses,
 * so those rely on the reset. The coverage switches have their own reader, which the full read
 * calls last and which can also be used alone.
 */
#include "runtime/common/runtime_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps its defaults until a caller passes its address to one of the readers below.
RuntimeOptions g_runtime_options;

void runtime_options_reset(RuntimeOptions* options) { *options = RuntimeOptions{}; }

// TESSERA_APU_TOUCH_CYCLES is the worth of one port access in 256ths; an
// infinite worth would owe the unit endless cycles.
static double apu_touch_scale(const char* value) {
    // 512 gives 2.0; zero, a negative number or text that is no number gives 1.0.
    if (!value || !*value) return 1.0;
    double scale = strtod(value, nullptr) / 256.0;
    return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

// Set at all, even to an empty value.
static bool present(const char* name) { return getenv(name) != nullptr; }

// Set, not empty and not beginning with "0".
static bool on_word(const char* name) {
    const char* value = getenv(name);
    return value && value[0] && value[0] != '0';
}

static std::string text(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// Takes two hexadecimal bounds joined by a hyphen: 100-1FF gives 0x100 and 0x1FF. A single bound
// matches only one field, so the range stays unset.
static OptionRange range(const char* name) {
    OptionRange r = {};
    const char* value = getenv(name);
    unsigned long lo = 0, hi = 0;
    if (value && *value && sscanf(value, "%lx-%lx", &lo, &hi) == 2) r = {true, (uint32_t)lo, (uint32_t)hi};
    return r;
}

// Numbers must be whole: text that is not one keeps the default rather
// than whatever a prefix of it reads as.
static bool whole_signed(const char* value, int base, long long* out) {
    if (!value || !*value) return false;
    char* end = nullptr;
    long long n = strtoll(value, &end, base);
    // strtoll stops at the first character it cannot use, so 12x is refused here, and out keeps
    // the caller's value.
    if (*end) return false;
    *out = n;
    return true;
}

static bool whole_unsigned(const char* value, int base, unsigned long* out) {
    if (!value || !*value) return false;
    char* end = nullptr;
    unsigned long n = strtoul(value, &end, base);
    if (*end) return false;
    *out = n;
    return true;
}

// Any value below 1,000, text that reads as 0 included, gives 1,000.
static int32_t step_cap(const char* value) {
    // Unset gives 2,000,000; the upper clamp keeps the cast to int32_t in range.
    long cap = value ? atol(value) : 2000000;
    return cap < 1000 ? 1000 : cap > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)cap;
}

void runtime_options_read_environment(RuntimeOptions* o) {
    runtime_options_reset(o);
    o->reg_trace = on_word("TESSERA_REG_TRACE");
    // Presence alone counts for this kind of switch: a value of 0 turns it on as well.
    o->dma_debug = present("TESSERA_DMA_DEBUG");
    o->offrails_stderr = on_word("TESSERA_OFFRAILS_STDERR");
    o->apu_touch_scale = apu_touch_scale(getenv("TESSERA_APU_TOUCH_CYCLES"));
    o->multitap = text("SNES_MULTITAP");
    o->wram_trace_file = text("TESSERA_WRAM_TRACE_FILE");
    o->apuram_trace_file = text("TESSERA_APURAM_TRACE_FILE");
    o->dspreg_trace_file = text("TESSERA_DSPREG_TRACE_FILE");
    o->dspout_file = text("TESSERA_DSPOUT");
    o->fps = present("TESSERA_FPS");

    // An empty prefix counts as unset and leaves the default in place.
    std::string prefix = text("TESSERA_WLOG_FUNC_PREFIX");
    if (!prefix.empty()) o->wlog_func_prefix = prefix;
    o->stack_cap_abort = present("TESSERA_STACK_CAP_ABORT");

    o->interp_step_cap = step_cap(getenv("TESSERA_INTERP_STEP_CAP"));
    // Base 0 accepts decimal, 0x and leading-zero octal. A negative number becomes 0, since the
    // cast to unsigned would make it huge.
    long long threshold = 0;
    if (whole_signed(getenv("TESSERA_LLE_APU_FLUSH_THRESH"), 0, &threshold))
        o->apu_flush_threshold = threshold < 0 ? 0 : (uint64_t)threshold;
    // On unless the value begins with 0; an unset variable reads as an empty string, whose first
    // character is the terminator, so it leaves this on.
    o->lle_bounce = text("TESSERA_LLE_BOUNCE")[0] != '0';
    unsigned long target = 0;
    // The flag tells a target of 0 from none given, as target stays 0 when the text does not
    // parse.
    o->interp_target_set = whole_unsigned(getenv("TESSERA_LLE_INTERP_TARGET"), 16, &target);
    // Keeps 24 bits: 1008000 becomes 0x008000.
    o->interp_target = (uint32_t)target & 0xFFFFFF;
    o->interp_target_file = text("TESSERA_LLE_INTERP_TARGET_FILE");
    o->interp_noapu = present("TESSERA_INTERP_NOAPU");
    o->slice_replay = text("TESSERA_SLICE_REPLAY")[0] != '0';

    o->wlog_state = present("TESSERA_WLOG_STATE");
    o->ibr_watch = range("TESSERA_IBRWATCH");
    long long frame = 0;
    o->ibr_watch_frame_set = whole_signed(getenv("TESSERA_IBRWATCH_FRAME"), 0, &frame);
    o->ibr_watch_frame = (long)frame;
    o->interp_trace = present("TESSERA_INTERP_TRACE");
    o->interp_dtrace = present("TESSERA_INTERP_DTRACE");
    // atol's reading, through strtol so that an overlong number saturates.
    const char* pctrace = getenv("TESSERA_INTERP_PCTRACE");
    // Unlike the whole-number helpers this accepts a prefix, so 100x gives 100; text without a
    // number gives 0, as does a negative one.
    long every = pctrace ? strtol(pctrace, nullptr, 10) : 0;
    o->interp_pctrace = every < 0 ? 0 : every;
    o->c2_watch = present("TESSERA_C2WATCH");
    o->xce_trace = present("TESSERA_XCE_TRACE");
    o->trap_badpb = present("TESSERA_TRAP_BADPB");
    o->cyc_watch = range("TESSERA_CYC_WATCH");
    o->trap_yield = range("TESSERA_TRAP_YIELD");
    o->deadline_diag = present("TESSERA_DEADLINE_DIAG");
    o->yield_stack_diag = present("TESSERA_YIELD_STACK_DIAG");
    o->regwrite_diag = present("TESSERA_REGWRITE_DIAG");
    o->apu_port_diag = present("TESSERA_APU_PORT_DIAG");

    unsigned long mask = 0;
    // Only the low eight bits are kept: 0x113 gives 0x13.
    if (whole_unsigned(getenv("TESSERA_LAYER_MASK"), 0, &mask)) o->layer_mask = (uint8_t)mask;

    o->spc_trace = present("TESSERA_SPC_TRACE");
    const char* shadow = getenv("TESSERA_AUDIO_SHADOW");
    // Only the exact text 0 turns this off; 00 or an empty value leaves it on, unlike on_word.
    o->audio_shadow = shadow && strcmp(shadow, "0") != 0;
    o->audio_stats = text("TESSERA_AUDIO_STATS");
    o->msu1 = text("TESSERA_MSU1");
    o->cx4_rom = text("TESSERA_CX4_ROM");

    o->dsp1_rom = text("TESSERA_DSP1_ROM");
    o->dsp1_timing_trace = text("TESSERA_DSP1_TIMING_TRACE")[0] == '1';
    o->sdd1_debug = present("TESSERA_SDD1_DEBUG");
    o->mmc_map = on_word("TESSERA_MMC_MAP");
    runtime_options_read_coverage(&o->coverage);
}

// The user's local application-data folder: the Windows name first, then
// the XDG one.
static std::string local_app_data() {
    // An empty variable is passed over like an unset one. With only HOME set to /home/u the result
    // is /home/u/.local/share; with none of the three it is empty.
    std::string folder = text("LOCALAPPDATA");
    if (folder.empty()) folder = text("XDG_DATA_HOME");
    if (folder.empty() && !text("HOME").empty()) folder = text("HOME") + "/.local/share";
    return folder;
}

// Resets its own struct first, so it needs no earlier call to runtime_options_reset.
void runtime_options_read_coverage(CoverageSwitches* c) {
    *c = CoverageSwitches{};
    c->capture = text("TESSERA_TIER2_CAPTURE");
    c->tier2 = text("TESSERA_TIER2");
    c->journal = text("TESSERA_TIER2_JOURNAL");
    c->manifest = text("TESSERA_TIER2_MANIFEST");
    c->verbose = on_word("TESSERA_TIER2_VERBOSE");
    c->directory = text("TESSERA_COVERAGE_DIR");
    c->local_app_data = local_app_data();
}
