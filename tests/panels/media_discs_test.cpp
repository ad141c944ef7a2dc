// The disc list: labels and numbers, the chosen disc, which disc files are
// present, and choosing another disc.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "launcher/panels/media/launcher_media.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A row's own label wins if it is neither null nor empty; otherwise the label is "Disc" and the
// number. A number of 0 or less falls back to the position plus one, so index 1 with -4 becomes
// "Disc 2", while index 3 keeps its 7. Numbers need not be unique: index 4 is number 2 as well.
TEST(MediaDiscs, LabelsAndNumbersFollowTheRowsOrTheirPosition) {
    const LauncherDisc discs[] = {
        {0, nullptr, "a.cue"}, {-4, "", "b.cue"}, {0, nullptr, "c.cue"}, {7, nullptr, nullptr}, {2, "Side B", "e.cue"},
    };
    auto ctx = make_context();
    ctx->disc_list = discs;
    ctx->disc_count = 5;
    struct Case {
        int index;
        const char* label;
        int number;
    } cases[] = {
        {0, "Disc 1", 1}, {1, "Disc 2", 2}, {2, "Disc 3", 3}, {3, "Disc 7", 7},
        {4, "Side B", 2}, {5, "", 0},       {-1, "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(launcher_disc_label(ctx.get(), c.index), c.label) << c.index;
        EXPECT_EQ(launcher_disc_number(ctx.get(), c.index), c.number) << c.index;
    }
    EXPECT_EQ(launcher_disc_count(ctx.get()), 5);
    EXPECT_STREQ(launcher_disc_label(nullptr, 0), "");
    EXPECT_EQ(launcher_disc_count(nullptr), 0);
}

// The count a host gives is cut to kLauncherDiscs, and each lookup by index follows the cut count,
// so the first index past it has no label although the host's array goes on.
TEST(MediaDiscs, TheListHoldsAtMostTheDiscsTheContextHasTextsFor) {
    LauncherDisc discs[kLauncherDiscs + 3] = {};
    auto ctx = make_context();
    ctx->disc_list = discs;
    ctx->disc_count = kLauncherDiscs + 3;
    EXPECT_EQ(launcher_disc_count(ctx.get()), kLauncherDiscs);
    EXPECT_STREQ(launcher_disc_label(ctx.get(), kLauncherDiscs), "");
    ctx->disc_count = 3;
    // Without a list the count is 0 whatever disc_count says, which keeps callers that loop up to
    // the count off a null pointer.
    ctx->disc_list = nullptr;
    EXPECT_EQ(launcher_disc_count(ctx.get()), 0);
}

// An index below the list becomes the first disc and one above it the last, so with three discs -5
// gives 0 and 9 gives 2. An empty list has no disc to clamp to and gives -1.
TEST(MediaDiscs, TheChosenDiscIsClampedIntoTheList) {
    const LauncherDisc discs[3] = {};
    auto ctx = make_context();
    struct Case {
        int count, chosen, expected;
    } cases[] = {{0, 0, -1}, {0, 2, -1}, {3, -5, 0}, {3, 1, 1}, {3, 9, 2}};
    for (const Case& c : cases) {
        ctx->disc_list = discs;
        ctx->disc_count = c.count;
        ctx->disc_chosen = c.chosen;
        EXPECT_EQ(launcher_chosen_disc(ctx.get()), c.expected) << c.count << " " << c.chosen;
    }
    EXPECT_EQ(launcher_chosen_disc(nullptr), -1);
}

TEST(MediaDiscs, PresentDiscsAreTheRegularFilesThatOpenOverrideFirst) {
    TempDir dir;
    std::string one = dir.file("one.cue"), two = dir.file("two.cue"), moved = dir.file("moved.cue");
    put_text(one, "1");
    put_text(moved, "2");
    // On some systems a folder can be opened for reading, so a successful open alone would not
    // prove that a disc file is there.
    ASSERT_EQ(mkdir(dir.file("folder.cue").c_str(), 0755), 0);
    std::string folder = dir.file("folder.cue"), missing = dir.file("missing.cue");
    const LauncherDisc discs[] = {
        {0, nullptr, one.c_str()},   // present
        {0, nullptr, two.c_str()},   // missing, but its override is present
        {0, nullptr, one.c_str()},   // present, but its override is missing
        {0, nullptr, folder.c_str()},  // a folder is no disc
        {0, nullptr, nullptr},
    };
    auto ctx = make_context();
    ctx->disc_list = discs;
    ctx->disc_count = 5;
    snprintf(ctx->disc_path_override[1], kLauncherPathBytes, "%s", moved.c_str());
    snprintf(ctx->disc_path_override[2], kLauncherPathBytes, "%s", missing.c_str());
    // Only rows 0 and 1 count. Row 2 does not fall back to its listed file once an override is
    // set, even though that file exists.
    EXPECT_EQ(launcher_discs_present(ctx.get()), 2);
    EXPECT_EQ(launcher_disc_path(ctx.get(), 1), moved);
    EXPECT_STREQ(launcher_disc_path(ctx.get(), 4), "");
    EXPECT_STREQ(launcher_disc_path(ctx.get(), 9), "");
}

// Only a valid index that differs from the current disc may change anything.
TEST(MediaDiscs, ChoosingAnotherDiscSelectsItsFileAndNothingElseDoes) {
    TempDir dir;
    std::string a = dir.file("game (Disc 1).cue"), b = dir.file("game (Disc 2).cue"), b2 = dir.file("copy.cue");
    put_text(a, "A");
    put_text(b, "B");
    put_text(b2, "B");
    const LauncherDisc discs[] = {{1, nullptr, a.c_str()}, {2, nullptr, b.c_str()}};
    auto ctx = make_context();
    ctx->disc_list = discs;
    ctx->disc_count = 2;
    ctx->disc_chosen = 0;
    snprintf(ctx->disc_path_override[1], kLauncherPathBytes, "%s", b2.c_str());

    // 0 is already chosen, and 2 and -1 lie outside the list of two.
    for (int index : {0, 2, -1}) {
        launcher_choose_disc(ctx.get(), index);
        EXPECT_EQ(ctx->disc_chosen, 0) << index;
        EXPECT_FALSE(ctx->game_chosen) << index;
    }
    launcher_choose_disc(ctx.get(), 1);
    EXPECT_EQ(launcher_chosen_disc(ctx.get()), 1);
    EXPECT_TRUE(ctx->game_chosen);
    // The override of the second disc becomes the game path, not the path in its row.
    EXPECT_EQ(std::string(ctx->game_path), b2);
    launcher_choose_disc(nullptr, 1);
}

}  // namespace
