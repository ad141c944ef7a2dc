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
    } cases[] = {
        {"one copy stopped in its write of rom.cfg", "rom.cfg", 1, 3},
        {"two copies stopped in their writes of rom.cfg", "rom.cfg", 2, 1},
        {"one copy stopped in its write of keybinds.ini", "keybinds.ini", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string program = copy_program(folder.path);
        ASSERT_FALSE(program.empty());
        const std::string file = folder.file(c.file), keybinds = folder.file("keybinds.ini");
        const bool rom_cfg = std::string(c.file) == "rom.cfg";
        Copies copies;
        std::vector<std::string> lines;  // what each stopped copy's rom.cfg holds
        for (int i = 0; i < c.stopped; i++) {
            TempDir& dir = copies.new_dir();
            // The game under a name of this copy's: the rom.cfg it writes is its own.
            const std::string rom = dir.file(("game" + std::to_string(i) + ".sfc").c_str());
            write_all(rom, read_all(TESSERA_DEMO_ROM));
            const std::string stop = std::string("DISK_FAULT_STOP_BEFORE_RENAME_TO=/") + c.file;
            size_t copy = copies.start(program, {"--config", dir.file("config.ini"), "--no-launcher", rom},
                                       with_disk_faults(with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2", stop})));
            ASSERT_TRUE(copies.runs[copy].wait_stopped(kCopyLimitSeconds)) << copies.output(copy);
            lines.push_back(rom + "\n");
        }
        ASSERT_EQ(temporaries_of(file).size(), (size_t)c.stopped) << "each stopped write has a temporary of its own";
        for (int i = 0; i < c.meanwhile; i++)
            copies.start(program, rom_args(copies.new_dir()), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}));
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
