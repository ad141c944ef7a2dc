#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/saves/battery_ram.h"
#include "host/saves/save_names.h"
#include "runtime/common/os.h"
#include "runtime/common/report_writer.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "tests/host/program_runner.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_or_missing(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Save RAM of 8 bytes on the installed machine's cartridge, in a fresh
// working directory. A load of an empty folder at either end: what one
// test's load refused is never the next one's.
class BatteryRam : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        sram.assign(8, 0);
        machine.snes.cart->sram = sram.data();
        machine.snes.cart->sram_size = 8;
        info.title_id = "lumen";
        snes_set_game_info(&info);
        saves_use_rom(nullptr, true, nullptr);
        forget_the_load();
    }
    void TearDown() override {
        saves_use_rom(nullptr, true, nullptr);
        forget_the_load();
        machine.snes.cart->sram = nullptr;  // the vector's, not the cartridge's to free
        machine.snes.cart->sram_size = 0;
        snes_set_game_info(nullptr);
        ASSERT_EQ(chdir(old_cwd), 0);
    }
    void forget_the_load() {
        testing::internal::CaptureStderr();
        os_remove_tree("saves");
        sram_load();
        testing::internal::GetCapturedStderr();
    }
    void set(const char* bytes) { std::copy(bytes, bytes + 8, sram.begin()); }
    std::string ram() const { return std::string(sram.begin(), sram.end()); }
    TempDir dir;
    TestMachine machine;
    char old_cwd[4096];
    std::vector<uint8_t> sram;
    GameInfo info{};
};

TEST_F(BatteryRam, SavesRotateTheBackupAndLoadBack) {
    set("AAAAAAAA");
    ASSERT_EQ(sram_save(), 1);
    set("BBBBBBBB");
    ASSERT_EQ(sram_save(), 1);
    EXPECT_EQ(read_or_missing("saves/save.srm"), "BBBBBBBB");
    EXPECT_EQ(read_or_missing("saves/save.srm.bak"), "AAAAAAAA");
    EXPECT_FALSE(exists("saves/save.srm.tmp"));
    set("xxxxxxxx");
    sram_load();
    EXPECT_EQ(ram(), "BBBBBBBB");
}

TEST_F(BatteryRam, FailedWriteKeepsTheOldFile) {
    set("AAAAAAAA");
    ASSERT_EQ(sram_save(), 1);
    // The temporary cannot be created: a directory holds its name.
    ASSERT_EQ(mkdir("saves/save.srm.tmp", 0777), 0);
    set("BBBBBBBB");
    EXPECT_EQ(sram_save(), 0);
    EXPECT_EQ(read_or_missing("saves/save.srm"), "AAAAAAAA");
    rmdir("saves/save.srm.tmp");
}

TEST_F(BatteryRam, MissingSaveFallsBackToTheBackup) {
    mkdir("saves", 0777);
    write_all("saves/save.srm.bak", "PREVIOUS");
    sram_load();
    EXPECT_EQ(ram(), "PREVIOUS");
}

