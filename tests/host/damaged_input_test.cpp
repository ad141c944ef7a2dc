// Damaged inputs through the real program: each run ends within a time
// limit with its exit code and a clear message, and the title's battery
// file and its backup come through as they were, or, where the game ran
// on, one generation further with the old file as the backup. And a kill
// in the middle of a battery write leaves the old or the new file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLimitSeconds = 60;
constexpr size_t kTitleSaveSize = 8192;

// A battery image as the demo game keeps it: its boot counter, its
// signature "LD", and a pattern that shows any byte moved or lost.
std::string battery_image(size_t size, uint16_t counter) {
    std::string s(size, '\0');
    for (size_t i = 4; i < size; i++) s[i] = (char)(i * 13 + 7);
    s[0] = (char)(counter & 0xFF);
    s[1] = (char)(counter >> 8);
    s[2] = 0x4C;
    s[3] = 0x44;
    return s;
}

// The demo ROM with its save-RAM size byte replaced: a ROM that is not the
// title's own dump.
std::string demo_rom_with_ram_byte(uint8_t code) {
    std::string rom = read_all(TESSERA_DEMO_ROM);
    rom[0x7FD8] = (char)code;
    return rom;
}

std::string random_bytes(size_t size) {
    std::string s(size, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < size; i++) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        s[i] = (char)(x >> 24);
    }
    return s;
}

bool is_kind(const std::string& path, mode_t kind) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

enum class TitleSave {
    kUntouched,  // save.srm and its .bak exactly as before
    kAdvanced,   // the game ran on: one generation further, the old file as .bak
    kKeptAside,  // the damaged save.srm kept as save.srm.wrong-size, .bak as before
    kLeftAlone,  // save.srm is no regular file: it stays what it was, .bak as before
};

struct Case {
    const char* what;
    std::function<void(const TempDir&)> damage;
    std::string rom;  // in the test folder; empty for the demo ROM
    int code;
    std::string text;
    TitleSave save;
    const char* other_save = nullptr;  // the battery file of another ROM
    size_t other_size = 0;
};

void put(const TempDir& dir, const char* name, const std::string& bytes) { write_all(dir.file(name), bytes); }

std::vector<Case> damaged_inputs() {
    const std::string pads = "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, "
                             "X, L1, R1\nTurbo = Back+L2\n";
    std::string repeated;
    for (int i = 0; i < 86; i++) repeated += "Controls = A, B, X, Y, Back, Start, L1, R1, L2, R2, L3, R3\n";
    return {
        {"empty ROM", [](const TempDir& d) { put(d, "empty.sfc", ""); }, "empty.sfc", 1, "This file is empty.",
         TitleSave::kUntouched},
        {"one-byte ROM", [](const TempDir& d) { put(d, "one.sfc", std::string(1, '\0')); }, "one.sfc", 1,
         "ROM too small (1 bytes", TitleSave::kUntouched},
        {"32 KiB of zeros", [](const TempDir& d) { put(d, "zeros.sfc", std::string(32768, '\0')); }, "zeros.sfc", 0,
         "continuing anyway with an unverified ROM", TitleSave::kUntouched},
        {"16 MiB of noise", [](const TempDir& d) { put(d, "noise.sfc", random_bytes(16 << 20)); }, "noise.sfc", 0,
         "continuing anyway with an unverified ROM", TitleSave::kUntouched},
        {"save-RAM byte $0F", [](const TempDir& d) { put(d, "ram0f.sfc", demo_rom_with_ram_byte(0x0F)); },
         "ram0f.sfc", 0, "header byte $7FD8 = $0F asks for 32768 KiB of save RAM; using 512 KiB",
         TitleSave::kUntouched, "saves/ram0f.sfc.srm", 512 << 10},
        {"save-RAM byte $14", [](const TempDir& d) { put(d, "ram14.sfc", demo_rom_with_ram_byte(0x14)); },
         "ram14.sfc", 0, "header byte $7FD8 = $14 asks for 1048576 KiB of save RAM; using 512 KiB",
         TitleSave::kUntouched, "saves/ram14.sfc.srm", 512 << 10},
        {"save-RAM byte $15", [](const TempDir& d) { put(d, "ram15.sfc", demo_rom_with_ram_byte(0x15)); },
         "ram15.sfc", 0, "header byte $7FD8 = $15 asks for 2097152 KiB of save RAM; using 512 KiB",
         TitleSave::kUntouched, "saves/ram15.sfc.srm", 512 << 10},
        {"ROM is a folder", [](const TempDir& d) { ASSERT_TRUE(os_make_directory(d.file("folder.sfc").c_str())); },
         "folder.sfc", 1, "not a regular file", TitleSave::kUntouched},
        {"ROM is a pipe", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("pipe.sfc").c_str(), 0600), 0); },
         "pipe.sfc", 1, "not a regular file", TitleSave::kUntouched},
        {"truncated save.srm", [](const TempDir& d) { put(d, "saves/save.srm", battery_image(100, 5)); }, "", 0,
         "holds 100 bytes, not the 8192 of this cartridge's save RAM", TitleSave::kKeptAside},
        {"oversized save.srm", [](const TempDir& d) { put(d, "saves/save.srm", battery_image(65536, 5)); }, "", 0,
         "holds 65536 bytes, not the 8192 of this cartridge's save RAM", TitleSave::kKeptAside},
        {"save.srm is a pipe",
         [](const TempDir& d) {
             remove(d.file("saves/save.srm").c_str());
             ASSERT_EQ(mkfifo(d.file("saves/save.srm").c_str(), 0600), 0);
         },
         "", 0, "battery RAM not saved: not a regular file: saves/save.srm", TitleSave::kLeftAlone},
        {"save.srm is a folder",
         [](const TempDir& d) {
             remove(d.file("saves/save.srm").c_str());
             ASSERT_TRUE(os_make_directory(d.file("saves/save.srm").c_str()));
         },
         "", 0, "battery RAM not saved: not a regular file: saves/save.srm", TitleSave::kLeftAlone},
        {"config.ini is a pipe", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("config.ini").c_str(), 0600), 0); },
         "", 0, "not a regular file: ", TitleSave::kAdvanced},
        {"include loop with pad rows",
         [=](const TempDir& d) {
             put(d, "config.ini", pads + "[GamepadMap]\n" + repeated + "!include config.ini\n!include other.ini\n");
             put(d, "other.ini", pads + "!include config.ini\n");
         },
         "", 0, "include loop: ", TitleSave::kAdvanced},
        {"1 MiB line",
         [](const TempDir& d) { put(d, "config.ini", "[KeyMap]\nReset = " + std::string(1000000, 'q') + "\n"); },
         "", 0, "Unknown key: 'qqqq", TitleSave::kAdvanced},
        {"100 MiB config.ini",
         [](const TempDir& d) { put(d, "config.ini", "[KeyMap]\nReset = " + std::string(100 << 20, 'q') + "\n"); },
         "", 0, "config.ini is too large (104857618 bytes; at most 1048576)", TitleSave::kAdvanced},
    };
}

