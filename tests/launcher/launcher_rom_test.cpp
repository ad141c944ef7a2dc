// Finding, choosing, checking and handing back the ROM: the search order,
// the file dialog, the verdict on the file, and rom.cfg.
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "host/config_bindings.h"
#include "host/rom_choice.h"
#include "host/title_identity.h"
#include "launcher/launcher_catalogue.h"
#include "launcher/launcher_page_state.h"
#include "launcher/launcher_page_ui.h"
#include "launcher/launcher_rom.h"
#include "runtime/common/os.h"
#include "tests/host/config_test_support.h"
#include "tests/host/rom_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// A fresh working directory inside a second one, so "../" stays in the test.
class RomSearch : public testing::Test {
protected:
    TempDir root;
    // old_cwd is taken before the first ASSERT in SetUp. A failed ASSERT skips the test body but
    // not TearDown, which then still has a folder to return to.
    std::string work, old_cwd;
    void SetUp() override {
        char buf[PATH_MAX];
        old_cwd = getcwd(buf, sizeof(buf)) ? buf : "/";
        work = root.file("work");
        ASSERT_TRUE(os_make_directories(work.c_str()));
        ASSERT_EQ(chdir(work.c_str()), 0);
    }
    // The fixture's members are destroyed after TearDown, so the process has already left work by
    // the time root goes. Without this the next test would start in this test's folder.
    void TearDown() override { EXPECT_EQ(chdir(old_cwd.c_str()), 0); }
    // Three bytes are far from a ROM, and the tests below still expect such files to be found: the
    // search goes by name and file type, not by content.
    static void touch(const std::string& path) { write_bytes(path, {1, 2, 3}); }
    // Folds the result into one string, with "" for not found, so a case table can hold both
    // outcomes. The buffer starts uninitialised and is read only after the search reports success.
    std::string find(const char* name) {
        char out[PATH_MAX];
        return launcher_find_rom(name, out, sizeof(out)) ? out : "";
    }
};

// The files appear from the least to the most preferred, and none is removed. Each new one
// therefore has to win over those already there, which shows the order and not just that a
// spelling is tried.
TEST_F(RomSearch, TriesTheSpellingsUnderEachFolderInTurn) {
    touch(root.file("game.smc"));
    EXPECT_EQ(find("game.SFC"), root.file("game.smc"));
    touch(work + "/game.SMC");
    EXPECT_EQ(find("game.SFC"), work + "/game.SMC");  // the working folder comes first
    touch(work + "/game.SFC");
    EXPECT_EQ(find("game.SFC"), work + "/game.SFC");  // and the name as given first of all
}

TEST_F(RomSearch, FoldersAndNames) {
    ASSERT_TRUE(os_make_directories(root.file("roms").c_str()));
    touch(root.file("roms/lumen.sfc"));
    touch(root.file("plain"));
    struct Case {
        const char* name;
        // Empty when the search has to fail, matching what find() returns then.
        std::string found;
    };
    const Case cases[] = {
        {"lumen.sfc", root.file("roms/lumen.sfc")},  // "../roms/"
        {"lumen.smc", root.file("roms/lumen.sfc")},
        {"plain", root.file("plain")},
        {"plain.sfc", ""},  // a dotted name is not stripped to a bare one
        {"lumen", ""},      // a name without a dot gets no extension
        {"", ""},
        {"missing.sfc", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.name), c.found) << c.name;
    // Eight bytes holding a known word: a null name must fail and leave the caller's buffer as it
    // was.
    char out[8] = "keep";
    EXPECT_FALSE(launcher_find_rom(nullptr, out, sizeof(out)));
    EXPECT_STREQ(out, "keep");
}

TEST_F(RomSearch, OnlyRegularFilesCount) {
    // A folder with exactly the wanted name sits in the place searched first. It must not count as
    // a find, nor end the search before the parent folder is tried.
    ASSERT_EQ(mkdir("game.sfc", 0755), 0);
    EXPECT_EQ(find("game.sfc"), "");
    touch(root.file("game.smc"));
    EXPECT_EQ(find("game.sfc"), root.file("game.smc"));
}

