// The real program given a file that is no ROM to play: named on the
// command line, the run ends before anything is written, its last line
// naming the file and why; remembered in rom.cfg, the file is never
// started. A real dump that only fails verification still plays. A name
// not where the program was started is looked for from its working
// directory, and the ROM is read once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/support/disk_faults.h"
#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    os_list_directory(folder.c_str(), &names);
    std::sort(names.begin(), names.end());
    return names;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += text;
    return out;
}

// The demo ROM with one byte of its code changed: a real dump whose digest
// no longer matches.
std::string patched_demo() {
    std::string rom = read_all(TESSERA_DEMO_ROM);
    rom[0x100] = (char)(rom[0x100] ^ 0xFF);
    return rom;
}

TEST(RomRefusalProgram, WhatTheCommandLineDoesWithTheFileItNames) {
    const std::string readme = read_all(TESSERA_README);
    ASSERT_FALSE(readme.empty());
    struct Case {
        const char* label;
        const char* file;       // in the test's folder
        std::string bytes;      // what it holds; no file when "missing"
        bool missing;
        bool flag;              // named with --rom rather than as the argument
        const char* why;        // the refusal's reason ("": any); null: the file plays
    };
    const Case cases[] = {
        // make run ROM=notes.sfc with the README four times over (128 KiB and more).
        {"text", "notes.sfc", repeated(readme, 4), false, false, "it is a text file, not a ROM"},
        {"text under --rom", "notes.sfc", repeated(readme, 4), false, true, "it is a text file, not a ROM"},
        {"the README", "README.md", readme, false, false, ""},
        {"44 bytes", "small.sfc", std::string("this is a forty-four byte file, not a ROM!!\n"), false, false,
         "ROM too small (44 bytes; a console ROM holds 32 KiB at least)"},
        {"no header", "blank.sfc", std::string(0x10000, '\0'), false, false, "it has no Super Nintendo ROM header"},
        {"missing", "gone.sfc", "", true, false, "there is no such file"},
        {"a real dump that fails verification", "patched.sfc", patched_demo(), false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string program = copy_program(dir.path);
        ASSERT_FALSE(program.empty());
        const std::string path = dir.file(c.file);
        if (!c.missing) write_all(path, c.bytes);
        const std::vector<std::string> before = folder_names(dir.path);
        std::vector<std::string> args;
        if (c.flag) args = {"--no-launcher", "--rom", c.file};
        else args = {c.file};
        int code =
            start_program_as(program, dir, "output.txt", args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=5"})).wait(120);
        const std::string output = read_all(dir.file("output.txt"));
        if (!c.why) {
            EXPECT_EQ(code, 0) << output;
            EXPECT_NE(output.find("[Launcher] Warning: continuing anyway with an unverified ROM\n"), std::string::npos)
                << output;
            EXPECT_NE(output.find("exit: RUN_FRAMES reached after 5 frames"), std::string::npos) << output;
            EXPECT_EQ(read_all(dir.file("rom.cfg")), path + "\n");
            continue;
        }
        // No acceptable ROM: status 1 (2 is a command line refused), no
        // usage for a file the player did name, and nothing written in the
        // folder (the program's own, which a run would anchor to and fill).
        EXPECT_EQ(code, 1) << output;
        const std::string said = "Cannot play " + path + ": ";
        EXPECT_EQ(last_line(output).rfind(said + c.why, 0), 0u) << output;
        if (*c.why) {
            EXPECT_EQ(last_line(output), said + c.why) << output;
        }
        EXPECT_EQ(output.find("usage:"), std::string::npos) << output;
        std::vector<std::string> after = folder_names(dir.path);
        after.erase(std::remove(after.begin(), after.end(), "output.txt"), after.end());
        EXPECT_EQ(after, before) << output;
    }
}

// A remembered file that is no ROM to play is never started: not by
// SkipLauncher, and not without a display, where the launcher stays closed
// and the run ends at once naming it and why.
TEST(RomRefusalProgram, ARememberedFileThatIsNoRomIsNeverStarted) {
    const std::vector<std::string> no_display = {"DISPLAY",          "WAYLAND_DISPLAY",     "SDL_VIDEODRIVER",
                                                 "TESSERA_NO_LAUNCHER", "SDL_AUDIODRIVER=dummy", "TESSERA_RUN_FRAMES=5",
                                                 "ASAN_OPTIONS=detect_leaks=0"};
    for (const char* config : {"", "[General]\nSkipLauncher = 1\n"}) {
        SCOPED_TRACE(config);
        TempDir dir;
        std::string program = copy_program(dir.path);
        ASSERT_FALSE(program.empty());
        const std::string notes = dir.file("notes.sfc");
        write_all(notes, repeated(read_all(TESSERA_README), 4));
        write_all(dir.file("rom.cfg"), notes + "\n");
        if (*config) write_all(dir.file("config.ini"), config);
        int code = start_program_as(program, dir, "output.txt", {}, no_display).wait(120);
        const std::string output = read_all(dir.file("output.txt"));
        if (output.find("launcher: opening GUI") != std::string::npos) {
            ADD_FAILURE() << "SDL found a display\n" << output;
            continue;
        }
        EXPECT_EQ(code, 1) << output;
        EXPECT_EQ(last_line(output), "no display found and no ROM to run: the remembered ROM " + notes +
                                         " is not played (it is a text file, not a ROM); name one on the command "
                                         "line")
            << output;
        EXPECT_EQ(output.find("entering main loop"), std::string::npos) << output;
        EXPECT_EQ(folder_names(dir.file("saves")), std::vector<std::string>{"tessera.lock"}) << output;
        EXPECT_EQ(read_all(dir.file("rom.cfg")), notes + "\n");
    }
}

// `tessera game.sfc` started in a folder that does not hold it: the name is
// looked for from the program's working directory (its own folder, where a
// run anchors), in the folder itself, the two above it and the roms/ folder
// of each; the folder the player started in comes first, and only a name
// that no place holds is refused.
TEST(RomRefusalProgram, ANamedRomIsLookedForFromTheWorkingDirectory) {
    struct Case {
        const char* label;
        std::vector<std::string> places;  // where game.sfc is, from the test's folder
        const char* played;               // the one played; null: refused
    };
    // The program in top/program, started in elsewhere.
    const Case cases[] = {
        {"roms/ beside the program", {"top/program/roms"}, "top/program/roms"},
        {"above the program's folder", {"top"}, "top"},
        {"in roms/ two folders up", {"roms"}, "roms"},
        {"the nearer place first", {"top/program/roms", "top"}, "top"},
        {"where the player started first", {"elsewhere", "top/program/roms"}, "elsewhere"},
        {"nowhere", {}, nullptr},
    };
    const std::string rom = read_all(TESSERA_DEMO_ROM);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        for (const char* folder : {"top/program/roms", "elsewhere", "roms"})
            ASSERT_TRUE(os_make_directories(dir.file(folder).c_str()));
        std::string program = copy_program(dir.file("top/program"));
        ASSERT_FALSE(program.empty());
        for (const std::string& place : c.places) write_all(dir.file(place.c_str()) + "/game.sfc", rom);
        TempDir started;  // the log, apart from the folders searched
        ChildSpec spec;
        spec.args = {program, "--no-launcher", "game.sfc"};
        spec.env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=5"});
        spec.dir = dir.file("elsewhere");
        spec.out = started.file("output.txt");
        spec.err_to_out = true;
        ChildProcess run;
        std::string why;
        ASSERT_TRUE(run.start(spec, &why)) << why;
        int code = run.wait(120);
        const std::string output = read_all(started.file("output.txt"));
        if (!c.played) {
            EXPECT_EQ(code, 1) << output;
            EXPECT_EQ(last_line(output), "Cannot play " + dir.file("elsewhere/game.sfc") + ": there is no such file")
                << output;
            EXPECT_FALSE(os_file_exists(dir.file("top/program/config.ini").c_str())) << output;
            continue;
        }
        const std::string played = dir.file(c.played) + "/game.sfc";
        EXPECT_EQ(code, 0) << output;
        EXPECT_NE(output.find("rom resolved: " + played + "\n"), std::string::npos) << output;
        EXPECT_EQ(read_all(dir.file("top/program/rom.cfg")), played + "\n");
    }
}

// Every way to a ROM without the launcher reads the file once, and the
// machine loads the bytes that were checked: a file that changes between
// two reads can never be checked as one thing and run as another.
TEST(RomRefusalProgram, TheRomIsReadOnce) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        const char* config;     // config.ini beside the program
        bool remembered;        // rom.cfg names the ROM
        std::vector<std::string> env;
    };
    const std::vector<std::string> no_display = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                 "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    const Case cases[] = {
        {"named", {"--no-launcher", "game.sfc"}, "", false, kDummyDrivers},
        {"named, looked for in roms/", {"--no-launcher", "found.sfc"}, "", false, kDummyDrivers},
        {"remembered, SkipLauncher", {}, "[General]\nSkipLauncher = 1\n", true, no_display},
        {"remembered, without a display", {}, "", true, no_display},
        {"named with --launcher, without a display", {"--launcher", "game.sfc"}, "", false, no_display},
        {"beside the program", {}, "", false, with(kDummyDrivers, {"TESSERA_NO_LAUNCHER=1"})},
    };
    const std::string rom = read_all(TESSERA_DEMO_ROM);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string program = copy_program(dir.path);
        ASSERT_FALSE(program.empty());
        ASSERT_TRUE(os_make_directories(dir.file("roms").c_str()));
        // One ROM under each name a case may play: the suffix picks it out.
        write_all(dir.file("game.sfc"), rom);
        write_all(dir.file("roms/found.sfc"), rom);
        write_all(dir.file("lumen_drift.sfc"), rom);
        if (*c.config) write_all(dir.file("config.ini"), c.config);
        if (c.remembered) write_all(dir.file("rom.cfg"), dir.file("game.sfc") + "\n");
        const bool beside = c.args.empty() && !c.remembered;
        const std::string played = beside ? dir.file("lumen_drift.sfc")
                                   : c.args.size() > 1 && c.args[1] == "found.sfc" ? dir.file("roms/found.sfc")
                                                                                   : dir.file("game.sfc");
        const std::string suffix = played.substr(played.find_last_of('/'));
        std::vector<std::string> env =
            with_preloaded(with(c.env, {"TESSERA_RUN_FRAMES=5", "OPEN_LOG_SUFFIX=" + suffix}), TESSERA_OPEN_LOG);
        int code = start_program_as(program, dir, "output.txt", c.args, env).wait(120);
        const std::string output = read_all(dir.file("output.txt"));
        EXPECT_EQ(code, 0) << output;
        EXPECT_NE(output.find("rom resolved: " + played + "\n"), std::string::npos) << output;
        EXPECT_NE(output.find("exit: RUN_FRAMES reached after 5 frames"), std::string::npos) << output;
        size_t opens = 0;
        for (size_t at = output.find("open-log: "); at != std::string::npos; at = output.find("open-log: ", at + 1))
            opens++;
        EXPECT_EQ(opens, 1u) << output;
    }
}

}  // namespace