TEST(DamagedInput, EachEndsClearlyAndCostsNoSave) {
    const std::string save = battery_image(kTitleSaveSize, 5), backup = battery_image(kTitleSaveSize, 4);
    for (const Case& c : damaged_inputs()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
        put(dir, "saves/save.srm", save);
        put(dir, "saves/save.srm.bak", backup);
        c.damage(dir);
        std::string damaged_save = read_all(dir.file("saves/save.srm"));
        std::string rom = c.rom.empty() ? std::string(TESSERA_DEMO_ROM) : dir.file(c.rom.c_str());
        std::string output;
        int code = run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", rom},
                               with(kDummyDrivers, {"TESSERA_RUN_FRAMES=5"}), &output, kLimitSeconds);
        ASSERT_NE(code, kProgramTimedOut) << "no end within " << kLimitSeconds << " s\n" << output.substr(0, 4000);
        EXPECT_EQ(code, c.code) << output.substr(0, 4000);
        EXPECT_NE(output.find(c.text), std::string::npos) << output.substr(0, 4000);
        if (c.code != 0) {
            EXPECT_NE(output.find(rom), std::string::npos) << "the message names the path";
        }

        std::string now = read_all(dir.file("saves/save.srm"));
        std::string now_backup = read_all(dir.file("saves/save.srm.bak"));
        switch (c.save) {
        case TitleSave::kUntouched:
            EXPECT_EQ(now, save);
            EXPECT_EQ(now_backup, backup);
            break;
        case TitleSave::kAdvanced:
            EXPECT_EQ(now, battery_image(kTitleSaveSize, 6));
            EXPECT_EQ(now_backup, save);
            break;
        case TitleSave::kKeptAside:
            EXPECT_EQ(read_all(dir.file("saves/save.srm.wrong-size")), damaged_save);
            EXPECT_EQ(now.size(), kTitleSaveSize);
            EXPECT_EQ(now_backup, backup);
            break;
        case TitleSave::kLeftAlone:
            EXPECT_TRUE(is_kind(dir.file("saves/save.srm"), S_IFIFO) || is_kind(dir.file("saves/save.srm"), S_IFDIR));
            EXPECT_EQ(now_backup, backup);
            break;
        }
        if (c.other_save) {
            EXPECT_EQ(read_all(dir.file(c.other_save)).size(), c.other_size);
        }
        EXPECT_FALSE(os_file_exists(dir.file("saves/save.srm.tmp").c_str()));
    }
}