// A battery file of the wrong size is kept aside at the save, never
// rotated into the backup. Beside a backup of the right size the backup is
// loaded; otherwise as much of the file as fits.
TEST_F(BatteryRam, FileOfTheWrongSizeIsKeptAsideAndAWholeBackupLoaded) {
    struct Case {
        const char* file;
        const char* backup;
        const char* loaded;
        const char* said;
    };
    const Case cases[] = {
        {"abc", "PREVIOUS", "PREVIOUS", "loading saves/save.srm.bak instead; the damaged file will be kept as"},
        {"0123456789", "PREVIOUS", "PREVIOUS", "loading saves/save.srm.bak instead; the damaged file will be kept as"},
        {"", "PREVIOUS", "PREVIOUS", "loading saves/save.srm.bak instead; the damaged file will be kept as"},
        {"abc", "OLD", "abc.....", "loaded what fits; the file will be kept as"},
        {"0123456789", "OLD", "01234567", "loaded what fits; the file will be kept as"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " beside " + c.backup);
        os_remove_tree("saves");
        mkdir("saves", 0777);
        write_all("saves/save.srm", c.file);
        write_all("saves/save.srm.bak", c.backup);
        set("........");
        testing::internal::CaptureStderr();
        sram_load();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ram(), c.loaded);
        EXPECT_EQ(err, "[saves] saves/save.srm holds " + std::to_string(strlen(c.file)) +
                           " bytes, not the 8 of this cartridge's save RAM: " + c.said + " saves/save.srm.wrong-size\n");
        // Nothing moves before the save; the save keeps the file as it was.
        EXPECT_EQ(read_or_missing("saves/save.srm"), c.file);
        set("NEWNEWNE");
        EXPECT_EQ(sram_save(), 1);
        EXPECT_EQ(read_or_missing("saves/save.srm.wrong-size"), c.file);
        EXPECT_EQ(read_or_missing("saves/save.srm"), "NEWNEWNE");
        EXPECT_EQ(read_or_missing("saves/save.srm.bak"), c.backup);
    }
    // A second such file never replaces the first one kept.
    write_all("saves/save.srm", "xy");
    testing::internal::CaptureStderr();
    sram_load();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sram_save(), 1);
    EXPECT_EQ(read_or_missing("saves/save.srm.wrong-size"), "0123456789");
    EXPECT_EQ(read_or_missing("saves/save.srm.wrong-size-2"), "xy");
}

TEST_F(BatteryRam, WhatIsNotARegularFileIsNeitherWaitedOnNorReplaced) {
    const char* kinds[] = {"pipe", "folder"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        os_remove_tree("saves");
        mkdir("saves", 0777);
        write_all("saves/save.srm.bak", "PREVIOUS");
        if (!strcmp(kind, "pipe")) ASSERT_EQ(mkfifo("saves/save.srm", 0600), 0);
        else ASSERT_EQ(mkdir("saves/save.srm", 0777), 0);
        set("........");
        testing::internal::CaptureStderr();
        sram_load();
        set("NEWNEWNE");
        EXPECT_EQ(sram_save(), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("not a regular file: saves/save.srm"), std::string::npos) << err;
        EXPECT_NE(err.find("battery RAM not saved"), std::string::npos) << err;
        struct stat st;
        ASSERT_EQ(lstat("saves/save.srm", &st), 0);
        EXPECT_TRUE(!strcmp(kind, "pipe") ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
        EXPECT_EQ(read_or_missing("saves/save.srm.bak"), "PREVIOUS");
    }
}

TEST_F(BatteryRam, StaleTemporariesAreRemovedNotLoaded) {
    mkdir("saves", 0777);
    write_all("saves/save.srm", "CURRENT!");
    write_all("saves/save.srm.tmp", "HALFWRIT");
    write_all("saves/save.srm.bak.tmp", "HALFBACK");
    testing::internal::CaptureStderr();
    sram_load();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ram(), "CURRENT!");
    EXPECT_FALSE(exists("saves/save.srm.tmp"));
    EXPECT_FALSE(exists("saves/save.srm.bak.tmp"));
    EXPECT_NE(err.find("[saves] removed saves/save.srm.tmp, left by an interrupted save\n"), std::string::npos)
        << err;
}

