// The BIOS state and its verification flow against a scripted host check,
// the FMV optimisation request and the quick-mods gate.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_media.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// What the scripted host check answers, and what it was asked.
struct ScriptedCheck {
    int answer = 1;  // 0: the check itself fails
    // Handed out even when answer is 0, so a case can show that the verdict of a failed check is
    // not used.
    BiosCheckResult result{};
    // Stays at 0 where the launcher has to decide without asking the host.
    int calls = 0;
    std::string path, game;
};

// The simple check has no user pointer, so its script and its record have to be global. SetUp
// replaces it, which keeps one case's answers out of the next.
ScriptedCheck g_check;

int scripted_check(const char* path, BiosCheckResult* out) {
    g_check.calls++;
    g_check.path = path;
    *out = g_check.result;
    return g_check.answer;
}

// Forwards to the simple check, so path and calls are recorded for both kinds. Bumping the counter
// behind user shows that the context's pointer arrived. The game goes straight into a std::string,
// so the launcher must pass an empty text and not null when there is none.
int scripted_check_ex(void* user, const char* path, const char* game, BiosCheckResult* out) {
    g_check.game = game;
    *static_cast<int*>(user) += 1;
    return scripted_check(path, out);
}

// Builds a host answer from a zeroed result. snprintf ends the message with a terminator, so the
// case for an unterminated one fills the buffer itself.
BiosCheckResult verdict(int usable, int needs_rebuild, const char* message = "", int builtin = 0, int flag = 0) {
    BiosCheckResult r{};
    r.usable = usable;
    r.needs_rebuild = needs_rebuild;
    r.builtin = builtin;
    r.check_flag = flag;
    snprintf(r.message, sizeof r.message, "%s", message);
    return r;
}

class MediaBios : public ::testing::Test {
protected:
    // Has to rebuild the state completely, because one case also calls it by hand before each of
    // its rows. The temporary folder stays the same across those calls.
    void SetUp() override {
        g_check = ScriptedCheck{};
        ctx = make_context();
        ctx->bios_offer = 1;
        ctx->path_files_off = 1;  // the remembered paths have tests of their own
        bios = dir.file("scph1001.bin");
        put_text(bios, "bios");
    }
    // Writes the field directly, with no refresh, no path resolution and no clearing of pending
    // choices, so a case can choose its starting point.
    void set_path(const std::string& path) { snprintf(ctx->bios_path, sizeof ctx->bios_path, "%s", path.c_str()); }
    TempDir dir;
    std::string bios;
    std::unique_ptr<LauncherContext> ctx;
};

TEST_F(MediaBios, RefreshWithoutACheckLooksForTheFile) {
    struct Case {
        const char* system;  // none: no descriptor
        bool offer;
        const char* path;  // "" none, "bios" the fixture file, else a missing file
        int ok;
        const char* status;
    } cases[] = {
        {nullptr, false, "missing", 1, ""},
        {nullptr, true, "", 1, "Using OpenBIOS."},
        {nullptr, true, "bios", 1, ""},
        {nullptr, true, "missing", 0, "BIOS file not found."},
        // No BIOS comes with a gba build: without the player's there is none.
        {"gba", true, "", 0, ""},
        {"gba", true, "bios", 1, ""},
    };
    for (const Case& c : cases) {
        ctx->descriptor = c.system ? platform_descriptor_find(c.system) : nullptr;
        ctx->bios_offer = c.offer;
        std::string path = !c.path[0] ? "" : std::string(c.path) == "bios" ? bios : dir.file("missing.bin");
        set_path(path);
        // Left over on purpose: the refresh has to clear both flags, not just set them when they
        // apply.
        ctx->bios_state.rejected = 1;
        ctx->bios_state.builtin = 1;
        launcher_bios_refresh(ctx.get());
        // With no check installed, the BIOS is fine when it is not offered or its file exists; an
        // empty path is fine only where OpenBIOS stands in. A missing file thus gives 0 when
        // offered and 1 when not.
        EXPECT_EQ(ctx->bios_state.ok, c.ok) << c.path;
        EXPECT_STREQ(ctx->bios_state.status, c.status) << c.path;
        EXPECT_EQ(ctx->bios_state.rejected, 0);
        EXPECT_EQ(ctx->bios_state.builtin, 0);
    }
    EXPECT_EQ(g_check.calls, 0);
}

