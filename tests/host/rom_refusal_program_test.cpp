// The real program given a file that is no ROM to play: named on the
// command line, the command line is refused before anything is written,
// its last line naming the file and why; remembered in rom.cfg, the file
// is never started. A real dump that only fails verification still plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/common/os.h"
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
        // Refused as a command line is: status 2, no usage for a file the
        // player did name, and nothing written in the folder (the program's
        // own, which a run would anchor to and fill).
        EXPECT_EQ(code, 2) << output;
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

}  // namespace
