// Importing and clearing the battery save: the old file always survives as
// a numbered backup, a failed step changes nothing, and the save is never
// imported onto itself. Also the MSU-1 offer's "not now".
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "launcher/panels/media/launcher_media.h"
#include "runtime/common/os.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/dump_files.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

using Names = std::vector<std::string>;

// Each test starts with a path for the save but no save file. The context borrows the characters
// of the save string, so that string must not be changed while the context is in use; being
// declared before ctx, it also outlives it.
class MediaFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = make_context();
        save = dir.file("game.srm");
        ctx->battery_save_path = save.c_str();
    }
    TempDir dir;
    std::string save;
    std::unique_ptr<LauncherContext> ctx;
};

// Backups are numbered .bak, then .bak1, and one that exists is never overwritten. The second
// import below finds .bak holding "original" and so puts the first import into .bak1.
TEST_F(MediaFiles, ImportKeepsTheOldSaveAsTheNextFreeBackup) {
    std::string first = dir.file("first.sav"), second = dir.file("second.sav");
    // The length of 10 is given because the text has a zero byte in the middle (5 + 1 + 4). A copy
    // that treated the save as a C string would stop after "first".
    put_text(first, std::string("first\0save", 10));
    put_text(second, "second");

    // No save yet: nothing to back up.
    ASSERT_TRUE(launcher_backup_replace(ctx.get(), save.c_str(), first.c_str()));
    EXPECT_EQ(read_text_file(save), std::string("first\0save", 10));
    EXPECT_EQ(folder_names(dir.path), (Names{"first.sav", "game.srm", "second.sav"}));

    put_text(save, "original");
    ASSERT_TRUE(launcher_backup_replace(ctx.get(), save.c_str(), first.c_str()));
    ASSERT_TRUE(launcher_backup_replace(ctx.get(), save.c_str(), second.c_str()));
    EXPECT_EQ(read_text_file(save), "second");
    EXPECT_EQ(read_text_file(save + ".bak"), "original");
    EXPECT_EQ(read_text_file(save + ".bak1"), std::string("first\0save", 10));
    EXPECT_EQ(read_text_file(first), std::string("first\0save", 10));  // the source is untouched
}

TEST_F(MediaFiles, ImportThenClearNeverLosesTheOriginal) {
    std::string imported = dir.file("other.srm");
    put_text(save, "original");
    put_text(imported, "imported");
    ASSERT_TRUE(launcher_backup_replace(ctx.get(), save.c_str(), imported.c_str()));
    // Clearing takes the save away but keeps its content as the next free backup. The import
    // already used .bak, so this one is .bak1.
    ASSERT_TRUE(launcher_clear_battery_save(ctx.get()));
    EXPECT_EQ(folder_names(dir.path), (Names{"game.srm.bak", "game.srm.bak1", "other.srm"}));
    EXPECT_EQ(read_text_file(save + ".bak"), "original");
    EXPECT_EQ(read_text_file(save + ".bak1"), "imported");
    EXPECT_FALSE(launcher_clear_battery_save(ctx.get()));  // nothing left to clear
}

// Comparing the path strings would catch only the first of the three sources. The detour through
// "sub" and the symbolic link name the same file with other words, so the files themselves have to
// be compared.
TEST_F(MediaFiles, ASaveIsNeverImportedOntoItself) {
    put_text(save, "original");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    std::string same_file_other_spelling = dir.path + "/sub/../game.srm";
    std::string link = dir.file("link.srm");
    ASSERT_EQ(symlink(save.c_str(), link.c_str()), 0);
    for (const std::string& source : {save, same_file_other_spelling, link}) {
        EXPECT_FALSE(launcher_backup_replace(ctx.get(), save.c_str(), source.c_str())) << source;
    }
    EXPECT_EQ(read_text_file(save), "original");
    // No .bak in the folder shows that the refusal leaves no backup behind either.
    EXPECT_EQ(folder_names(dir.path), (Names{"game.srm", "link.srm", "sub"}));
}

