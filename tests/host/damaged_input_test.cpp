// Damaged inputs through the real program: each run ends within a time
// limit with its exit code and a clear message, and the title's battery
// file and its backup come through as they were, or, where the game ran
// on, one generation further with the old file as the backup. And a kill
// in the middle of a battery write leaves the old or the new file whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "runtime/machine/snes.h"
#include "tests/host/program_runner.h"
#include "tests/support/disk_faults.h"
#include "tests/support/file_faults.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLimitSeconds = 60;
constexpr size_t kTitleSaveSize = 8192;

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
    kFromBackup, // as kKeptAside, the game going on from the whole .bak
    kLeftAlone,  // save.srm is no regular file: it stays what it was, .bak as before
};

struct Case {
    const char* what;
    std::function<void(const TempDir&)> damage;
    std::string rom;  // in the test folder; empty for the demo ROM
    int code;
    std::string text;
    TitleSave save;
    std::string other_save = {};  // the battery file of another ROM
    size_t other_size = 0;
};

void put(const TempDir& dir, const char* name, const std::string& bytes) { write_all(dir.file(name), bytes); }

// Another ROM's battery file: its file name and the start of its SHA-256.
std::string other_battery(const std::string& rom_name, const std::string& rom) {
    uint8_t digest[32];
    sha256_digest(rom.data(), rom.size(), digest);
    char hex[65];
    hex_lower(digest, 32, hex);
    return "saves/" + rom_name + "." + std::string(hex, 8) + ".srm";
}

std::vector<Case> damaged_inputs() {
    const std::string pads = "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, "
                             "X, L1, R1\nTurbo = Back+L2\n";
    std::string repeated;
    for (int i = 0; i < 86; i++) repeated += "Controls = A, B, X, Y, Back, Start, L1, R1, L2, R2, L3, R3\n";
    return {
        // A named file that is no ROM to play: no acceptable ROM (status 1).
        {"empty ROM", [](const TempDir& d) { put(d, "empty.sfc", ""); }, "empty.sfc", 1, "empty.sfc: the file is empty",
         TitleSave::kUntouched},
        {"one-byte ROM", [](const TempDir& d) { put(d, "one.sfc", std::string(1, '\0')); }, "one.sfc", 1,
         "one.sfc: ROM too small (1 bytes", TitleSave::kUntouched},
        {"32 KiB of zeros", [](const TempDir& d) { put(d, "zeros.sfc", std::string(32768, '\0')); }, "zeros.sfc", 1,
         "zeros.sfc: it has no Super Nintendo ROM header", TitleSave::kUntouched},
        {"16 MiB of noise", [](const TempDir& d) { put(d, "noise.sfc", random_bytes(16 << 20)); }, "noise.sfc", 0,
         "continuing anyway with an unverified ROM", TitleSave::kUntouched},
        {"save-RAM byte $0F", [](const TempDir& d) { put(d, "ram0f.sfc", demo_rom_with_ram_byte(0x0F)); },
         "ram0f.sfc", 0, "header byte $7FD8 = $0F asks for 32768 KiB of save RAM; using 512 KiB",
         TitleSave::kUntouched, other_battery("ram0f.sfc", demo_rom_with_ram_byte(0x0F)), 512 << 10},
        {"save-RAM byte $14", [](const TempDir& d) { put(d, "ram14.sfc", demo_rom_with_ram_byte(0x14)); },
         "ram14.sfc", 0, "header byte $7FD8 = $14 asks for 1048576 KiB of save RAM; using 512 KiB",
         TitleSave::kUntouched, other_battery("ram14.sfc", demo_rom_with_ram_byte(0x14)), 512 << 10},
        {"save-RAM byte $15", [](const TempDir& d) { put(d, "ram15.sfc", demo_rom_with_ram_byte(0x15)); },
         "ram15.sfc", 0, "header byte $7FD8 = $15 asks for 2097152 KiB of save RAM; using 512 KiB",
         TitleSave::kUntouched, other_battery("ram15.sfc", demo_rom_with_ram_byte(0x15)), 512 << 10},
        {"ROM is a folder", [](const TempDir& d) { ASSERT_TRUE(os_make_directory(d.file("folder.sfc").c_str())); },
         "folder.sfc", 1, "folder.sfc: it is a folder, not a file", TitleSave::kUntouched},
        {"ROM is a pipe", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("pipe.sfc").c_str(), 0600), 0); },
         "pipe.sfc", 1, "pipe.sfc: it is not a regular file", TitleSave::kUntouched},
        {"truncated save.srm", [](const TempDir& d) { put(d, "saves/save.srm", battery_image(100, 5)); }, "", 0,
         "saves/save.srm holds 100 bytes, not the 8192 of this cartridge's save RAM: loading saves/save.srm.bak "
         "instead; the damaged file will be kept as saves/save.srm.wrong-size",
         TitleSave::kFromBackup},
        {"oversized save.srm", [](const TempDir& d) { put(d, "saves/save.srm", battery_image(65536, 5)); }, "", 0,
         "holds 65536 bytes, not the 8192 of this cartridge's save RAM: loading saves/save.srm.bak instead",
         TitleSave::kFromBackup},
        {"empty save.srm", [](const TempDir& d) { put(d, "saves/save.srm", ""); }, "", 0,
         "holds 0 bytes, not the 8192 of this cartridge's save RAM: loading saves/save.srm.bak instead",
         TitleSave::kFromBackup},
        {"truncated save.srm and backup",
         [](const TempDir& d) {
             put(d, "saves/save.srm", battery_image(100, 5));
             put(d, "saves/save.srm.bak", battery_image(200, 4));
         },
         "", 0, "holds 100 bytes, not the 8192 of this cartridge's save RAM: loaded what fits; the file will be kept",
         TitleSave::kKeptAside},
        {"save.srm is a pipe",
         [](const TempDir& d) {
             remove(d.file("saves/save.srm").c_str());
             ASSERT_EQ(mkfifo(d.file("saves/save.srm").c_str(), 0600), 0);
         },
         "", 1, "battery RAM not saved: not a regular file: saves/save.srm", TitleSave::kLeftAlone},
        {"save.srm is a folder",
         [](const TempDir& d) {
             remove(d.file("saves/save.srm").c_str());
             ASSERT_TRUE(os_make_directory(d.file("saves/save.srm").c_str()));
         },
         "", 1, "battery RAM not saved: not a regular file: saves/save.srm", TitleSave::kLeftAlone},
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
        std::string damaged_backup = read_all(dir.file("saves/save.srm.bak"));
        std::string rom = c.rom.empty() ? std::string(TESSERA_DEMO_ROM) : dir.file(c.rom.c_str());
        std::string output;
        int code = run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", rom},
                               with(kDummyDrivers, {"TESSERA_RUN_FRAMES=5"}), &output, kLimitSeconds);
        ASSERT_NE(code, kChildTimedOut) << "no end within " << kLimitSeconds << " s\n" << output.substr(0, 4000);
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
            EXPECT_EQ(now_backup, damaged_backup);
            break;
        case TitleSave::kFromBackup:
            EXPECT_EQ(read_all(dir.file("saves/save.srm.wrong-size")), damaged_save);
            EXPECT_EQ(now, battery_image(kTitleSaveSize, 5)) << "the game did not go on from the backup";
            EXPECT_EQ(now_backup, backup);
            break;
        case TitleSave::kLeftAlone:
            EXPECT_TRUE(is_kind(dir.file("saves/save.srm"), S_IFIFO) || is_kind(dir.file("saves/save.srm"), S_IFDIR));
            EXPECT_EQ(now_backup, backup);
            break;
        }
        if (!c.other_save.empty()) {
            EXPECT_EQ(read_all(dir.file(c.other_save.c_str())).size(), c.other_size);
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
    const std::string battery = other_battery("big.sfc", demo_rom_with_ram_byte(0x0F));
    const std::string file = dir.file(battery.c_str());
    const std::string name = file.substr(file.rfind('/') + 1);
    // The save's temporaries there now: its new file's and its backup's copy.
    auto temporaries = [&](bool* fresh, bool* copy) {
        std::vector<std::string> names;
        os_list_directory(dir.file("saves").c_str(), &names);
        *fresh = *copy = false;
        for (const std::string& entry : names) {
            *fresh |= os_is_temporary_of(entry, name, nullptr);
            *copy |= os_is_temporary_of(entry, name + ".bak", nullptr);
        }
        return *fresh || *copy;
    };
    const size_t size = 512 << 10;
    uint16_t counter = 0;
    put(dir, battery.c_str(), battery_image(size, counter));
    const std::vector<std::string> args = {"--config", dir.file("config.ini"), "--no-launcher", dir.file("big.sfc")};
    const std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"});
    int cut_short = 0;
    bool new_file_left = false, backup_copy_left = false;  // what the last round's kill left
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        remove(dir.file("output.txt").c_str());  // the last round's end is no sign of this one's
        ChildProcess run = start_program(dir, args, env);
        bool ended = false, killed = false, shutting_down = false;
        for (uint64_t start = os_monotonic_ms(); !ended && os_monotonic_ms() - start < kLimitSeconds * 1000u;) {
            if (!run.running()) {
                ended = true;
                break;
            }
            // What an earlier kill left is only cleared at start-up: look
            // for the temporaries once the run is ending.
            if (!shutting_down) {
                shutting_down = read_all(dir.file("output.txt")).find("exit: RUN_FRAMES reached") != std::string::npos;
                continue;
            }
            bool fresh, copy;
            if (temporaries(&fresh, &copy)) {
                usleep((useconds_t)(round % 10) * 1000);
                run.signal(SIGKILL);
                killed = run.wait() == 128 + SIGKILL;
                ended = true;
            }
        }
        if (!ended) FAIL() << "no end within " << kLimitSeconds << " s";
        std::string output = read_all(dir.file("output.txt"));
        // Cut short before the new file took its name, the start removes the
        // temporaries; after it, the copy of the old file becomes the backup.
        if (new_file_left) {
            EXPECT_NE(output.find("left by an interrupted save"), std::string::npos) << output.substr(0, 4000);
        } else if (backup_copy_left) {
            EXPECT_NE(output.find(".bak now holds the save before the last one"), std::string::npos)
                << output.substr(0, 4000);
        }
        std::string now = read_all(file);
        if (now == battery_image(size, (uint16_t)(counter + 1))) {
            counter++;
        } else {
            EXPECT_EQ(now, battery_image(size, counter)) << "neither the old nor the new file";
        }
        std::string backup = read_all(file + ".bak");
        if (!backup.empty()) {
            EXPECT_EQ(backup.size(), size) << "a partial backup";
        }
        if (temporaries(&new_file_left, &backup_copy_left) && killed) cut_short++;
    }
    // The start after the last kill clears what the kill left.
    std::string output;
    ASSERT_EQ(run_program(dir, args, env, &output, kLimitSeconds), 0) << output.substr(0, 4000);
    bool fresh, copy;
    EXPECT_FALSE(temporaries(&fresh, &copy));
    EXPECT_EQ(read_all(file), battery_image(size, (uint16_t)(counter + 1)));
    EXPECT_GT(cut_short, 0) << "no kill landed inside a write";
}

