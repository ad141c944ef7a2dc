// The pickers of the save, system and Transfer Pak pages, driven through the
// in-launcher browser (no dialog tool on PATH): the request each one makes,
// and what its completion does with a chosen path or a cancel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_files.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "launcher/panels/pickers/launcher_media_pickers.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"
#include "tests/panels/panels_fixture.h"
#include "tests/panels/picker_test_support.h"

namespace {

// With PATH pointing nowhere no dialog tool can be found, so each picker falls back to the browser
// inside the launcher. A test opens a picker, reads the request from the global g_launcher_browser
// and then plays the user through answer().
class MediaPickers : public testing::Test {
  protected:
    TempDir dir;
    LauncherContext ctx = {};
    std::string save_path;
    EnvGuard path{"PATH", "/nonexistent"};
    // Named, so the message box the failures show is tried, and served by nobody.
    UnservedDisplay unserved;
    // Must stay below unserved, since members are initialised in order of declaration and this one
    // reads its name.
    EnvGuard display{"DISPLAY", unserved.name().c_str()};
    void SetUp() override {
        // The browser state is global and outlives a test, so a request left open by an earlier
        // one has to be wiped.
        g_launcher_browser = LauncherBrowserState();
        ctx.path_files_off = 1;
        save_path = dir.file("game.srm");
        ctx.battery_save_path = save_path.c_str();
    }
    // Answers the armed browser the way its frame does: the completion is
    // taken out first.
    void answer(const char* chosen) {
        ASSERT_TRUE(g_launcher_browser.open);
        LauncherPickerDone done = std::move(g_launcher_browser.on_done);
        // The browser is closed before the completion runs. Closing it afterwards would also shut
        // a browser that the completion itself had opened.
        g_launcher_browser.open = 0;
        ASSERT_TRUE(done);
        done(chosen);
    }
};

// One picker and what is expected of it: open starts it, the middle fields describe the request,
// and stored reads back the context field that the choice must end up in.
struct PickerRow {
    const char* name;
    std::function<void(LauncherContext*)> open;
    int kind;
    const char* title;
    std::vector<std::string> patterns;
    const char* label;
    const char* chosen;  // file name inside the test folder
    std::function<std::string(const LauncherContext&)> stored;
};

std::vector<PickerRow> picker_rows() {
    using C = const LauncherContext&;
    // Slots and players are counted from 0 in the calls, so "slot 2" and "player 2" pass 1. The
    // BIOS row passes an empty title to get the default one. Each row stores into a field of its
    // own, so the loop can use one context for all of them.
    return {
        {"memory card browse, slot 2",
         [](LauncherContext* c) { launcher_pick_memcard(c, 1); },
         kLauncherPickOpen,
         "Select memory card image",
         {"*.mcd", "*.mcr", "*.mc"},
         "PS1 memory card (.mcd .mcr .mc)",
         "card.mcr",
         [](C c) { return std::string(c.memcard_path[1]); }},
        {"memory card new, slot 1",
         [](LauncherContext* c) { launcher_pick_memcard_new(c, 0); },
         kLauncherPickSave,
         "Create new memory card",
         {"*.mcd", "*.mcr", "*.mc"},
         "PS1 memory card (.mcd)",
         "fresh.mcd",
         [](C c) { return std::string(c.memcard_path[0]); }},
        {"pak cartridge, player 2",
         [](LauncherContext* c) { launcher_pick_pak_cart(c, 1); },
         kLauncherPickOpen,
         "Select Game Boy cartridge",
         {"*.gb", "*.gbc"},
         "Game Boy cartridge (.gb .gbc)",
         "red.gb",
         [](C c) { return std::string(c.pak_cart_path[1]); }},
        {"pak save, player 2",
         [](LauncherContext* c) { launcher_pick_pak_save(c, 1); },
         kLauncherPickOpen,
         "Select battery save",
         {"*.srm"},
         "Game Boy battery save (.srm)",
         "red.srm",
         [](C c) { return std::string(c.pak_save_path[1]); }},
        {"BIOS, default title and patterns",
         [](LauncherContext* c) { launcher_pick_bios(c, "", 0); },
         kLauncherPickOpen,
         "Select BIOS file",
         {"*.bin", "*.rom"},
         "BIOS image (.bin .rom)",
         "scph.bin",
         [](C c) { return std::string(c.bios_path); }},
    };
}

TEST_F(MediaPickers, EachRequestCarriesItsTitlePatternsAndLabelAndStoresTheChoice) {
    for (const PickerRow& row : picker_rows()) {
        SCOPED_TRACE(row.name);
        // Called by hand to reset the browser between rows; the context keeps what earlier rows
        // stored.
        SetUp();
        const std::string chosen = dir.file(row.chosen);
        // A file to be opened must exist, but a card to be created must not, because creation
        // refuses a path that is taken.
        if (row.kind == kLauncherPickOpen) write_text(chosen, "x");
        row.open(&ctx);
        // Shows that the native dialog was tried first and that the browser is the fallback.
        EXPECT_TRUE(g_launcher_native_dialog_failed);
        EXPECT_EQ(g_launcher_browser.kind, row.kind);
        EXPECT_STREQ(g_launcher_browser.title, row.title);
        EXPECT_EQ(g_launcher_browser.patterns, row.patterns);
        EXPECT_EQ(g_launcher_browser.filter_label, row.label);

        answer(nullptr);
        EXPECT_EQ(row.stored(ctx), "") << "a cancel changes nothing";
        // The cancel used up the request and its completion, so the picker has to be opened again
        // before a path can be chosen.
        row.open(&ctx);
        answer(chosen.c_str());
        EXPECT_EQ(row.stored(ctx), chosen);
    }
}

// The browser only hands back a path; the file is made in the completion. A path that is taken
// must therefore leave both the file and the slot as they were.
TEST_F(MediaPickers, NewMemoryCardIsCreatedButNeverOverAnExistingFile) {
    launcher_pick_memcard_new(&ctx, 1);
    answer(dir.file("new.mcd").c_str());
    EXPECT_EQ(file_bytes(dir.file("new.mcd")).size(), kMemcardBytes);
    EXPECT_TRUE(ctx.memcard_info[1].created_blank);

    write_text(dir.file("keep.mcd"), "player's card");
    launcher_pick_memcard_new(&ctx, 0);
    answer(dir.file("keep.mcd").c_str());
    EXPECT_EQ(read_text(dir.file("keep.mcd")), "player's card");
    EXPECT_STREQ(ctx.memcard_path[0], "") << "the slot is unchanged when the card cannot be made";
}

// The picker ends in the same import with a backup that the launcher uses elsewhere, so the old
// save must turn up as .bak.
TEST_F(MediaPickers, SramImportKeepsTheOldSaveAsBackup) {
    write_text(save_path, "old save");
    write_text(dir.file("other.sav"), "imported");
    launcher_pick_sram_import(&ctx);
    EXPECT_STREQ(g_launcher_browser.title, "Import SRAM save");
    EXPECT_EQ(g_launcher_browser.patterns, (std::vector<std::string>{"*.srm", "*.sav"}));
    EXPECT_EQ(g_launcher_browser.filter_label, "Battery save (.srm .sav)");
    answer(dir.file("other.sav").c_str());
    EXPECT_EQ(read_text(save_path), "imported");
    EXPECT_EQ(read_text(save_path + ".bak"), "old save");

    launcher_pick_sram_import(&ctx);
    answer(nullptr);
    EXPECT_EQ(read_text(save_path), "imported") << "a cancel touches nothing";
    // .bak is already taken, so a second backup made by mistake would appear as .bak1.
    EXPECT_FALSE(os_file_exists((save_path + ".bak1").c_str()));
}

// Patterns from the host replace the default ones, and the label falls back to a plain text
// without the list of extensions when the host names none.
TEST_F(MediaPickers, BiosPickerUsesTheHostsPatternsAndStartsAtTheCurrentBios) {
    static const char* const patterns[] = {"*.bin", "gba_bios.*"};
    ctx.host_bios_patterns = patterns;
    ctx.host_bios_pattern_count = 2;
    write_text(dir.file("old.bin"), "x");
    // The current BIOS decides where the browser opens: its folder becomes the directory and the
    // file itself is preselected.
    text_copy(ctx.bios_path, sizeof ctx.bios_path, dir.file("old.bin").c_str());
    launcher_pick_bios(&ctx, "Select GBA BIOS", 4);
    EXPECT_STREQ(g_launcher_browser.title, "Select GBA BIOS");
    EXPECT_EQ(g_launcher_browser.patterns, (std::vector<std::string>{"*.bin", "gba_bios.*"}));
    EXPECT_EQ(g_launcher_browser.filter_label, "BIOS image") << "the host gave no label";
    EXPECT_EQ(g_launcher_browser.option, 4);
    EXPECT_STREQ(g_launcher_browser.directory, dir.path.c_str()) << "the browser starts at the current BIOS";
    EXPECT_STREQ(g_launcher_browser.selected_path, ctx.bios_path);

    ctx.host_bios_dialog_label = "GBA BIOS";
    // A null title gives the same default as the empty one in the table above.
    launcher_pick_bios(&ctx, nullptr, 0);
    EXPECT_STREQ(g_launcher_browser.title, "Select BIOS file");
    EXPECT_EQ(g_launcher_browser.filter_label, "GBA BIOS");
}

// With a check in place a choice is stored only if the check finds it usable. A refused file
// leaves the path empty and sets a status text, and the user can then open the picker again and
// choose another.
TEST_F(MediaPickers, BiosChoiceGoesThroughTheCheck) {
    ctx.bios_offer = 1;
    ctx.bios_check = [](const char* path, BiosCheckResult* out) {
        // The verdict goes into usable while the return value is 1 both times, so the refusal of
        // bad.bin rests on usable alone.
        out->usable = std::string(path).find("good") != std::string::npos;
        return 1;
    };
    write_text(dir.file("bad.bin"), "x");
    write_text(dir.file("good.bin"), "x");
    launcher_pick_bios(&ctx, nullptr, 0);
    answer(dir.file("bad.bin").c_str());
    EXPECT_STREQ(ctx.bios_path, "");
    EXPECT_TRUE(ctx.bios_state.rejected);
    EXPECT_STREQ(ctx.bios_state.status, "That file is not a usable BIOS.");
    launcher_pick_bios(&ctx, nullptr, 0);
    answer(dir.file("good.bin").c_str());
    EXPECT_EQ(std::string(ctx.bios_path), dir.file("good.bin"));
}

// The warning box's arguments, one a line, when a run showed one.
std::string warning_in(const std::vector<std::vector<std::string>>& runs) {
    for (const auto& run : runs) {
        std::string all;
        // The newline after each argument lets the search below match a complete "--warning" and
        // not an argument that merely begins with it.
        for (const std::string& a : run) all += a + "\n";
        if (all.find("--warning\n") != std::string::npos) return all;
    }
    // An empty result means that no warning was shown. Searching it for a message finds nothing,
    // so the checks below also fail when the box is missing.
    return "";
}

// This test does not use the fixture, which hides every dialog tool. A fake tool answers here
// instead, so the choice is handled within the picker call and the failure message can be read
// from the tool's recorded runs.
TEST(MediaPickerFailures, ACardThatCannotBeMadeOrASaveThatCannotBeImportedIsSaid) {
    TempDir dir;
    LauncherContext ctx = {};
    const std::string save = dir.file("game.srm");
    ctx.battery_save_path = save.c_str();
    write_text(dir.file("taken.mcd"), "player's card");
    {
        FakeDialogTool tool;
        // The answer has to be set before the picker opens, as nothing is left to answer once the
        // call returns.
        tool.answer(dir.file("taken.mcd"));
        launcher_pick_memcard_new(&ctx, 0);
        EXPECT_NE(warning_in(tool.runs()).find("could not be created"), std::string::npos);
        EXPECT_EQ(read_text(dir.file("taken.mcd")), "player's card");
    }
    {
        FakeDialogTool tool;
        // This file is never written, so the import fails for want of a source.
        tool.answer(dir.file("missing.srm"));
        launcher_pick_sram_import(&ctx);
        EXPECT_NE(warning_in(tool.runs()).find("could not be imported"), std::string::npos);
    }
    {
        FakeDialogTool tool;
        tool.answer(dir.file("fresh.mcd"));
        launcher_pick_memcard_new(&ctx, 0);
        // The counterpart to the two failures: the same picker with a free path makes the card and
        // shows no warning.
        EXPECT_EQ(warning_in(tool.runs()), "") << "a card that was made needs no word";
        EXPECT_EQ(file_bytes(dir.file("fresh.mcd")).size(), kMemcardBytes);
    }
}

}  // namespace