// In the first case the backup of 8192 bytes does not fit. In the second the backup of 16 bytes
// fits but the import does not, so the finished backup must be taken away again for the folder to
// match. In the third both fit and the read-only save alone is the reason to refuse.
TEST_F(MediaFiles, AFailedStepLeavesEveryFileAsItWas) {
    std::string imported = dir.file("imported.srm");
    // On a disk that takes no more than 4 KiB of a file, the step that
    // copies the larger file fails.
    struct Case {
        const char* name;
        size_t save_size, imported_size;
        int mode;         // the save's permissions
        bool clear_fails;  // clearing the save backs it up first
    } cases[] = {
        {"backup cannot be written", 8192, 16, 0644, true},
        {"save cannot be replaced", 16, 8192, 0644, false},
        {"save marked read-only", 16, 16, 0444, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original(c.save_size, 'o'), incoming(c.imported_size, 'i');
        put_text(save, original);
        put_text(imported, incoming);
        ASSERT_EQ(chmod(save.c_str(), c.mode), 0);
        Names before = folder_names(dir.path);
        {
            // The limit must end with this block, because the next round writes files of 8192
            // bytes through put_text.
            FileSizeLimit full(4096);
            ASSERT_TRUE(full.set);
            EXPECT_FALSE(launcher_backup_replace(ctx.get(), save.c_str(), imported.c_str()));
            // In the second case clearing would succeed, as 16 bytes can be backed up, and would
            // remove the save that is compared below.
            if (c.clear_fails) {
                EXPECT_FALSE(launcher_clear_battery_save(ctx.get()));
            }
        }
        EXPECT_EQ(read_text_file(save), original);
        EXPECT_EQ(folder_names(dir.path), before);
        // Write permission has to come back before the next round writes the save again.
        ASSERT_EQ(chmod(save.c_str(), 0644), 0);
    }
}

// A missing path, an empty one, an absent source and a folder as source are all refused.
TEST_F(MediaFiles, ImportNeedsBothPathsAndAReadableFile) {
    put_text(save, "original");
    ASSERT_EQ(mkdir(dir.file("folder.srm").c_str(), 0755), 0);
    const std::string folder = dir.file("folder.srm"), missing = dir.file("missing.srm");
    struct Case {
        const char* target;
        const char* source;
    } cases[] = {
        {save.c_str(), nullptr}, {save.c_str(), ""}, {nullptr, missing.c_str()}, {"", save.c_str()},
        {save.c_str(), missing.c_str()}, {save.c_str(), folder.c_str()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(launcher_backup_replace(ctx.get(), c.target, c.source));
    }
    EXPECT_FALSE(launcher_backup_replace(nullptr, save.c_str(), save.c_str()));
    EXPECT_EQ(read_text_file(save), "original");
    // The folder holds no .bak, so a source that cannot be read leaves no backup of the intact
    // save.
    EXPECT_EQ(folder_names(dir.path), (Names{"folder.srm", "game.srm"}));

    ctx->battery_save_path = nullptr;
    EXPECT_FALSE(launcher_clear_battery_save(ctx.get()));
    EXPECT_FALSE(launcher_clear_battery_save(nullptr));
}

// The offer is closed and marked as handled in one step, but only if there is one; a skip without
// an offer must not mark it.
TEST(MediaMsu1, SkippingThePatchOfferMarksItHandled) {
    auto ctx = make_context();
    launcher_skip_msu1_patch(ctx.get());
    EXPECT_EQ(ctx->msu1_patch_done, 0);  // no offer: nothing handled
    ctx->msu1_patch_offer = 1;
    launcher_skip_msu1_patch(ctx.get());
    EXPECT_EQ(ctx->msu1_patch_offer, 0);
    EXPECT_EQ(ctx->msu1_patch_done, 1);
    launcher_skip_msu1_patch(nullptr);
}

}  // namespace