// ---- Hard conditions ----

// A sparse file: any size, no disk.
void put_sparse(const TempDir& dir, const char* name, uint64_t size) {
    put(dir, name, "");
    ASSERT_EQ(truncate(dir.file(name).c_str(), (off_t)size), 0);
}

// What a file is, for the before-and-after check: its bytes, or for a file
// too large to read its size and the space it takes on the disk.
std::string fingerprint(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "<none>";
    if (S_ISREG(st.st_mode) && st.st_size > (64 << 20))
        return "sparse " + std::to_string((long long)st.st_size) + " in " + std::to_string((long long)st.st_blocks);
    return read_all(path);
}

// A save state of a version this program does not read yet.
std::string newer_state() {
    std::string s = "SLTR";
    const uint32_t version = kStateVersionCurrent + 1;
    for (int i = 0; i < 4; i++) s += (char)(version >> (8 * i) & 0xFF);
    return s + random_bytes(300000);
}

struct HardCase {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::vector<std::string> args;  // before the ROM; "@" is the test folder
    std::vector<std::string> env;
    int code;
    std::vector<std::string> texts;    // "@" is the test folder
    std::vector<const char*> same;     // files that must come through unchanged
    std::vector<std::string> gone;     // files that must be removed
    bool own_program = false;          // a copy of the program in the folder (keybinds.ini lies beside it)
};

