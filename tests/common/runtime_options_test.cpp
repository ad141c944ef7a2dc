// The runtime's switches as read from the environment: what each value
// means, and what unset, empty and unreadable values fall back to.
#include "runtime/common/runtime_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/runtime_switches.h"

namespace {

// The defaults as read with nothing set: the local application data folder
// then comes from HOME.
RuntimeOptions unset_defaults() {
    RuntimeOptions o;
    const char* home = getenv("HOME");
    // HOME is read from the live environment, so the expected folder fits whatever machine runs
    // the test. An unset or empty HOME leaves the folder empty, instead of giving a bare
    // "/.local/share".
    if (home && *home) o.coverage.local_app_data = std::string(home) + "/.local/share";
    return o;
}

// Reads a whole options record with at most one switch set. A null variable or value sets nothing,
// whereas an empty string sets the variable to empty text; many cases below depend on that
// difference.
RuntimeOptions read_with(const char* variable, const char* value) {
    // Clearing first keeps switches from the surrounding shell out of the result, and clearing
    // again after the read keeps this case's value from reaching the next test. The environment
    // belongs to the whole process, so these tests must not run in parallel threads.
    clear_runtime_switches();
    if (variable && value) setenv(variable, value, 1);
    RuntimeOptions o;
    o.layer_mask = 0;  // the reader must not keep what the record held
    runtime_options_read_environment(&o);
    clear_runtime_switches();
    return o;
}

TEST(RuntimeOptions, NothingSetGivesTheDefaults) {
    RuntimeOptions defaults;
    runtime_options_reset(&defaults);
    // This compares the reader with a default-constructed record plus the HOME folder. The
    // literals below pin what runtime_options_reset gives. They are needed because the table tests
    // take their defaults from a constructed record, so a changed default could move both sides of
    // those comparisons together.
    EXPECT_TRUE(read_with(nullptr, nullptr) == unset_defaults());
    EXPECT_EQ(defaults.layer_mask, 0xFF);
    EXPECT_EQ(defaults.interp_step_cap, 2000000);
    EXPECT_EQ(defaults.apu_flush_threshold, 1024u);
    EXPECT_TRUE(defaults.lle_bounce);
    EXPECT_TRUE(defaults.slice_replay);
    // A scale of 1.0 corresponds to 256 in the environment variable, which counts in 256ths.
    EXPECT_DOUBLE_EQ(defaults.apu_touch_scale, 1.0);
    EXPECT_EQ(defaults.wlog_func_prefix, "vram_payload_handler_M");
    EXPECT_FALSE(defaults.audio_shadow);
    EXPECT_EQ(defaults.msu1, "");
}

// Each row sets one variable and states its effect as a change to the defaults. The whole record
// is then compared, so a switch that also disturbed another compared field would fail its row. To
// cover a new switch, add rows for a normal value, an empty one and an unreadable one, since the
// fallbacks differ from switch to switch.
TEST(RuntimeOptions, EachValueAndItsFallback) {
    using Expect = std::function<void(RuntimeOptions&)>;
    // The on/off switches do not share one rule, so the same text can mean different things. "0"
    // turns on TESSERA_FPS, which only has to be set, but leaves TESSERA_REG_TRACE off. "no" turns
    // on the shadow mixer, which is off only when unset or exactly "0". "yes" turns on the
    // register trace but not the DSP-1 timing trace, which needs a leading "1".
    struct Case {
        const char* variable;
        const char* value;  // null: unset
        Expect expect;      // applied to the defaults
    };
    // Marks a row whose value must leave the defaults untouched, either because it is rejected or
    // because it means the same as the default.
    auto same = [](RuntimeOptions&) {};
    // Numbers differ in base, limits and trailing text. Base 0 reads "010" as octal 8 and "017" as
    // 15. Masks drop high bits: 0x1FE becomes 0xFE, and 1C08000 becomes 0xC08000. The step cap is
    // clamped at both ends, so 50 rises to 1000 and 99999999999 falls to 0x7FFFFFFF; unreadable
    // text there counts as 0 and also gives 1000, not the default. "7steps" is accepted as 7 for
    // the step trace, but "3z" is rejected for the layer mask. "1e400" overflows to infinity and
    // so keeps the scale at 1.
    const Case cases[] = {
        // Set, non-empty, not beginning with "0".
        {"TESSERA_REG_TRACE", "1", [](RuntimeOptions& o) { o.reg_trace = true; }},
        {"TESSERA_REG_TRACE", "yes", [](RuntimeOptions& o) { o.reg_trace = true; }},
        {"TESSERA_REG_TRACE", "0", same},
        {"TESSERA_REG_TRACE", "", same},
        {"TESSERA_OFFRAILS_STDERR", "1", [](RuntimeOptions& o) { o.offrails_stderr = true; }},
        {"TESSERA_OFFRAILS_STDERR", "01", same},
        // Set at all, even empty or "0".
        {"TESSERA_DMA_DEBUG", "", [](RuntimeOptions& o) { o.dma_debug = true; }},
        {"TESSERA_FPS", "0", [](RuntimeOptions& o) { o.fps = true; }},
        {"TESSERA_STACK_CAP_ABORT", "", [](RuntimeOptions& o) { o.stack_cap_abort = true; }},
        {"TESSERA_INTERP_NOAPU", "", [](RuntimeOptions& o) { o.interp_noapu = true; }},
        {"TESSERA_WLOG_STATE", "", [](RuntimeOptions& o) { o.wlog_state = true; }},
        {"TESSERA_INTERP_TRACE", "0", [](RuntimeOptions& o) { o.interp_trace = true; }},
        {"TESSERA_INTERP_DTRACE", "1", [](RuntimeOptions& o) { o.interp_dtrace = true; }},
        {"TESSERA_XCE_TRACE", "", [](RuntimeOptions& o) { o.xce_trace = true; }},
        {"TESSERA_TRAP_BADPB", "", [](RuntimeOptions& o) { o.trap_badpb = true; }},
        {"TESSERA_DEADLINE_DIAG", "", [](RuntimeOptions& o) { o.deadline_diag = true; }},
        {"TESSERA_YIELD_STACK_DIAG", "", [](RuntimeOptions& o) { o.yield_stack_diag = true; }},
        {"TESSERA_REGWRITE_DIAG", "", [](RuntimeOptions& o) { o.regwrite_diag = true; }},
        {"TESSERA_APU_PORT_DIAG", "", [](RuntimeOptions& o) { o.apu_port_diag = true; }},
        {"TESSERA_SPC_TRACE", "0", [](RuntimeOptions& o) { o.spc_trace = true; }},
        // The shadow mixer: anything but exactly "0".
        {"TESSERA_AUDIO_SHADOW", "0", same},
        {"TESSERA_AUDIO_SHADOW", "00", [](RuntimeOptions& o) { o.audio_shadow = true; }},
        {"TESSERA_AUDIO_SHADOW", "no", [](RuntimeOptions& o) { o.audio_shadow = true; }},
        {"TESSERA_AUDIO_SHADOW", "", [](RuntimeOptions& o) { o.audio_shadow = true; }},
        // The touch scale: 256ths; zero, negative, infinite and unreadable give 1.
        {"TESSERA_APU_TOUCH_CYCLES", "512", [](RuntimeOptions& o) { o.apu_touch_scale = 2.0; }},
        {"TESSERA_APU_TOUCH_CYCLES", "128", [](RuntimeOptions& o) { o.apu_touch_scale = 0.5; }},
        {"TESSERA_APU_TOUCH_CYCLES", "0", same},
        {"TESSERA_APU_TOUCH_CYCLES", "-5", same},
        {"TESSERA_APU_TOUCH_CYCLES", "abc", same},
        {"TESSERA_APU_TOUCH_CYCLES", "inf", same},
        {"TESSERA_APU_TOUCH_CYCLES", "1e400", same},
        {"TESSERA_APU_TOUCH_CYCLES", "nan", same},
        {"TESSERA_APU_TOUCH_CYCLES", "", same},
        // The step cap: at least 1,000, and unreadable text reads as 0.
        {"TESSERA_INTERP_STEP_CAP", "5000", [](RuntimeOptions& o) { o.interp_step_cap = 5000; }},
        {"TESSERA_INTERP_STEP_CAP", "50", [](RuntimeOptions& o) { o.interp_step_cap = 1000; }},
        {"TESSERA_INTERP_STEP_CAP", "abc", [](RuntimeOptions& o) { o.interp_step_cap = 1000; }},
        {"TESSERA_INTERP_STEP_CAP", "99999999999", [](RuntimeOptions& o) { o.interp_step_cap = 0x7FFFFFFF; }},
        // The flush threshold: base 0, negative gives 0.
        {"TESSERA_LLE_APU_FLUSH_THRESH", "0x800", [](RuntimeOptions& o) { o.apu_flush_threshold = 2048; }},
        {"TESSERA_LLE_APU_FLUSH_THRESH", "010", [](RuntimeOptions& o) { o.apu_flush_threshold = 8; }},
        {"TESSERA_LLE_APU_FLUSH_THRESH", "-3", [](RuntimeOptions& o) { o.apu_flush_threshold = 0; }},
        {"TESSERA_LLE_APU_FLUSH_THRESH", "", same},
        {"TESSERA_LLE_APU_FLUSH_THRESH", "lots", same},
        // Bounce and the slice replay: off only for a value beginning with "0".
        {"TESSERA_LLE_BOUNCE", "0", [](RuntimeOptions& o) { o.lle_bounce = false; }},
        {"TESSERA_LLE_BOUNCE", "00", [](RuntimeOptions& o) { o.lle_bounce = false; }},
        {"TESSERA_LLE_BOUNCE", "off", same},
        {"TESSERA_LLE_BOUNCE", "", same},
        {"TESSERA_SLICE_REPLAY", "0", [](RuntimeOptions& o) { o.slice_replay = false; }},
        {"TESSERA_SLICE_REPLAY", "1", same},
        {"TESSERA_SLICE_REPLAY", "", same},
        // The excluded target: hexadecimal, 24 bits.
        {"TESSERA_LLE_INTERP_TARGET", "c08000",
         [](RuntimeOptions& o) { o.interp_target_set = true, o.interp_target = 0xC08000; }},
        {"TESSERA_LLE_INTERP_TARGET", "1C08000",
         [](RuntimeOptions& o) { o.interp_target_set = true, o.interp_target = 0xC08000; }},
        {"TESSERA_LLE_INTERP_TARGET", "", same},
        {"TESSERA_LLE_INTERP_TARGET", "main", same},
        // Ranges: both ends required.
        {"TESSERA_IBRWATCH", "c08000-c0ffff", [](RuntimeOptions& o) { o.ibr_watch = {true, 0xC08000, 0xC0FFFF}; }},
        {"TESSERA_IBRWATCH", "c08000", same},
        {"TESSERA_IBRWATCH", "", same},
        {"TESSERA_CYC_WATCH", "8000-80ff", [](RuntimeOptions& o) { o.cyc_watch = {true, 0x8000, 0x80FF}; }},
        {"TESSERA_TRAP_YIELD", "7e0000-7effff", [](RuntimeOptions& o) { o.trap_yield = {true, 0x7E0000, 0x7EFFFF}; }},
        {"TESSERA_TRAP_YIELD", "-", same},
        // The step trace's period: atol, a negative one is off.
        {"TESSERA_INTERP_PCTRACE", "100", [](RuntimeOptions& o) { o.interp_pctrace = 100; }},
        {"TESSERA_INTERP_PCTRACE", "7steps", [](RuntimeOptions& o) { o.interp_pctrace = 7; }},
        {"TESSERA_INTERP_PCTRACE", "-5", same},
        {"TESSERA_INTERP_PCTRACE", "", same},
        {"TESSERA_C2WATCH", "", [](RuntimeOptions& o) { o.c2_watch = true; }},
        // The watched frame: base 0; unset, empty or unreadable means every frame.
        {"TESSERA_IBRWATCH_FRAME", "0x10",
         [](RuntimeOptions& o) { o.ibr_watch_frame_set = true, o.ibr_watch_frame = 16; }},
        {"TESSERA_IBRWATCH_FRAME", "", same},
        {"TESSERA_IBRWATCH_FRAME", "first", same},
        // The layer mask: base 0, low 8 bits; unreadable keeps every layer.
        {"TESSERA_LAYER_MASK", "0x0F", [](RuntimeOptions& o) { o.layer_mask = 0x0F; }},
        {"TESSERA_LAYER_MASK", "017", [](RuntimeOptions& o) { o.layer_mask = 0x0F; }},
        {"TESSERA_LAYER_MASK", "0x1FE", [](RuntimeOptions& o) { o.layer_mask = 0xFE; }},
        {"TESSERA_LAYER_MASK", "0", [](RuntimeOptions& o) { o.layer_mask = 0; }},
        {"TESSERA_LAYER_MASK", "", same},
        {"TESSERA_LAYER_MASK", "bg1", same},
        {"TESSERA_LAYER_MASK", "3z", same},
        // Texts, kept as given; an empty prefix keeps the default.
        {"TESSERA_WLOG_FUNC_PREFIX", "nmi_", [](RuntimeOptions& o) { o.wlog_func_prefix = "nmi_"; }},
        {"TESSERA_WLOG_FUNC_PREFIX", "", same},
        {"SNES_MULTITAP", "port2", [](RuntimeOptions& o) { o.multitap = "port2"; }},
        {"TESSERA_WRAM_TRACE_FILE", "w.jsonl", [](RuntimeOptions& o) { o.wram_trace_file = "w.jsonl"; }},
        {"TESSERA_APURAM_TRACE_FILE", "a.jsonl", [](RuntimeOptions& o) { o.apuram_trace_file = "a.jsonl"; }},
        {"TESSERA_DSPREG_TRACE_FILE", "d.jsonl", [](RuntimeOptions& o) { o.dspreg_trace_file = "d.jsonl"; }},
        {"TESSERA_DSPOUT", "out.raw", [](RuntimeOptions& o) { o.dspout_file = "out.raw"; }},
        {"TESSERA_LLE_INTERP_TARGET_FILE", "t.txt", [](RuntimeOptions& o) { o.interp_target_file = "t.txt"; }},
        {"TESSERA_AUDIO_STATS", "1", [](RuntimeOptions& o) { o.audio_stats = "1"; }},
        {"TESSERA_MSU1", "auto", [](RuntimeOptions& o) { o.msu1 = "auto"; }},
        {"TESSERA_CX4_ROM", "data/cx4.rom", [](RuntimeOptions& o) { o.cx4_rom = "data/cx4.rom"; }},
        // Coprocessors: the firmware path as given; the timing trace on a
        // leading "1"; the S-DD1 traces when set at all; the bank-map trace
        // on a word not beginning with "0".
        {"TESSERA_DSP1_ROM", "fw/dsp1b.rom", [](RuntimeOptions& o) { o.dsp1_rom = "fw/dsp1b.rom"; }},
        {"TESSERA_DSP1_TIMING_TRACE", "1", [](RuntimeOptions& o) { o.dsp1_timing_trace = true; }},
        {"TESSERA_DSP1_TIMING_TRACE", "10", [](RuntimeOptions& o) { o.dsp1_timing_trace = true; }},
        {"TESSERA_DSP1_TIMING_TRACE", "yes", same},
        {"TESSERA_DSP1_TIMING_TRACE", "", same},
        {"TESSERA_SDD1_DEBUG", "", [](RuntimeOptions& o) { o.sdd1_debug = true; }},
        {"TESSERA_SDD1_DEBUG", "0", [](RuntimeOptions& o) { o.sdd1_debug = true; }},
        {"TESSERA_MMC_MAP", "1", [](RuntimeOptions& o) { o.mmc_map = true; }},
        {"TESSERA_MMC_MAP", "0", same},
        {"TESSERA_MMC_MAP", "", same},
        // Coverage capture: texts as given, the verbose switch on a non-"0" word.
        {"TESSERA_TIER2_CAPTURE", "Yes", [](RuntimeOptions& o) { o.coverage.capture = "Yes"; }},
        {"TESSERA_TIER2", "1", [](RuntimeOptions& o) { o.coverage.tier2 = "1"; }},
        {"TESSERA_TIER2_JOURNAL", "j.jsonl", [](RuntimeOptions& o) { o.coverage.journal = "j.jsonl"; }},
        {"TESSERA_TIER2_MANIFEST", "run.json", [](RuntimeOptions& o) { o.coverage.manifest = "run.json"; }},
        {"TESSERA_TIER2_VERBOSE", "1", [](RuntimeOptions& o) { o.coverage.verbose = true; }},
        {"TESSERA_TIER2_VERBOSE", "0", same},
        {"TESSERA_TIER2_VERBOSE", "", same},
        {"TESSERA_COVERAGE_DIR", "cov", [](RuntimeOptions& o) { o.coverage.directory = "cov"; }},
        {"LOCALAPPDATA", "/data", [](RuntimeOptions& o) { o.coverage.local_app_data = "/data"; }},
        {"XDG_DATA_HOME", "/xdg", [](RuntimeOptions& o) { o.coverage.local_app_data = "/xdg"; }},
    };
    for (const Case& c : cases) {
        // The comparison below yields only true or false, so this trace is what names the failing
        // row. It shows "" for an empty value and (unset) for a null one, which must not reach the
        // std::string constructor.
        SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? "\"" + std::string(c.value) + "\"" : "(unset)"));
        // The expected record is rebuilt for each row because the row's function changes it in
        // place; a shared one would collect the effects of earlier rows. For the LOCALAPPDATA and
        // XDG_DATA_HOME rows, that function replaces the folder derived from HOME.
        RuntimeOptions expected = unset_defaults();
        c.expect(expected);
        EXPECT_TRUE(read_with(c.variable, c.value) == expected);
    }
}

