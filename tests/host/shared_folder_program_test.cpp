// Copies of the program that share its folder (keybinds.ini and rom.cfg
// beside it are every copy's) on a slow disk, and copies stopped in the
// middle of a write there (Ctrl+Z in a terminal): none waits for another,
// none takes another's write in progress, and each file is always some
// copy's whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/host/program_runner.h"
#include "tests/support/disk_faults.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kCopyLimitSeconds = 240;

// The copies a case started, each in a folder of its own; they end with
// the case at the latest.
struct Copies {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<ChildProcess> runs;
    // The next copy's folder.
    TempDir& new_dir() {
        dirs.push_back(std::make_unique<TempDir>());
        return *dirs.back();
    }
    // Starts a copy in the folder new_dir made last; its number.
    size_t start(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
        runs.push_back(start_program_as(program, *dirs.back(), "output.txt", args, env));
        return runs.size() - 1;
    }
    std::string output(size_t copy) const { return read_all(dirs[copy]->file("output.txt")); }
};

std::string demo_rom_line() { return std::string(TESSERA_DEMO_ROM) + "\n"; }

// Six copies started at once on a disk whose every sync takes 150 ms more,
// where keybinds.ini and rom.cfg are not made yet: each ends as a lone
// start does, and both files are whole.
TEST(SharedFolderProgram, CopiesStartedAtOnceOnASlowDiskAllEndWell) {
    TempDir folder;
    const std::string program = copy_program(folder.path);
    ASSERT_FALSE(program.empty());
    const std::string keybinds = folder.file("keybinds.ini"), rom_cfg = folder.file("rom.cfg");
    {
        TempDir lone;
        ChildProcess run = start_program_as(program, lone, "output.txt", rom_args(lone),
                                            with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}));
        ASSERT_EQ(run.wait(kCopyLimitSeconds), 0) << read_all(lone.file("output.txt"));
    }
    const std::string whole_keybinds = read_all(keybinds);
    ASSERT_NE(whole_keybinds.find("[player2]\na       = X\n"), std::string::npos) << whole_keybinds;
    const std::vector<std::string> env =
        with_disk_faults(with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2", "DISK_FAULT_SLOW_SYNC_MS=150"}));
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        remove(keybinds.c_str());
        remove(rom_cfg.c_str());
        Copies copies;
        for (int copy = 0; copy < 6; copy++) copies.start(program, rom_args(copies.new_dir()), env);
        for (size_t copy = 0; copy < copies.runs.size(); copy++)
            EXPECT_EQ(copies.runs[copy].wait(kCopyLimitSeconds), 0) << copies.output(copy);
        EXPECT_EQ(read_all(keybinds), whole_keybinds);
        EXPECT_EQ(read_all(rom_cfg), demo_rom_line());
        EXPECT_TRUE(temporaries_of(keybinds).empty());
        EXPECT_TRUE(temporaries_of(rom_cfg).empty());
    }
}