std::vector<HardCase> hard_cases() {
    const std::string huge = "68719476736";
    return {
        {"64 GiB and 3 GiB thumbnails in the state menu",
         [](const TempDir& d) {
             put_sparse(d, "saves/save0.sav.thumb", 64ull << 30);
             put_sparse(d, "saves/save1.sav.thumb", 3ull << 30);
         },
         {}, {"TESSERA_OVERLAY_SELFTEST=3"}, 0,
         {"thumbnail not shown: saves/save0.sav.thumb is too large (" + huge + " bytes; at most 57356)",
          "thumbnail not shown: saves/save1.sav.thumb is too large (3221225472 bytes; at most 57356)"},
         {"saves/save0.sav.thumb", "saves/save1.sav.thumb"}, {}},
        // Refused as a bad argument: the game never runs without it.
        {"a 64 GiB script", [](const TempDir& d) { put_sparse(d, "huge.script", 64ull << 30); },
         {"--script", "@/huge.script"}, {}, 2,
         {"--script: @/huge.script is too large (" + huge + " bytes; at most 16777216)"},
         {"huge.script"}, {}},
        {"a 64 GiB config.ini", [](const TempDir& d) { put_sparse(d, "config.ini", 64ull << 30); }, {}, {}, 0,
         {"@/config.ini is too large (" + huge + " bytes; at most 1048576)"}, {"config.ini"}, {}},
        {"a 64 GiB included file",
         [](const TempDir& d) {
             put(d, "config.ini", "!include big.ini\n[General]\nAutosave = 0\n");
             put_sparse(d, "big.ini", 64ull << 30);
         },
         {}, {}, 0, {"Warning: Unable to read @/big.ini"}, {"config.ini", "big.ini"}, {}},
        {"a 64 GiB keybinds.ini", [](const TempDir& d) { put_sparse(d, "keybinds.ini", 64ull << 30); }, {}, {}, 0,
         {"[Keybinds] @/keybinds.ini is too large (" + huge + " bytes; at most 1048576); using the default keys"},
         {"keybinds.ini"}, {}, true},
        {"a 64 GiB ROM", [](const TempDir& d) { put_sparse(d, "huge.sfc", 64ull << 30); }, {"@/huge.sfc"}, {}, 1,
         {"huge.sfc: ROM too large (65536 MiB"}, {"huge.sfc"}, {}},
        {"Autosave over a slot of a newer version",
         [](const TempDir& d) {
             put(d, "config.ini", "[General]\nAutosave = 1\n");
             put(d, "saves/autosave.sav", newer_state());
         },
         {}, {}, 0,
         {"state refused: version " + std::to_string(kStateVersionCurrent + 1),
          "kept saves/autosave.sav as saves/autosave.sav.refused"},
         {},
         {}},
        {"temporaries left by interrupted writes",
         [](const TempDir& d) {
             put(d, "config.ini.tmp", "[General]\nhalf");
             put(d, "saves/save2.sav.tmp", "half a state");
             put(d, ("saves/" + temporary_name_of("save2.sav")).c_str(), "half a state");
             put(d, "saves/save2.sav.thumb.tmp", "half a picture");
             put(d, temporary_name_of("last_run_report.json").c_str(), "{\"reason\": ");
             ASSERT_TRUE(os_make_directories(d.file("mods/preloaded/packages/.staging-12/music").c_str()));
             ASSERT_TRUE(os_make_directory(d.file("screenshots").c_str()));
             put(d, "mods/preloaded/packages/.staging-12/music/track-1.pcm", "half a package");
             put(d, "mods/preloaded/state.toml.tmp", "format_version = 1\n[[fea");
             put(d, "screenshots/screenshot_20260101_120000.bmp.tmp", "BM half a picture");
         },
         {}, {}, 0,
         {"removed @/config.ini.tmp, left by an interrupted write",
          "removed " + temporary_name_of("last_run_report.json") + ", left by an interrupted write",
          "removed saves/save2.sav.tmp, left by an interrupted save",
          "removed saves/" + temporary_name_of("save2.sav") + ", left by an interrupted save",
          "removed saves/save2.sav.thumb.tmp, left by an interrupted save",
          "removed mods/preloaded/state.toml.tmp, left by an interrupted write",
          "removed screenshots/screenshot_20260101_120000.bmp.tmp, left by an interrupted screenshot",
          "mods: removed mods/preloaded/packages/.staging-12, left by an interrupted install"},
         {},
         {"config.ini.tmp", "saves/save2.sav.tmp", "saves/" + temporary_name_of("save2.sav"),
          "saves/save2.sav.thumb.tmp", temporary_name_of("last_run_report.json"), "mods/preloaded/state.toml.tmp",
          "screenshots/screenshot_20260101_120000.bmp.tmp", "mods/preloaded/packages/.staging-12"}},
    };
}

std::string with_folder(std::string text, const TempDir& dir) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path);
    return text;
}

// Huge files, refused slots and stale temporaries through the real program:
// each run ends with its exit status and message, nothing is read that is
// larger than its file can be, and the player's files stay as they were.
TEST(HardConditions, EachEndsClearlyAndKeepsThePlayersFiles) {
    const std::string save = battery_image(kTitleSaveSize, 5), backup = battery_image(kTitleSaveSize, 4);
    for (const HardCase& c : hard_cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
        put(dir, "saves/save.srm", save);
        put(dir, "saves/save.srm.bak", backup);
        c.make(dir);
        std::vector<std::string> before;
        for (const char* name : c.same) before.push_back(fingerprint(dir.file(name)));
        const std::string refused = read_all(dir.file("saves/autosave.sav"));
        std::vector<std::string> args = {"--config", dir.file("config.ini"), "--no-launcher"};
        for (const std::string& a : c.args) args.push_back(with_folder(a, dir));
        if (args.back().find(".sfc") == std::string::npos) args.push_back(TESSERA_DEMO_ROM);
        std::string output;
        std::vector<std::string> env = with(with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), c.env);
        int code = 0;
        if (c.own_program) {
            code = start_program_as(copy_program(dir.path), dir, "output.txt", args, env).wait(kLimitSeconds);
            output = read_all(dir.file("output.txt"));
        } else {
            code = run_program(dir, args, env, &output, kLimitSeconds);
        }
        ASSERT_NE(code, kChildTimedOut) << "no end within " << kLimitSeconds << " s\n" << output.substr(0, 4000);
        EXPECT_EQ(code, c.code) << output.substr(0, 4000);
        for (const std::string& text : c.texts)
            EXPECT_NE(output.find(with_folder(text, dir)), std::string::npos) << with_folder(text, dir) << "\n"
                                                                             << output.substr(0, 4000);
        EXPECT_EQ(output.find("FATAL"), std::string::npos) << output.substr(0, 4000);
        for (size_t i = 0; i < c.same.size(); i++) EXPECT_EQ(fingerprint(dir.file(c.same[i])), before[i]) << c.same[i];
        for (const std::string& name : c.gone) EXPECT_FALSE(os_file_exists(dir.file(name.c_str()).c_str())) << name;
        if (!refused.empty()) {
            EXPECT_EQ(read_all(dir.file("saves/autosave.sav.refused")), refused);
            EXPECT_EQ(read_all(dir.file("saves/autosave.sav")).substr(0, 7), "KXGUARD");
        }
        if (c.code == 0) {
            EXPECT_EQ(read_all(dir.file("saves/save.srm")), battery_image(kTitleSaveSize, 6));
            EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), save);
        } else {
            EXPECT_EQ(read_all(dir.file("saves/save.srm")), save);
            EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), backup);
        }
    }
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
        ChildProcess run = start_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=100000000"}));
        ASSERT_TRUE(wait_for_text(dir.file("output.txt"), "entering main loop", kLimitSeconds))
            << read_all(dir.file("output.txt")).substr(0, 4000);
        run.signal(signal_number);
        int code = run.wait(kLimitSeconds);
        std::string output = read_all(dir.file("output.txt"));
        EXPECT_EQ(code, 0) << output.substr(0, 4000);
        EXPECT_NE(output.find("exit: SDL_QUIT event"), std::string::npos) << output.substr(0, 4000);
        EXPECT_EQ(read_all(dir.file("saves/save.srm")), battery_image(kTitleSaveSize, 6));
        EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), save);
        EXPECT_NE(read_all(dir.file("last_run_report.json")).find("\"reason\": \"atexit\""), std::string::npos);
    }
}