// Checks the order LOCALAPPDATA, then XDG_DATA_HOME, then HOME. This needs three variables
// controlled together, so it calls the coverage reader directly instead of going through
// read_with.
TEST(RuntimeOptions, LocalAppDataFolderInItsOrder) {
    struct Case {
        const char* local;
        const char* xdg;
        const char* home;
        const char* folder;
    };
    // An empty variable is passed over like an unset one: in the second row the empty first choice
    // yields to "/xdg". The first two folders are used as given, and only HOME gets
    // "/.local/share" appended. With HOME empty or unset as well, the folder is empty.
    const Case cases[] = {
        {"/win", "/xdg", "/home/p", "/win"},
        {"", "/xdg", "/home/p", "/xdg"},
        {nullptr, nullptr, "/home/p", "/home/p/.local/share"},
        {nullptr, nullptr, "", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    const char* home = getenv("HOME");
    // The value is copied before the loop because changing HOME may overwrite or invalidate the
    // text that getenv returned. After the loop the old pointer serves only to tell whether HOME
    // was set at all.
    std::string saved = home ? home : "";
    for (const Case& c : cases) {
        clear_runtime_switches();
        // Spelling out std::pair for the first element fixes the list's element type, which lets
        // the other two be plain braces.
        for (auto [name, value] : {std::pair{"LOCALAPPDATA", c.local}, {"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}}) {
            // Each row sets or removes all three variables, so nothing carries over. If a null
            // were merely skipped, the "/xdg" of the second row would still win in the third.
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
        // A fresh record for each row keeps an earlier folder from lingering where the last two
        // rows expect an empty one.
        CoverageSwitches switches;
        runtime_options_read_coverage(&switches);
        EXPECT_EQ(switches.local_app_data, c.folder) << c.folder;
    }
    // HOME is put back for the tests that run later in this process. If it was unset at the start,
    // nothing needs restoring, because the last row leaves it unset; keep a row with a null HOME
    // last.
    if (home) setenv("HOME", saved.c_str(), 1);
    clear_runtime_switches();
}

}  // namespace