// Kills the program once either temporary of the battery write shows,
// after a delay of 0 to 9 ms that moves with the round, so that kills land
// in every step of the write and some writes finish.
TEST(DamagedInput, KillDuringTheBatteryWriteLeavesTheOldOrTheNewFile) {
    TempDir dir;
    ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
    put(dir, "big.sfc", demo_rom_with_ram_byte(0x0F));
    const std::string file = dir.file("saves/big.sfc.srm");
    const std::string temporaries[] = {file + ".tmp", file + ".bak.tmp"};
    const size_t size = 512 << 10;
    uint16_t counter = 0;
    put(dir, "saves/big.sfc.srm", battery_image(size, counter));
    const std::vector<std::string> args = {"--config", dir.file("config.ini"), "--no-launcher", dir.file("big.sfc")};
    const std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"});
    int cut_short = 0;
    bool stale_left = false;
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        remove(dir.file("output.txt").c_str());  // the last round's end is no sign of this one's
        pid_t pid = start_program(dir, args, env);
        int status = 0;
        bool ended = false, killed = false, shutting_down = false;
        for (uint64_t start = os_monotonic_ms(); !ended && os_monotonic_ms() - start < kLimitSeconds * 1000u;) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            // What an earlier kill left is only cleared at start-up: look
            // for the temporaries once the run is ending.
            if (!shutting_down) {
                shutting_down = read_all(dir.file("output.txt")).find("exit: RUN_FRAMES reached") != std::string::npos;
                continue;
            }
            if (os_file_exists(temporaries[0].c_str()) || os_file_exists(temporaries[1].c_str())) {
                usleep((useconds_t)(round % 10) * 1000);
                kill(pid, SIGKILL);
                ended = waitpid(pid, &status, 0) == pid;
                killed = WIFSIGNALED(status);
            }
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "no end within " << kLimitSeconds << " s";
        }
        std::string output = read_all(dir.file("output.txt"));
        if (stale_left) {
            EXPECT_NE(output.find("left by an interrupted save"), std::string::npos) << output.substr(0, 4000);
        }
        std::string now = read_all(file);
        if (now == battery_image(size, (uint16_t)(counter + 1))) {
            counter++;
        } else {
            EXPECT_EQ(now, battery_image(size, counter)) << "neither the old nor the new file";
        }
        std::string backup = read_all(dir.file("saves/big.sfc.srm.bak"));
        if (!backup.empty()) {
            EXPECT_EQ(backup.size(), size) << "a partial backup";
        }
        stale_left = os_is_regular_file(temporaries[0].c_str()) || os_is_regular_file(temporaries[1].c_str());
        if (killed && stale_left) cut_short++;
    }
    // The start after the last kill clears what the kill left.
    std::string output;
    ASSERT_EQ(run_program(dir, args, env, &output, kLimitSeconds), 0) << output.substr(0, 4000);
    EXPECT_FALSE(os_file_exists(temporaries[0].c_str()));
    EXPECT_FALSE(os_file_exists(temporaries[1].c_str()));
    EXPECT_EQ(read_all(file), battery_image(size, (uint16_t)(counter + 1)));
    EXPECT_GT(cut_short, 0) << "no kill landed inside a write";
}

// Started, waits for the main loop, then sends the signal: the run ends as
// the player's quit does, with the battery saved and the run report written.
TEST(HardConditions, HangUpAndQuitSignalsEndTheRunCleanly) {
    for (int signal_number : {SIGHUP, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal_number));
        TempDir dir;
        ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
        const std::string save = battery_image(kTitleSaveSize, 5);
        put(dir, "saves/save.srm", save);
        pid_t pid = start_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=100000000"}));
        bool running = false;
        for (uint64_t start = os_monotonic_ms(); !running && os_monotonic_ms() - start < kLimitSeconds * 1000u;) {
            running = read_all(dir.file("output.txt")).find("entering main loop") != std::string::npos;
            if (!running) usleep(20000);
        }
        ASSERT_TRUE(running) << read_all(dir.file("output.txt")).substr(0, 4000);
        kill(pid, signal_number);
        int code = wait_program(pid, kLimitSeconds);
        std::string output = read_all(dir.file("output.txt"));
        EXPECT_EQ(code, 0) << output.substr(0, 4000);
        EXPECT_NE(output.find("exit: SDL_QUIT event"), std::string::npos) << output.substr(0, 4000);
        EXPECT_EQ(read_all(dir.file("saves/save.srm")), battery_image(kTitleSaveSize, 6));
        EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), save);
        EXPECT_NE(read_all(dir.file("last_run_report.json")).find("\"reason\": \"atexit\""), std::string::npos);
    }
}

}  // namespace