// A quit signal at each step of start-up (sent as soon as the step's log
// line shows, so it lands in the step or the ones after it): the run ends
// as a quit in the main loop does, with Autosave and the battery saved.
TEST(HardConditions, QuitSignalsDuringStartUpEndTheRunCleanly) {
    const char* steps[] = {"saves lock: held", "config parsed:", "rom resolved:", "SDL init ok:",
                           "SnesInit: ok", "window created:", "renderer initialized:", "battery RAM file:"};
    int runs = 0;
    for (const char* step : steps) {
        for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(step) + " " + strsignal(signal_number));
            TempDir dir;
            ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
            const std::string save = battery_image(kTitleSaveSize, 5);
            put(dir, "saves/save.srm", save);
            put(dir, "config.ini", "[General]\nAutosave = 1\n");
            ChildProcess run = start_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=100000000"}));
            ASSERT_TRUE(wait_for_text(dir.file("output.txt"), step, kLimitSeconds))
                << read_all(dir.file("output.txt")).substr(0, 4000);
            run.signal(signal_number);
            int code = run.wait(kLimitSeconds);
            runs++;
            std::string output = read_all(dir.file("output.txt"));
            EXPECT_EQ(code, 0) << output.substr(0, 4000);
            EXPECT_NE(output.find("*** Saving Autosave: saves/autosave.sav"), std::string::npos) << output.substr(0, 4000);
            EXPECT_GT(read_all(dir.file("saves/autosave.sav")).size(), 131072u);
            // The game counts its boot in its first frame, which a quit may come before.
            std::string battery = read_all(dir.file("saves/save.srm"));
            EXPECT_TRUE(battery == save || battery == battery_image(kTitleSaveSize, 6));
            EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), save) << "the battery was not saved";
            EXPECT_NE(read_all(dir.file("last_run_report.json")).find("\"reason\": \"atexit\""), std::string::npos);
        }
    }
    printf("quit signals during start-up: %d runs\n", runs);
}

// config.ini as the program rewrites it (the migrations of the deadzone and
// of the volume keys rewrite it at start) is always one it reads back: a
// file the rewrite would take past the reader's cap is left as it is, said,
// and the run ends with status 1; a UTF-8 byte-order mark before [General]
// is read as nothing and kept.
TEST(HardConditions, ConfigIniRewritesAreReadBack) {
    // The migrations take one byte off and add two: the largest file the
    // reader takes grows past it.
    const std::string settings = "[General]\nAutosave = 1\n[GamepadMap]\nGamepadDeadzone = 10000\n"
                                 "[KeyMap]\nVolumeUp = Shift+=\nVolumeDown = Shift+-\n";
    const size_t cap = 1048576;
    std::string big = settings;
    while (big.size() < cap - 16) big += "# a comment line\n";
    big += std::string(cap - 1 - big.size(), '#') + "\n";
    ASSERT_EQ(big.size(), cap);
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        std::string text;
        int code;
        std::vector<std::string> texts;
    } cases[] = {
        {"near the cap", big, 1,
         {"Warning: config file @/config.ini not rewritten: the changed settings would make it ",
          " bytes, and it is read only up to 1048576; remove comments or unused lines to keep them",
          "exit status 1: config.ini could not be saved this run"}},
        {"with a byte-order mark", bom + settings, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        put(dir, "config.ini", c.text);
        std::string output;
        int code = run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), &output,
                               kLimitSeconds);
        EXPECT_EQ(code, c.code) << output.substr(0, 4000);
        for (const std::string& text : c.texts)
            EXPECT_NE(output.find(with_folder(text, dir)), std::string::npos) << text << "\n" << output.substr(0, 4000);
        // Both migrations go into one rewrite, refused once.
        EXPECT_EQ(output.find("not rewritten"), output.rfind("not rewritten")) << output.substr(0, 4000);
        EXPECT_EQ(output.find("Expecting"), std::string::npos) << output.substr(0, 4000);
        EXPECT_NE(output.find("*** Saving Autosave"), std::string::npos) << "Autosave was not read\n" << output.substr(0, 4000);
        std::string after = read_all(dir.file("config.ini"));
        if (c.code != 0) {
            EXPECT_TRUE(after == c.text) << "the file changed";
        } else {
            EXPECT_EQ(after.compare(0, 3, bom), 0) << "the byte-order mark was not kept";
            EXPECT_NE(after.find("GamepadDeadzone = 3277"), std::string::npos) << after;
            EXPECT_EQ(after.find("[General]"), after.rfind("[General]")) << "a second [General]\n" << after;
        }
        // The next start reads what the last one left.
        ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &output,
                              kLimitSeconds),
                  c.code)
            << output.substr(0, 4000);
        EXPECT_EQ(output.find("too large"), std::string::npos) << output.substr(0, 4000);
        EXPECT_EQ(output.find("Expecting"), std::string::npos) << output.substr(0, 4000);
    }
}

// An empty save.srm beside the whole backup of a game booted 63 times: the
// game goes on from the backup, and the run after it rotates that save, not
// the empty file, into the backup.
TEST(HardConditions, AnEmptyBatteryFileBesideAWholeBackupLoadsTheBackup) {
    TempDir dir;
    ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
    put(dir, "saves/save.srm", "");
    put(dir, "saves/save.srm.bak", battery_image(kTitleSaveSize, 63));
    std::string output;
    for (uint16_t run = 0; run < 2; run++) {
        ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), &output, kLimitSeconds),
                  0)
            << output.substr(0, 4000);
        EXPECT_EQ(read_all(dir.file("saves/save.srm")), battery_image(kTitleSaveSize, 64 + run)) << output.substr(0, 4000);
        EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), battery_image(kTitleSaveSize, 63 + run));
        EXPECT_TRUE(os_is_regular_file(dir.file("saves/save.srm.wrong-size").c_str()));
        EXPECT_EQ(read_all(dir.file("saves/save.srm.wrong-size")), "");
    }
}