// The backup's copy without the new file's temporary: the save was cut
// short after the new file took its name. The load names the copy the
// backup; where that name cannot be taken (a folder holds it) the copy
// stays and nothing is saved over it this run.
TEST_F(BatteryRam, ABackupCutShortIsFinishedOrKept) {
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "backup name blocked" : "backup name free");
        os_remove_tree("saves");
        mkdir("saves", 0777);
        write_all("saves/save.srm", "NEWNEWNE");
        write_all("saves/save.srm.bak.tmp", "OLDOLDOL");
        if (blocked) {
            mkdir("saves/save.srm.bak", 0777);
            write_all("saves/save.srm.bak/inside", "");
        } else {
            write_all("saves/save.srm.bak", "OLDEROLD");
        }
        testing::internal::CaptureStderr();
        sram_load();
        EXPECT_EQ(ram(), "NEWNEWNE");
        set("CCCCCCCC");
        int saved = sram_save();
        std::string err = testing::internal::GetCapturedStderr();
        if (blocked) {
            EXPECT_NE(err.find("saves/save.srm.bak.tmp holds the save before the last one and cannot replace "
                               "saves/save.srm.bak: Is a directory; it stays"),
                      std::string::npos)
                << err;
            EXPECT_EQ(saved, 0);
            EXPECT_EQ(read_or_missing("saves/save.srm"), "NEWNEWNE");
            EXPECT_EQ(read_or_missing("saves/save.srm.bak.tmp"), "OLDOLDOL");
        } else {
            EXPECT_NE(err.find("saves/save.srm.bak now holds the save before the last one"), std::string::npos) << err;
            EXPECT_EQ(saved, 1);
            EXPECT_EQ(read_or_missing("saves/save.srm"), "CCCCCCCC");
            EXPECT_EQ(read_or_missing("saves/save.srm.bak"), "NEWNEWNE");
            EXPECT_FALSE(exists("saves/save.srm.bak.tmp"));
        }
    }
}

TEST_F(BatteryRam, FailedRotationKeepsBothCopies) {
    set("AAAAAAAA");
    ASSERT_EQ(sram_save(), 1);
    set("BBBBBBBB");
    ASSERT_EQ(sram_save(), 1);
    // The backup's temporary cannot be made: a folder holds its name.
    ASSERT_EQ(mkdir("saves/save.srm.bak.tmp", 0777), 0);
    set("CCCCCCCC");
    testing::internal::CaptureStderr();
    EXPECT_EQ(sram_save(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to rotate saves/save.srm to saves/save.srm.bak"), std::string::npos) << err;
    EXPECT_EQ(read_or_missing("saves/save.srm"), "BBBBBBBB");
    EXPECT_EQ(read_or_missing("saves/save.srm.bak"), "AAAAAAAA");
}

// The files of a folder, with what each holds ("/" for a folder).
std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names, out;
    os_list_directory(folder.c_str(), &names);
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        out.push_back(name + "=" + (os_is_directory(path.c_str()) ? "/" : read_or_missing(path)));
    }
    return out;
}

// A backup that cannot take its name (a folder holds it, here or across
// file systems through a link) never undoes the save that took the battery
// file's: save.srm keeps each new save, the one before is kept under a
// name of its own beside the backup, never over a file there, and each
// save says that it made no backup and why; so does the save after a
// crash, whose loss is its run's last word.
TEST_F(BatteryRam, ABackupThatCannotTakeItsNameKeepsTheNewSaveAndTheOldFile) {
    struct OtherFileSystem {
        std::string path;
        OtherFileSystem() {
            char name[] = "/dev/shm/tessera-test-XXXXXX";
            if (mkdtemp(name)) path = name;
        }
        ~OtherFileSystem() {
            if (!path.empty()) os_remove_tree(path.c_str());
        }
    } other;
    struct stat here, there;
    bool across = !other.path.empty() && stat(".", &here) == 0 && stat(other.path.c_str(), &there) == 0 &&
                  here.st_dev != there.st_dev;
    const struct {
        const char* what;
        bool across;       // the backup a link to a folder in another file system
    } cases[] = {{"a folder holds the backup's name", false}, {"the same across file systems", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.across && !across) {
            printf("skipped (no second file system for the backup): %s\n", c.what);
            continue;
        }
        os_remove_tree("saves");
        mkdir("saves", 0777);
        const std::string folder = c.across ? other.path : std::string("saves");
        const std::string bak = folder + "/save.srm.bak", kept = folder + "/save.srm.previous";
        os_remove_tree(bak.c_str());
        ASSERT_EQ(mkdir(bak.c_str(), 0777), 0);
        write_all(bak + "/inside", "");
        if (c.across) {
            ASSERT_EQ(symlink(bak.c_str(), "saves/save.srm.bak"), 0);
        }
        write_all("saves/save.srm", "AAAAAAAA");
        const std::string refused = "cannot replace " + bak + ": Is a directory";
        testing::internal::CaptureStderr();
        sram_load();
        set("BBBBBBBB");
        EXPECT_EQ(sram_save(), kSramSavedWithoutBackup);
        set("CCCCCCCC");
        EXPECT_EQ(sram_save(), kSramSavedWithoutBackup);
        sram_arm_crash_save();
        set("DDDDDDDD");
        sram_save_on_crash(SIGSEGV);
        ReportWriter last;
        report_to_memory(&last);
        EXPECT_TRUE(sram_put_crash_loss(&last));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[saves] saved saves/save.srm, but no backup was made: " + refused +
                           "; the save before it is kept as " + kept + "\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("[saves] saved saves/save.srm, but no backup was made: " + refused +
                           "; the save before it is kept as " + kept + "-2\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("[saves] battery RAM saved after a crash (SIGSEGV): saves/save.srm, but no backup was made: " +
                           refused + "; the save before it is kept as " + kept + "-3\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(std::string(report_text(&last)), "no backup of battery RAM was made this run: " + refused +
                                                       "; the save before it is kept as " + kept + "-3");
        EXPECT_EQ(read_or_missing("saves/save.srm"), "DDDDDDDD");
        std::vector<std::string> files = {"save.srm.bak=/", "save.srm.previous=AAAAAAAA",
                                          "save.srm.previous-2=BBBBBBBB", "save.srm.previous-3=CCCCCCCC"};
        if (!c.across) files.insert(files.begin(), "save.srm=DDDDDDDD");
        EXPECT_EQ(listing(folder), files);
        if (c.across) {
            os_remove_tree(bak.c_str());
            for (const char* n : {"save.srm.previous", "save.srm.previous-2", "save.srm.previous-3"})
                unlink((folder + "/" + n).c_str());
        }
    }
}

