// The runtime's switches (TESSERA_* and SNES_MULTITAP): read from the
// environment when the machine is built, then consulted as plain fields.
// Tests set the fields instead of the environment.
#pragma once
#include <cstdint>
#include <string>

// A guest-address range given as "lo-hi" in hexadecimal.
struct OptionRange {
    bool set;
    uint32_t lo, hi;
    bool operator==(const OptionRange&) const = default;
};

// Coverage capture. The capture reads these again each time it resolves its
// switch and each time it sets up its paths, so a change to the environment
// reaches the next resolution or capture.
struct CoverageSwitches {
    std::string capture;           // TESSERA_TIER2_CAPTURE
    std::string tier2;             // TESSERA_TIER2
    std::string journal;           // TESSERA_TIER2_JOURNAL
    std::string manifest;          // TESSERA_TIER2_MANIFEST
    bool verbose = false;          // TESSERA_TIER2_VERBOSE
    std::string directory;         // TESSERA_COVERAGE_DIR
    std::string local_app_data;    // LOCALAPPDATA, else $XDG_DATA_HOME, else $HOME/.local/share
    bool operator==(const CoverageSwitches&) const = default;
};

struct RuntimeOptions {
    // Machine traces and tuning.
    bool reg_trace = false;             // TESSERA_REG_TRACE
    bool dma_debug = false;             // TESSERA_DMA_DEBUG
    bool offrails_stderr = false;       // TESSERA_OFFRAILS_STDERR
    double apu_touch_scale = 1.0;       // TESSERA_APU_TOUCH_CYCLES / 256
    std::string multitap;               // SNES_MULTITAP, applied on the first frame
    std::string wram_trace_file;        // TESSERA_WRAM_TRACE_FILE
    std::string apuram_trace_file;      // TESSERA_APURAM_TRACE_FILE
    std::string dspreg_trace_file;      // TESSERA_DSPREG_TRACE_FILE
    std::string dspout_file;            // TESSERA_DSPOUT: raw dump of the S-DSP output
    bool fps = false;                   // TESSERA_FPS

    // Recompiled call stack.
    std::string wlog_func_prefix = "vram_payload_handler_M";  // TESSERA_WLOG_FUNC_PREFIX
    bool stack_cap_abort = false;       // TESSERA_STACK_CAP_ABORT

    // Interpreter-bridge tuning.
    int32_t interp_step_cap = 2000000;  // TESSERA_INTERP_STEP_CAP
    uint64_t apu_flush_threshold = 1024;  // TESSERA_LLE_APU_FLUSH_THRESH, master cycles
    bool lle_bounce = true;             // TESSERA_LLE_BOUNCE
    bool interp_target_set = false;     // TESSERA_LLE_INTERP_TARGET
    uint32_t interp_target = 0;
    std::string interp_target_file;     // TESSERA_LLE_INTERP_TARGET_FILE
    bool interp_noapu = false;          // TESSERA_INTERP_NOAPU
    // TESSERA_SLICE_REPLAY: "0..." interprets every step of a quiescent
    // slice again instead of replaying its record (runs that a trace, a
    // watch or coverage observes are never replayed).
    bool slice_replay = true;

    // Interpreter-bridge traces.
    bool wlog_state = false;            // TESSERA_WLOG_STATE
    OptionRange ibr_watch = {};         // TESSERA_IBRWATCH
    bool ibr_watch_frame_set = false;   // TESSERA_IBRWATCH_FRAME
    long ibr_watch_frame = 0;
    bool interp_trace = false;          // TESSERA_INTERP_TRACE
    bool interp_dtrace = false;         // TESSERA_INTERP_DTRACE
    long interp_pctrace = 0;            // TESSERA_INTERP_PCTRACE: every Nth step, 0 = off
    bool c2_watch = false;              // TESSERA_C2WATCH
    bool xce_trace = false;             // TESSERA_XCE_TRACE
    bool trap_badpb = false;            // TESSERA_TRAP_BADPB
    OptionRange cyc_watch = {};         // TESSERA_CYC_WATCH
    OptionRange trap_yield = {};        // TESSERA_TRAP_YIELD
    bool deadline_diag = false;         // TESSERA_DEADLINE_DIAG
    bool yield_stack_diag = false;      // TESSERA_YIELD_STACK_DIAG
    bool regwrite_diag = false;         // TESSERA_REGWRITE_DIAG
    bool apu_port_diag = false;         // TESSERA_APU_PORT_DIAG

    // Picture.
    uint8_t layer_mask = 0xFF;          // TESSERA_LAYER_MASK: bits 0-3 BG1-BG4, bit 4 OBJ

    // Sound.
    bool spc_trace = false;             // TESSERA_SPC_TRACE
    bool audio_shadow = false;          // TESSERA_AUDIO_SHADOW
    std::string audio_stats;            // TESSERA_AUDIO_STATS: "", "0", "1" or a file name
    std::string msu1;                   // TESSERA_MSU1: "", an "on" word or a pack base path

    // Coprocessors.
    std::string cx4_rom;                // TESSERA_CX4_ROM: a CX4 data ROM file to check against
    std::string dsp1_rom;               // TESSERA_DSP1_ROM: firmware path tried first
    bool dsp1_timing_trace = false;     // TESSERA_DSP1_TIMING_TRACE: first character "1"
    bool sdd1_debug = false;            // TESSERA_SDD1_DEBUG: set at all
    bool mmc_map = false;               // TESSERA_MMC_MAP

    CoverageSwitches coverage;

    bool operator==(const RuntimeOptions&) const = default;
};

extern RuntimeOptions g_runtime_options;

// Every field back to its default, as with nothing set in the environment.
void runtime_options_reset(RuntimeOptions* options);
// Every field from the environment; unset or unreadable values give the defaults.
void runtime_options_read_environment(RuntimeOptions* options);
// The coverage group alone, from the environment.
void runtime_options_read_coverage(CoverageSwitches* switches);
