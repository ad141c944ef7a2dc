// Copies of the program that share its folder (keybinds.ini and rom.cfg
// beside it are every copy's) on a slow disk, and copies stopped in the
// middle of a write there (Ctrl+Z in a terminal): none waits for another,
// none takes another's write in progress, and each file is always some
// copy's whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/program_runner.h"
#include "tests/support/disk_faults.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

constexpr int kCopyLimitSeconds = 240;

// The copies a case started, each in a folder of its own; any still there
// when the case ends is killed, a stopped one too.
struct Copies {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<pid_t> running;
    Copies() = default;
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;
    ~Copies() {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    TempDir& new_dir() {
        dirs.push_back(std::make_unique<TempDir>());
        return *dirs.back();
    }
    pid_t start(const std::string& program, const TempDir& dir, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
        pid_t pid = start_program_as(program, dir, "output.txt", args, env);
        if (pid > 0) running.push_back(pid);
        return pid;
    }
    void forget(pid_t pid) { running.erase(std::remove(running.begin(), running.end(), pid), running.end()); }
    int wait(pid_t pid) {
        int code = wait_program(pid, kCopyLimitSeconds);
        forget(pid);
        return code;
    }
    // Whether the copy comes to stop itself.
    bool wait_stopped(pid_t pid) {
        int status = 0;
        bool changed = wait_until([&] { return waitpid(pid, &status, WNOHANG | WUNTRACED) == pid; }, kCopyLimitSeconds);
        if (changed && !WIFSTOPPED(status)) forget(pid);  // it ended instead
        return changed && WIFSTOPPED(status);
    }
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
        ASSERT_EQ(wait_program(start_program_as(program, lone, "output.txt", rom_args(lone),
                                                with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"})),
                               kCopyLimitSeconds),
                  0)
            << read_all(lone.file("output.txt"));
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
        std::vector<pid_t> pids;
        for (int copy = 0; copy < 6; copy++) {
            TempDir& dir = copies.new_dir();
            pids.push_back(copies.start(program, dir, rom_args(dir), env));
        }
        for (size_t copy = 0; copy < pids.size(); copy++)
            EXPECT_EQ(copies.wait(pids[copy]), 0) << read_all(copies.dirs[copy]->file("output.txt"));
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
        std::vector<pid_t> stopped;
        std::vector<std::string> lines;  // what each stopped copy's rom.cfg holds
        for (int i = 0; i < c.stopped; i++) {
            TempDir& dir = copies.new_dir();
            // The game under a name of this copy's: the rom.cfg it writes is its own.
            const std::string rom = dir.file(("game" + std::to_string(i) + ".sfc").c_str());
            write_all(rom, read_all(TESSERA_DEMO_ROM));
            pid_t pid = copies.start(program, dir, {"--config", dir.file("config.ini"), "--no-launcher", rom},
                                     with_disk_faults(with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2",
                                                                           std::string("DISK_FAULT_STOP_BEFORE_RENAME_TO=/") +
                                                                               c.file})));
            ASSERT_TRUE(copies.wait_stopped(pid)) << read_all(dir.file("output.txt"));
            stopped.push_back(pid);
            lines.push_back(rom + "\n");
        }
        ASSERT_EQ(temporaries_of(file).size(), (size_t)c.stopped) << "each stopped write has a temporary of its own";
        std::vector<pid_t> meanwhile;
        for (int i = 0; i < c.meanwhile; i++) {
            TempDir& dir = copies.new_dir();
            meanwhile.push_back(copies.start(program, dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"})));
        }
        for (int i = 0; i < c.meanwhile; i++)
            EXPECT_EQ(copies.wait(meanwhile[i]), 0) << read_all(copies.dirs[c.stopped + i]->file("output.txt"));
        EXPECT_EQ(temporaries_of(file).size(), (size_t)c.stopped) << "a stopped copy's write was taken";
        if (rom_cfg) {
            EXPECT_EQ(read_all(file), demo_rom_line());
        }
        const std::string whole_keybinds = read_all(keybinds);
        EXPECT_NE(whole_keybinds.find("[player2]\na       = X\n"), std::string::npos) << whole_keybinds;
        for (int i = 0; i < c.stopped; i++) {
            ASSERT_EQ(kill(stopped[i], SIGCONT), 0);
            EXPECT_EQ(copies.wait(stopped[i]), 0) << read_all(copies.dirs[i]->file("output.txt"));
            if (rom_cfg) {
                EXPECT_EQ(read_all(file), lines[i]) << "the stopped copy's rom.cfg was not published";
            }
            EXPECT_EQ(read_all(keybinds), whole_keybinds);
        }
        EXPECT_TRUE(temporaries_of(file).empty());
    }
}

}  // namespace