// A file put at the old file's name after the names were made (here
// between the crash save's arming and its run) is never replaced: the old
// file stays in the copy beside the backup, which the message names.
TEST_F(BatteryRam, TheOldFileNeverTakesAFileMadeSinceAtItsName) {
    mkdir("saves", 0777);
    mkdir("saves/save.srm.bak", 0777);
    write_all("saves/save.srm", "AAAAAAAA");
    testing::internal::CaptureStderr();
    sram_load();
    sram_arm_crash_save();
    write_all("saves/save.srm.previous", "PLAYER'S");
    set("BBBBBBBB");
    sram_save_on_crash(0);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "[saves] battery RAM saved after a fatal error: saves/save.srm, but no backup was made: "
                             "cannot replace saves/save.srm.bak: Is a directory; the save before it is kept as ";
    size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    std::string old_file = err.substr(at + said.size(), err.find('\n', at) - at - said.size());
    EXPECT_NE(old_file, "saves/save.srm.previous");
    EXPECT_EQ(read_or_missing(old_file), "AAAAAAAA");
    EXPECT_EQ(read_or_missing("saves/save.srm.previous"), "PLAYER'S");
    EXPECT_EQ(read_or_missing("saves/save.srm"), "BBBBBBBB");
}

// The backup's names that are the save's own (the backup a link to the
// battery file, to its temporary, or the battery file a link to the
// backup's temporary): the new file is kept, alone, and the save says that
// no separate backup can be kept there; the next start moves nothing.
TEST_F(BatteryRam, ABackupThatLeadsToTheSavesOwnNamesKeepsTheNewSave) {
    struct Case {
        const char* what;
        const char* save_link;  // saves/save.srm leads here, or null: a file
        const char* bak_link;   // saves/save.srm.bak leads here
        const char* file;       // the battery file the links lead to
        const char* said;
    };
    const Case cases[] = {
        {"the battery file", nullptr, "save.srm", "saves/save.srm", "leads to saves/save.srm itself"},
        {"the battery file spelt otherwise", nullptr, "./save.srm", "saves/save.srm", "leads to saves/save.srm itself"},
        {"the battery file's temporary", nullptr, "save.srm.tmp", "saves/save.srm",
         "leads to saves/save.srm.tmp, the temporary of saves/save.srm"},
        {"the backup's temporary the battery file", "game.tmp", "game", "saves/game.tmp",
         "leads to saves/game, whose temporary is saves/game.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os_remove_tree("saves");
        mkdir("saves", 0777);
        if (c.save_link) {
            ASSERT_EQ(symlink(c.save_link, "saves/save.srm"), 0);
        }
        ASSERT_EQ(symlink(c.bak_link, "saves/save.srm.bak"), 0);
        write_all(c.file, "AAAAAAAA");
        testing::internal::CaptureStderr();
        sram_load();
        set("BBBBBBBB");
        EXPECT_EQ(sram_save(), 1);
        set("........");
        sram_load();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ram(), "BBBBBBBB") << err;
        EXPECT_EQ(read_or_missing(c.file), "BBBBBBBB");
        EXPECT_NE(err.find(std::string("[saves] saved saves/save.srm; saves/save.srm.bak ") + c.said +
                           ": no separate backup can be kept there\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("interrupted"), std::string::npos) << err;
        struct stat st;
        EXPECT_TRUE(lstat("saves/save.srm.bak", &st) == 0 && S_ISLNK(st.st_mode));
        std::vector<std::string> names;
        ASSERT_TRUE(os_list_directory("saves", &names));
        for (const std::string& name : names) {
            bool temporary = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
            EXPECT_FALSE(temporary && "saves/" + name != c.file) << name << " left behind";
        }
    }
}

// A copy left beside the backup without the new file's temporary is the
// backup only when the new file took its name: whole, and other bytes than
// save.srm's. A copy of save.srm as it is (its removal failed at an earlier
// start, after the new file's temporary went) or one cut short is removed,
// and the backup keeps the save before.
TEST_F(BatteryRam, ALeftoverCopyIsTheBackupOnlyWhenItsNewFileTookItsName) {
    struct Case {
        const char* what;
        const char* copy;
        bool new_file_left;
        const char* bak;  // afterwards
        const char* said;
    };
    const Case cases[] = {
        {"the old file, the new one in place", "OLDOLDOL", false, "OLDOLDOL",
         "[saves] saves/save.srm.bak now holds the save before the last one"},
        {"a copy of the file in place", "CURRENT!", false, "OLDEROLD",
         "[saves] removed saves/save.srm.bak.tmp, left by an interrupted save\n"},
        {"a copy cut short", "CURR", false, "OLDEROLD",
         "[saves] removed saves/save.srm.bak.tmp, left by an interrupted save\n"},
        {"beside the new file's temporary", "OLDOLDOL", true, "OLDEROLD",
         "[saves] removed saves/save.srm.bak.tmp, left by an interrupted save\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os_remove_tree("saves");
        mkdir("saves", 0777);
        write_all("saves/save.srm", "CURRENT!");
        write_all("saves/save.srm.bak", "OLDEROLD");
        write_all("saves/save.srm.bak.tmp", c.copy);
        if (c.new_file_left) write_all("saves/save.srm.tmp", "NEWNEWNE");
        testing::internal::CaptureStderr();
        sram_load();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(ram(), "CURRENT!");
        EXPECT_EQ(read_or_missing("saves/save.srm"), "CURRENT!");
        EXPECT_EQ(read_or_missing("saves/save.srm.bak"), c.bak);
        EXPECT_FALSE(exists("saves/save.srm.bak.tmp"));
        EXPECT_FALSE(exists("saves/save.srm.tmp"));
    }
}

// A battery file linked into a folder whose name alone is 254 bytes (a
// synced folder deep in a home): it is saved and rotated, a rotation cut
// short there is finished, and the fatal path saves it too.
TEST_F(BatteryRam, ALinkToALongPathIsSavedLikeAnyOther) {
    const std::string deep = dir.file(std::string(254, 'd').c_str());
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
    mkdir("saves", 0777);
    ASSERT_EQ(symlink((deep + "/save.srm").c_str(), "saves/save.srm"), 0);
    ASSERT_EQ(symlink((deep + "/save.srm.bak").c_str(), "saves/save.srm.bak"), 0);
    testing::internal::CaptureStderr();
    sram_load();
    set("AAAAAAAA");
    EXPECT_EQ(sram_save(), 1);
    set("BBBBBBBB");
    EXPECT_EQ(sram_save(), 1);
    EXPECT_EQ(read_or_missing(deep + "/save.srm"), "BBBBBBBB");
    EXPECT_EQ(read_or_missing(deep + "/save.srm.bak"), "AAAAAAAA");
    // Cut short after the new file took its name.
    write_all(deep + "/save.srm", "CCCCCCCC");
    write_all(deep + "/save.srm.bak.tmp", "BBBBBBBB");
    set("........");
    sram_load();
    EXPECT_EQ(ram(), "CCCCCCCC");
    EXPECT_EQ(read_or_missing(deep + "/save.srm.bak"), "BBBBBBBB");
    sram_arm_crash_save();
    set("DDDDDDDD");
    sram_save_on_crash(0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[saves] saves/save.srm.bak now holds the save before the last one"), std::string::npos) << err;
    EXPECT_NE(err.find("[saves] battery RAM saved after a fatal error: " + deep + "/save.srm\n"), std::string::npos)
        << err;
    EXPECT_EQ(read_or_missing(deep + "/save.srm"), "DDDDDDDD");
    EXPECT_EQ(read_or_missing(deep + "/save.srm.bak"), "CCCCCCCC");
    EXPECT_FALSE(exists(deep + "/save.srm.tmp"));
    EXPECT_FALSE(exists(deep + "/save.srm.bak.tmp"));
}

// A ROM's SHA-256 as the start-up gives it (this one names no real dump).
const char* kOtherGameSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST_F(BatteryRam, AnotherRomKeepsItsOwnFile) {
    const struct {
        const char* rom;
        bool title;
        const char* path;
    } cases[] = {
        {"/games/lumen_drift.sfc", true, "saves/save.srm"},
        {nullptr, false, "saves/save.srm"},
        {"/roms/cputest.sfc", false, "saves/cputest.sfc.01234567.srm"},
        {"C:\\roms\\mode7.smc", false, "saves/mode7.smc.01234567.srm"},
        {"/roms/save", false, "saves/save.01234567.srm"},
        {"lumen", false, "saves/lumen.01234567.srm"},
    };
    for (const auto& c : cases) {
        saves_use_rom(c.rom, c.title, kOtherGameSha);
        EXPECT_EQ(sram_battery_path(), c.path) << (c.rom ? c.rom : "(none)");
    }
    mkdir("saves", 0777);
    write_all("saves/save.srm", "TITLE!!!");
    saves_use_rom("/roms/test.sfc", false, kOtherGameSha);
    set("........");
    sram_load();
    EXPECT_EQ(ram(), "........");
    set("OTHEROM!");
    ASSERT_EQ(sram_save(), 1);
    EXPECT_EQ(read_or_missing("saves/test.sfc.01234567.srm"), "OTHEROM!");
    EXPECT_EQ(read_or_missing("saves/save.srm"), "TITLE!!!");
    EXPECT_FALSE(exists("saves/save.srm.bak"));
}

TEST_F(BatteryRam, LegacyFileMigratesOnce) {
    mkdir("saves", 0777);
    write_all("saves/lumen.srm", "LEGACY!!");
    sram_load();
    EXPECT_EQ(ram(), "LEGACY!!");
    EXPECT_EQ(read_or_missing("saves/save.srm"), "LEGACY!!");
    EXPECT_FALSE(exists("saves/save.srm.tmp"));
    // Both exist now: the current file wins.
    write_all("saves/lumen.srm", "OLDOLDOL");
    sram_load();
    EXPECT_EQ(ram(), "LEGACY!!");
}

TEST_F(BatteryRam, NoSaveRamTouchesNothing) {
    machine.snes.cart->sram_size = 0;
    EXPECT_EQ(sram_save(), 1);
    sram_load();
    EXPECT_FALSE(exists("saves"));
}

// The save on the fatal path keeps sram_save's rules: the old file as the
// backup, a file of the wrong size kept aside, a refused file untouched, a
// failed rotation changing nothing; and a save done already is not redone.
TEST_F(BatteryRam, SaveOnTheFatalPathKeepsTheSaveRules) {
    struct Case {
        const char* name;
        const char* file;       // saves/save.srm before the load, null for none
        const char* obstacle;   // a folder made at this name after the load
        bool saved_first;       // sram_save runs before the crash
        const char* after;      // saves/save.srm afterwards
        const char* bak;        // saves/save.srm.bak afterwards
        const char* message;
    };
    const Case cases[] = {
        {"first save", nullptr, nullptr, false, "CRASHED!", "<missing>", "saved after a fatal error: saves/save.srm"},
        {"old file to backup", "OLDOLDOL", nullptr, false, "CRASHED!", "OLDOLDOL", "saved after a fatal error"},
        {"wrong size", "abc", nullptr, false, "CRASHED!", "<missing>", "saved after a fatal error"},
        {"saved at shutdown", "OLDOLDOL", nullptr, true, "SHUTDOWN", "OLDOLDOL", nullptr},
        {"rotation fails", "OLDOLDOL", "saves/save.srm.bak.tmp", false, "OLDOLDOL", "<missing>",
         "not saved after a fatal error: cannot create saves/save.srm.bak.tmp: Is a directory\n"},
        {"folder in the way", nullptr, "saves/save.srm", false, "<missing>", "<missing>",
         "not saved after a fatal error: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os_remove_tree("saves");
        mkdir("saves", 0777);
        if (c.file) write_all("saves/save.srm", c.file);
        if (c.obstacle && !strcmp(c.obstacle, "saves/save.srm")) {
            ASSERT_EQ(mkdir(c.obstacle, 0777), 0);
        }
        testing::internal::CaptureStderr();
        sram_load();
        sram_arm_crash_save();
        if (c.obstacle && strcmp(c.obstacle, "saves/save.srm")) {
            ASSERT_EQ(mkdir(c.obstacle, 0777), 0);
        }
        if (c.saved_first) {
            set("SHUTDOWN");
            ASSERT_EQ(sram_save(), 1);
        }
        set("CRASHED!");
        sram_save_on_crash(0);
        // Once only.
        set("AGAIN!!!");
        sram_save_on_crash(0);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        }
        if (!c.message) {
            EXPECT_EQ(err.find("fatal error"), std::string::npos) << err;
        }
        if (strcmp(c.name, "folder in the way")) {
            EXPECT_EQ(read_or_missing("saves/save.srm"), c.after);
        }
        EXPECT_EQ(read_or_missing("saves/save.srm.bak"), c.bak);
        EXPECT_FALSE(exists("saves/save.srm.tmp"));
        if (!strcmp(c.name, "wrong size")) {
            EXPECT_EQ(read_or_missing("saves/save.srm.wrong-size"), "abc");
        }
    }
}

// The hold between a crash save that took its plan and its reads of it.
std::promise<void>* g_plan_taken = nullptr;
std::shared_future<void> g_plan_go;
void hold_the_crash_save() {
    g_plan_taken->set_value();
    g_plan_go.wait();
}

// A crash on another thread that took the armed plan saves by that plan,
// whole, however the main thread arms another meanwhile (here for another
// ROM's battery file).
TEST_F(BatteryRam, ACrashSavesByThePlanItTookWhileAnotherIsArmed) {
    mkdir("saves", 0777);
    write_all("saves/save.srm", "OLDOLDOL");
    testing::internal::CaptureStderr();
    sram_load();
    sram_arm_crash_save();
    std::promise<void> taken, go;
    g_plan_taken = &taken;
    g_plan_go = go.get_future().share();
    sram_set_crash_plan_taken_hook(hold_the_crash_save);
    set("CRASHED!");
    std::thread crash([] { sram_save_on_crash(SIGSEGV); });
    taken.get_future().wait();
    saves_use_rom("/roms/test.sfc", false, kOtherGameSha);
    sram_arm_crash_save();
    go.set_value();
    crash.join();
    sram_set_crash_plan_taken_hook(nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[saves] battery RAM saved after a crash (SIGSEGV): saves/save.srm\n"), std::string::npos)
        << err;
    EXPECT_EQ(listing("saves"), (std::vector<std::string>{"save.srm=CRASHED!", "save.srm.bak=OLDOLDOL"}));
}

}  // namespace