// A saves folder that takes no writes (a read-only mount; as root,
// permissions alone would not stop them): the run says in its last line
// that its saves failed and ends with status 1; nothing in the folder
// changes.
TEST(HardConditions, FailedSavesEndTheRunWithStatusOne) {
    TempDir dir;
    ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
    const std::string save = battery_image(kTitleSaveSize, 5), backup = battery_image(kTitleSaveSize, 4);
    put(dir, "saves/save.srm", save);
    put(dir, "saves/save.srm.bak", backup);
    put(dir, "config.ini", "[General]\nAutosave = 1\n");
    const std::string saves = dir.file("saves");
    Mounts mounts;
    if (std::string why = mounts.read_only(saves); !why.empty()) GTEST_SKIP() << why;
    // A copy of the program here, whose rom.cfg already names the ROM: the
    // one beside the build's program is every test's, and a rom.cfg that
    // names another ROM is one more file this run could not save.
    const std::string program = copy_program(dir.path);
    ASSERT_FALSE(program.empty());
    write_all(dir.file("rom.cfg"), std::string(TESSERA_DEMO_ROM) + "\n");
    int code =
        start_program_as(program, dir, "output.txt", rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}))
            .wait(kLimitSeconds);
    std::string output = read_all(dir.file("output.txt"));
    EXPECT_EQ(code, 1) << output.substr(0, 4000);
    EXPECT_NE(last_line(output).find("exit status 1: the Autosave and battery RAM could not be saved this run"),
              std::string::npos)
        << output.substr(0, 4000);
    EXPECT_EQ(read_all(dir.file("saves/save.srm")), save);
    EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), backup);
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(saves.c_str(), &names));
    EXPECT_EQ(names, (std::vector<std::string>{"save.srm", "save.srm.bak"}));
}

// The output of a run killed (SIGKILL) once it reaches its main loop:
// what its start did is all there is. *running tells whether it got there.
std::string output_of_a_start_killed(const TempDir& dir, bool* running) {
    ChildProcess run = start_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=100000000"}));
    *running = wait_for_text(dir.file("output.txt"), "entering main loop", kLimitSeconds);
    run.signal(SIGKILL);
    run.wait();
    return read_all(dir.file("output.txt"));
}

// The names in the saves folder but the lock's.
std::vector<std::string> saves_files(const TempDir& dir) {
    std::vector<std::string> names, files;
    os_list_directory(dir.file("saves").c_str(), &names);
    for (const std::string& name : names)
        if (name != "tessera.lock") files.push_back(name);
    return files;
}