TEST_F(MediaBios, RefreshTakesTheHostVerdict) {
    ctx->bios_check = scripted_check;
    struct Case {
        bool with_path;
        // A name suppresses the OpenBIOS text: with no path and an empty usable verdict, the
        // status stays empty when a name is set.
        const char* bios_name;
        int answer;
        BiosCheckResult result;
        int ok, builtin, flag, needs_rebuild;
        const char* status;
    } cases[] = {
        {true, nullptr, 1, verdict(1, 0, "Retail BIOS (USA)", 0, 5), 1, 0, 5, 0, "Retail BIOS (USA)"},
        {true, nullptr, 1, verdict(0, 1, "Not compiled in"), 0, 0, 0, 1, "Not compiled in"},
        {true, nullptr, 1, verdict(0, 0, "", 1), 1, 1, 0, 0, ""},
        {true, nullptr, 0, verdict(1, 0, "ignored"), 0, 0, 0, 0, "BIOS verification failed."},
        // Without a path a rebuild is never needed; an empty verdict reads as OpenBIOS.
        {false, nullptr, 1, verdict(1, 1, ""), 1, 0, 0, 0, "Using OpenBIOS."},
        {false, "SCPH-1001", 1, verdict(1, 0, ""), 1, 0, 0, 0, ""},
        {false, nullptr, 1, verdict(0, 0, ""), 0, 0, 0, 0, ""},
        {false, nullptr, 1, verdict(1, 0, "Bundled"), 1, 0, 0, 0, "Bundled"},
        {false, nullptr, 0, verdict(1, 0, ""), 0, 0, 0, 0, "BIOS verification failed."},
    };
    for (const Case& c : cases) {
        set_path(c.with_path ? bios : "");
        ctx->bios_name = c.bios_name;
        // When answer is 0 the result is ignored, message included: a verdict of usable with the
        // text "ignored" still ends as not ok with the fixed failure text.
        g_check.answer = c.answer;
        g_check.result = c.result;
        launcher_bios_refresh(ctx.get());
        SCOPED_TRACE(c.result.message);
        // Without a path the check is still asked, with an empty string.
        EXPECT_EQ(g_check.path, c.with_path ? bios : "");
        EXPECT_EQ(ctx->bios_state.ok, c.ok);
        EXPECT_EQ(ctx->bios_state.builtin, c.builtin);
        EXPECT_EQ(ctx->bios_state.check_flag, c.flag);
        // The flag survives only together with a path. The fifth row has needs_rebuild set and no
        // path, and ends at 0 with the OpenBIOS text.
        EXPECT_EQ(ctx->bios_state.needs_rebuild, c.needs_rebuild);
        EXPECT_STREQ(ctx->bios_state.status, c.status);
    }
}

TEST_F(MediaBios, TheExtendedCheckHearsTheUserDataAndTheChosenGame) {
    int user_calls = 0;
    ctx->bios_check = scripted_check;  // the extended check wins
    ctx->bios_check_ex = scripted_check_ex;
    ctx->bios_check_user = &user_calls;
    set_path(bios);
    snprintf(ctx->game_path, sizeof ctx->game_path, "/games/disc.cue");
    launcher_bios_refresh(ctx.get());
    EXPECT_EQ(g_check.game, "");  // a path without a chosen game is no game
    ctx->game_chosen = 1;
    launcher_bios_refresh(ctx.get());
    EXPECT_EQ(g_check.game, "/games/disc.cue");
    // The counter moved once for each refresh, so the simple check was not used in place of the
    // extended one.
    EXPECT_EQ(user_calls, 2);
    // Choosing another game judges the BIOS again for it.
    std::string game = dir.file("other.cue");
    put_text(game, "disc");
    g_check.result = verdict(0, 0, "Wrong region");
    launcher_set_game_file(ctx.get(), game.c_str());
    EXPECT_EQ(g_check.game, game);
    EXPECT_STREQ(ctx->bios_state.status, "Wrong region");
}