// Copies stopped just before their write of a file beside the program
// takes its name, each with its temporary written whole: the copies
// started meanwhile end as lone starts do, neither removing nor
// overwriting those writes, and each stopped copy, let go on, publishes
// its own whole file and ends with 0. Two such writes never make an empty
// file.
TEST(SharedFolderProgram, CopiesStoppedInTheirWritesHoldNobodyUpAndLoseNothing) {
    const struct {
        const char* what;
        const char* file;
        int stopped;
        int meanwhile;
        bool nfs_locks;  // flock carried out with fcntl locks, as on NFS and CIFS
    } cases[] = {
        {"one copy stopped in its write of rom.cfg", "rom.cfg", 1, 3, false},
        {"two copies stopped in their writes of rom.cfg", "rom.cfg", 2, 1, false},
        {"one copy stopped in its write of keybinds.ini", "keybinds.ini", 1, 2, false},
        {"one copy stopped in its write of rom.cfg, locks as on NFS", "rom.cfg", 1, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string program = copy_program(folder.path);
        ASSERT_FALSE(program.empty());
        const std::string file = folder.file(c.file), keybinds = folder.file("keybinds.ini");
        const bool rom_cfg = std::string(c.file) == "rom.cfg";
        Copies copies;
        const std::vector<std::string> locks = c.nfs_locks ? std::vector<std::string>{"DISK_FAULT_NFS_LOCKS=1"}
                                                           : std::vector<std::string>{};
        std::vector<std::string> lines;  // what each stopped copy's rom.cfg holds
        for (int i = 0; i < c.stopped; i++) {
            TempDir& dir = copies.new_dir();
            // The game under a name of this copy's: the rom.cfg it writes is its own.
            const std::string rom = dir.file(("game" + std::to_string(i) + ".sfc").c_str());
            write_all(rom, read_all(TESSERA_DEMO_ROM));
            const std::string stop = std::string("DISK_FAULT_STOP_BEFORE_RENAME_TO=/") + c.file;
            size_t copy = copies.start(program, {"--config", dir.file("config.ini"), "--no-launcher", rom},
                                       with_disk_faults(with(with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2", stop}), locks)));
            ASSERT_TRUE(copies.runs[copy].wait_stopped(kCopyLimitSeconds)) << copies.output(copy);
            lines.push_back(rom + "\n");
        }
        ASSERT_EQ(temporaries_of(file).size(), (size_t)c.stopped) << "each stopped write has a temporary of its own";
        for (int i = 0; i < c.meanwhile; i++)
            copies.start(program, rom_args(copies.new_dir()),
                         with_disk_faults(with(with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), locks)));
        for (size_t copy = c.stopped; copy < copies.runs.size(); copy++)
            EXPECT_EQ(copies.runs[copy].wait(kCopyLimitSeconds), 0) << copies.output(copy);
        EXPECT_EQ(temporaries_of(file).size(), (size_t)c.stopped) << "a stopped copy's write was taken";
        if (rom_cfg) {
            EXPECT_EQ(read_all(file), demo_rom_line());
        }
        const std::string whole_keybinds = read_all(keybinds);
        EXPECT_NE(whole_keybinds.find("[player2]\na       = X\n"), std::string::npos) << whole_keybinds;
        for (int i = 0; i < c.stopped; i++) {
            ASSERT_TRUE(copies.runs[i].signal(SIGCONT));
            EXPECT_EQ(copies.runs[i].wait(kCopyLimitSeconds), 0) << copies.output(i);
            if (rom_cfg) {
                EXPECT_EQ(read_all(file), lines[i]) << "the stopped copy's rom.cfg was not published";
            }
            EXPECT_EQ(read_all(keybinds), whole_keybinds);
        }
        EXPECT_TRUE(temporaries_of(file).empty());
    }
}

// A start's cleanup takes only what the program itself left: in each folder
// it sweeps (the program's, the working folder with --config, saves/ and a
// state linked out of it, screenshots/, a --framedump folder, the folder a
// linked keybinds.ini leads to) the player's files stay, whatever their
// names end in, and so do the last version's six-letter temporaries, which
// no name can tell from a player's word. The program's leftovers go, also
// where flock is carried out with fcntl locks (NFS, CIFS).
TEST(SharedFolderProgram, TheStartRemovesOnlyTheProgramsOwnLeftovers) {
    enum Folder { kProgram, kWorking, kSaves, kLinkedState, kScreenshots, kDump, kLinkedKeys };
    const struct {
        Folder folder;
        std::string name;
        bool removed;
    } files[] = {
        {kProgram, "keybinds.ini.backup.tmp", false},
        {kProgram, "rom.cfg.before.tmp", false},
        {kProgram, "rom.cfg.Ab12Cd.tmp", false},
        {kProgram, temporary_name_of("notes.txt"), false},
        {kProgram, "keybinds.ini.tmp", true},
        {kProgram, "rom.cfg.tmp", true},
        {kProgram, temporary_name_of("rom.cfg"), true},
        {kLinkedKeys, "input.conf.tmp", false},
        {kLinkedKeys, "input.conf.backup.tmp", false},
        {kLinkedKeys, "keys.ini.tmp", false},
        {kLinkedKeys, "keys.ini.Ab12Cd.tmp", false},
        {kLinkedKeys, temporary_name_of("keys.ini"), true},
        {kWorking, "config.ini.SAVEME.tmp", false},
        {kWorking, "notes.json.tmp", false},
        {kWorking, "notes.json.Ab12Cd.tmp", false},
        {kWorking, temporary_name_of("data.json"), false},
        {kWorking, "crash_report_x.json.tmp", false},
        {kWorking, "last_run_report.json.Q1w2E3.tmp", false},
        {kWorking, "config.ini.tmp", true},
        {kWorking, temporary_name_of("config.ini"), true},
        {kWorking, "last_run_report.json.tmp", true},
        {kWorking, temporary_name_of("last_run_report.json"), true},
        {kWorking, "crash_report_20260101_120000.json.tmp", true},
        {kWorking, temporary_name_of("crash_report_20260101_120000.json"), true},
        {kSaves, "notes.sav.tmp", false},
        {kSaves, "mine.thumb.tmp", false},
        {kSaves, "save1.sav.Ab12Cd.tmp", false},
        {kSaves, "save1.sav.before.tmp", false},
        {kSaves, temporary_name_of("backup.sav"), false},
        {kSaves, "save1.sav.tmp", true},
        {kSaves, temporary_name_of("save1.sav"), true},
        {kSaves, temporary_name_of("save3.sav.thumb"), true},
        {kSaves, "autosave.sav.tmp", true},
        {kSaves, temporary_name_of("game.sfc.0123abcd.save2.sav"), true},
        {kLinkedState, "slot.sav.tmp", false},
        {kLinkedState, temporary_name_of("other.sav"), false},
        {kLinkedState, temporary_name_of("slot.sav"), true},
        {kScreenshots, "holiday.bmp.tmp", false},
        {kScreenshots, "screenshot_2026.bmp.tmp", false},
        {kScreenshots, "screenshot_20260101_120000.bmp.Ab12Cd.tmp", false},
        {kScreenshots, temporary_name_of("screenshot_20260101_120000.bmp"), true},
        {kScreenshots, "screenshot_20260101_120000_2.bmp.tmp", true},
        {kDump, "frame.bin.tmp", false},
        {kDump, "frame_12.json.tmp", false},
        {kDump, "frame_000005.json.Ab12Cd.tmp", false},
        {kDump, temporary_name_of("frame_000005_wram.bin"), true},
        {kDump, "frame_000005.bmp.tmp", true},
    };
    for (bool nfs_locks : {false, true}) {
        SCOPED_TRACE(nfs_locks ? "locks as on NFS" : "locks");
        TempDir program_folder, working, linked_keys, linked_state;
        const std::string program = copy_program(program_folder.path);
        ASSERT_FALSE(program.empty());
        const std::string folders[] = {program_folder.path,     working.path, working.file("saves"),
                                       linked_state.path,       working.file("screenshots"),
                                       working.file("dumps"),   linked_keys.path};
        for (const char* made : {"saves", "screenshots", "dumps"}) ASSERT_TRUE(os_make_directory(working.file(made).c_str()));
        write_all(linked_keys.file("keys.ini"), "[player1]\n");
        ASSERT_EQ(symlink(linked_keys.file("keys.ini").c_str(), program_folder.file("keybinds.ini").c_str()), 0);
        ASSERT_EQ(symlink(linked_state.file("slot.sav").c_str(), working.file("saves/save4.sav").c_str()), 0);
        for (const auto& f : files) write_all(folders[f.folder] + "/" + f.name, "the player's");
        std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2", "TESSERA_FRAMEDUMP_END=0"});
        if (nfs_locks) env = with_disk_faults(with(env, {"DISK_FAULT_NFS_LOCKS=1"}));
        ChildProcess run = start_program_as(
            program, working, "output.txt",
            {"--config", working.file("config.ini"), "--no-launcher", "--framedump", working.file("dumps"),
             TESSERA_DEMO_ROM},
            env);
        EXPECT_EQ(run.wait(kCopyLimitSeconds), 0) << read_all(working.file("output.txt"));
        for (const auto& f : files) {
            const std::string path = folders[f.folder] + "/" + f.name;
            if (f.removed) {
                EXPECT_FALSE(os_file_exists(path.c_str())) << path << " stayed";
            } else {
                EXPECT_EQ(read_all(path), "the player's") << path << " was removed";
            }
        }
    }
}

// Two saves folders whose battery file and backup are links to one pair of
// files (a synced folder): one copy stopped in its save (just before its
// new file takes the battery file's name, or before its copy of the old
// file takes the backup's), another started meanwhile leaves that save in
// progress alone and saves its own; the stopped one, let go on, ends its
// save well too. Each file is a whole save, and no temporary stays.
TEST(SharedFolderProgram, TwoSavesFoldersOfOneBatteryFileNeverTakeEachOthersSave) {
    constexpr size_t kTitleSaveSize = 8192;
    const struct {
        const char* what;
        const char* stop;
        uint16_t last;  // the boot count the battery file ends with
    } cases[] = {
        {"stopped before its new file takes its name", "DISK_FAULT_STOP_BEFORE_RENAME_TO=/save.srm", 6},
        {"stopped before its backup takes its name", "DISK_FAULT_STOP_BEFORE_RENAME_TO=/save.srm.bak", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir synced;
        write_all(synced.file("save.srm"), battery_image(kTitleSaveSize, 5));
        write_all(synced.file("save.srm.bak"), battery_image(kTitleSaveSize, 4));
        Copies copies;
        for (int copy = 0; copy < 2; copy++) {
            TempDir& dir = copies.new_dir();
            ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
            for (const char* name : {"save.srm", "save.srm.bak"})
                ASSERT_EQ(symlink(synced.file(name).c_str(), dir.file(("saves/" + std::string(name)).c_str()).c_str()),
                          0);
            if (copy == 0) {
                copies.start(TESSERA_PROGRAM, rom_args(dir),
                             with_disk_faults(with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2", c.stop})));
                ASSERT_TRUE(copies.runs[0].wait_stopped(kCopyLimitSeconds)) << copies.output(0);
                ASSERT_FALSE(temporaries_in(synced.path).empty()) << "the stopped save has no temporary";
            } else {
                copies.start(TESSERA_PROGRAM, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}));
                EXPECT_EQ(copies.runs[1].wait(kCopyLimitSeconds), 0) << copies.output(1);
                EXPECT_EQ(copies.output(1).find("interrupted"), std::string::npos) << copies.output(1);
            }
        }
        ASSERT_TRUE(copies.runs[0].signal(SIGCONT));
        EXPECT_EQ(copies.runs[0].wait(kCopyLimitSeconds), 0) << copies.output(0);
        EXPECT_TRUE(read_all(synced.file("save.srm")) == battery_image(kTitleSaveSize, c.last))
            << "the battery file holds the save booted " << (int)(uint8_t)read_all(synced.file("save.srm"))[0]
            << " times";
        const std::string backup = read_all(synced.file("save.srm.bak"));
        EXPECT_TRUE(backup == battery_image(kTitleSaveSize, 5) || backup == battery_image(kTitleSaveSize, 6))
            << "the backup holds the save booted " << (int)(uint8_t)backup[0] << " times";
        EXPECT_TRUE(temporaries_in(synced.path).empty());
        for (size_t copy = 0; copy < 2; copy++) EXPECT_TRUE(temporaries_in(copies.dirs[copy]->file("saves")).empty());
    }
}

// A copy rewriting the config.ini it shares (--config) with other copies,
// for the volume key's change at its end, while the player edits the file
// and another copy makes its own rewrite: stopped just before its new file
// takes the name (Ctrl+Z), or waiting on a slow sync, where the file
// system trades two names in one step and where it cannot. Let go on, it
// sets its change in the file as the others left it: every edit is there,
// and each copy ends as a lone run does.
TEST(SharedFolderProgram, ACopyRewritingConfigIniKeepsTheEditsMadeMeanwhile) {
    const std::vector<std::string> slow = {"DISK_FAULT_SLOW_SYNC_MS=3000", "DISK_FAULT_SLOW_SYNC_OF=/config.ini."};
    const struct {
        const char* what;
        std::vector<std::string> faults;
        bool stopped;
    } cases[] = {
        {"stopped just before its rename", {"DISK_FAULT_STOP_BEFORE_RENAME_TO=/config.ini"}, true},
        {"waiting on a slow sync", slow, false},
        {"waiting on a slow sync where no two names trade places", with(slow, {"DISK_FAULT_NO_RENAME_FLAGS=1"}),
         false},
    };
    const std::string before = "[Sound]\nVolume = 100\n";
    // The player's edit, with a former default that the next start migrates.
    const std::string edited = before + "\n[Graphics]\nWindowScale = 2\n\n[GamepadMap]\nGamepadDeadzone = 10000\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir shared;
        const std::string program = copy_program(shared.path);
        ASSERT_FALSE(program.empty());
        const std::string config = shared.file("config.ini");
        write_all(config, before);
        const std::vector<std::string> args = {"--config", config, "--no-launcher", TESSERA_DEMO_ROM};
        Copies copies;
        copies.new_dir();
        // The volume demo lowers the volume at frame 5, as VolumeDown does.
        size_t rewriting = copies.start(
            program, args,
            with_disk_faults(with(kDummyDrivers, with({"TESSERA_RUN_FRAMES=20", "TESSERA_VOLUME_DEMO=5"}, c.faults))));
        if (c.stopped) {
            ASSERT_TRUE(copies.runs[rewriting].wait_stopped(kCopyLimitSeconds)) << copies.output(rewriting);
            // An edit in place, as some editors save.
            write_all(config, edited);
        } else {
            ASSERT_TRUE(wait_until([&] { return !temporaries_of(config).empty(); }, kCopyLimitSeconds))
                << copies.output(rewriting);
            // An edit saved whole under the name, as other editors save.
            write_all(config + ".edit", edited);
            ASSERT_EQ(rename((config + ".edit").c_str(), config.c_str()), 0);
        }
        copies.new_dir();
        size_t other = copies.start(program, args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}));
        EXPECT_EQ(copies.runs[other].wait(kCopyLimitSeconds), 0) << copies.output(other);
        if (c.stopped) {
            ASSERT_TRUE(copies.runs[rewriting].signal(SIGCONT));
        }
        EXPECT_EQ(copies.runs[rewriting].wait(kCopyLimitSeconds), 0) << copies.output(rewriting);
        EXPECT_EQ(read_all(config),
                  "[Sound]\nVolume = 95\n\n[Graphics]\nWindowScale = 2\n\n[GamepadMap]\nGamepadDeadzone = 3277\n");
        EXPECT_TRUE(temporaries_of(config).empty());
        for (size_t copy = 0; copy < copies.runs.size(); copy++)
            EXPECT_EQ(copies.output(copy).find("config file"), std::string::npos) << copies.output(copy);
    }
}

}  // namespace
