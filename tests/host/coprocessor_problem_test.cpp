// The player's side of a coprocessor that cannot do its part: the message,
// the log line and a warning dialog unless the run is headless; and a DSP-1
// cartridge without its firmware through the real program, which still
// starts the game and says what file is missing and where it was looked for.
#include "host/coprocessor_problem.h"
#include "runtime/common/host_log.h"
#include "tests/host/program_runner.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unserved_display.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/xvfb_fixture.h"

namespace {

const char* const kMessage =
    "This game needs the SuperFX chip, which could not be started: the cartridge gives it no RAM or no ROM";

// Looks for the text anywhere within an event's message, so whatever stands before or after it in
// the entry does not matter.
bool log_has(const std::string& text) {
    HostLogSnapshot snapshot;
    host_log_snapshot(&snapshot);
    for (uint32_t i = 0; i < snapshot.count; i++)
        if (std::string(snapshot.events[i].msg).find(text) != std::string::npos) return true;
    return false;
}

TEST(CoprocessorProblem, HeadlessRunsPrintAndLogTheMessage) {
    // The dummy video driver is what makes this run count as headless.
    EnvGuard driver("SDL_VIDEODRIVER", "dummy");
    testing::internal::CaptureStderr();
    host_coprocessor_problem("SuperFX", kMessage);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(kMessage), std::string::npos) << err;
    EXPECT_STREQ(host_coprocessor_problem_text(), kMessage);
    // The log entry carries a "coprocessor: " prefix, which the check of stderr does not ask for.
    EXPECT_TRUE(log_has(std::string("coprocessor: ") + kMessage));
}

TEST(CoprocessorProblem, AWindowedRunShowsTheWarningDialog) {
    TempDir dir;
    // A stand-in for zenity that records the arguments it was given.
    std::string tool = dir.file("zenity");
    {
        // The inner block closes the stream before the script is run: the text must be flushed,
        // and Linux refuses to execute a file that is still open for writing.
        std::ofstream script(tool);
        // One argument goes on each line, so "--warning\n" below matches the end of an argument
        // and not just a part of one. The script uses shell built-ins only, since PATH will hold
        // nothing but this folder.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir.file("args.txt") << "\"\n";
    }
    chmod(tool.c_str(), 0755);
    EnvGuard path("PATH", dir.path.c_str());
    EnvGuard driver("SDL_VIDEODRIVER", "x11");
    // Declared before the guard that uses its name, so it is destroyed after DISPLAY has been put
    // back.
    UnservedDisplay unserved;
    EnvGuard display("DISPLAY", unserved.name().c_str());
    testing::internal::CaptureStderr();
    host_coprocessor_problem("SuperFX", kMessage);
    testing::internal::GetCapturedStderr();
    // Read without waiting, so the call above must not return before the tool has written its
    // arguments.
    std::ifstream in(dir.file("args.txt"));
    std::stringstream args;
    args << in.rdbuf();
    EXPECT_NE(args.str().find("--warning\n"), std::string::npos) << args.str();
    EXPECT_NE(args.str().find(std::string("--text=") + kMessage), std::string::npos) << args.str();
}


// An empty env_value stands for a variable that is not set: the text then reads "TESSERA_DSP1_ROM
// (not set)", and otherwise shows the path in the brackets.
std::string expected_message(const std::string& env_value, const std::string& folder) {
    return "This game needs the DSP-1 firmware file dsp1b.rom (8,192 bytes). Looked for: TESSERA_DSP1_ROM (" +
           (env_value.empty() ? std::string("not set") : env_value) +
           "), then dsp1b.rom, dsp1.rom, dsp1.bin in " + folder + " and in firmware/.";
}

TEST(CoprocessorProblem, HeadlessRunPrintsTheMessageAndPlays) {
    TempDir dir;
    write_all(dir.file("dsp1.sfc"), dsp1_rom());
    std::string output;
    int code = run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", dir.file("dsp1.sfc")},
                           with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10", "TESSERA_DSP1_ROM"}), &output, 60);
    // A missing firmware file is no failure of the run: the program still ends with 0.
    EXPECT_EQ(code, 0) << output.substr(0, 4000);
    // The line feed right after the message shows that no sentence about a rejected file follows
    // it.
    EXPECT_NE(output.find(expected_message("", dir.path) + "\n"), std::string::npos)
        << output.substr(0, 4000);
    EXPECT_NE(output.find("exit: "), std::string::npos) << "the game ran to its end";
}

TEST_F(XvfbDisplay, WarningDialogNamesTheRejectedFile) {
    TempDir dir, tool;
    write_all(dir.file("dsp1.sfc"), dsp1_rom());
    // 100 bytes where 8,192 are needed: the file exists, so it is refused for its size and not
    // reported as missing.
    write_all(dir.file("short.rom"), std::string(100, 'x'));
    // A stand-in zenity that keeps its arguments.
    std::string script = tool.file("zenity");
    write_all(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + tool.file("log") + "'; done\nexit 0\n");
    chmod(script.c_str(), 0755);
    std::string output;
    int code = run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", dir.file("dsp1.sfc")},
                           env({"PATH=" + tool.path + ":/usr/bin:/bin", "TESSERA_RUN_FRAMES=10",
                                "TESSERA_DSP1_ROM=" + dir.file("short.rom")}),
                           &output, 60);
    EXPECT_EQ(code, 0) << output.substr(0, 4000);
    std::string message = expected_message(dir.file("short.rom"), dir.path) + " " + dir.file("short.rom") +
                          " is 100 bytes, expected 8192.";
    std::string log = read_all(tool.file("log"));
    // Matching both lines in one search also requires --no-markup to come directly after
    // --warning.
    EXPECT_NE(log.find("--warning\n--no-markup\n"), std::string::npos) << log;
    EXPECT_NE(log.find("--text=" + message + "\n"), std::string::npos) << log;
}

}  // namespace