TEST_F(MediaBios, AMessageThatFillsItsBufferIsCutNotOverrun) {
    ctx->bios_check = scripted_check;
    set_path(bios);
    // Fills the message to its last byte and leaves no terminator. The copy has to stop at the
    // size of the source buffer, and the status has to have room for one byte more.
    memset(g_check.result.message, 'x', sizeof g_check.result.message);
    g_check.result.usable = 1;
    launcher_bios_refresh(ctx.get());
    EXPECT_EQ(strlen(ctx->bios_state.status), sizeof g_check.result.message);
}

TEST_F(MediaBios, SettingAPathStoresItsFullPathAndForgetsPendingChoices) {
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Run from inside the folder, so that the relative path below leads to the fixture's file.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    // Traces of an earlier swap and of a waiting rebuild; choosing a path directly has to drop all
    // of them.
    ctx->bios_state.previous_kept = 1;
    snprintf(ctx->bios_state.previous_path, kLauncherPathBytes, "old.bin");
    snprintf(ctx->bios_state.pending_path, kLauncherPathBytes, "pending.bin");
    ctx->bios_state.rebuild_pending = 1;
    // No folder named sub exists, so the path has to be tidied as text, without asking the file
    // system about each part.
    launcher_set_bios_path(ctx.get(), "./sub/../scph1001.bin");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(std::string(ctx->bios_path), bios);
    // The path was set without a separate refresh, so a state of 1 shows that setting it also
    // refreshes.
    EXPECT_EQ(ctx->bios_state.ok, 1);
    EXPECT_EQ(ctx->bios_state.previous_kept, 0);
    EXPECT_STREQ(ctx->bios_state.previous_path, "");
    EXPECT_STREQ(ctx->bios_state.pending_path, "");
    EXPECT_EQ(ctx->bios_state.rebuild_pending, 0);
    // A path the context cannot hold whole is not cut into another one.
    std::string too_long = dir.path + "/" + std::string(kLauncherPathBytes, 'b');
    launcher_set_bios_path(ctx.get(), too_long.c_str());
    launcher_bios_verify(ctx.get(), too_long.c_str());
    EXPECT_EQ(std::string(ctx->bios_path), bios);
    // Null works like an empty path and goes back to OpenBIOS.
    launcher_set_bios_path(ctx.get(), nullptr);
    EXPECT_STREQ(ctx->bios_path, "");
    EXPECT_STREQ(ctx->bios_state.status, "Using OpenBIOS.");
}

