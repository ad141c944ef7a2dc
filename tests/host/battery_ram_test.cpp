#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/crash_box.h"
#include "host/saves/battery_ram.h"
#include "host/saves/save_names.h"
#include "runtime/common/os.h"
#include "runtime/common/report_writer.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "tests/host/program_runner.h"
#include "tests/support/file_faults.h"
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
    EXPECT_TRUE(temporaries_in("saves").empty());
    set("xxxxxxxx");
    sram_load();
    EXPECT_EQ(ram(), "BBBBBBBB");
}

// The new file cannot be written whole (a disk too full for it): the old
// file stays, and no temporary.
TEST_F(BatteryRam, FailedWriteKeepsTheOldFile) {
    // A save RAM larger than what is said, so that the limit stops the save alone.
    sram.assign(64 << 10, 'A');
    machine.snes.cart->sram = sram.data();
    machine.snes.cart->sram_size = (uint32_t)sram.size();
    ASSERT_EQ(sram_save(), 1);
    const std::string old = read_or_missing("saves/save.srm");
    std::fill(sram.begin(), sram.end(), 'B');
    testing::internal::CaptureStderr();
    int saved;
    {
        FileSizeLimit full(32 << 10);
        ASSERT_TRUE(full.set);
        saved = sram_save();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(saved, 0);
    EXPECT_NE(err.find("Unable to write saves/save.srm: cannot write saves/save.srm.tessera-"), std::string::npos)
        << err;
    EXPECT_NE(err.find(".tmp: File too large\n"), std::string::npos) << err;
    EXPECT_TRUE(read_or_missing("saves/save.srm") == old) << "the old file changed";
    EXPECT_TRUE(temporaries_in("saves").empty());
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

// The old file cannot be copied beside its backup (the backup a link into
// a folder that is not there): nothing changes, and no temporary stays.
TEST_F(BatteryRam, FailedRotationChangesNothing) {
    mkdir("saves", 0777);
    ASSERT_EQ(symlink((dir.path + "/gone/save.srm.bak").c_str(), "saves/save.srm.bak"), 0);
    write_all("saves/save.srm", "BBBBBBBB");
    sram_load();
    set("CCCCCCCC");
    testing::internal::CaptureStderr();
    EXPECT_EQ(sram_save(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to rotate saves/save.srm to saves/save.srm.bak: cannot create a temporary beside " +
                       dir.path + "/gone/save.srm.bak: No such file or directory\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_or_missing("saves/save.srm"), "BBBBBBBB");
    EXPECT_TRUE(temporaries_in("saves").empty());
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
        // A fatal error's box and a crash's end with the same words.
        ReportWriter box;
        report_to_memory(&box);
        report_put(&box, "Error.");
        crash_box_put_loss(&box);
        EXPECT_EQ(std::string(report_text(&box)), "Error.\n\nNo backup of battery RAM was made this run: " + refused +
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

// A backup that leads to the battery file itself: the new file is kept,
// alone, and the save says that no separate backup can be kept there; the
// next start moves nothing. A backup linked to the fixed names of earlier
// versions' temporaries is a backup like any other: kept there, and never
// taken for a leftover.
TEST_F(BatteryRam, ABackupThatLeadsToTheSaveItselfKeepsTheNewSave) {
    struct Case {
        const char* what;
        const char* save_link;  // saves/save.srm leads here, or null: a file
        const char* bak_link;   // saves/save.srm.bak leads here
        const char* file;       // the battery file the links lead to
        const char* said;       // why there is no backup, or null
        const char* backup;     // else where the backup is
    };
    const Case cases[] = {
        {"the battery file", nullptr, "save.srm", "saves/save.srm", "leads to saves/save.srm itself", nullptr},
        {"the battery file spelt otherwise", nullptr, "./save.srm", "saves/save.srm", "leads to saves/save.srm itself",
         nullptr},
        {"the battery file's old temporary", nullptr, "save.srm.tmp", "saves/save.srm", nullptr, "saves/save.srm.tmp"},
        {"the battery file the backup's old temporary", "game.tmp", "game", "saves/game.tmp", nullptr, "saves/game"},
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
        if (c.said) {
            EXPECT_NE(err.find(std::string("[saves] saved saves/save.srm; saves/save.srm.bak ") + c.said +
                               ": no separate backup can be kept there\n"),
                      std::string::npos)
                << err;
        } else {
            EXPECT_EQ(read_or_missing(c.backup), "AAAAAAAA");
        }
        EXPECT_EQ(err.find("interrupted"), std::string::npos) << err;
        struct stat st;
        EXPECT_TRUE(lstat("saves/save.srm.bak", &st) == 0 && S_ISLNK(st.st_mode));
        for (const std::string& name : temporaries_in("saves"))
            EXPECT_TRUE("saves/" + name == c.file || (c.backup && "saves/" + name == c.backup))
                << name << " left behind";
    }
}

// A copy left beside the backup without its save's temporary of the new
// file is the backup only when the new file took its name: whole, and
// other bytes than save.srm's. A copy of save.srm as it is or one cut short
// is removed, and the backup keeps the save before. Alike under this
// version's names (a save's two temporaries share their random part) and
// the fixed names of earlier versions; beside another save's temporary of
// the new file, a copy is still its own save's. While a writer holds them
// (another copy's save in progress, in a saves folder that leads to this
// battery file), neither temporary is touched; once it is gone, they are.
TEST_F(BatteryRam, ALeftoverCopyIsTheBackupOnlyWhenItsNewFileTookItsName) {
    struct Case {
        const char* what;
        const char* copy;
        bool new_file_left;
        bool another_save;  // the new file's temporary is another save's (this version only)
        bool held;          // their writer is at work
        const char* bak;    // afterwards
        bool finished;      // the copy took the backup's name, else it was removed
    };
    const Case cases[] = {
        {"the old file, the new one in place", "OLDOLDOL", false, false, false, "OLDOLDOL", true},
        {"a copy of the file in place", "CURRENT!", false, false, false, "OLDEROLD", false},
        {"a copy cut short", "CURR", false, false, false, "OLDEROLD", false},
        {"beside the new file's temporary", "OLDOLDOL", true, false, false, "OLDEROLD", false},
        {"beside another save's temporary", "OLDOLDOL", true, true, false, "OLDOLDOL", true},
        {"the old file, its writer at work", "OLDOLDOL", false, false, true, "OLDOLDOL", true},
        {"beside the new file's temporary, their writer at work", "OLDOLDOL", true, false, true, "OLDEROLD", false},
    };
    for (bool earlier : {false, true}) {
        for (const Case& c : cases) {
            if (earlier && c.another_save) continue;
            SCOPED_TRACE(std::string(c.what) + (earlier ? ", earlier names" : ", this version's names"));
            os_remove_tree("saves");
            mkdir("saves", 0777);
            write_all("saves/save.srm", "CURRENT!");
            write_all("saves/save.srm.bak", "OLDEROLD");
            const std::string copy = "saves/" + (earlier ? "save.srm.bak.tmp" : temporary_name_of("save.srm.bak")),
                              fresh = "saves/" + (earlier              ? "save.srm.tmp"
                                                  : c.another_save ? temporary_name_of("save.srm", "Z9x8C7v6B5n4")
                                                                   : temporary_name_of("save.srm"));
            write_all(copy, c.copy);
            if (c.new_file_left) write_all(fresh, "NEWNEWNE");
            std::vector<int> writer;
            if (c.held)
                for (const std::string& name : {copy, fresh})
                    if (exists(name)) {
                        writer.push_back(open(name.c_str(), O_WRONLY));
                        ASSERT_EQ(flock(writer.back(), LOCK_EX), 0);
                    }
            testing::internal::CaptureStderr();
            sram_load();
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(ram(), "CURRENT!");
            EXPECT_EQ(read_or_missing("saves/save.srm"), "CURRENT!");
            if (c.held) {
                EXPECT_EQ(err.find("interrupted"), std::string::npos) << err;
                EXPECT_EQ(read_or_missing(copy), c.copy) << "a save in progress was taken";
                EXPECT_EQ(read_or_missing("saves/save.srm.bak"), "OLDEROLD");
                EXPECT_EQ(exists(fresh), c.new_file_left);
                for (int fd : writer) close(fd);
                // The writer is gone: the next start finishes what it left.
                testing::internal::CaptureStderr();
                sram_load();
                err = testing::internal::GetCapturedStderr();
            }
            const std::string said = c.finished ? "[saves] saves/save.srm.bak now holds the save before the last one"
                                                : "[saves] removed " + copy + ", left by an interrupted save\n";
            EXPECT_NE(err.find(said), std::string::npos) << err;
            if (c.new_file_left) {
                EXPECT_NE(err.find("[saves] removed " + fresh + ", left by an interrupted save\n"), std::string::npos)
                    << err;
            }
            EXPECT_EQ(read_or_missing("saves/save.srm.bak"), c.bak);
            EXPECT_TRUE(temporaries_in("saves").empty());
        }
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
    write_all(deep + "/" + temporary_name_of("save.srm.bak"), "BBBBBBBB");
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
    EXPECT_TRUE(temporaries_in(deep).empty());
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
    EXPECT_TRUE(temporaries_in("saves").empty());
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
        const char* obstacle;   // a folder made at this name after the load (or the backup's removed)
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
        {"rotation fails", "OLDOLDOL", "backup's folder gone", false, "OLDOLDOL", "<missing>",
         "not saved after a fatal error: cannot create saves/away/save.srm.bak.tessera-"},
        {"folder in the way", nullptr, "saves/save.srm", false, "<missing>", "<missing>",
         "not saved after a fatal error: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os_remove_tree("saves");
        mkdir("saves", 0777);
        if (c.file) write_all("saves/save.srm", c.file);
        const bool backup_gone = c.obstacle && !strcmp(c.obstacle, "backup's folder gone");
        if (backup_gone) {
            // The backup leads into a folder that is gone by the time of the crash.
            ASSERT_EQ(mkdir("saves/away", 0777), 0);
            ASSERT_EQ(symlink("away/save.srm.bak", "saves/save.srm.bak"), 0);
        }
        if (c.obstacle && !strcmp(c.obstacle, "saves/save.srm")) {
            ASSERT_EQ(mkdir(c.obstacle, 0777), 0);
        }
        testing::internal::CaptureStderr();
        sram_load();
        sram_arm_crash_save();
        if (backup_gone) {
            ASSERT_EQ(rmdir("saves/away"), 0);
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
        EXPECT_TRUE(temporaries_in("saves").empty());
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
