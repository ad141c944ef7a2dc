// The capture switch: the command line over the environment over config.ini
// over the title and mod defaults, the environment's words, and what
// switching on and off does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/diagnostics/coverage_fixture.h"

namespace {

using CoverageSwitch = CoverageCase;

// One row of the table: the inputs, then the expected state and the source credited with it. In
// config and launch, -1 means that nothing was decided there, while 0 is a decision for off.
struct SwitchCase {
    int32_t title, mod, config;
    const char* capture;  // TESSERA_TIER2_CAPTURE, null unset
    const char* tier2;    // TESSERA_TIER2
    const char* journal;  // TESSERA_TIER2_JOURNAL
    int32_t launch;
    int32_t enabled;
    const char* source;
};

// Null and the empty string are different inputs: null removes the variable, which also clears
// what the previous row left, while "" leaves it set but empty.
void set_or_unset(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

TEST_F(CoverageSwitch, PrecedenceTable) {
    // Each row is settled by the strongest input that decides something. With config 0, the word
    // "maybe" and a journal path, config says off, the word decides nothing and the path turns
    // capture on, so the source is "journal environment". With both title and mod set, the mod is
    // named.
    const SwitchCase cases[] = {
        {0, 0, -1, nullptr, nullptr, nullptr, -1, 0, "default"},
        {1, 0, -1, nullptr, nullptr, nullptr, -1, 1, "default"},
        {0, 1, -1, nullptr, nullptr, nullptr, -1, 1, "mod"},
        {1, 1, -1, nullptr, nullptr, nullptr, -1, 1, "mod"},
        // config.ini over the defaults.
        {1, 1, 0, nullptr, nullptr, nullptr, -1, 0, "config"},
        {0, 0, 1, nullptr, nullptr, nullptr, -1, 1, "config"},
        // The environment over config.ini; its words in any case.
        {0, 0, 1, "0", nullptr, nullptr, -1, 0, "environment"},
        {0, 0, 0, "YES", nullptr, nullptr, -1, 1, "environment"},
        {1, 0, -1, "Off", nullptr, nullptr, -1, 0, "environment"},
        {0, 0, -1, "true", nullptr, nullptr, -1, 1, "environment"},
        {0, 0, 1, "no", nullptr, nullptr, -1, 0, "environment"},
        {0, 0, -1, "on", nullptr, nullptr, -1, 1, "environment"},
        {0, 0, 1, "false", nullptr, nullptr, -1, 0, "environment"},
        // TESSERA_TIER2 only when TESSERA_TIER2_CAPTURE is unset or empty.
        {0, 0, -1, "", "1", nullptr, -1, 1, "environment"},
        {0, 0, -1, nullptr, "1", nullptr, -1, 1, "environment"},
        {0, 0, -1, "0", "1", nullptr, -1, 0, "environment"},
        // A word that decides nothing leaves the earlier decision.
        {0, 0, 1, "enable", nullptr, nullptr, -1, 1, "config"},
        {1, 0, -1, "disabled!", nullptr, nullptr, -1, 1, "default"},
        // The journal switch only when the words decided nothing.
        {0, 0, -1, nullptr, nullptr, "j.jsonl", -1, 1, "journal environment"},
        {0, 0, 0, "maybe", nullptr, "j.jsonl", -1, 1, "journal environment"},
        {0, 0, -1, "0", nullptr, "j.jsonl", -1, 0, "environment"},
        {0, 0, -1, nullptr, nullptr, "0", -1, 0, "default"},
        {0, 0, -1, nullptr, nullptr, "", -1, 0, "default"},
        // The command line over everything.
        {0, 0, -1, "1", nullptr, nullptr, 0, 0, "launch"},
        {1, 1, 1, "1", "1", "j.jsonl", 0, 0, "launch"},
        {0, 0, 0, "0", nullptr, nullptr, 1, 1, "launch"},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "title " << c.title << " mod " << c.mod << " config " << c.config
                                        << " capture " << (c.capture ? c.capture : "(unset)") << " tier2 "
                                        << (c.tier2 ? c.tier2 : "(unset)") << " journal "
                                        << (c.journal ? c.journal : "(unset)") << " launch " << c.launch);
        set_or_unset("TESSERA_TIER2_CAPTURE", c.capture);
        set_or_unset("TESSERA_TIER2", c.tier2);
        set_or_unset("TESSERA_TIER2_JOURNAL", c.journal);
        // Some rows hold words that are not accepted, and these may print a complaint. The output
        // is dropped here because the next case checks it.
        testing::internal::CaptureStderr();
        coverage_set_title_flag(c.title);
        coverage_set_mod_flag(c.mod);
        coverage_configure(0, c.config, c.launch);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(coverage_enabled(), c.enabled);
        // The state is kept in a plain variable as well as behind the function, and the two must
        // agree in each row.
        EXPECT_EQ(g_coverage_enabled, (uint32_t)c.enabled);
        EXPECT_STREQ(coverage_enable_source(), c.source);
        // Back to off without a disable hook, for the next row.
        coverage_configure(0, -1, 0);
    }
}

TEST_F(CoverageSwitch, BadWordIsReportedOncePerValue) {
    struct Step {
        const char* value;
        const char* said;
    };
    // The order matters, because what was already reported carries over from step to step.
    // "Enable" and "enable" count as one value since the word is lowered first, as the message
    // shows. "enabled!" has eight characters and stays silent.
    const Step steps[] = {
        {"Enable", "[coverage] invalid boolean 'enable'; override ignored\n"},
        {"Enable", ""},
        {"enable", ""},
        {"maybe", "[coverage] invalid boolean 'maybe'; override ignored\n"},
        {"enabled!", ""},  // eight characters or more: silent
        {"", ""},
        {"1", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        setenv("TESSERA_TIER2_CAPTURE", s.value, 1);
        testing::internal::CaptureStderr();
        // Both calls sit inside one captured span, so a complaint repeated by the second would
        // appear twice in the text and fail the comparison.
        coverage_configure(0, -1, -1);
        coverage_set_title_flag(0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.said);
    }
}

TEST_F(CoverageSwitch, ExposeFlagAndFirstUse) {
    EXPECT_EQ(coverage_expose_mod_flag(), 0);
    // The argument is reduced to 0 or 1: 7 goes in and the flag reads back as 1.
    coverage_configure(7, -1, -1);
    EXPECT_EQ(coverage_expose_mod_flag(), 1);
    EXPECT_EQ(coverage_enabled(), 0) << "exposing the mod does not switch capture on";
    // Values other than -1, 0 and 1 count as set.
    coverage_configure(0, 5, -1);
    EXPECT_EQ(coverage_enabled(), 1);
    EXPECT_EQ(g_coverage_enabled, 1u);
    // The call before left capture on, so the 0 read next shows that this call switched it off.
    coverage_configure(0, -7, -1);
    EXPECT_EQ(coverage_enabled(), 0);
}

// The hook takes no argument, so its count has to live outside the test. The case sets it to zero
// before installing the hook.
int g_disable_calls = 0;
void count_disable() { g_disable_calls++; }

TEST_F(CoverageSwitch, SwitchingOffRunsTheDisableHookOnce) {
    g_disable_calls = 0;
    coverage_set_disable_hook(count_disable);
    coverage_configure(0, -1, 0);
    EXPECT_EQ(g_disable_calls, 0) << "capture was not on";
    // Switching on twice must not run the hook. It belongs to the change from on to off, so the
    // first switch-off below counts once and the second not at all.
    capture_on();
    capture_on();
    EXPECT_EQ(g_disable_calls, 0);
    coverage_configure(0, -1, 0);
    EXPECT_EQ(g_disable_calls, 1);
    coverage_configure(0, -1, 0);
    EXPECT_EQ(g_disable_calls, 1) << "already off";
}

TEST_F(CoverageSwitch, SetUpWhileOffIsMadeAgainWhenCaptureComesOn) {
    // Emptied so that a digest found later must have been filled in by the set-up: it stays empty
    // after the call with capture off and holds 64 characters after the one with capture on.
    g_coverage.identity.build_digest[0] = 0;
    testing::internal::CaptureStderr();
    std::string off_path = coverage_export_path("game");
    std::string said = testing::internal::GetCapturedStderr();
    // Only the start is compared, as the rest of the line is a path that varies from run to run.
    EXPECT_EQ(said.rfind("[coverage] disabled (default); export: ", 0), 0u) << said;
    EXPECT_FALSE(os_file_exists(temp.file("cov").c_str())) << "no folders while capture is off";
    EXPECT_EQ(g_coverage.identity.build_digest[0], 0);

    testing::internal::CaptureStderr();
    capture_on();
    // The path handed out while capture was off is not kept. A caller has to ask again after
    // switching on, since the new capture id changes the file's name.
    std::string on_path = coverage_export_path("game");
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "[coverage] enabled (launch); export: " + on_path + "\n");
    EXPECT_NE(on_path, off_path) << "a new capture id";
    EXPECT_TRUE(os_is_directory(temp.file("cov/game").c_str()));
    EXPECT_EQ(strlen(g_coverage.identity.build_digest), 64u);

    // Prepared while on: switching off and on keeps the set-up.
    coverage_configure(0, -1, 0);
    capture_on();
    testing::internal::CaptureStderr();
    // The same title gives the same path and prints nothing, which shows that the earlier set-up
    // was reused and not made a second time.
    EXPECT_EQ(coverage_export_path("game"), on_path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