TEST_F(MediaBios, VerifyingACandidateSetsRejectsOrHoldsItForARebuild) {
    // The launcher's own text, expected where a verdict asks for a rebuild without a message; a
    // message from the host takes its place.
    const char* kRebuild =
        "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";
    struct Case {
        const char* name;
        int answer;
        BiosCheckResult result;
        // Decides what happens to a candidate that needs a rebuild: when set, it becomes the
        // current path at once and the old one is remembered; otherwise it only waits in
        // pending_path.
        bool swap_live;
        bool taken;  // bios_path becomes the candidate
        int rejected, rebuild_pending;
        bool pending;  // pending_path is the candidate
        const char* status;
    } cases[] = {
        {"usable", 1, verdict(1, 0, "Retail BIOS"), false, true, 0, 0, false, "Retail BIOS"},
        {"unusable", 1, verdict(0, 0, "Bad header"), false, false, 1, 0, false, "Bad header"},
        {"unusable silent", 1, verdict(0, 0), false, false, 1, 0, false, "That file is not a usable BIOS."},
        {"needs rebuild", 1, verdict(1, 1), false, false, 0, 1, true, kRebuild},
        {"needs rebuild, said", 1, verdict(0, 1, "Rebuild for v2"), false, false, 0, 1, true, "Rebuild for v2"},
        {"check failed", 0, verdict(1, 0), false, false, 0, 1, true, "BIOS verification failed."},
        {"swap live", 1, verdict(0, 1), true, true, 0, 0, true, kRebuild},
    };
    std::string old_bios = dir.file("old.bin");
    put_text(old_bios, "old");
    // Never created on disk, so the outcome rests on the scripted verdict and not on whether the
    // file exists.
    std::string candidate = dir.file("candidate.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row a new context and script; otherwise a rejected or pending mark from one
        // row would carry over to the next.
        SetUp();
        put_text(old_bios, "old");
        ctx->bios_check = scripted_check;
        ctx->bios_swap_live = c.swap_live;
        set_path(old_bios);
        g_check.answer = c.answer;
        g_check.result = c.result;
        launcher_bios_verify(ctx.get(), candidate.c_str());
        // After the change the check answers for whatever path is set.
        EXPECT_EQ(std::string(ctx->bios_path), c.taken ? candidate : old_bios);
        EXPECT_EQ(ctx->bios_state.rejected, c.rejected);
        EXPECT_EQ(ctx->bios_state.rebuild_pending, c.rebuild_pending);
        EXPECT_EQ(std::string(ctx->bios_state.pending_path), c.pending ? candidate : "");
        EXPECT_STREQ(ctx->bios_state.status, c.status);
        EXPECT_EQ(ctx->bios_state.previous_kept, c.swap_live ? 1 : 0);
        EXPECT_EQ(std::string(ctx->bios_state.previous_path), c.swap_live ? old_bios : "");
    }
}

TEST_F(MediaBios, ALiveSwapKeepsTheFirstPathThroughLaterSwaps) {
    ctx->bios_check = scripted_check;
    ctx->bios_swap_live = 1;
    set_path(bios);
    g_check.result = verdict(1, 1, "Needs v2");
    std::string second = dir.file("second.bin"), third = dir.file("third.bin");
    // The first swap stores bios as the previous path. The second finds one already kept and
    // leaves it, so going back leads to the path from before both swaps and not to second.bin.
    launcher_bios_verify(ctx.get(), second.c_str());
    launcher_bios_verify(ctx.get(), third.c_str());
    EXPECT_EQ(std::string(ctx->bios_path), third);
    EXPECT_EQ(std::string(ctx->bios_state.previous_path), bios);
    // The refresh after the swap reports its own status.
    EXPECT_STREQ(ctx->bios_state.status, "Needs v2");
}

TEST_F(MediaBios, VerifyComparesPathsExactlyAndClearsWithAnEmptyPath) {
    ctx->bios_check = scripted_check;
    g_check.result = verdict(1, 0);
    // The names differ only in case. Comparing without regard to case would take the second for
    // the first and skip the change.
    std::string upper = dir.file("BIOS.bin"), lower = dir.file("bios.bin");
    put_text(upper, "U");
    put_text(lower, "L");
    set_path(upper);
    launcher_bios_verify(ctx.get(), upper.c_str());
    EXPECT_EQ(g_check.calls, 0);  // the same path: nothing to do
    launcher_bios_verify(ctx.get(), lower.c_str());
    EXPECT_EQ(std::string(ctx->bios_path), lower);

    // Clearing does not depend on the verdict: no BIOS file is being proposed, so there is nothing
    // to reject.
    g_check.result = verdict(0, 0, "Refused");  // even a refusing check cannot keep a clear out
    launcher_bios_verify(ctx.get(), "");
    EXPECT_STREQ(ctx->bios_path, "");
    // Counted here because the check has already been used above; only the next call matters. Null
    // is read as empty, which equals the current path, so nothing is asked.
    int calls = g_check.calls;
    launcher_bios_verify(ctx.get(), nullptr);
    EXPECT_EQ(g_check.calls, calls);
}