TEST_F(RomSearch, AFullPathThatDoesNotFitIsRefused) {
    touch(work + "/game.sfc");
    // The name alone needs 9 bytes with its terminator and would fit. The full path ends in
    // "/work/game.sfc", 14 characters before the outer folder's own path is added, so it cannot
    // fit in 16.
    char out[16] = "keep";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(launcher_find_rom("game.sfc", out, sizeof(out)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
}

TEST_F(RomSearch, PageChoosesHintThenRomCfgThenTheCatalogue) {
    RomCfgGuard guard;
    // Both files exist from the start, so the first checks show which source wins and not merely
    // which one has a file to offer. The page is started again before each choice, so no path is
    // left over from the one before.
    touch(work + "/lumen_drift.sfc");
    touch(work + "/other.sfc");
    LauncherPage page;
    launcher_page_start(&page, nullptr);
    launcher_page_choose_rom(&page, "other.sfc", "Lumen Drift");
    EXPECT_EQ(std::string(page.rom), work + "/other.sfc");
    launcher_page_start(&page, nullptr);
    // A hint that is not there stays, for the page to say it is missing:
    // the file the player named is never swapped for another ROM.
    launcher_page_choose_rom(&page, "gone.sfc", "Lumen Drift");
    EXPECT_STREQ(page.rom, "gone.sfc");
    // rom.cfg holds a bare name here, yet the page ends up with the full path: the remembered line
    // goes through a lookup and is not copied as it stands. The catalogue's lumen_drift.sfc is
    // present too and has to lose.
    ASSERT_TRUE(rom_cfg_write("other.sfc"));
    launcher_page_start(&page, nullptr);
    launcher_page_choose_rom(&page, nullptr, "Lumen Drift");
    EXPECT_EQ(std::string(page.rom), work + "/other.sfc");
    launcher_page_start(&page, nullptr);
    // A title the catalogue does not know makes no difference while the remembered file exists.
    launcher_page_choose_rom(&page, nullptr, "Unknown Game");
    EXPECT_EQ(std::string(page.rom), work + "/other.sfc");
    // A remembered file that is gone yields to the catalogue.
    ASSERT_TRUE(rom_cfg_write("gone.sfc"));
    launcher_page_start(&page, nullptr);
    launcher_page_choose_rom(&page, nullptr, "Lumen Drift");
    EXPECT_EQ(std::string(page.rom), work + "/lumen_drift.sfc");
    // With the catalogue's file gone too, neither source leads to an existing ROM.
    std::remove((work + "/lumen_drift.sfc").c_str());
    launcher_page_start(&page, nullptr);
    launcher_page_choose_rom(&page, nullptr, "Lumen Drift");
    EXPECT_STREQ(page.rom, "gone.sfc");  // nothing found: the remembered line stays as text
}

TEST_F(RomSearch, AnOverLongRomCfgLineIsIgnored) {
    RomCfgGuard guard;
    // Ten characters more than the whole buffer below, with no line end, so the line cannot fit
    // however the terminator is counted.
    std::string line(PATH_MAX + 10, 'x');
    write_bytes(guard.path(), std::vector<uint8_t>(line.begin(), line.end()));
    char out[PATH_MAX];
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rom_cfg_read(out, sizeof(out)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("longer than"), std::string::npos);
    // The buffer was never initialised, so this also shows that a failed read still leaves an
    // empty, terminated string behind.
    EXPECT_STREQ(out, "");
}

TEST(RomPicker, DialogChoiceCancelAndRefusal) {
    FakeDialog dialog;
    TempDir dir;
    std::string rom = dir.file("chosen.sfc");
    write_bytes(rom, {1});
    // Queues one answer for the next dialog. The line end is part of what the tool prints, and the
    // path handed back must come without it.
    dialog.queue(rom + "\n");
    char out[PATH_MAX] = "";
    ASSERT_TRUE(launcher_pick_rom_file(nullptr, out, sizeof(out)));
    EXPECT_EQ(std::string(out), rom);
    std::string log = dialog.log();
    EXPECT_NE(log.find("--file-selection"), std::string::npos) << log;
    std::string kept = out;
    // The single queued answer was used up by the first call, so this one meets a dialog that
    // chooses nothing. The earlier path must survive that.
    EXPECT_FALSE(launcher_pick_rom_file(nullptr, out, sizeof(out)));  // cancelled: nothing queued
    EXPECT_EQ(std::string(out), kept);
    dialog.queue(rom + "\n");
    // Too small for the chosen path. The refusal must keep the old text whole, not leave a cut
    // path that names some other file.
    char small[8] = "keep";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(launcher_pick_rom_file(nullptr, small, sizeof(small)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
    EXPECT_STREQ(small, "keep");
}

// The dialog opens at the ROM the buffer holds, and the page hands it its
// own ROM; with none (or one that is gone) it starts where the tool does.
TEST(RomPicker, TheDialogStartsAtTheRomAlreadyChosen) {
    TempDir dir;
    const std::string old_rom = dir.file("old.sfc");
    const std::string new_rom = dir.file("new.sfc");
    write_bytes(old_rom, make_lorom(0x8000, "OLD GAME", 1, 0));
    write_bytes(new_rom, make_lorom(0x8000, "NEW GAME", 1, 0));
    // Returns what follows "--filename=", whose length is the 11 skipped here, or "" when the
    // option is absent. Repeated options are joined together, so passing it twice with a path
    // would fail the comparison as well.
    auto started_at = [](const std::vector<std::string>& argv) {
        std::string found;
        for (const std::string& a : argv)
            if (a.rfind("--filename=", 0) == 0) found += a.substr(11);
        return found;
    };
    struct Case {
        std::string held;
        std::string expected;
    } cases[] = {{old_rom, old_rom}, {"", ""}, {dir.file("gone.sfc"), ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.empty() ? "(empty)" : c.held);
        FakeDialog dialog;
        dialog.queue(new_rom + "\n");
        char out[PATH_MAX];
        // The buffer works both ways: what it holds going in sets where the dialog opens, and the
        // choice overwrites it.
        std::snprintf(out, sizeof out, "%s", c.held.c_str());
        ASSERT_TRUE(launcher_pick_rom_file(nullptr, out, sizeof out));
        EXPECT_EQ(std::string(out), new_rom);
        EXPECT_EQ(started_at(dialog.last_argv()), c.expected);

        // The direct call consumed the first answer, so the page's own call needs another. Without
        // it the page would see a cancelled dialog and keep the held path.
        dialog.queue(new_rom + "\n");
        ImGui::CreateContext();
        LauncherUi ui{};
        LauncherPage page;
        launcher_page_start(&page, nullptr);
        std::snprintf(page.rom, sizeof page.rom, "%s", c.held.c_str());
        launcher_ui_pick_rom(&ui, &page);
        ImGui::DestroyContext();
        EXPECT_EQ(std::string(page.rom), new_rom);
        EXPECT_EQ(started_at(dialog.last_argv()), c.expected) << "the page";
    }
}

int32_t accept_only_one(void* context, const uint8_t* image, size_t size, char* message, size_t capacity) {
    ++*static_cast<int*>(context);
    if (size && image[0] == 7) return 0;
    std::snprintf(message, capacity, "%s", "Wrong ROM: this is the (Europe) dump.");
    return 1;
}

TEST(RomVerdict, TheCheckerDecidesAndRunsOncePerPath) {
    TempDir dir;
    std::vector<uint8_t> image = make_lorom(0x8000, "GOOD GAME", 1, 0);
    image[0] = 7;
    write_bytes(dir.file("good.sfc"), image);
    image[0] = 8;
    write_bytes(dir.file("bad.sfc"), image);
    // One byte, and the very one the checker accepts, so a refusal can only come from the page's
    // own size check.
    write_bytes(dir.file("tiny.sfc"), {7});
    int calls = 0;
    LauncherProfile profile{};
    profile.verify_rom = accept_only_one;
    profile.verify_rom_context = &calls;
    LauncherPage page;
    launcher_page_start(&page, nullptr);
    std::snprintf(page.rom, sizeof(page.rom), "%s", dir.file("good.sfc").c_str());
    launcher_page_verify_rom(&page, &profile);
    // The path has not changed since the line above, so the verdict is kept and the count stays at
    // 1.
    launcher_page_verify_rom(&page, &profile);
    EXPECT_EQ(page.rom_verdict, 0);
    EXPECT_TRUE(launcher_rom_ready(&page));
    EXPECT_EQ(calls, 1);
    std::snprintf(page.rom, sizeof(page.rom), "%s", dir.file("bad.sfc").c_str());
    launcher_page_verify_rom(&page, &profile);
    EXPECT_EQ(page.rom_verdict, 1);
    // The page says it in its own words.
    EXPECT_NE(std::string(page.rom_message).find("no es la copia de este juego"), std::string::npos)
        << page.rom_message;
    EXPECT_TRUE(launcher_rom_ready(&page));  // another dump may still be played
    EXPECT_EQ(calls, 2);
    // One the checker would accept but the machine cannot load is refused.
    std::snprintf(page.rom, sizeof(page.rom), "%s", dir.file("tiny.sfc").c_str());
    launcher_page_verify_rom(&page, &profile);
    EXPECT_TRUE(page.rom_refused);
    EXPECT_FALSE(launcher_rom_ready(&page));
    EXPECT_NE(std::string(page.rom_message).find("demasiado pequeño"), std::string::npos) << page.rom_message;
    // The checker did run on the tiny file, so its acceptance was overruled and not skipped.
    EXPECT_EQ(calls, 3);
    std::snprintf(page.rom, sizeof(page.rom), "%s", dir.file("missing.sfc").c_str());
    launcher_page_verify_rom(&page, &profile);
    // A file that cannot be read has no verdict, shown as -1, and the checker is not called for
    // it: the count is still 3.
    EXPECT_EQ(page.rom_verdict, -1);
    EXPECT_EQ(calls, 3);
}

// Files the loader would take but that are plainly no ROM: text, and an
// image where no header candidate looks like one. A ROM with a header
// that looks wrong stays playable, with the checker's caution.
TEST(RomVerdict, PlainlyNotARomIsRefusedWithTheReason) {
    TempDir dir;
    // The sentence is repeated until the text reaches at least 55,296 bytes. That is more than the
    // 32,768-byte ROMs accepted above, so size cannot be the reason for the refusal.
    std::string text;
    while (text.size() < 54 * 1024) text += "Lumen Drift walkthrough, chapter one: press Start on the title.\r\n";
    std::vector<uint8_t> odd_header = make_lorom(0x10000, "ODD HEADER", 1, 0);
    // One inverted byte is enough, since a SNES checksum and its complement have to add up to
    // 0xFFFF.
    odd_header[0x7FDC] ^= 0xFF;  // checksum and complement no longer agree
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        bool refused;
        // A piece of the Spanish message that gives the reason. Null marks the file that stays
        // playable, whose message is searched for "Aviso" instead.
        const char* reason;
    };
    const Case cases[] = {
        {"notes.sfc", std::vector<uint8_t>(text.begin(), text.end()), true, "texto"},
        {"zeros.sfc", std::vector<uint8_t>(0x10000, 0), true, "cabecera"},
        {"odd.sfc", odd_header, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_bytes(dir.file(c.file), c.bytes);
        LauncherProfile profile{};
        // Gives the same verdict, 2, for every file, so the difference between refused and
        // playable must come from the page's own look at the bytes.
        profile.verify_rom = [](void*, const uint8_t*, size_t, char* message, size_t capacity) -> int32_t {
            std::snprintf(message, capacity, "%s", "not recognized");
            return 2;
        };
        LauncherPage page;
        launcher_page_start(&page, nullptr);
        std::snprintf(page.rom, sizeof(page.rom), "%s", dir.file(c.file).c_str());
        launcher_page_verify_rom(&page, &profile);
        EXPECT_EQ(page.rom_refused, c.refused);
        EXPECT_EQ(launcher_rom_ready(&page), !c.refused);
        if (c.reason) EXPECT_NE(std::string(page.rom_message).find(c.reason), std::string::npos) << page.rom_message;
        else EXPECT_NE(std::string(page.rom_message).find("Aviso"), std::string::npos) << page.rom_message;
    }
}

TEST(RomVerdict, ArchivesAndWrongDumpsThroughTheHostsChecker) {
    TempDir dir;
    std::vector<uint8_t> rom = make_lorom(0x8000, "GOOD GAME", 1, 0);
    write_bytes(dir.file("game.sfc"), rom);
    // Only the start of a zip file, its "PK" 3 4 signature and a few header bytes. That is enough
    // for the file to be recognised as an archive.
    write_bytes(dir.file("game.zip"), {'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0, 0, 0});
    RomIdentity id;
    // The expected hashes are computed from the image itself, so game.sfc matches the title by
    // construction and no real ROM is needed.
    rom_identify(rom.data(), rom.size(), nullptr, 0, nullptr, nullptr, nullptr, &id, nullptr, 0);
    HostTitleIdentity identity{"Good Game", "USA", nullptr, id.sha256_hex, id.crc32_hex, nullptr, 0, nullptr};
    // The host's checker takes the title from this global, as the profile sets no context of its
    // own. It points at a local, so it has to be cleared before the test returns.
    g_host_title = &identity;
    LauncherProfile profile{};
    profile.verify_rom = host_launcher_verify_callback;
    struct Case {
        const char* file;
        int32_t verdict;
    };
    for (const Case& c : {Case{"game.sfc", 0}, Case{"game.zip", kRomArchive}}) {
        LauncherPage page;
        launcher_page_start(&page, nullptr);
        std::snprintf(page.rom, sizeof(page.rom), "%s", dir.file(c.file).c_str());
        launcher_page_verify_rom(&page, &profile);
        EXPECT_EQ(page.rom_verdict, c.verdict) << c.file;
        // Unlike a wrong dump, which stays playable with a caution, an archive blocks the start.
        EXPECT_EQ(launcher_rom_ready(&page), c.verdict == 0) << c.file;
        if (c.verdict) {
            EXPECT_NE(std::string(page.rom_message).find("comprimido"), std::string::npos) << page.rom_message;
        }
    }
    g_host_title = nullptr;
}

// The Controls tab names the keys and buttons the game will use: the
// program's own with nothing set, and no key it does not have.
class LauncherControls : public ConfigDirTest {
protected:
    LauncherControlRow rows[kLauncherControlRows];
    // launcher_control_set is given the keybinds file but no config, so the [KeyMap] and
    // [GamepadMap] text must have been read before it runs. Standard output is captured and
    // dropped to keep anything printed on the way out of the test log.
    void controls(const std::string& config, const std::string& keybinds, const char* title = "Lumen Drift") {
        testing::internal::CaptureStdout();
        read_config(config);
        write("keybinds.ini", keybinds);
        launcher_control_set(title, "keybinds.ini", rows);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(LauncherControls, TheTitlesRowsNameTheProgramsDefaults) {
    controls("", "");
    struct Expected {
        const char* action;
        const char* keyboard;
        const char* gamepad;
    };
    // The order matters: the later tests pick rows by index, with 1 for A / B, 5 for full screen,
    // 6 for the save-state menu and 7 for rewind.
    const Expected expected[kLauncherControlRows] = {
        {"Mover el sprite", "Up / Down / Left / Right", "Cruceta o stick izquierdo"},
        {"Botones A / B", "X / Z", "B (Círculo) / A (Cruz)"},
        {"Botones X / Y", "S / A", "Y (Triángulo) / X (Cuadrado)"},
        {"Botones L / R", "C / V", "LB (L1) / RB (R1)"},
        {"Start / Select", "Return / Right Shift", "Start / Back"},
        {"Pantalla completa", "Alt+Return", "—"},
        {"Menú de partidas guardadas", "F11", "—"},
        {"Rebobinar", "F12", "Back + R3"},
    };
    for (int i = 0; i < kLauncherControlRows; i++) {
        EXPECT_EQ(rows[i].action, expected[i].action);
        EXPECT_EQ(rows[i].keyboard, expected[i].keyboard) << rows[i].action;
        EXPECT_EQ(rows[i].gamepad, expected[i].gamepad) << rows[i].action;
        // "Right Shift" is a real binding of Start / Select and contains the "Shift" looked for
        // below, so its row is left out of that search.
        if (rows[i].keyboard.find("Right Shift") != std::string::npos) continue;
        for (const char* absent : {"Esc", "W A S D", "Espacio", "Shift"})
            EXPECT_EQ(rows[i].keyboard.find(absent), std::string::npos) << rows[i].keyboard;
    }
    // A title the catalogue does not know gets the same bindings.
    controls("", "", "Another Game");
    // Only the wording falls back: the first row reads "Cruceta" where the known title had "Mover
    // el sprite".
    EXPECT_EQ(rows[0].action, "Cruceta");
    EXPECT_EQ(rows[6].keyboard, "F11");
}

// The player's own keybinds.ini, [KeyMap] and [GamepadMap] are what the
// tab shows; a built-in key the player moved elsewhere is gone.
TEST_F(LauncherControls, ThePlayersBindingsReplaceTheDefaults) {
    // The Controls list goes by position. Its seventh and eighth names, A and B, land on the
    // console's A and B, so row 1 reads A / B where the default was B / A. In keybinds.ini only a
    // is set, so that row shows K beside the default Z.
    controls("[KeyMap]\nFullscreen = Ctrl+f\nRewind = Backspace\n"
             "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, B, Y, X, Lb, Rb\n"
             "SaveStateMenu = Back+Y\n",
             "[player1]\na = K\n");
    EXPECT_EQ(rows[1].keyboard, "K / Z");
    EXPECT_EQ(rows[1].gamepad, "A (Cruz) / B (Círculo)");
    EXPECT_EQ(rows[5].keyboard, "Ctrl+F");
    EXPECT_EQ(rows[6].gamepad, "Back + Y (Triángulo)");
    EXPECT_EQ(rows[7].keyboard, "Backspace");
    // Every row is searched, not just the two that were changed, so a default key that was moved
    // away cannot linger under another action.
    for (const LauncherControlRow& row : rows) {
        EXPECT_EQ(row.keyboard.find("Alt+Return"), std::string::npos) << row.action;
        EXPECT_EQ(row.keyboard.find("F12"), std::string::npos) << row.action;
    }
}

// The Audio tab shows the rate the device will be opened at.
TEST(LauncherAudio, TheAudioRateIsTheConfiguredOne) {
    struct Case {
        int configured, shown;
    };
    // 32000 and 48000 are shown as set. 5000 and 0 are not taken as rates, and the page shows
    // 44100 for them.
    for (const Case& c : {Case{32000, 32000}, Case{48000, 48000}, Case{5000, 44100}, Case{0, 44100}}) {
        LauncherSettings settings{};
        settings.sample_rate = c.configured;
        LauncherPage page;
        launcher_page_start(&page, &settings);
        EXPECT_EQ(page.sample_rate, c.shown) << c.configured;
    }
}

}  // namespace
