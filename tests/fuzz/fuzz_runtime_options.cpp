// The runtime's switch reader on any environment values: the input is one
// value per line for the switches in turn; a line "\x01" leaves one unset.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/common/runtime_options.h"

// Each run turns the input into environment variables, has the runtime options read from them
// twice, and checks that both results agree and keep their limits. Values pair with these names by
// position, so inserting or moving a name changes what an existing input sets.
static const char* const kSwitches[] = {
    "TESSERA_REG_TRACE",          "TESSERA_DMA_DEBUG",       "TESSERA_OFFRAILS_STDERR",
    "TESSERA_APU_TOUCH_CYCLES",   "SNES_MULTITAP",           "TESSERA_WRAM_TRACE_FILE",
    "TESSERA_APURAM_TRACE_FILE",  "TESSERA_FPS",             "TESSERA_WLOG_FUNC_PREFIX",
    "TESSERA_STACK_CAP_ABORT",    "TESSERA_INTERP_STEP_CAP", "TESSERA_LLE_APU_FLUSH_THRESH",
    "TESSERA_LLE_BOUNCE",         "TESSERA_LLE_INTERP_TARGET", "TESSERA_LLE_INTERP_TARGET_FILE",
    "TESSERA_INTERP_NOAPU",       "TESSERA_WLOG_STATE",      "TESSERA_IBRWATCH",
    "TESSERA_IBRWATCH_FRAME",     "TESSERA_INTERP_TRACE",    "TESSERA_INTERP_DTRACE",
    "TESSERA_XCE_TRACE",          "TESSERA_TRAP_BADPB",      "TESSERA_CYC_WATCH",
    "TESSERA_TRAP_YIELD",         "TESSERA_DEADLINE_DIAG",   "TESSERA_YIELD_STACK_DIAG", "TESSERA_REGWRITE_DIAG",
    "TESSERA_APU_PORT_DIAG",      "TESSERA_LAYER_MASK",      "TESSERA_SPC_TRACE",
    "TESSERA_AUDIO_SHADOW",       "TESSERA_AUDIO_STATS",     "TESSERA_MSU1",
    "TESSERA_TIER2_CAPTURE",      "TESSERA_TIER2",           "TESSERA_TIER2_JOURNAL",
    "TESSERA_TIER2_MANIFEST",     "TESSERA_TIER2_VERBOSE",   "TESSERA_COVERAGE_DIR",
    "LOCALAPPDATA",               "XDG_DATA_HOME",           "TESSERA_CX4_ROM",
    "TESSERA_DSPREG_TRACE_FILE",  "TESSERA_INTERP_PCTRACE",  "TESSERA_C2WATCH",
    "TESSERA_SLICE_REPLAY",       "TESSERA_DSPOUT",
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (const char* name : kSwitches) {
        size_t end = input.find('\n', at);
        // The last line has no newline, so end is npos and substr takes the rest. Once at is past
        // the end, the remaining switches are unset. For "1\n\n\x01" the first switch is "1", the
        // second is empty, and the third and all later ones are unset.
        std::string value = at <= input.size() ? input.substr(at, end - at) : "\x01";
        at = end == std::string::npos ? input.size() + 1 : end + 1;
        // The environment holds C strings: a value ends at its first NUL.
        value = value.c_str();
        // Every name is either set or unset here, so no value survives from an earlier input.
        if (value == "\x01") unsetenv(name);
        else setenv(name, value.c_str(), 1);
    }
    RuntimeOptions first, again;
    runtime_options_read_environment(&first);
    runtime_options_read_environment(&again);
    // The environment is the same for both reads, so a difference means a result depends on
    // something else, such as state left by the first read.
    if (!(first == again)) abort();
    // These limits must hold for any text, including empty, negative or non-numeric values.
    if (first.interp_step_cap < 1000) abort();
    if (!std::isfinite(first.apu_touch_scale) || first.apu_touch_scale <= 0.0) abort();
    if (first.interp_pctrace < 0) abort();
    if (first.interp_target > 0xFFFFFF || first.wlog_func_prefix.empty()) abort();
    return 0;
}