// A saves folder on a disk that is full: a small file system of its own
// holding save.srm, its backup and a file that takes every byte left. False
// where no file system can be mounted here.
bool fill_the_saves_disk(const TempDir& dir, const std::string& save, const std::string& backup) {
    const std::string saves = dir.file("saves");
    if (mount("tmpfs", saves.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    put(dir, "saves/save.srm", save);
    put(dir, "saves/save.srm.bak", backup);
    int fd = open(dir.file("saves/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    char block[4096] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    close(fd);
    return true;
}

// A battery file that cannot be replaced (immutable, as the player's
// chattr +i makes it), or a saves disk that is full: the save fails, at the
// end of the run, after a fatal error or after a crash, and leaves
// save.srm and its backup as they were, with no temporary behind. The
// run's last line names the battery RAM it did not save; after a fatal
// error or a crash it gives the reason, which tells these apart.
TEST(HardConditions, ABatterySaveThatCannotTakeItsNamesChangesNeitherFile) {
    enum Obstacle { kFixedSave, kFullDisk };
    const struct {
        Obstacle obstacle;
        const char* crash;  // TESSERA_CRASH_TEST, or null for an ordinary end
        int code;
        std::vector<std::string> texts;  // the last one is the run's last line
    } cases[] = {
        {kFixedSave, nullptr, 1,
         {"Unable to write saves/save.srm: cannot replace saves/save.srm: Operation not permitted\n",
          "exit status 1: battery RAM could not be saved this run"}},
        {kFixedSave, "die", 1,
         {"[saves] battery RAM not saved after a fatal error: cannot replace saves/save.srm: Operation not "
          "permitted\n",
          "[saves] battery RAM could not be saved this run: cannot replace saves/save.srm: Operation not permitted"}},
        {kFullDisk, nullptr, 1,
         {"Unable to write saves/save.srm: cannot write saves/save.srm.tessera-*.tmp: No space left on device\n",
          "exit status 1: battery RAM could not be saved this run"}},
        {kFullDisk, "die", 1,
         {"[saves] battery RAM not saved after a fatal error: cannot write saves/save.srm.tessera-*.tmp: No space "
          "left on device\n",
          "[saves] battery RAM could not be saved this run: cannot write saves/save.srm.tessera-*.tmp: No space left "
          "on device"}},
        {kFullDisk, "1", 139,
         {"[saves] battery RAM not saved after a crash (SIGSEGV): cannot write saves/save.srm.tessera-*.tmp: No "
          "space left on device\n",
          "[saves] battery RAM could not be saved this run: cannot write saves/save.srm.tessera-*.tmp: No space left "
          "on device"}},
    };
    const char* const obstacles[] = {"saves/save.srm immutable", "a full disk"};
    const std::string save = battery_image(kTitleSaveSize, 5), backup = battery_image(kTitleSaveSize, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(obstacles[c.obstacle]) +
                     (c.crash ? std::string(", TESSERA_CRASH_TEST=") + c.crash : std::string()));
        TempDir dir;
        ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
        // Put back before the folder goes.
        struct Undo {
            std::string fixed, mounted;
            ~Undo() {
                if (!fixed.empty()) set_immutable(fixed, false);
                if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
            }
        } undo;
        std::vector<std::string> expected_files = {"save.srm", "save.srm.bak"};
        if (c.obstacle == kFullDisk) {
            undo.mounted = dir.file("saves");
            if (!fill_the_saves_disk(dir, save, backup)) {
                printf("skipped (cannot mount a small file system here): %s\n", strerror(errno));
                continue;
            }
            expected_files = {"filler", "save.srm", "save.srm.bak"};
        } else {
            put(dir, "saves/save.srm", save);
            put(dir, "saves/save.srm.bak", backup);
            undo.fixed = dir.file("saves/save.srm");
            if (!set_immutable(undo.fixed, true)) {
                printf("skipped (cannot make a file immutable here): %s\n", strerror(errno));
                undo.fixed.clear();
                continue;
            }
        }
        std::vector<std::string> env = with(kDummyDrivers, {c.crash ? std::string("TESSERA_CRASH_TEST=") + c.crash
                                                                    : std::string("TESSERA_RUN_FRAMES=10")});
        std::string output;
        int code = run_program(dir, rom_args(dir), env, &output, kLimitSeconds);
        output = unlettered(output);
        EXPECT_EQ(code, c.code) << output.substr(0, 4000);
        for (const std::string& text : c.texts) EXPECT_NE(output.find(text), std::string::npos) << text << output;
        EXPECT_NE(last_line(output).find(c.texts.back()), std::string::npos) << output;
        EXPECT_TRUE(read_all(dir.file("saves/save.srm")) == save) << "save.srm was replaced";
        EXPECT_TRUE(read_all(dir.file("saves/save.srm.bak")) == backup) << "the backup was replaced";
        EXPECT_EQ(saves_files(dir), expected_files);
    }
}

// A backup that cannot take its name (save.srm.bak immutable, or a
// folder) never undoes the save that took save.srm's, at the end of the
// run, after a fatal error or after a crash: save.srm holds the run's
// save, the one before is kept as save.srm.previous, and the run says that
// it made no backup and why, last too, with status 1 at an ordinary end.
TEST(HardConditions, ABackupThatCannotTakeItsNameKeepsTheNewSaveAndTheOldFile) {
    enum Obstacle { kFixedBackup, kFolderBackup };
    const char* const why[] = {"Operation not permitted", "Is a directory"};
    const struct {
        Obstacle obstacle;
        const char* crash;  // TESSERA_CRASH_TEST, or null for an ordinary end
        int code;
        const char* said;   // before "saves/save.srm, but no backup was made: <reason>"
        const char* last;   // the run's last line, before the reason where it gives one
    } cases[] = {
        {kFixedBackup, nullptr, 1, "[saves] saved ", "exit status 1: the backup of battery RAM could not be saved this run"},
        {kFixedBackup, "die", 1, "[saves] battery RAM saved after a fatal error: ",
         "[saves] no backup of battery RAM was made this run: "},
        {kFixedBackup, "1", 139, "[saves] battery RAM saved after a crash (SIGSEGV): ",
         "[saves] no backup of battery RAM was made this run: "},
        {kFolderBackup, nullptr, 1, "[saves] saved ", "exit status 1: the backup of battery RAM could not be saved this run"},
        {kFolderBackup, "die", 1, "[saves] battery RAM saved after a fatal error: ",
         "[saves] no backup of battery RAM was made this run: "},
        {kFolderBackup, "1", 139, "[saves] battery RAM saved after a crash (SIGSEGV): ",
         "[saves] no backup of battery RAM was made this run: "},
    };
    const std::string save = battery_image(kTitleSaveSize, 5), backup = battery_image(kTitleSaveSize, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.obstacle == kFixedBackup ? "saves/save.srm.bak immutable" : "saves/save.srm.bak a folder") +
                     (c.crash ? std::string(", TESSERA_CRASH_TEST=") + c.crash : std::string()));
        TempDir dir;
        ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
        struct Undo {
            std::string fixed;
            ~Undo() {
                if (!fixed.empty()) set_immutable(fixed, false);
            }
        } undo;
        put(dir, "saves/save.srm", save);
        if (c.obstacle == kFixedBackup) {
            put(dir, "saves/save.srm.bak", backup);
            if (!set_immutable(dir.file("saves/save.srm.bak"), true)) {
                printf("skipped (cannot make a file immutable here): %s\n", strerror(errno));
                continue;
            }
            undo.fixed = dir.file("saves/save.srm.bak");
        } else {
            ASSERT_TRUE(os_make_directory(dir.file("saves/save.srm.bak").c_str()));
            put(dir, "saves/save.srm.bak/inside", backup);
        }
        std::vector<std::string> env = with(kDummyDrivers, {c.crash ? std::string("TESSERA_CRASH_TEST=") + c.crash
                                                                    : std::string("TESSERA_RUN_FRAMES=10")});
        std::string output;
        int code = run_program(dir, rom_args(dir), env, &output, kLimitSeconds);
        EXPECT_EQ(code, c.code) << output.substr(0, 4000);
        const std::string reason = std::string("cannot replace saves/save.srm.bak: ") + why[c.obstacle] +
                                   "; the save before it is kept as saves/save.srm.previous";
        EXPECT_NE(output.find(c.said + std::string("saves/save.srm, but no backup was made: ") + reason + "\n"),
                  std::string::npos)
            << output.substr(0, 4000);
        std::string last = c.last + std::string(c.crash ? reason : "");
        EXPECT_NE(last_line(output).find(last), std::string::npos) << last << "\n" << output.substr(0, 4000);
        std::string now = read_all(dir.file("saves/save.srm"));
        ASSERT_EQ(now.size(), kTitleSaveSize);
        EXPECT_EQ((uint8_t)now[0], 6) << "save.srm does not hold the run's save";
        EXPECT_TRUE(read_all(dir.file("saves/save.srm.previous")) == save) << "the save before was not kept";
        if (c.obstacle == kFixedBackup) {
            EXPECT_TRUE(read_all(dir.file("saves/save.srm.bak")) == backup) << "the backup was replaced";
        }
        EXPECT_EQ(saves_files(dir), (std::vector<std::string>{"save.srm", "save.srm.bak", "save.srm.previous"}));
    }
}

// A kill after the new battery file took its name and before the old one
// took the backup's leaves that old file whole in save.srm.bak.tmp: the
// next start gives it the backup's name, so no generation is lost. A kill
// before the new file took its name leaves both temporaries: the start
// removes them and the backup stays.
TEST(HardConditions, TheStartFinishesABackupCutShort) {
    const std::string older = battery_image(kTitleSaveSize, 3), old = battery_image(kTitleSaveSize, 4),
                      saved = battery_image(kTitleSaveSize, 5);
    const struct {
        const char* what;
        bool new_file_left;  // save.srm.tmp is there too
        std::string backup;  // save.srm.bak once the start is past the load
        const char* said;
    } cases[] = {
        {"the new file in place", false, old,
         "[saves] saves/save.srm.bak now holds the save before the last one (that save was cut short before its "
         "backup took the name)\n"},
        {"the new file not yet in place", true, older,
         "[saves] removed saves/save.srm.bak.tmp, left by an interrupted save\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
        put(dir, "saves/save.srm", saved);
        put(dir, "saves/save.srm.bak", older);
        put(dir, "saves/save.srm.bak.tmp", old);
        if (c.new_file_left) put(dir, "saves/save.srm.tmp", battery_image(kTitleSaveSize, 6));
        bool running = false;
        std::string output = output_of_a_start_killed(dir, &running);
        ASSERT_TRUE(running) << output.substr(0, 4000);
        EXPECT_NE(output.find(c.said), std::string::npos) << output.substr(0, 4000);
        EXPECT_TRUE(read_all(dir.file("saves/save.srm")) == saved) << "save.srm changed";
        EXPECT_TRUE(read_all(dir.file("saves/save.srm.bak")) == c.backup)
            << "the backup holds the save booted " << (int)(uint8_t)read_all(dir.file("saves/save.srm.bak"))[0]
            << " times";
        EXPECT_EQ(saves_files(dir), (std::vector<std::string>{"save.srm", "save.srm.bak"}));
    }
}

// Battery links the old names did not fit or the backup could not follow:
// save.srm and its backup linked into a folder whose name alone is 254
// bytes (with a rotation cut short there), and a backup linked to
// save.srm itself. Each run, ended or after a fatal error, keeps the game's
// new save; where the backup is the save itself, it says that no separate
// backup can be kept there.
TEST(HardConditions, BatteryLinksToALongPathOrToTheSaveItselfKeepTheNewSave) {
    const std::string deep(254, 'd');
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link, where it leads ("@" the test folder)
        std::vector<std::pair<std::string, uint16_t>> files;     // a battery image, by its boot counter
        const char* crash;                                       // TESSERA_CRASH_TEST, or null
        int code;
        std::vector<std::string> texts;  // "@" the test folder
        std::vector<std::pair<std::string, uint16_t>> after;
    } cases[] = {
        {"a long folder",
         {{"saves/save.srm", "@/" + deep + "/save.srm"}, {"saves/save.srm.bak", "@/" + deep + "/save.srm.bak"}},
         {{deep + "/save.srm", 5}, {deep + "/save.srm.bak", 3}, {deep + "/" + temporary_name_of("save.srm.bak"), 4}},
         nullptr, 0,
         {"[saves] saves/save.srm.bak now holds the save before the last one"},
         {{deep + "/save.srm", 6}, {deep + "/save.srm.bak", 5}}},
        {"a long folder, after a fatal error",
         {{"saves/save.srm", "@/" + deep + "/save.srm"}},
         {{deep + "/save.srm", 5}},
         "die", 1,
         {"[saves] battery RAM saved after a fatal error: @/" + deep + "/save.srm\n"},
         {{deep + "/save.srm", 6}, {"saves/save.srm.bak", 5}}},
        {"the backup a link to save.srm", {{"saves/save.srm.bak", "save.srm"}}, {{"saves/save.srm", 5}}, nullptr, 0,
         {"[saves] saved saves/save.srm; saves/save.srm.bak leads to saves/save.srm itself: no separate backup can "
          "be kept there\n"},
         {{"saves/save.srm", 6}}},
        {"the backup a link to save.srm, after a fatal error",
         {{"saves/save.srm.bak", "save.srm"}},
         {{"saves/save.srm", 5}},
         "die", 1,
         {"[saves] battery RAM saved after a fatal error: saves/save.srm; saves/save.srm.bak leads to saves/save.srm "
          "itself: no separate backup can be kept there\n"},
         {{"saves/save.srm", 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
        ASSERT_TRUE(os_make_directory(dir.file(deep.c_str()).c_str()));
        for (const auto& l : c.links)
            ASSERT_EQ(symlink(with_folder(l.second, dir).c_str(), dir.file(l.first.c_str()).c_str()), 0) << l.first;
        for (const auto& f : c.files) put(dir, f.first.c_str(), battery_image(kTitleSaveSize, f.second));
        std::vector<std::string> env = with(kDummyDrivers, {c.crash ? std::string("TESSERA_CRASH_TEST=") + c.crash
                                                                    : std::string("TESSERA_RUN_FRAMES=10")});
        std::string output;
        EXPECT_EQ(run_program(dir, rom_args(dir), env, &output, kLimitSeconds), c.code) << output.substr(0, 4000);
        for (const std::string& text : c.texts)
            EXPECT_NE(output.find(with_folder(text, dir)), std::string::npos) << text << output.substr(0, 4000);
        for (const auto& f : c.after)
            EXPECT_TRUE(read_all(dir.file(f.first.c_str())) == battery_image(kTitleSaveSize, f.second))
                << f.first << " holds the save booted " << (int)(uint8_t)read_all(dir.file(f.first.c_str()))[0]
                << " times";
        for (const auto& l : c.links) EXPECT_TRUE(is_kind(dir.file(l.first.c_str()), S_IFLNK)) << l.first;
        for (const char* folder : {"saves", deep.c_str()}) {
            std::vector<std::string> names;
            ASSERT_TRUE(os_list_directory(dir.file(folder).c_str(), &names));
            for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

// Battery links past the system's limits: two links to a path of over
// 4,096 characters, and files whose names are over 251 bytes (up to the
// limit of 255). Each run saves the game's progress there, with the old
// file as the backup, and the next one loads it; no temporary stays.
TEST(HardConditions, BatteryLinksPastThePathLimitsAreSavedAndLoaded) {
    const struct {
        const char* what;
        bool far;
        std::string save, backup;  // the files' names
    } cases[] = {
        {"two links to a path of over 4,096 characters", true, "save.srm", "save.srm.bak"},
        {"names of 252 bytes", false, std::string(252, 's'), std::string(252, 'b')},
        {"names of 255 bytes", false, std::string(255, 's'), std::string(255, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
        int top = open(dir.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(top, 0);
        int folder = top;  // where the files are
        std::string hop_path = dir.path, save_link = dir.file(c.save.c_str()), backup_link = dir.file(c.backup.c_str());
        if (c.far) {
            // saves/save.srm leads to .../hop (3,000 characters), which leads on 2,000 more.
            int hop_folder = deep_folder(top, 3000, &hop_path);
            std::string far_path = hop_path;
            folder = deep_folder(hop_folder, hop_path.size() + 2000, &far_path);
            ASSERT_GE(folder, 0);
            const std::string rest = far_path.substr(hop_path.size() + 1);
            ASSERT_EQ(symlinkat((rest + "/" + c.save).c_str(), hop_folder, "hop"), 0);
            ASSERT_EQ(symlinkat((rest + "/" + c.backup).c_str(), hop_folder, "hop_backup"), 0);
            close(hop_folder);
            save_link = hop_path + "/hop";
            backup_link = hop_path + "/hop_backup";
        }
        ASSERT_EQ(symlink(save_link.c_str(), dir.file("saves/save.srm").c_str()), 0);
        ASSERT_EQ(symlink(backup_link.c_str(), dir.file("saves/save.srm.bak").c_str()), 0);
        put(dir, "saves/save.srm", battery_image(kTitleSaveSize, 5));
        put(dir, "saves/save.srm.bak", battery_image(kTitleSaveSize, 4));
        for (uint16_t run = 0; run < 2; run++) {
            std::string output;
            EXPECT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), &output,
                                  kLimitSeconds),
                      0)
                << output.substr(0, 4000);
            EXPECT_TRUE(read_all(dir.file("saves/save.srm")) == battery_image(kTitleSaveSize, (uint16_t)(6 + run)))
                << "the battery file holds the save booted "
                << (int)(uint8_t)read_all(dir.file("saves/save.srm"))[0] << " times";
            EXPECT_TRUE(read_all(dir.file("saves/save.srm.bak")) == battery_image(kTitleSaveSize, (uint16_t)(5 + run)))
                << "the backup holds the save booted " << (int)(uint8_t)read_all(dir.file("saves/save.srm.bak"))[0]
                << " times";
            std::vector<std::string> names;
            ASSERT_TRUE(os_list_directory_at(folder, &names));
            for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
        if (folder != top) close(folder);
        close(top);
    }
}

// A save state and the Autosave linked into another folder are written
// there, through a temporary beside the file each leads to: a run killed in
// the Autosave's write leaves its temporary there, and the next start
// removes it (and nothing of the player's), whatever saves/ holds.
TEST(HardConditions, AStateLinkedIntoAnotherFolderLeavesNoTemporaryThere) {
    TempDir dir, elsewhere;
    ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
    put(dir, "config.ini", "[General]\nAutosave = 1\n");
    ASSERT_EQ(symlink(elsewhere.file("auto.sav").c_str(), dir.file("saves/autosave.sav").c_str()), 0);
    write_all(elsewhere.file("auto.sav.backup.tmp"), "the player's");
    ChildProcess stopped =
        start_program(dir, rom_args(dir),
                      with_disk_faults(with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2",
                                                            "DISK_FAULT_STOP_BEFORE_RENAME_TO=/auto.sav"})));
    ASSERT_TRUE(stopped.wait_stopped(kLimitSeconds)) << read_all(dir.file("output.txt")).substr(0, 4000);
    stopped.signal(SIGKILL);
    EXPECT_EQ(stopped.wait(kLimitSeconds), 128 + SIGKILL);
    std::vector<std::string> left = temporaries_in(elsewhere.path);
    ASSERT_EQ(left.size(), 2u) << "the killed Autosave left no temporary beside auto.sav";
    std::string output;
    EXPECT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &output, kLimitSeconds),
              0)
        << output.substr(0, 4000);
    for (const std::string& name : left) {
        if (name != "auto.sav.backup.tmp") {
            EXPECT_NE(output.find("[saves] removed " + elsewhere.file(name.c_str()) + ", left by an interrupted save\n"),
                      std::string::npos)
                << output.substr(0, 4000);
        }
    }
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(elsewhere.path.c_str(), &names));
    EXPECT_EQ(names, (std::vector<std::string>{"auto.sav", "auto.sav.backup.tmp"}));
    EXPECT_EQ(read_all(elsewhere.file("auto.sav.backup.tmp")), "the player's");
    EXPECT_TRUE(is_kind(dir.file("saves/autosave.sav"), S_IFLNK));
}

// Both temporaries of a save cut short before its new file took its name
// (under an earlier version's names), and a copy the start cannot remove
// (immutable): the start says so and keeps the new file's temporary beside
// it, which still tells what the copy is; once the copy can go, a later
// start removes both rather than make the copy the backup, which keeps the
// save before.
TEST(HardConditions, ACopyTheStartCouldNotRemoveIsNeverMadeTheBackup) {
    const std::string older = battery_image(kTitleSaveSize, 3), saved = battery_image(kTitleSaveSize, 4);
    TempDir dir;
    ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
    put(dir, "saves/save.srm", saved);
    put(dir, "saves/save.srm.bak", older);
    put(dir, "saves/save.srm.tmp", battery_image(kTitleSaveSize, 5));
    put(dir, "saves/save.srm.bak.tmp", saved);
    struct Unfix {
        std::string path;
        ~Unfix() { set_immutable(path, false); }  // before the folder goes
    } unfix{dir.file("saves/save.srm.bak.tmp")};
    if (!set_immutable(unfix.path, true)) GTEST_SKIP() << "cannot make a file immutable: " << strerror(errno);
    for (bool removable : {false, true}) {
        SCOPED_TRACE(removable ? "the copy can go" : "the copy cannot go");
        if (removable) {
            ASSERT_TRUE(set_immutable(unfix.path, false));
        }
        remove(dir.file("output.txt").c_str());  // the last run's start is no sign of this one's
        bool running = false;
        std::string output = output_of_a_start_killed(dir, &running);
        ASSERT_TRUE(running) << output.substr(0, 4000);
        if (removable) {
            EXPECT_NE(output.find("[saves] removed saves/save.srm.bak.tmp, left by an interrupted save\n"),
                      std::string::npos)
                << output.substr(0, 4000);
            EXPECT_EQ(saves_files(dir), (std::vector<std::string>{"save.srm", "save.srm.bak"}));
        } else {
            EXPECT_NE(output.find("[saves] cannot remove saves/save.srm.bak.tmp: Operation not permitted (left by an "
                                  "interrupted save)\n"),
                      std::string::npos)
                << output.substr(0, 4000);
            EXPECT_EQ(saves_files(dir),
                      (std::vector<std::string>{"save.srm", "save.srm.bak", "save.srm.bak.tmp", "save.srm.tmp"}));
        }
        EXPECT_EQ(output.find("now holds the save before the last one"), std::string::npos) << output.substr(0, 4000);
        EXPECT_TRUE(read_all(dir.file("saves/save.srm")) == saved) << "save.srm changed";
        EXPECT_TRUE(read_all(dir.file("saves/save.srm.bak")) == older)
            << "the backup holds the save booted " << (int)(uint8_t)read_all(dir.file("saves/save.srm.bak"))[0]
            << " times";
    }
}

// keybinds.ini and config.ini beside the program as links into a folder
// that is not there: neither can be written, each is said with its reason,
// and the run ends with status 1, its last line naming it; the link stays.
TEST(HardConditions, PlayerFilesLinkedIntoAMissingFolderAreNamedWhenNotWritten) {
    const struct {
        const char* file;
        std::string said;  // "@" is the test folder
    } cases[] = {
        {"keybinds.ini",
         "[Keybinds] could not write @/keybinds.ini: cannot create a temporary beside @/gone/keybinds.ini: No such "
         "file or directory; using the default keys\n"},
        {"config.ini",
         "Warning: could not write default config.ini to @/config.ini: cannot create a temporary beside "
         "@/gone/config.ini: No such file or directory\n"},
        {"rom.cfg",
         "[rom.cfg] could not write @/rom.cfg: cannot create a temporary beside @/gone/rom.cfg: No such file or "
         "directory; the ROM is not remembered for the next start\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        ASSERT_EQ(symlink((std::string("gone/") + c.file).c_str(), dir.file(c.file).c_str()), 0);
        // Without --config: the start anchors to the copy's folder.
        const std::string program = copy_program(dir.path);
        int code = start_program_as(program, dir, "output.txt", {"--no-launcher", TESSERA_DEMO_ROM},
                                    with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}))
                       .wait(kLimitSeconds);
        std::string output = read_all(dir.file("output.txt"));
        EXPECT_NE(output.find(with_folder(c.said, dir)), std::string::npos) << output.substr(0, 4000);
        EXPECT_EQ(code, 1) << output.substr(0, 4000);
        EXPECT_NE(last_line(output).find(std::string("exit status 1: ") + c.file + " could not be saved this run"),
                  std::string::npos)
            << output.substr(0, 4000);
        EXPECT_TRUE(is_kind(dir.file(c.file), S_IFLNK));
        EXPECT_FALSE(os_file_exists(dir.file("gone").c_str()));
    }
}

}  // namespace