// With nobody to judge the candidate, verifying comes down to setting the path and refreshing, and
// the refresh finds the file on disk.
TEST_F(MediaBios, WithoutACheckTheCandidateIsSimplySet) {
    launcher_bios_verify(ctx.get(), bios.c_str());
    EXPECT_EQ(std::string(ctx->bios_path), bios);
    EXPECT_EQ(ctx->bios_state.ok, 1);
}

TEST_F(MediaBios, ThePageShowsUnlessTheBiosIsBuiltIn) {
    struct Case {
        int offer, builtin, ok;
        bool visible, missing;
    } cases[] = {
        {0, 0, 0, false, false}, {1, 1, 0, false, false}, {1, 0, 1, true, false}, {1, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        ctx->bios_offer = c.offer;
        ctx->bios_state.builtin = c.builtin;
        ctx->bios_state.ok = c.ok;
        // Visible means offered and not built in; missing means visible and not ok. A built-in
        // BIOS is thus not reported missing even with ok at 0, as the second row shows.
        EXPECT_EQ(launcher_bios_page_visible(ctx.get()), c.visible);
        EXPECT_EQ(launcher_bios_missing(ctx.get()), c.missing);
    }
    // Both questions accept a null context and answer no.
    EXPECT_FALSE(launcher_bios_page_visible(nullptr));
    EXPECT_FALSE(launcher_bios_missing(nullptr));
}

// An empty job: the request only needs a job to be present, and the case looks at the flag it
// raises.
void pgo_job() {}

TEST(MediaJobs, TheFmvOptimisationIsRequestedOnlyWhenOfferedAndIdle) {
    auto ctx = make_context();
    // No job is set yet, so the request is dropped. The next one is dropped because the launcher
    // is busy, and it is not remembered: the flag rises only when the request is made again.
    launcher_request_fmv_optimize(ctx.get());
    EXPECT_EQ(ctx->pgo_requested, 0);
    ctx->pgo_job = pgo_job;
    ctx->busy = 1;
    launcher_request_fmv_optimize(ctx.get());
    EXPECT_EQ(ctx->pgo_requested, 0);
    ctx->busy = 0;
    launcher_request_fmv_optimize(ctx.get());
    EXPECT_EQ(ctx->pgo_requested, 1);
    launcher_request_fmv_optimize(nullptr);
}

TEST(MediaModsGate, ModsChangeOnlyWhileNothingFreezesThemAndADiscIsVerified) {
    // Both start zeroed, so disc_media is the only difference between them.
    PlatformDescriptor cartridge{}, disc{};
    disc.disc_media = 1;
    struct Case {
        const PlatformDescriptor* descriptor;
        int frozen, busy, chosen;
        const char* path;
        int disc_state;
        bool editable;
    } cases[] = {
        {nullptr, 0, 0, 0, "", 0, true},
        {&cartridge, 0, 0, 0, "", 0, true},
        {nullptr, 1, 0, 0, "", 0, false},
        {&cartridge, 0, 1, 0, "", 0, false},
        {&disc, 0, 0, 0, "", 1, false},
        {&disc, 0, 0, 1, "", 1, false},
        {&disc, 0, 0, 1, "game.cue", 2, false},
        {&disc, 0, 0, 1, "game.cue", 1, true},
        {&disc, 1, 0, 1, "game.cue", 1, false},
    };
    auto ctx = make_context();
    for (const Case& c : cases) {
        ctx->descriptor = c.descriptor;
        ctx->mods_frozen = c.frozen;
        ctx->busy = c.busy;
        ctx->game_chosen = c.chosen;
        snprintf(ctx->game_path, sizeof ctx->game_path, "%s", c.path);
        ctx->disc_check.disc_state = c.disc_state;
        EXPECT_EQ(launcher_mods_editable(ctx.get()), c.editable)
            << c.frozen << c.busy << c.chosen << c.path << c.disc_state;
    }
    // A null context counts as not editable.
    EXPECT_FALSE(launcher_mods_editable(nullptr));
}

}  // namespace
