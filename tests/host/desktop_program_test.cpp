// The real program on the demo ROM: exit codes and messages, the presented
// frame against the headless render, battery RAM across runs, the sound
// stream, and, under Xvfb, keys and the window's picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/osd.h"
#include "host/saves/saves_lock.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/host/program_runner.h"
#include "tests/support/headless_machine.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

// Last: Xlib defines macros (None, Bool) that the headers above use as names.
#include "tests/host/xvfb_fixture.h"
#include <X11/XKBlib.h>

namespace {

TEST(DesktopProgram, FailureTable) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {{"--bogus"}, kDummyDrivers, 2, "unknown option: --bogus"},
        {{"--script"}, kDummyDrivers, 2, "--script requires a path"},
        {{"--help"}, kDummyDrivers, 0, "usage:"},
        // No acceptable ROM is 1; 2 is for a command line refused.
        {{"--no-launcher", "/nonexistent/game.sfc"}, kDummyDrivers, 1,
         "Cannot play /nonexistent/game.sfc: there is no such file"},
        {{"--no-launcher", TESSERA_DEMO_ROM}, {"SDL_VIDEODRIVER=no-such-driver", "SDL_AUDIODRIVER=dummy"}, 1,
         "Failed to init SDL:"},
        // Cut to fit, the path would name another file.
        {{"--no-launcher", std::string(4015, 'r') + ".sfc"}, kDummyDrivers, 1,
         "ROM path too long (4019 characters; at most 1023): rrrr"},
        // A sound device that will not open: the message says how to play without sound.
        {{"--no-launcher", TESSERA_DEMO_ROM},
         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/nonexistent/sound.raw"}, 1,
         "To play without sound, set EnableAudio = 0 in the Sound section of "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"--config", dir.file("config.ini")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string output;
        EXPECT_EQ(run_program(dir, args, c.env, &output), c.code) << c.args[0] << "\n" << output;
        EXPECT_NE(output.find(c.text), std::string::npos) << c.args[0] << "\n" << output;
    }
}

// A title whose descriptor makes an SPC player: the host keeps the object
// and calls its reset entry with it and -1.0 once it is made (and says
// so), then again at every console reset.
TEST(DesktopProgram, ATitlesSpcPlayerIsMadeAndResetWithTheConsole) {
    TempDir dir;
    std::string program = copy_program(dir.path, TESSERA_SPC_PLAYER_TITLE);
    ASSERT_FALSE(program.empty());
    write_all(dir.file("reset.txt"), "wait 5\nreset\nwait 5\nquit\n");
    std::vector<std::string> args = rom_args(dir);
    args.insert(args.end() - 1, {"--script", dir.file("reset.txt")});
    int code = start_program_as(program, dir, "output.txt", args, kDummyDrivers).wait(120);
    const std::string output = read_all(dir.file("output.txt"));
    ASSERT_EQ(code, 0) << output;
    const std::string reset = "spc player reset: its object, -1.0\n";
    const size_t made = output.find(reset), said = output.find("SPC player initialized\n"),
                 console = output.find("console reset\n");
    ASSERT_NE(made, std::string::npos) << output;
    ASSERT_NE(said, std::string::npos) << output;
    ASSERT_NE(console, std::string::npos) << output;
    EXPECT_LT(made, said) << output;
    EXPECT_LT(said, console) << output;
    const size_t again = output.find(reset, made + 1);
    ASSERT_NE(again, std::string::npos) << output;
    EXPECT_GT(again, console) << output;
    EXPECT_EQ(output.find(reset, again + 1), std::string::npos) << output;
}

// Start-up's reading of the configuration: the key-map probe (asked for by
// TESSERA_KEYMAP_DUMP being set, even to nothing) names the keys of the
// default [KeyMap], and a rate beyond 16 bits opens the default one.
TEST(DesktopProgram, KeyMapProbeAndAnAudioRateBeyondSixteenBits) {
  for (const char* dump : {"TESSERA_KEYMAP_DUMP=1", "TESSERA_KEYMAP_DUMP="}) {
    SCOPED_TRACE(dump);
    TempDir dir;
    write_all(dir.file("config.ini"), "[Sound]\nEnableAudio = 1\nAudioFreq = 96000\n");
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2", dump}), &output), 0)
        << output;
    EXPECT_NE(output.find("[keymap] VolumeUp = Keypad +\n"
                          "[keymap] VolumeDown = Keypad -\n"
                          "[keymap] SaveStateMenu = F11\n"
                          "[keymap] Rewind = F12\n"
                          "[keymap] Screenshot = (unbound among the probed keys)\n"
                          "[keymap] DisplayPerf = F\n"
                          "[keymap] Pause = Shift+P\n"
                          "[keymap] Reset = Ctrl+R\n"
                          "[keymap] OpenLauncher = (unbound among the probed keys)\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("(want 44100)"), std::string::npos) << output;
  }
}

// ROM arguments the program does not run are said: an empty path names no
// ROM (the one beside the program then runs, as with none named; an empty
// --rom leaves a positional ROM in force), and only the first ROM runs.
TEST(DesktopProgram, RomArgumentsItDoesNotRunAreSaid) {
    struct Case {
        std::vector<std::string> roms;  // "NAMED" for the demo under another name
        const char* said;
        const char* runs;  // file name of the ROM it runs
    };
    const Case cases[] = {
        {{"--rom", ""}, "note: --rom \"\" names no ROM; one is chosen as when none is named\n", "lumen_drift.sfc"},
        {{""}, "note: an empty ROM argument names no ROM; one is chosen as when none is named\n", "lumen_drift.sfc"},
        {{"--rom", "", "NAMED"}, "note: --rom \"\" names no ROM; using NAMED\n", "named.sfc"},
        {{"NAMED", "other.sfc"}, "note: only one ROM runs; other.sfc is ignored\n", "named.sfc"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string program = copy_program(dir.path);
        ASSERT_FALSE(program.empty());
        write_all(dir.file("lumen_drift.sfc"), read_all(TESSERA_DEMO_ROM));
        const std::string named = dir.file("named.sfc");
        write_all(named, read_all(TESSERA_DEMO_ROM));
        std::vector<std::string> args = {"--config", dir.file("config.ini"), "--no-launcher"};
        for (const std::string& rom : c.roms) args.push_back(rom == "NAMED" ? named : rom);
        std::string said = c.said;
        if (size_t at = said.find("NAMED"); at != std::string::npos) said.replace(at, 5, named);
        SCOPED_TRACE(said);
        int code =
            start_program_as(program, dir, "output.txt", args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"})).wait(120);
        std::string output = read_all(dir.file("output.txt"));
        EXPECT_EQ(code, 0) << output;
        EXPECT_NE(output.find(said), std::string::npos) << output;
        EXPECT_NE(output.find("rom resolved: " + dir.file(c.runs) + "\n"), std::string::npos) << output;
    }
}

TEST(DesktopProgram, HelpIsOnStandardOutputAndPointsToTheControls) {
    TempDir dir;
    EXPECT_EQ(start_program(dir, {"--help"}, kDummyDrivers, true).wait(), 0);
    std::string out = read_all(dir.file("output.txt"));
    EXPECT_EQ(out.rfind("usage: ", 0), 0u) << out;
    EXPECT_NE(out.find("--no-launcher"), std::string::npos) << out;
    EXPECT_NE(out.find("[KeyMap] section of config.ini"), std::string::npos) << out;
    // A state file the player names is kept, and a frame dump runs to the end.
    EXPECT_NE(out.find("the file is kept"), std::string::npos) << out;
    EXPECT_EQ(out.find("then delete it"), std::string::npos) << out;
    EXPECT_NE(out.find("two files a frame"), std::string::npos) << out;
    // The coverage mod is not promised on a page this title does not have.
    EXPECT_NE(out.find("this title's launcher\n                        has none"), std::string::npos) << out;
    EXPECT_EQ(read_all(dir.file("errors.txt")).find("usage:"), std::string::npos);
}

// A start that ends at its command line is no run: the folder it was
// started in holds nothing new afterwards, not even a run report.
TEST(DesktopProgram, ACommandLineThatStartsNoRunLeavesNothingBehind) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{"--help"}, 0},
        {{"-h", "--bogus"}, 0},
        {{"--bogus"}, 2},
        {{"--script"}, 2},
        {{"--coverage-capture=maybe"}, 2},
        {{"--launcher", "--no-launcher"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        std::string output;
        EXPECT_EQ(run_program(dir, c.args, kDummyDrivers, &output), c.code) << output;
        std::vector<std::string> names;
        ASSERT_TRUE(os_list_directory(dir.path.c_str(), &names));
        EXPECT_EQ(names, std::vector<std::string>{"output.txt"}) << output;
    }
}

// A script that cannot be read is refused as a bad argument is: status 2,
// one line naming the path and why, and nothing written, neither the
// program's files nor a run report (the game would otherwise run without it).
TEST(DesktopProgram, AScriptThatCannotBeReadRefusesTheCommandLine) {
    struct Case {
        const char* script;  // in the test's folder
        const char* why;     // after the path
    };
    const Case cases[] = {
        {"missing.txt", ": No such file or directory"},
        {"folder", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        std::string program = copy_program(dir.path);
        ASSERT_FALSE(program.empty());
        ASSERT_TRUE(os_make_directory(dir.file("folder").c_str()));
        const std::string script = dir.file(c.script);
        int code = start_program_as(program, dir, "output.txt", {"--script", c.script, TESSERA_DEMO_ROM},
                                    with(kDummyDrivers, {"TESSERA_RUN_FRAMES=5"}))
                       .wait(120);
        const std::string output = read_all(dir.file("output.txt"));
        EXPECT_EQ(code, 2) << output;
        EXPECT_EQ(last_line(output), *c.why ? "--script: cannot open " + script + c.why
                                            : "--script: not a regular file: " + script)
            << output;
        std::vector<std::string> names;
        ASSERT_TRUE(os_list_directory(dir.path.c_str(), &names));
        EXPECT_EQ(names, (std::vector<std::string>{"folder", "output.txt", "tessera"})) << output;
    }
}

TEST(DesktopProgram, RunningWithoutADisplaySaysSo) {
    struct Case {
        std::vector<std::string> video;
        bool told;
    };
    const Case cases[] = {{{"SDL_VIDEODRIVER"}, true}, {{"SDL_VIDEODRIVER=offscreen"}, false}};
    for (const Case& c : cases) {
        TempDir dir;
        // The offscreen driver's graphics libraries keep allocations to the end.
        std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy", "TESSERA_RUN_FRAMES=5",
                                        "ASAN_OPTIONS=detect_leaks=0"};
        env.insert(env.end(), c.video.begin(), c.video.end());
        std::string output;
        ASSERT_EQ(run_program(dir, rom_args(dir), env, &output), 0) << output;
        if (output.find("SDL init ok: video=offscreen") == std::string::npos) {
            ADD_FAILURE() << "SDL chose another driver without a display\n" << output;
            continue;
        }
        EXPECT_EQ(output.find("no display found: running without a window\n") != std::string::npos, c.told)
            << c.video[0] << "\n" << output;
        if (output.find("SDL reports 0 joystick(s)") != std::string::npos) {
            EXPECT_NE(output.find("[Gamepad] No joysticks detected. A controller can be plugged in at any time"),
                      std::string::npos)
                << output;
        }
    }
}

// Without a display, and with no driver chosen, the launcher never opens
// (it would wait on a window nobody sees): a run without a ROM named plays
// the one beside the program and says once that it has no window, even
// when the launcher is asked for; a program with no ROM anywhere ends at
// once with the reason.
TEST(DesktopProgram, WithoutADisplayTheLauncherStaysClosed) {
    const std::vector<std::string> env = {"DISPLAY",          "WAYLAND_DISPLAY",     "SDL_VIDEODRIVER",
                                          "TESSERA_NO_LAUNCHER", "SDL_AUDIODRIVER=dummy", "TESSERA_RUN_FRAMES=5",
                                          "ASAN_OPTIONS=detect_leaks=0"};
    for (const char* flag : {"", "--launcher"}) {
        SCOPED_TRACE(flag);
        TempDir dir;
        std::string program = copy_program(dir.path);
        write_all(dir.file("lumen_drift.sfc"), read_all(TESSERA_DEMO_ROM));
        std::vector<std::string> args = {"--config", dir.file("config.ini")};
        if (*flag) args.push_back(flag);
        ASSERT_EQ(start_program_as(program, dir, "output.txt", args, env).wait(120), 0)
            << read_all(dir.file("output.txt"));
        std::string output = read_all(dir.file("output.txt"));
        if (output.find("SDL init ok: video=offscreen") == std::string::npos) {
            ADD_FAILURE() << "SDL chose another driver without a display\n" << output;
            continue;
        }
        const std::string notice = "no display found: running without a window\n";
        size_t at = output.find(notice);
        EXPECT_NE(at, std::string::npos) << output;
        EXPECT_EQ(output.find(notice, at + 1), std::string::npos) << "said once\n" << output;
        EXPECT_EQ(output.find("launcher: opening GUI"), std::string::npos) << output;
        size_t rom = output.find("rom resolved: ");
        EXPECT_EQ(output.substr(rom, output.find('\n', rom) - rom).rfind("/lumen_drift.sfc"),
                  output.find('\n', rom) - rom - 16)
            << "not the ROM beside the program\n" << output;
        EXPECT_NE(output.find("exit: RUN_FRAMES reached after 5 frames"), std::string::npos) << output;
    }
    TempDir dir;
    std::string alone = copy_program(dir.path);
    int code = start_program_as(alone, dir, "output.txt", {"--config", dir.file("config.ini")}, env).wait(120);
    std::string output = read_all(dir.file("output.txt"));
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find("no display found and no ROM to run: name one on the command line\n"), std::string::npos)
        << output;
}

TEST(DesktopProgram, PresentedFrameEqualsTheHeadlessRender) {
    TempDir dir;
    std::string shot = dir.file("shot.ppm");
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir),
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=90", "TESSERA_SCREENSHOT=" + shot,
                                               "TESSERA_SCREENSHOT_FRAME=90"}),
                          &output),
              0)
        << output;
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 90 frames"), std::string::npos) << output;
    int w = 0, h = 0;
    std::string rgb = ppm_pixels(read_all(shot), &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 224);

    std::string why;
    ASSERT_TRUE(headless_boot(TESSERA_DEMO_ROM, &why)) << why;
    headless_run_frames(90, 0, true);
    const uint32_t* fb = g_snes->ppu->framebuffer;
    int differing = 0;
    for (int i = 0; i < 256 * 224; i++) {
        uint32_t p = fb[(i / 256) * (g_snes->ppu->pitch / 4) + i % 256];
        if ((uint8_t)rgb[i * 3] != (uint8_t)(p >> 16) || (uint8_t)rgb[i * 3 + 1] != (uint8_t)(p >> 8) ||
            (uint8_t)rgb[i * 3 + 2] != (uint8_t)p)
            differing++;
    }
    EXPECT_EQ(differing, 0);
}

TEST(DesktopProgram, BatteryRamSurvivesAQuitAndRestart) {
    TempDir dir;
    std::string output;
    auto env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=20"});
    ASSERT_EQ(run_program(dir, rom_args(dir), env, &output), 0) << output;
    std::string first = read_all(dir.file("saves/save.srm"));
    ASSERT_EQ(first.size(), 8192u);
    ASSERT_EQ(run_program(dir, rom_args(dir), env, &output), 0) << output;
    std::string second = read_all(dir.file("saves/save.srm"));
    ASSERT_EQ(second.size(), 8192u);
    auto counter = [](const std::string& s) { return (uint8_t)s[0] | (uint8_t)s[1] << 8; };
    EXPECT_EQ(counter(first), 1);
    EXPECT_EQ(counter(second), 2);
    EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), first);
}

// Capture precedence in the real program: the command line, then the
// environment, then config.ini, then the title's default (off for the demo)
// and the built-in Coverage Capture package's feature in state.toml.
// --expose-coverage-mod lists that package for a launcher's mods page,
// which this title has none of: it switches nothing.
TEST(DesktopProgram, CoverageCapturePrecedence) {
    struct Case {
        const char* flag;                 // command-line switch, or null
        std::vector<std::string> env;     // capture switches
        const char* config;               // [Diagnostics] CoverageCapture, or null
        bool feature_on;                  // the capture feature on in state.toml
        const char* source;               // the enable source, or null for capture off
    };
    const Case cases[] = {
        {nullptr, {}, nullptr, false, nullptr},
        {nullptr, {"TESSERA_TIER2_CAPTURE=1"}, nullptr, false, "environment"},
        {"--coverage-capture=off", {"TESSERA_TIER2_CAPTURE=1"}, nullptr, false, nullptr},
        {"--coverage-capture=on", {"TESSERA_TIER2_CAPTURE=0"}, "0", false, "launch"},
        {"--coverage-capture=off", {}, "1", false, nullptr},
        {nullptr, {}, "1", false, "config"},
        {nullptr, {}, "0", false, nullptr},
        {nullptr, {"TESSERA_TIER2_CAPTURE=off"}, "1", false, nullptr},
        {nullptr, {"TESSERA_TIER2_CAPTURE=", "TESSERA_TIER2=Yes"}, "0", false, "environment"},
        {nullptr, {"TESSERA_TIER2_CAPTURE=bogus"}, "1", false, "config"},
        {nullptr, {"TESSERA_TIER2_JOURNAL=journal"}, nullptr, false, "journal environment"},
        {nullptr, {}, nullptr, true, "mod"},
        {nullptr, {}, "0", true, nullptr},
        {"--coverage-capture=off", {}, nullptr, true, nullptr},
        {"--expose-coverage-mod", {}, nullptr, false, nullptr},
        {"--expose-coverage-mod", {}, nullptr, true, "mod"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string cov = dir.file("cov");
        SCOPED_TRACE(testing::Message() << (c.flag ? c.flag : "-") << " " << (c.env.empty() ? "-" : c.env[0]) << " "
                                        << (c.config ? c.config : "-") << (c.feature_on ? " feature on" : ""));
        if (c.config) write_all(dir.file("config.ini"), std::string("[Diagnostics]\nCoverageCapture = ") + c.config + "\n");
        if (c.feature_on) {
            ASSERT_TRUE(os_make_directories(dir.file("mods/preloaded").c_str()));
            write_all(dir.file("mods/preloaded/state.toml"),
                      "[[feature]]\npackage_id = \"tessera.diagnostics.coverage\"\nid = \"capture\"\nenabled = true\n");
        }
        std::vector<std::string> args = {"--config", dir.file("config.ini"), "--no-launcher"};
        if (c.flag) args.push_back(c.flag);
        args.push_back(TESSERA_DEMO_ROM);
        std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=30", "TESSERA_COVERAGE_DIR=" + cov});
        for (std::string e : c.env) {
            if (e == "TESSERA_TIER2_JOURNAL=journal") e = "TESSERA_TIER2_JOURNAL=" + dir.file("journal.jsonl");
            env.push_back(e);
        }
        std::string output;
        ASSERT_EQ(run_program(dir, args, env, &output), 0) << output;
        bool bogus = !c.env.empty() && c.env[0] == "TESSERA_TIER2_CAPTURE=bogus";
        size_t warned = output.find("[coverage] invalid boolean 'bogus'; override ignored\n");
        EXPECT_EQ(warned != std::string::npos, bogus) << output;
        if (bogus) {
            EXPECT_EQ(output.find("invalid boolean", warned + 20), std::string::npos) << "said once";
        }
        if (!c.source) {
            EXPECT_EQ(output.find("[coverage]"), std::string::npos) << output;
            EXPECT_FALSE(os_file_exists(cov.c_str())) << "nothing written with capture off";
            continue;
        }
        std::smatch m;
        std::string pattern = "\\[coverage\\] enabled \\(" + std::string(c.source) + "\\); export: (" + cov +
                              "/lumen/lumen_[0-9]+_p[0-9]+_s1\\.json)\n";
        ASSERT_TRUE(std::regex_search(output, m, std::regex(pattern))) << output;
        std::string checkpoint = m[1].str();
        std::string out;
        ASSERT_EQ(os_run_capture({TESSERA_PYTHON, TESSERA_COVERAGE_JSON, "checkpoint", checkpoint}, &out), 0) << out;
        EXPECT_NE(out.find("\ntitle lumen\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\nidentity.mapper lorom\n"), std::string::npos) << out;
        std::string journal = c.env.empty() || c.env[0] != "TESSERA_TIER2_JOURNAL=journal"
                                  ? checkpoint + "l"
                                  : dir.file("journal.jsonl");
        ASSERT_EQ(os_run_capture({TESSERA_PYTHON, TESSERA_COVERAGE_JSON, "journal", journal}, &out), 0) << out;
        EXPECT_NE(out.find("line "), std::string::npos) << "the demo's calls are journalled";
    }
}

// How a run kept its pace, from its frame-timing file: the longest time
// between two presented frames (seconds) and the share of frames after
// which the loop had less than a millisecond left to wait, that is, ran
// flat out.
struct RunPace {
    double longest_interval = 0;
    double unwaited_share = 0;
};

RunPace run_pace(const std::string& timing) {
    RunPace pace;
    double previous = -1;
    int frames = 0, unwaited = 0;
    size_t at = timing.find('\n');
    while (at != std::string::npos && at + 1 < timing.size()) {
        size_t end = timing.find('\n', at + 1);
        std::string row = timing.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        size_t comma = row.find(',');
        if (comma == std::string::npos) break;
        double t = atof(row.c_str() + comma + 1);
        if (previous >= 0 && t - previous > pace.longest_interval) pace.longest_interval = t - previous;
        previous = t;
        double wait_ms = atof(row.c_str() + row.rfind(',') + 1);  // the last column
        frames++;
        unwaited += wait_ms < 1.0;
        at = end;
    }
    pace.unwaited_share = frames ? (double)unwaited / frames : 0;
    return pace;
}

// One run of the demo at 48 kHz in 512-frame periods through the disk
// driver, which sleeps the period in whole milliseconds, rounded down (10
// ms), and so plays faster than the frame pacer runs: the producer has to
// keep up. Measured in samples, not time. Empty when the sound was whole;
// *fps is the rate the frames ran at and *pace how the loop kept it.
std::string disk_audio_fault(double* fps, RunPace* pace) {
    TempDir dir;
    write_all(dir.file("config.ini"), "[Sound]\nEnableAudio = 1\nAudioFreq = 48000\nAudioSamples = 512\n");
    std::string raw = dir.file("audio.raw");
    std::string output;
    int code = run_program(dir, rom_args(dir),
                           {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw,
                            "SDL_DISKAUDIODELAY=10", "TESSERA_RUN_FRAMES=330",
                            "TESSERA_FRAME_TIMING=" + dir.file("timing.csv")},
                           &output);
    if (code != 0) return "exit code " + std::to_string(code) + "\n" + output;
    *pace = run_pace(read_all(dir.file("timing.csv")));
    size_t at_fps = output.find(" fps=");
    *fps = at_fps == std::string::npos ? 0 : atof(output.c_str() + at_fps + 5);
    if (output.find("audio device opened: freq=48000 (want 48000) ch=2 samples=512") == std::string::npos)
        return "no 48 kHz device\n" + output;
    if (output.find("audio totals: ") == std::string::npos || output.find(" gaps=0 ") == std::string::npos ||
        output.find("[audio] gap") != std::string::npos)
        return "gaps reported\n" + output;

    std::string bytes = read_all(raw);
    std::vector<int16_t> left, right;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        left.push_back((int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8));
        right.push_back((int16_t)((uint8_t)bytes[i + 2] | (uint8_t)bytes[i + 3] << 8));
    }
    size_t first = 0, last = left.size();
    while (first < last && left[first] == 0 && right[first] == 0) first++;
    while (last > first && left[last - 1] == 0 && right[last - 1] == 0) last--;
    if (last - first < 5u * 48000) return "less than five seconds of sound after priming";
    // Between the first and the last sound: no silent stretch of 5 ms.
    size_t run = 0, longest = 0, at = 0;
    for (size_t i = first; i < last; i++) {
        run = left[i] == 0 && right[i] == 0 ? run + 1 : 0;
        if (run > longest) longest = run, at = i - run + 1;
    }
    if (longest >= 240)
        return std::to_string(longest) + " frames of silence at frame " + std::to_string(at - first) + "\n" + output;
    // The tone keeps its pitch at the device rate: rising zero crossings
    // in the first second count its 500 cycles.
    int crossings = 0;
    for (size_t i = first + 1; i < first + 48000; i++)
        if (left[i - 1] < 0 && left[i] >= 0) crossings++;
    if (crossings < 490 || crossings > 510) return std::to_string(crossings) + " cycles in the first second";
    return "";
}

// A machine so loaded that the program gets no CPU for the ring's 66 ms
// makes a real gap, and so does one that leaves the program too little to
// run faster than the pacer's 60.1 frames per second, as it must to keep up
// with this device (the sanitizer build needs most of each frame): such a
// run falls below 60 frames per second, shows a stall of over 50 ms between
// two presented frames, or runs flat out (nothing left to wait) after more
// than one frame in twenty, and proves nothing. A fault of the program shows
// in every run that had time to spare.
TEST(DesktopProgram, DiskAudioPlaysTheDemoToneWithoutGaps) {
    std::string faults;
    bool conclusive = false;
    for (int attempt = 1; attempt <= 3; attempt++) {
        double fps = 0;
        RunPace pace;
        std::string fault = disk_audio_fault(&fps, &pace);
        if (fault.empty()) return;
        bool starved = (fps > 0 && fps < 60.0) || pace.longest_interval > 0.05 || pace.unwaited_share > 0.05;
        conclusive = conclusive || !starved;
        faults += "run " + std::to_string(attempt) + " (fps " + std::to_string(fps) + ", stall " +
                  std::to_string(pace.longest_interval) + " s, flat out after " +
                  std::to_string((int)(pace.unwaited_share * 100 + 0.5)) + "% of frames" +
                  (starved ? ", starved" : "") + "): " + fault + "\n";
    }
    if (!conclusive) GTEST_SKIP() << "the machine was too loaded to keep the frame rate\n" << faults;
    ADD_FAILURE() << faults;
}

// ---- Under Xvfb ----

// Distinct colours in the centre of the screen (the window is centred).
int screen_colours(Display* x) {
    Window root = DefaultRootWindow(x);
    XImage* image = XGetImage(x, root, 200, 150, 400, 300, AllPlanes, ZPixmap);
    if (!image) return 0;
    std::vector<uint32_t> pixels;
    x_image_pixels(image, &pixels);
    XDestroyImage(image);
    std::vector<uint32_t> seen;
    for (int yy = 0; yy < 300; yy += 3)
        for (int xx = 0; xx < 400; xx += 3) {
            uint32_t p = pixels[(size_t)yy * 400 + xx];
            if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
        }
    return (int)seen.size();
}

// The state trace's rows after the frame number: work RAM's CRC and the
// CPU registers, one row per frame. A row the running program has not
// finished writing is not one yet.
std::vector<std::string> trace_rows(const std::string& path) {
    std::vector<std::string> rows;
    std::string text = read_all(path);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        size_t comma = line.find(',');
        if (comma != std::string::npos) rows.push_back(line.substr(comma + 1));
    }
    return rows;
}

// Waits up to 60 s for the running program's state trace to reach a frame.
bool wait_for_trace_frames(const std::string& path, size_t frames) {
    return wait_until([&] { return trace_rows(path).size() >= frames; }, 60);
}

// The same for some frames more than the trace holds now.
bool wait_for_more_trace_frames(const std::string& path, size_t more) {
    return wait_for_trace_frames(path, trace_rows(path).size() + more);
}

// The Xvfb cases count the rows of a trace the program is still writing:
// a read never loses the rows already there, and a row not yet ended is
// not counted.
TEST(DesktopProgram, ATraceStillBeingWrittenReadsAsItsFinishedRows) {
    TempDir dir;
    const std::string path = dir.file("t.csv");
    write_all(path, "1,00000001\n2,0000");
    EXPECT_EQ(trace_rows(path), std::vector<std::string>{"00000001"});
    FILE* f = fopen(path.c_str(), "a");
    ASSERT_TRUE(f);
    setvbuf(f, nullptr, _IOLBF, 0);
    fputs("0002\n", f);
    EXPECT_EQ(trace_rows(path).size(), 2u);
    std::atomic<int> reads{0};
    std::atomic<unsigned> written{2};
    std::thread writer([&] {
        for (unsigned frame = 3; reads < 100 && frame <= 100000; frame++) {
            fprintf(f, "%u,%08x\n", frame, frame);
            written = frame;
        }
    });
    for (size_t last = 2; reads < 100 && written < 100000; reads++) {
        size_t now = trace_rows(path).size();
        if (now < last) {
            ADD_FAILURE() << now << " rows read after " << last;
            reads = 100;
        }
        last = now;
    }
    writer.join();
    fclose(f);
    EXPECT_EQ(trace_rows(path).size(), (size_t)written);
}

TEST_F(XvfbDisplay, WindowShowsThePictureAndKeysMoveTheSprite) {
    TempDir still_dir, moved_dir;
    const int frames = 360;
    auto run_env = [&](const TempDir& d) {
        return env({"TESSERA_RUN_FRAMES=" + std::to_string(frames), "TESSERA_SCREENSHOT=" + d.file("shot.ppm"),
                    "TESSERA_SCREENSHOT_FRAME=" + std::to_string(frames), "TESSERA_STATE_TRACE=" + d.file("t.csv")});
    };
    std::string output;
    ASSERT_EQ(run_program(still_dir, rom_args(still_dir), run_env(still_dir), &output), 0) << output;

    // Started paused after its first frame, so that a slow start cannot use
    // up the frames before the screenshot: Right goes down while it waits,
    // P lets it run on, and Right is held for some 20 frames (the sprite
    // moves 2 pixels a frame and would come round to where it was after
    // 128); the run ends itself.
    std::vector<std::string> paused_args = rom_args(moved_dir);
    paused_args.insert(paused_args.end() - 1, "--paused");
    ChildProcess run = start_program(moved_dir, paused_args, run_env(moved_dir));
    ASSERT_NE(focus_program_window(moved_dir, display), 0u) << read_all(moved_dir.file("output.txt"));
    const std::string trace = moved_dir.file("t.csv");
    ASSERT_TRUE(wait_for_trace_frames(trace, 1)) << read_all(moved_dir.file("output.txt"));
    run_tool({"xdotool", "keydown", "Right"}, display);
    run_tool({"xdotool", "key", "p"}, display);
    EXPECT_TRUE(wait_for_trace_frames(trace, 21)) << read_all(moved_dir.file("output.txt"));
    // The demo's first frame is black; its picture comes from the next.
    EXPECT_TRUE(wait_until([&] { return screen_colours(x) > 4; }, 60)) << "the window shows no picture";
    run_tool({"xdotool", "keyup", "Right"}, display);
    ASSERT_EQ(run.wait(), 0) << read_all(moved_dir.file("output.txt"));

    int w1, h1, w2, h2;
    std::string still = ppm_pixels(read_all(still_dir.file("shot.ppm")), &w1, &h1);
    std::string moved = ppm_pixels(read_all(moved_dir.file("shot.ppm")), &w2, &h2);
    ASSERT_EQ(still.size(), 256u * 224 * 3);
    ASSERT_EQ(moved.size(), still.size());
    EXPECT_NE(still, moved) << "holding Right did not change the picture";
}

// ---- Save states, the script player ----

const char* kUnpaced = "[General]\nDisableFrameDelay = 1\n";

void write_binary(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

// A run that Autosave ends, or a state file given with --resume-state,
// continues in a fresh process exactly where the uninterrupted run goes.
TEST(DesktopProgram, AutosaveAndResumeStateContinueTheRun) {
    std::string output;
    TempDir whole;
    write_all(whole.file("config.ini"), kUnpaced);
    ASSERT_EQ(run_program(whole, rom_args(whole),
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=130", "TESSERA_STATE_TRACE=" + whole.file("t.csv")}),
                          &output),
              0)
        << output;
    std::vector<std::string> uninterrupted = trace_rows(whole.file("t.csv"));
    ASSERT_EQ(uninterrupted.size(), 130u);
    std::vector<std::string> tail(uninterrupted.begin() + 100, uninterrupted.end());

    TempDir saved;
    write_all(saved.file("config.ini"), std::string(kUnpaced) + "Autosave = 1\n");
    ASSERT_EQ(run_program(saved, rom_args(saved), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=100"}), &output), 0)
        << output;
    EXPECT_NE(output.find("*** Saving Autosave: saves/autosave.sav"), std::string::npos) << output;
    std::string state = read_all(saved.file("saves/autosave.sav"));
    ASSERT_GT(state.size(), 131072u);
    ASSERT_EQ(run_program(saved, rom_args(saved),
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=30", "TESSERA_STATE_TRACE=" + saved.file("t.csv")}),
                          &output),
              0)
        << output;
    EXPECT_EQ(trace_rows(saved.file("t.csv")), tail) << "Autosave resumed elsewhere";

    TempDir resumed;
    write_all(resumed.file("config.ini"), kUnpaced);
    write_binary(resumed.file("mine.sav"), state);
    std::vector<std::string> args = rom_args(resumed);
    args.insert(args.begin(), {"--resume-state", resumed.file("mine.sav")});
    ASSERT_EQ(run_program(resumed, args,
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=30", "TESSERA_STATE_TRACE=" + resumed.file("t.csv")}),
                          &output),
              0)
        << output;
    EXPECT_NE(output.find("resume state loaded: " + resumed.file("mine.sav")), std::string::npos) << output;
    EXPECT_EQ(trace_rows(resumed.file("t.csv")), tail) << "--resume-state resumed elsewhere";
    EXPECT_TRUE(read_all(resumed.file("mine.sav")) == state) << "a file the player named is kept";

    write_binary(resumed.file("mine.sav"), state.substr(0, state.size() / 2));
    ASSERT_EQ(run_program(resumed, args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &output), 0) << output;
    EXPECT_NE(output.find("resume state FAILED to load (kept): " + resumed.file("mine.sav")), std::string::npos)
        << output;
}

std::string in_dir(const TempDir& dir, const std::string& name) { return dir.path + "/" + name; }

// The names another ROM's saves begin with: its file name (its first 120
// characters) and the first 8 hex digits of its SHA-256 (these ROMs carry
// no copier header).
std::string save_stem(const std::string& rom_path) {
    std::string rom = read_all(rom_path);
    uint8_t digest[32];
    sha256_digest(rom.data(), rom.size(), digest);
    char hex[65];
    hex_lower(digest, 32, hex);
    return rom_path.substr(rom_path.rfind('/') + 1).substr(0, 120) + "." + std::string(hex, 8);
}

// The Autosave keeps a file of its own: a state the player saved in Slot 1
// (slot 0, F1 and Shift+F1) stays as it was through runs that Autosave
// ends, and still loads.
TEST(DesktopProgram, TheAutosaveNeverWritesOverAPlayersSlot) {
    TempDir dir;
    write_all(dir.file("config.ini"), std::string(kUnpaced) + "Autosave = 1\n");
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=40"}), &output), 0) << output;
    const std::string players = read_all(dir.file("saves/autosave.sav"));
    ASSERT_GT(players.size(), 131072u) << output;
    write_binary(dir.file("saves/save0.sav"), players);
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=30"}), &output), 0)
            << output;
        EXPECT_NE(output.find("*** Loading Autosave: saves/autosave.sav"), std::string::npos) << output;
        EXPECT_NE(output.find("*** Saving Autosave: saves/autosave.sav"), std::string::npos) << output;
        EXPECT_EQ(output.find("slot 0"), std::string::npos) << output;
        EXPECT_TRUE(read_all(dir.file("saves/save0.sav")) == players) << "run " << run << " wrote over Slot 1";
    }
    EXPECT_FALSE(read_all(dir.file("saves/autosave.sav")) == players) << "the Autosave stood still";
    write_all(dir.file("load.txt"), "loadstate 0\n");
    std::vector<std::string> args = rom_args(dir);
    args.insert(args.begin(), {"--script", dir.file("load.txt")});
    ASSERT_EQ(run_program(dir, args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &output), 0) << output;
    EXPECT_NE(output.find("*** Loading slot 1: saves/save0.sav"), std::string::npos) << output;
    EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
}

// The demo ROM with one byte of its padding changed: a ROM that is not the
// title's own dump, which runs like it.
std::string write_other_rom(const TempDir& dir, const std::string& name = "other.sfc", char mark = 0x5A) {
    std::string rom = read_all(TESSERA_DEMO_ROM);
    if (rom.size() > 0xF000) rom[0xF000] ^= mark;
    std::string path = dir.file(name.c_str());
    write_all(path, rom);
    return path;
}

// A state file without the envelope that records its game, as files were
// written before they recorded one.
std::string bare_state(const std::string& file) {
    if (file.size() < 52 || file.compare(0, 7, "KXGUARD") != 0) return file;
    return file.substr(48, file.size() - 52);
}

// Another ROM keeps its own Autosave slot (and battery file) beside the
// title's: running it neither loads nor overwrites the title's state, and
// the title's ROM goes on loading its own.
TEST(DesktopProgram, AnotherRomKeepsItsOwnSaveStates) {
    TempDir dir;
    write_all(dir.file("config.ini"), std::string(kUnpaced) + "Autosave = 1\n");
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=30"}), &output), 0) << output;
    std::string title_state = read_all(dir.file("saves/autosave.sav"));
    ASSERT_GT(title_state.size(), 131072u) << output;

    std::string other = write_other_rom(dir);
    std::string stem = save_stem(other);
    ASSERT_EQ(run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", other},
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=60"}), &output),
              0)
        << output;
    // Its first start: there is no Autosave yet, and nothing failed.
    EXPECT_NE(output.find("*** No Autosave yet: saves/" + stem + ".autosave.sav"), std::string::npos) << output;
    EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
    EXPECT_NE(output.find("*** Saving Autosave: saves/" + stem + ".autosave.sav"), std::string::npos) << output;
    EXPECT_EQ(output.find("saves/autosave.sav"), std::string::npos) << output;
    EXPECT_TRUE(read_all(dir.file("saves/autosave.sav")) == title_state) << "the title's state was overwritten";
    std::string other_state = read_all(in_dir(dir, "saves/" + stem + ".autosave.sav"));
    EXPECT_GT(other_state.size(), 131072u);
    EXPECT_FALSE(other_state == title_state);
    EXPECT_EQ(read_all(in_dir(dir, "saves/" + stem + ".srm")).size(), 8192u);

    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &output), 0) << output;
    EXPECT_NE(output.find("*** Loading Autosave: saves/autosave.sav"), std::string::npos) << output;
    EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
}

// Two games never share saves: neither two files of one name in two
// folders nor two long names alike in their first 120 characters. A state
// records its game, so another game's state under this game's name is
// refused and kept as .refused before Autosave writes the slot.
TEST(DesktopProgram, EachGameKeepsItsOwnSavesAndRefusesAnothersState) {
    TempDir dir;
    const std::string config = std::string(kUnpaced) + "Autosave = 1\n";
    write_all(dir.file("config.ini"), config);
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("b").c_str(), 0755), 0);
    const std::string long_name(125, 'n');
    const struct {
        std::string first, second;
    } pairs[] = {
        {write_other_rom(dir, "a/game.sfc", 0x11), write_other_rom(dir, "b/game.sfc", 0x22)},
        {write_other_rom(dir, long_name + "1.sfc", 0x33), write_other_rom(dir, long_name + "2.sfc", 0x44)},
    };
    auto run_rom = [&](const std::string& rom, const char* frames, std::string* output) {
        return run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", rom},
                           with(kDummyDrivers, {std::string("TESSERA_RUN_FRAMES=") + frames}), output);
    };
    std::string output;
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.first);
        std::string first = save_stem(p.first), second = save_stem(p.second);
        ASSERT_NE(first, second);
        ASSERT_EQ(run_rom(p.first, "30", &output), 0) << output;
        ASSERT_EQ(run_rom(p.second, "30", &output), 0) << output;
        EXPECT_NE(output.find("*** Saving Autosave: saves/" + second + ".autosave.sav"), std::string::npos) << output;
        EXPECT_EQ(output.find("state refused"), std::string::npos) << output;
        EXPECT_EQ(read_all(in_dir(dir, "saves/" + first + ".srm")).size(), 8192u);
        EXPECT_EQ(read_all(in_dir(dir, "saves/" + second + ".srm")).size(), 8192u);
        std::string state = read_all(in_dir(dir, "saves/" + first + ".autosave.sav"));
        EXPECT_EQ(state.substr(0, 7), "KXGUARD");
        EXPECT_EQ(state.substr(16, 7), "sha256:") << "the state does not name its game";
    }

    // Another game's state copied under this game's name.
    std::string mine = save_stem(pairs[0].second), theirs = read_all(in_dir(dir, "saves/" + save_stem(pairs[0].first) + ".autosave.sav"));
    std::string slot = in_dir(dir, "saves/" + mine + ".autosave.sav");
    write_binary(slot, theirs);
    ASSERT_EQ(run_rom(pairs[0].second, "10", &output), 0) << output;
    EXPECT_NE(output.find("[saves] state refused: it was saved by another game or version"), std::string::npos)
        << output;
    EXPECT_NE(output.find("[saves] kept saves/" + mine + ".autosave.sav as saves/" + mine + ".autosave.sav.refused"),
              std::string::npos)
        << output;
    EXPECT_TRUE(read_all(slot + ".refused") == theirs) << "the refused state was not kept";
    EXPECT_GT(read_all(slot).size(), 131072u);
    EXPECT_FALSE(read_all(slot) == theirs);
}

// Files stored before states recorded their game, and another ROM's files
// under its earlier names (the bare file name), keep loading: the title's
// own bare state loads, and the earlier names are taken over (copied) by
// the ROM whose file name they carry, the earlier files left as they were.
TEST(DesktopProgram, StoredSavesUnderEarlierNamesKeepLoading) {
    TempDir dir;
    write_all(dir.file("config.ini"), std::string(kUnpaced) + "Autosave = 1\n");
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=30"}), &output), 0) << output;
    std::string title_bare = bare_state(read_all(dir.file("saves/autosave.sav")));
    ASSERT_GT(title_bare.size(), 131072u);
    ASSERT_EQ(title_bare.substr(0, 4), "SLTR");
    write_binary(dir.file("saves/autosave.sav"), title_bare);
    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &output), 0) << output;
    EXPECT_NE(output.find("*** Loading Autosave: saves/autosave.sav"), std::string::npos) << output;
    EXPECT_EQ(output.find("state refused"), std::string::npos) << output;
    EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;

    std::string other = write_other_rom(dir);
    std::string stem = save_stem(other);
    ASSERT_EQ(run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", other},
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=30"}), &output),
              0)
        << output;
    std::string other_bare = bare_state(read_all(in_dir(dir, "saves/" + stem + ".autosave.sav")));
    ASSERT_GT(other_bare.size(), 131072u) << output;
    TempDir earlier;
    write_all(earlier.file("config.ini"), kUnpaced);
    ASSERT_EQ(mkdir(earlier.file("saves").c_str(), 0755), 0);
    std::string sram(8192, '\0');
    sram[0] = 41;  // the demo counts its runs in the first two bytes, under its signature "LD"
    sram[2] = 'L';
    sram[3] = 'D';
    write_binary(earlier.file("saves/other.sfc.srm"), sram);
    const std::vector<std::string> args = {"--config", earlier.file("config.ini"), "--no-launcher", other};
    ASSERT_EQ(run_program(earlier, args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &output), 0) << output;
    EXPECT_NE(output.find("[saves] saves/other.sfc.srm, saved under this ROM's earlier name, is now also saves/" +
                          stem + ".srm"),
              std::string::npos)
        << output;
    std::string battery = read_all(in_dir(earlier, "saves/" + stem + ".srm"));
    ASSERT_EQ(battery.size(), 8192u) << output;
    EXPECT_EQ((uint8_t)battery[0], 42) << "the battery file under the earlier name was not loaded";
    // The state holds the save RAM of the run that made it. The earlier
    // versions' Autosave was state 1, where it stays.
    write_binary(earlier.file("saves/other.sfc.save0.sav"), other_bare);
    write_all(earlier.file("load.txt"), "loadstate 0\n");
    std::vector<std::string> load_args = args;
    load_args.insert(load_args.begin(), {"--script", earlier.file("load.txt")});
    ASSERT_EQ(run_program(earlier, load_args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &output), 0) << output;
    EXPECT_NE(output.find("*** Loading slot 1: saves/" + stem + ".save0.sav"), std::string::npos) << output;
    EXPECT_EQ(output.find("state refused"), std::string::npos) << output;
    EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
    EXPECT_EQ(read_all(in_dir(earlier, "saves/" + stem + ".srm")).substr(0, 2),
              read_all(in_dir(dir, "saves/" + stem + ".srm")).substr(0, 2))
        << "the state under the earlier name was not loaded";
    EXPECT_TRUE(read_all(earlier.file("saves/other.sfc.srm")) == sram);
    EXPECT_TRUE(read_all(earlier.file("saves/other.sfc.save0.sav")) == other_bare);
}

// A ROM file name longer than 120 bytes is cut between two UTF-8
// characters, so that no save's name holds a lone byte; a battery file
// saved while the cut could split a character goes on loading.
TEST(DesktopProgram, ALongRomNameIsCutBetweenCharacters) {
    TempDir dir;
    write_all(dir.file("config.ini"), kUnpaced);
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0755), 0);
    const std::string rom = write_other_rom(dir, std::string(119, 'a') + "\xC3\xA9\xC3\xA9.sfc");
    const std::string split = save_stem(rom);  // cut at byte 120, inside the first character
    const std::string whole = std::string(119, 'a') + split.substr(120);
    ASSERT_EQ(split.substr(119, 2), "\xC3.");
    write_binary(in_dir(dir, "saves/" + split + ".srm"), battery_image(8192, 41));
    std::string output;
    ASSERT_EQ(run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", rom},
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), &output),
              0)
        << output;
    EXPECT_NE(output.find("is now also saves/" + whole + ".srm"), std::string::npos) << output;
    std::string battery = read_all(in_dir(dir, "saves/" + whole + ".srm"));
    ASSERT_EQ(battery.size(), 8192u) << output;
    EXPECT_EQ((uint8_t)battery[0], 42) << "the battery file under the split name was not loaded";
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(dir.file("saves").c_str(), &names));
    for (const std::string& name : names) {
        if (name.compare(0, split.size(), split) == 0) continue;
        EXPECT_EQ(name.find('\xC3'), std::string::npos) << "a lone byte in " << name;
    }
}

// The run's lock on its saves folder, as its log says.
const char* kLockHeld = "saves lock: held (saves/tessera.lock)";

// Copies on saves folders of their own still share the folder beside the
// program (keybinds.ini, rom.cfg): started at once where keybinds.ini is
// not made yet, each makes or reads it and ends as a lone start does,
// none taking another's write in progress for a leftover.
TEST(DesktopProgram, CopiesStartedAtOnceShareTheProgramsFolder) {
    TempDir folder;
    const std::string program = copy_program(folder.path);
    ASSERT_FALSE(program.empty());
    const std::string keybinds = folder.file("keybinds.ini");
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        remove(keybinds.c_str());
        std::vector<std::unique_ptr<TempDir>> dirs;
        std::vector<ChildProcess> copies;
        for (int copy = 0; copy < 6; copy++) {
            dirs.push_back(std::make_unique<TempDir>());
            copies.push_back(start_program_as(program, *dirs.back(), "output.txt", rom_args(*dirs.back()),
                                              with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"})));
        }
        for (size_t copy = 0; copy < copies.size(); copy++)
            EXPECT_EQ(copies[copy].wait(120), 0) << read_all(dirs[copy]->file("output.txt"));
        const std::string made = read_all(keybinds);
        EXPECT_NE(made.find("[player2]\na       = X\n"), std::string::npos) << made;
        EXPECT_TRUE(temporaries_of(keybinds).empty());
        EXPECT_TRUE(temporaries_of(folder.file("rom.cfg")).empty());
        EXPECT_EQ(read_all(folder.file("rom.cfg")), std::string(TESSERA_DEMO_ROM) + "\n");
    }
}

// A second copy on a folder whose saves another copy holds says so and
// writes nothing there: no Autosave, no battery RAM, no config.ini rewrite
// (a migration at start, a setting changed while it runs), no rom.cfg
// naming another ROM; its last line names every one of them it did not
// save, and nothing rom.cfg already held. A copy that was killed holds
// nothing. A copy that cannot take the lock (a folder of that name, a link
// to a folder that is not there) says why and writes nothing either.
TEST(DesktopProgram, ASecondCopyOnTheSameSavesWritesNothing) {
    TempDir dir;
    const std::string config = "[General]\nAutosave = 1\n";
    // The deadzone migration rewrites config.ini at start.
    const std::string migrating = config + "[GamepadMap]\nGamepadDeadzone = 10000\n";
    write_all(dir.file("config.ini"), migrating);
    ChildProcess first = start_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=1000000"}));
    // Past its own start-up writes (the migration) before the second starts.
    ASSERT_TRUE(wait_for_text(dir.file("output.txt"), "entering main loop", 120)) << read_all(dir.file("output.txt"));
    ASSERT_NE(read_all(dir.file("output.txt")).find(kLockHeld), std::string::npos);
    // What looks stale to the second copy may be the first one's write in progress.
    ASSERT_TRUE(os_make_directories(dir.file("mods/preloaded/packages/.staging-7").c_str()));
    ASSERT_TRUE(os_make_directory(dir.file("screenshots").c_str()));
    const std::vector<std::string> leftovers = {"saves/save.srm.tmp", "saves/save1.sav.tmp",
                                                "mods/preloaded/state.toml.tmp",
                                                "mods/preloaded/packages/.staging-7/manifest.toml",
                                                "screenshots/screenshot_20260101_120000.bmp.tmp"};
    for (const std::string& name : leftovers) write_all(in_dir(dir, name), "in progress");
    // Run from this folder, the second copy keeps its rom.cfg here.
    const std::string second_program = copy_program(dir.path);
    ASSERT_FALSE(second_program.empty());
    const std::string rom = os_full_path(TESSERA_DEMO_ROM);
    const struct {
        const char* what;
        const std::string& config;
        std::string rom_cfg;  // what rom.cfg names as the second copy starts
        std::vector<std::string> env;
        const char* unsaved;
    } seconds[] = {
        {"nothing but the game's saves", config, rom, {}, "the Autosave and battery RAM"},
        {"a migration at start", migrating, rom, {}, "the Autosave, battery RAM and config.ini"},
        {"a volume key", config, rom, {"TESSERA_VOLUME_DEMO=5"}, "the Autosave, battery RAM and config.ini"},
        {"another ROM in rom.cfg", config, "/games/other.sfc", {}, "the Autosave, battery RAM and rom.cfg"},
    };
    for (const auto& c : seconds) {
        SCOPED_TRACE(c.what);
        write_all(dir.file("config.ini"), c.config);
        write_all(dir.file("rom.cfg"), c.rom_cfg + "\n");
        int code = start_program_as(second_program, dir, "second.txt", rom_args(dir),
                                    with(kDummyDrivers, with({"TESSERA_RUN_FRAMES=30"}, c.env)))
                       .wait(120);
        std::string second = read_all(dir.file("second.txt"));
        EXPECT_NE(code, kChildTimedOut) << second;
        EXPECT_NE(second.find("[saves] another copy of the program (pid " + std::to_string(first.pid()) +
                              ") is using saves: this one will not write battery RAM, save states or config.ini\n"),
                  std::string::npos)
            << second;
        EXPECT_NE(second.find("exit: RUN_FRAMES reached after 30 frames"), std::string::npos) << second;
        EXPECT_EQ(code, 1) << second;
        EXPECT_NE(last_line(second).find(std::string("exit status 1: ") + c.unsaved + " could not be saved this run"),
                  std::string::npos)
            << second;
        struct stat st;
        EXPECT_NE(stat(dir.file("saves/autosave.sav").c_str(), &st), 0) << "the second copy saved a state";
        EXPECT_NE(stat(dir.file("saves/save.srm").c_str(), &st), 0) << "the second copy saved battery RAM";
        EXPECT_EQ(read_all(dir.file("config.ini")), c.config) << "the second copy rewrote config.ini";
        EXPECT_EQ(read_all(dir.file("rom.cfg")), c.rom_cfg + "\n") << "the second copy rewrote rom.cfg";
        for (const std::string& name : leftovers)
            EXPECT_EQ(read_all(in_dir(dir, name)), "in progress") << "the second copy removed " << name;
    }
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(120), 0) << read_all(dir.file("output.txt"));
    EXPECT_EQ(read_all(dir.file("saves/save.srm")).size(), 8192u) << "the first copy saves as ever";

    // Killed: its lock went with it.
    ChildProcess killed = start_program_as(TESSERA_PROGRAM, dir, "killed.txt", rom_args(dir),
                                           with(kDummyDrivers, {"TESSERA_RUN_FRAMES=1000000"}));
    ASSERT_TRUE(wait_for_text(dir.file("killed.txt"), kLockHeld, 120)) << read_all(dir.file("killed.txt"));
    killed.signal(SIGKILL);
    killed.wait();
    remove(dir.file("saves/autosave.sav").c_str());
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), &output, 120), 0)
        << output;
    EXPECT_NE(output.find(kLockHeld), std::string::npos) << output;
    EXPECT_GT(read_all(dir.file("saves/autosave.sav")).size(), 0u) << output;

    // No lock can be taken: another copy may be writing, so this one does not.
    const struct {
        const char* what;
        std::function<void(const TempDir&)> make;
        const char* reason;
    } unlockable[] = {
        {"a folder", [](const TempDir& d) { ASSERT_EQ(mkdir(d.file("saves/tessera.lock").c_str(), 0755), 0); },
         "Is a directory"},
        {"a link into a missing folder",
         [](const TempDir& d) { ASSERT_EQ(symlink("../gone/tessera.lock", d.file("saves/tessera.lock").c_str()), 0); },
         "No such file or directory"},
    };
    for (const auto& u : unlockable) {
        SCOPED_TRACE(u.what);
        TempDir folder;
        ASSERT_EQ(mkdir(folder.file("saves").c_str(), 0755), 0);
        u.make(folder);
        write_all(folder.file("config.ini"), migrating);
        // No rom.cfg beside this copy yet: the choice of ROM is not kept either.
        const std::string program = copy_program(folder.path);
        ASSERT_FALSE(program.empty());
        EXPECT_EQ(start_program_as(program, folder, "output.txt", rom_args(folder),
                                   with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}))
                      .wait(120),
                  1);
        output = read_all(folder.file("output.txt"));
        EXPECT_NE(output.find(std::string("[saves] the saves lock saves/tessera.lock cannot be taken (") + u.reason +
                              "): this copy will not write battery RAM, save states or config.ini"),
                  std::string::npos)
            << output;
        EXPECT_NE(last_line(output).find(
                      "exit status 1: the Autosave, battery RAM, config.ini and rom.cfg could not be saved this run"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("another copy is using"), std::string::npos) << output;
        // Its window says so as a second copy's does.
        EXPECT_NE(output.find(std::string("toast: ") + kSavesUnlockedToast + "\n"), std::string::npos) << output;
        EXPECT_NE(output.find("*** No Autosave yet: saves/autosave.sav (this copy saves none)\n"), std::string::npos)
            << output;
        std::vector<std::string> names;
        ASSERT_TRUE(os_list_directory(folder.file("saves").c_str(), &names));
        EXPECT_EQ(names, std::vector<std::string>{"tessera.lock"}) << output;
        EXPECT_EQ(read_all(folder.file("config.ini")), migrating) << "config.ini was rewritten";
        EXPECT_FALSE(os_file_exists(folder.file("rom.cfg").c_str())) << "rom.cfg was written";
    }
}

// A state save refused for want of the saves lock (another copy holds
// it, or no lock can be taken) is a save the run did not make: its last
// line names it and it ends with status 1, also for a game without battery
// RAM, whose run has nothing else to save.
TEST(DesktopProgram, AStateSaveRefusedForWantOfTheLockEndsTheRunWithStatusOne) {
    const struct {
        const char* what;
        bool held;  // by this test's process, else a folder of that name
        const char* said;
    } cases[] = {
        {"another copy holds the lock", true, "[saves] not written, another copy is using the saves folder: "},
        {"the lock is a folder", false, "[saves] not written, the saves lock could not be taken: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0755), 0);
        write_all(dir.file("config.ini"), "[General]\nAutosave = 0\n");
        std::string rom = read_all(TESSERA_DEMO_ROM);
        rom[0x7FD6] = 0;  // ROM only: no battery RAM
        write_all(dir.file("nosram.sfc"), rom);
        int held = -1;
        if (c.held) {
            held = open(dir.file("saves/tessera.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            struct flock l = {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            ASSERT_EQ(fcntl(held, F_SETLK, &l), 0);
        } else {
            ASSERT_EQ(mkdir(dir.file("saves/tessera.lock").c_str(), 0755), 0);
        }
        // A copy of the program here, whose rom.cfg already names the ROM:
        // the state is all the run has to save.
        const std::string program = copy_program(dir.path);
        ASSERT_FALSE(program.empty());
        write_all(dir.file("rom.cfg"), os_full_path(dir.file("nosram.sfc").c_str()) + "\n");
        // The save-state menu opens at frame 20 and saves its first slot.
        int code = start_program_as(program, dir, "output.txt",
                                    {"--config", dir.file("config.ini"), "--no-launcher", dir.file("nosram.sfc")},
                                    with(kDummyDrivers, {"TESSERA_RUN_FRAMES=60", "TESSERA_OVERLAY_SELFTEST=20",
                                                         "TESSERA_OVERLAY_SELFTEST_SAVEONLY=1"}))
                       .wait(120);
        std::string output = read_all(dir.file("output.txt"));
        if (held >= 0) close(held);
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_EQ(code, 1) << output;
        EXPECT_NE(last_line(output).find("exit status 1: 1 save state could not be saved this run"), std::string::npos)
            << output;
        std::vector<std::string> names;
        ASSERT_TRUE(os_list_directory(dir.file("saves").c_str(), &names));
        EXPECT_EQ(names, std::vector<std::string>{"tessera.lock"}) << output;
    }
}

bool is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A player file that is a symbolic link stays one: config.ini linked into
// a dotfiles folder, the battery file through two links into a synced
// folder, and an Autosave slot whose link leads to no file yet. Where the
// target's folder cannot be written, the save says so and changes neither.
TEST(DesktopProgram, LinkedPlayerFilesStayLinked) {
    TempDir dir;
    for (const char* folder : {"dotfiles", "synced", "saves"}) ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    // The deadzone migration rewrites config.ini at start.
    write_all(dir.file("dotfiles/config.ini"),
              std::string(kUnpaced) + "Autosave = 1\n[GamepadMap]\nGamepadDeadzone = 10000\n");
    ASSERT_EQ(symlink("dotfiles/config.ini", dir.file("config.ini").c_str()), 0);
    std::string sram(8192, '\0');
    sram[0] = 7;  // the demo's run counter, under its signature
    sram[2] = 'L';
    sram[3] = 'D';
    write_binary(dir.file("synced/save.srm"), sram);
    ASSERT_EQ(symlink("save.srm", dir.file("synced/hop.srm").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("synced/hop.srm").c_str(), dir.file("saves/save.srm").c_str()), 0);
    ASSERT_EQ(symlink("../synced/state.sav", dir.file("saves/autosave.sav").c_str()), 0);
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), &output), 0) << output;
    for (const char* link : {"config.ini", "saves/save.srm", "synced/hop.srm", "saves/autosave.sav"})
        EXPECT_TRUE(is_link(dir.file(link))) << link << " was replaced by a file\n" << output;
    EXPECT_NE(read_all(dir.file("dotfiles/config.ini")).find("GamepadDeadzone = 3277"), std::string::npos)
        << read_all(dir.file("dotfiles/config.ini"));
    std::string battery = read_all(dir.file("synced/save.srm"));
    ASSERT_EQ(battery.size(), 8192u);
    EXPECT_EQ((uint8_t)battery[0], 8) << "the linked battery file was not loaded and saved";
    EXPECT_TRUE(read_all(dir.file("saves/save.srm.bak")) == sram);
    EXPECT_GT(read_all(dir.file("synced/state.sav")).size(), 131072u) << output;
    for (const char* folder : {".", "dotfiles", "synced", "saves"})
        EXPECT_TRUE(temporaries_in(dir.file(folder)).empty()) << folder;

    // The synced folder read-only (a read-only mount; as root, permissions
    // alone would not stop the writes).
    const std::string synced = dir.file("synced");
    Mounts mounts;
    if (std::string why = mounts.read_only(synced); !why.empty()) GTEST_SKIP() << why;
    int code = run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), &output);
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(unlettered(output).find("Unable to write saves/save.srm: cannot create " +
                                      dir.file("synced/save.srm.tessera-*.tmp") + ": Read-only file system"),
              std::string::npos)
        << output;
    EXPECT_TRUE(is_link(dir.file("saves/save.srm")));
    EXPECT_TRUE(read_all(dir.file("synced/save.srm")) == battery) << "the target changed";
    EXPECT_TRUE(read_all(dir.file("saves/save.srm.bak")) == sram) << "the failed save moved the backup";
}

// A rom.cfg that cannot take the ROM played (a link into a read-only
// folder, whose rom.cfg names another ROM) is said with the reason, and the
// run ends with 1, its last line naming rom.cfg, as for config.ini and
// keybinds.ini.
TEST(DesktopProgram, ARomCfgThatCannotBeWrittenIsSaidAndFailsTheRun) {
    TempDir dir;
    std::string program = copy_program(dir.path);
    ASSERT_FALSE(program.empty());
    const std::string synced = dir.file("synced");
    ASSERT_EQ(mkdir(synced.c_str(), 0755), 0);
    write_all(synced + "/rom.cfg", "/games/other.sfc\n");
    ASSERT_EQ(symlink("synced/rom.cfg", dir.file("rom.cfg").c_str()), 0);
    // A read-only mount: as root, permissions alone would not stop the write.
    Mounts mounts;
    if (std::string why = mounts.read_only(synced); !why.empty()) GTEST_SKIP() << why;
    int code = start_program_as(program, dir, "output.txt", {"--no-launcher", TESSERA_DEMO_ROM},
                                with(kDummyDrivers, {"TESSERA_RUN_FRAMES=5"}))
                   .wait(120);
    const std::string output = read_all(dir.file("output.txt"));
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find("[rom.cfg] could not write " + dir.file("rom.cfg") + ": cannot create a temporary beside " +
                          synced + "/rom.cfg: Read-only file system; the ROM is not remembered for the next start\n"),
              std::string::npos)
        << output;
    EXPECT_NE(last_line(output).find("exit status 1: rom.cfg could not be saved this run (see above)"),
              std::string::npos)
        << output;
    EXPECT_TRUE(is_link(dir.file("rom.cfg")));
    EXPECT_EQ(read_all(dir.file("rom.cfg")), "/games/other.sfc\n");
}

// A link to a file not made yet (a synced folder laid out before its first
// sync) is written through: every file the program keeps beside itself
// and in saves/ is made where its link leads, and the link stays.
TEST(DesktopProgram, LinksToFilesNotMadeYetAreWrittenThrough) {
    TempDir dir;
    std::string program = copy_program(dir.path);
    ASSERT_FALSE(program.empty());
    for (const char* folder : {"synced", "saves", "mods", "mods/preloaded"})
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    const struct {
        const char* link;
        const char* target;  // from the link's folder
        const char* holds;
    } links[] = {
        {"config.ini", "synced/config.ini", "[General]"},
        {"keybinds.ini", "synced/keybinds.ini", "[player1]"},
        {"rom.cfg", "synced/rom.cfg", TESSERA_DEMO_ROM},
        {"saves/save.srm", "../synced/save.srm", "LD"},
        {"saves/autosave.sav", "../synced/autosave.sav", "KXGUARD"},
        {"saves/tessera.lock", "../synced/tessera.lock", ""},
        {"mods/preloaded/state.toml", "../../synced/state.toml", "format_version = 1"},
    };
    for (const auto& l : links) ASSERT_EQ(symlink(l.target, dir.file(l.link).c_str()), 0) << l.link;
    // config.ini is generated at the first start; Autosave is on from the second.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        int code = start_program_as(program, dir, "output.txt", {"--no-launcher", TESSERA_DEMO_ROM},
                                    with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}))
                       .wait(120);
        std::string output = read_all(dir.file("output.txt"));
        EXPECT_EQ(code, 0) << output;
        EXPECT_NE(output.find("saves lock: held"), std::string::npos) << output;
        EXPECT_EQ(output.find("not a regular file"), std::string::npos) << output;
        EXPECT_EQ(output.find("will not be saved"), std::string::npos) << output;
        if (run > 0) continue;
        EXPECT_NE(output.find("[config.ini] Generated config.ini"), std::string::npos) << output;
        EXPECT_NE(read_all(dir.file("synced/config.ini")).find("[General]"), std::string::npos);
        write_all(dir.file("synced/config.ini"), "[General]\nAutosave = 1\n");
    }
    for (const auto& l : links) {
        EXPECT_TRUE(is_link(dir.file(l.link))) << l.link << " was replaced by a file";
        std::string target = dir.file((std::string("synced/") + (strrchr(l.target, '/') + 1)).c_str());
        EXPECT_TRUE(os_is_regular_file(target.c_str())) << target << " was not made";
        EXPECT_NE(read_all(target).find(l.holds), std::string::npos) << target;
    }
    EXPECT_EQ(read_all(dir.file("synced/save.srm")).size(), 8192u);
    for (const char* folder : {".", "synced", "saves"}) EXPECT_TRUE(temporaries_in(dir.file(folder)).empty()) << folder;
}

// A saves folder the player cannot write to: no lock, no second-copy
// notice, and the game still runs.
TEST(DesktopProgram, AReadOnlySavesFolderStillRuns) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0555), 0);
    std::string output;
    int code = run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), &output, 120);
    chmod(dir.file("saves").c_str(), 0755);
    EXPECT_NE(code, kChildTimedOut) << output;
    EXPECT_NE(output.find("saves lock: none (saves/tessera.lock: Permission denied)"), std::string::npos) << output;
    EXPECT_EQ(output.find("another copy"), std::string::npos) << output;
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 10 frames"), std::string::npos) << output;
}

// A saves folder nothing can be saved into is said at start, before the
// game runs, not only at its end.
TEST(DesktopProgram, ASavesFolderThatTakesNoWritesIsSaidAtStart) {
    const struct {
        const char* what;
        std::function<bool(const TempDir&)> make;  // false: cannot be made here
        const char* reason;
    } cases[] = {
        {"a file", [](const TempDir& d) { write_all(d.file("saves"), "not a folder"); return true; },
         "it is not a folder"},
        {"a dangling link", [](const TempDir& d) { return symlink("gone", d.file("saves").c_str()) == 0; },
         "it is a link that leads nowhere"},
        {"a read-only mount",
         [](const TempDir& d) {
             std::string saves = d.file("saves");
             return mkdir(saves.c_str(), 0755) == 0 &&
                    mount(saves.c_str(), saves.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                    mount(nullptr, saves.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
         },
         "it is on a read-only disk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        bool made = c.make(dir);
        struct Unmount {
            std::string path;
            ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
        } unmount{dir.file("saves")};
        if (!made) {
            printf("skipped (cannot make %s here): %s\n", c.what, strerror(errno));
            continue;
        }
        std::string output;
        run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), &output, 120);
        size_t said = output.find(std::string("[saves] saves: ") + c.reason +
                                  "; battery RAM and save states cannot be saved this run");
        EXPECT_NE(said, std::string::npos) << output;
        EXPECT_LT(said, output.find("entering main loop")) << output;
    }
}

// Scripts on the demo ROM: presses move the sprite (work RAM $0002 goes
// from 120 to 180 in 30 frames of Right), until and until16 pass or time
// out, and the exit code says which.
TEST(DesktopProgram, ScriptsDriveTheGameAndEndTheRun) {
    struct Case {
        const char* script;
        int code;
        const char* said;
    };
    const Case cases[] = {
        {"wait 60\npress right 30\nuntil16 2 == B4 3\nquit\n", 0, "until 00002 ok after"},
        {"until16 0 == 100 400\nquit\n", 0, "exit: script quit after 2"},
        {"wait 60\npress left 30\nuntil16 2 == B4 3\nquit\n", 3, "until 00002 timed out after 3 frames"},
        {"until 0 == FF 5\nquit\n", 3, "exit: script until timed out after 5 frames"},
        {"turbo maybe\nquit\n", 3, "exit: script until timed out after 0 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        write_all(dir.file("script.txt"), c.script);
        std::vector<std::string> args = rom_args(dir);
        args.insert(args.begin(), {"--script", dir.file("script.txt")});
        std::string output;
        EXPECT_EQ(run_program(dir, args, kDummyDrivers, &output), c.code) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
    }
}

// On a program that reads the pads many times per frame, the scripted
// presses of every button change what it shows.
TEST(DesktopProgram, ScriptPressesReachATestRom) {
    std::string rom = headless_rom_path("input/tellinglys.sfc");
    if (rom.empty()) GTEST_SKIP() << "input/tellinglys.sfc not found";
    std::string presses = "wait 60\n";
    for (const char* b : {"up", "down", "left", "right", "a", "b", "x", "y", "l", "r", "select", "start"})
        presses += std::string("press ") + b + " 2\nwait 3\n";
    std::string pictures[2];
    int i = 0;
    for (const std::string& script : {presses + "wait 60\nquit\n", std::string("wait 200\nquit\n")}) {
        TempDir dir;
        write_all(dir.file("script.txt"), script);
        std::string output;
        EXPECT_EQ(run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", "--script",
                                    dir.file("script.txt"), rom},
                              with(kDummyDrivers, {"TESSERA_SCREENSHOT=" + dir.file("shot.ppm"),
                                                   "TESSERA_SCREENSHOT_FRAME=180"}),
                              &output),
                  0)
            << output;
        EXPECT_NE(output.find("exit: script quit"), std::string::npos) << output;
        int w = 0, h = 0;
        pictures[i++] = ppm_pixels(read_all(dir.file("shot.ppm")), &w, &h);
        EXPECT_EQ(w, 256);
    }
    ASSERT_FALSE(pictures[0].empty());
    EXPECT_NE(pictures[0], pictures[1]) << "the presses changed nothing on screen";
}

// The present log's present number of each frame, by frame number (-1
// where none was presented).
std::vector<long> present_numbers(const std::string& path, size_t frames) {
    std::vector<long> presents(frames + 1, -1);
    std::string text = read_all(path);
    size_t at = text.find('\n') + 1;
    while (at > 0 && at < text.size()) {
        size_t end = text.find('\n', at);
        unsigned present = 0, frame = 0;
        if (sscanf(text.c_str() + at, "%u,%u,", &present, &frame) == 2 && frame < presents.size())
            presents[frame] = present;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return presents;
}

// A presented picture below the toast's band at the top (the save and the
// load each show their own toast over the game).
std::string picture_below_toast(const TempDir& dir, long present) {
    char name[64];
    snprintf(name, sizeof name, "shots/present_%06ld.ppm", present);
    int w = 0, h = 0;
    std::string rgb = ppm_pixels(read_all(dir.file(name)), &w, &h);
    const size_t band = 24;
    return w == 256 && h == 224 && rgb.size() == 256u * 224 * 3 ? rgb.substr(band * 256 * 3) : std::string();
}

// Shift+F2 saves slot 1 and F2 loads it: after the load the game goes on
// from the saved frame, as it did right after the save (work RAM, which
// holds a frame count, never repeats otherwise), and shows the same picture.
TEST_F(XvfbDisplay, ShiftF2ThenF2RestoresTheEarlierPicture) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("shots").c_str(), 0755), 0);
    // Without sound the pace never hurries past a presentation: every frame
    // has its picture.
    write_all(dir.file("config.ini"), "[Sound]\nEnableAudio = 0\n");
    const std::string trace = dir.file("t.csv"), log = dir.file("output.txt");
    ChildProcess run = start_program(
        dir, rom_args(dir),
        env({"TESSERA_RUN_FRAMES=100000", "TESSERA_STATE_TRACE=" + trace,
             "TESSERA_PRESENT_LOG=" + dir.file("presents.csv"), "TESSERA_SCREENSHOT_DIR=" + dir.file("shots")}));
    ASSERT_NE(focus_program_window(dir, display), 0u) << read_all(log);
    // Each step waits for the program to have taken the last one.
    ASSERT_TRUE(wait_for_trace_frames(trace, 60)) << read_all(log);
    run_tool({"xdotool", "key", "shift+F2"}, display);
    ASSERT_TRUE(wait_for_text(log, "*** Saving slot 2: saves/save1.sav", 60)) << read_all(log);
    // The line comes before the save is written: the frame after it has
    // run, and read the pad, before Right goes down.
    ASSERT_TRUE(wait_for_more_trace_frames(trace, 1)) << read_all(log);
    // Held for some 20 frames: the sprite moves 2 pixels a frame and would
    // come round to where it was after 128.
    run_tool({"xdotool", "keydown", "Right"}, display);
    ASSERT_TRUE(wait_for_more_trace_frames(trace, 20)) << read_all(log);
    run_tool({"xdotool", "keyup", "Right"}, display);
    ASSERT_TRUE(wait_for_more_trace_frames(trace, 20)) << read_all(log);
    run_tool({"xdotool", "key", "F2"}, display);
    ASSERT_TRUE(wait_for_text(log, "*** Loading slot 2: saves/save1.sav", 60)) << read_all(log);
    ASSERT_TRUE(wait_for_more_trace_frames(trace, 10)) << read_all(log);
    run.signal(SIGTERM);
    ASSERT_EQ(run.wait(), 0);
    std::string output = read_all(log);
    EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
    // One of each: the repeated row below is the load's return to the save.
    for (const char* line : {"*** Saving slot 2:", "*** Loading slot 2:"}) {
        size_t first = output.find(line);
        EXPECT_NE(first, std::string::npos) << output;
        EXPECT_EQ(output.find(line, first + 1), std::string::npos) << line << " twice\n" << output;
    }

    std::vector<std::string> rows = trace_rows(trace);
    std::vector<long> presents = present_numbers(dir.file("presents.csv"), rows.size());
    size_t loaded = 0, saved = 0;
    for (size_t i = 1; i < rows.size() && !loaded; i++)
        for (size_t j = 0; j < i; j++)
            if (rows[i] == rows[j]) {
                loaded = i, saved = j;
                break;
            }
    ASSERT_GT(loaded, 0u) << "no frame after the load repeats one after the save";
    EXPECT_GT(loaded - saved, 30u) << "the load went back to the save, over the frames with Right held";
    // Trace row k is frame k + 1.
    for (size_t frame : {saved, saved + 1, loaded, loaded + 1})
        ASSERT_GE(presents[frame], 0) << "frame " << frame << " was not presented";
    std::string after_save = picture_below_toast(dir, presents[saved + 1]);
    ASSERT_FALSE(after_save.empty());
    EXPECT_TRUE(picture_below_toast(dir, presents[loaded + 1]) == after_save);
    EXPECT_FALSE(picture_below_toast(dir, presents[loaded]) == picture_below_toast(dir, presents[saved]))
        << "the frame before the load showed the moved sprite";
}

// The window's picture against a PPM of the same size: the count of pixels
// that differ, or -1 when the sizes differ.
long differing_from_ppm(const std::vector<uint32_t>& window, int w, int h, const std::string& ppm) {
    int pw = 0, ph = 0;
    std::string rgb = ppm_pixels(ppm, &pw, &ph);
    if (pw != w || ph != h || rgb.size() != (size_t)w * h * 3 || window.size() != (size_t)w * h) return -1;
    long differ = 0;
    for (size_t i = 0; i < window.size(); i++) {
        uint32_t p = ((uint32_t)(uint8_t)rgb[3 * i] << 16) | ((uint32_t)(uint8_t)rgb[3 * i + 1] << 8) |
                     (uint8_t)rgb[3 * i + 2];
        if (p != window[i]) differ++;
    }
    return differ;
}

// The window is the overlay frame's size (512 x 448), so the dumps and the
// window's pixels compare one to one.
const char* kOneToOneWindow = "[Graphics]\nWindowSize = 512x448\nDisplayAspect = Full\nLinearFiltering = 0\n";

// Pixels of one colour inside a rectangle of the window's picture.
int count_colour(const std::vector<uint32_t>& px, int w, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if ((size_t)(y * w + x) < px.size() && px[y * w + x] == colour) n++;
    return n;
}

// "f" turns the FPS meter on (its dark panel in the top-left corner) and
// Keypad - lowers the volume by 5 (the bar at the right edge, 95 % filled); the setting
// is kept in config.ini.
TEST_F(XvfbDisplay, FpsMeterAndVolumeBarShowInTheWindow) {
    TempDir dir;
    write_all(dir.file("config.ini"), kOneToOneWindow);
    ChildProcess run = start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=100000"}));
    const Window window = focus_program_window(dir, display);
    ASSERT_NE(window, 0u) << read_all(dir.file("output.txt"));
    ASSERT_TRUE(wait_for_text(dir.file("output.txt"), "first frame simulated", 120)) << read_all(dir.file("output.txt"));
    int w = 0, h = 0;
    const uint32_t panel = 0x202020, bar = 0xFFFFFF;  // the bar's filled part
    // Waits up to 60 s for the window to show what the test looks for.
    auto shown = [&](const std::function<bool(const std::vector<uint32_t>&)>& done) {
        return wait_until([&] { return done(x_window_pixels(x, window, &w, &h)); }, 60);
    };
    std::vector<uint32_t> before;
    ASSERT_TRUE(shown([&](const std::vector<uint32_t>& px) {
        before = px;
        return w == 512 && h == 448;
    }));
    int panel_before = count_colour(before, w, 0, 0, 256, 64, panel);
    int bar_before = count_colour(before, w, w - 120, 0, w, h, bar);
    run_tool({"xdotool", "key", "f"}, display);
    EXPECT_TRUE(shown([&](const std::vector<uint32_t>& px) {
        return count_colour(px, w, 0, 0, 256, 64, panel) > panel_before + 400;
    })) << "no FPS panel in the corner";
    run_tool({"xdotool", "key", "KP_Subtract"}, display);
    EXPECT_TRUE(shown([&](const std::vector<uint32_t>& px) {
        return count_colour(px, w, w - 120, 0, w, h, bar) > bar_before + 400;
    })) << "no volume bar at the right";
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 0) << read_all(dir.file("output.txt"));
    EXPECT_NE(read_all(dir.file("config.ini")).find("Volume = 95"), std::string::npos)
        << read_all(dir.file("config.ini"));
}

// F12 opens the rewind filmstrip with the guest frozen; Left picks one
// snapshot older (6 frames by default) and Return commits it: the game goes
// on from a frame it has already been through. The filmstrip dump is
// written once, however many frames the filmstrip stays open.
TEST_F(XvfbDisplay, F12FilmstripStepsBackThroughTheRewindRing) {
  // Return, or the keyboard's pad A (X), commits; its pad B (Z) closes it.
  for (const char* commit : {"Return", "x"}) {
    SCOPED_TRACE(commit);
    TempDir dir;
    write_all(dir.file("config.ini"), kOneToOneWindow);
    const std::string trace = dir.file("t.csv"), log = dir.file("output.txt");
    const std::string dumped = "[overlay_dump] wrote " + dir.file("filmstrip.ppm") + " (512x448, rewind filmstrip)";
    ChildProcess run = start_program(dir, rom_args(dir),
                                     env({"TESSERA_RUN_FRAMES=100000", "TESSERA_STATE_TRACE=" + trace,
                                          "TESSERA_REWIND_DUMP=" + dir.file("filmstrip.ppm")}));
    const Window window = focus_program_window(dir, display);
    ASSERT_NE(window, 0u) << read_all(log);
    // Enough frames for several snapshots in the ring.
    ASSERT_TRUE(wait_for_trace_frames(trace, 90)) << read_all(log);
    run_tool({"xdotool", "key", "F12"}, display);
    ASSERT_TRUE(wait_for_text(log, dumped, 60)) << read_all(log);
    const std::string ppm = read_all(dir.file("filmstrip.ppm"));
    EXPECT_EQ(ppm.size(), std::string("P6\n512 448\n255\n").size() + 512u * 448 * 3);
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    EXPECT_TRUE(wait_until([&] {
        shown = x_window_pixels(x, window, &w, &h);
        return differing_from_ppm(shown, w, h, ppm) == 0;
    }, 60)) << "the window does not show the dumped filmstrip";
    run_tool({"xdotool", "key", "Left"}, display);
    EXPECT_TRUE(wait_until([&] {
        int lw = 0, lh = 0;
        return x_window_pixels(x, window, &lw, &lh) != shown;
    }, 60)) << "Left moved nothing on the filmstrip";
    run_tool({"xdotool", "key", commit}, display);
    ASSERT_TRUE(wait_for_text(log, "rewind filmstrip CLOSED after", 60)) << read_all(log);
    ASSERT_TRUE(wait_for_more_trace_frames(trace, 30)) << read_all(log);
    const size_t committed_rows = trace_rows(trace).size();
    run_tool({"xdotool", "key", "F12"}, display);
    ASSERT_TRUE(wait_until([&] { return read_all(log).find("rewind filmstrip OPEN", read_all(log).find("CLOSED")) != std::string::npos; }, 60)) << read_all(log);
    run_tool({"xdotool", "key", "z"}, display);
    EXPECT_TRUE(wait_until([&] {
        std::string text = read_all(log);
        return text.find("rewind filmstrip CLOSED after", text.find("rewind filmstrip CLOSED after") + 1) != std::string::npos;
    }, 60)) << "Z (the pad's B) did not close the filmstrip\n" << read_all(log);
    run.signal(SIGTERM);
    ASSERT_EQ(run.wait(), 0);
    std::string output = read_all(log);
    ASSERT_NE(output.find("rewind filmstrip OPEN"), std::string::npos) << output;
    size_t dump = output.find(dumped);
    ASSERT_NE(dump, std::string::npos) << output;
    EXPECT_EQ(output.find("[overlay_dump]", dump + 1), std::string::npos) << output;
    std::vector<std::string> rows = trace_rows(trace);
    rows.resize(committed_rows);
    size_t back = 0, earlier = 0;
    for (size_t i = 1; i < rows.size() && !back; i++)
        for (size_t j = 0; j < i; j++)
            if (rows[i] == rows[j]) {
                back = i, earlier = j;
                break;
            }
    ASSERT_GT(back, 0u) << "no frame repeats one the game went through";
    EXPECT_GE(back - earlier, 6u);
    EXPECT_LE(back - earlier, 13u) << "one slot back: between one and two intervals";
  }
}

// F12 with fewer than two moments in the ring says there is nothing to go
// back to: at a --paused start, and right after a state load, which starts
// a new history although the ring held many moments before it.
TEST_F(XvfbDisplay, F12WithNothingToGoBackToSaysSo) {
    TempDir dir;
    write_all(dir.file("config.ini"), kOneToOneWindow);
    const std::string trace = dir.file("t.csv"), log = dir.file("output.txt");
    std::vector<std::string> args = rom_args(dir);
    args.insert(args.end() - 1, "--paused");
    ChildProcess run = start_program(dir, args, env({"TESSERA_RUN_FRAMES=100000", "TESSERA_STATE_TRACE=" + trace}));
    ASSERT_NE(focus_program_window(dir, display), 0u) << read_all(log);
    auto times_said = [&](const std::string& text) {
        std::string output = read_all(log);
        int n = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) n++;
        return n;
    };
    // The key, then one more appearance of the text in the log.
    auto press = [&](const char* key, const std::string& text) {
        int before = times_said(text);
        run_tool({"xdotool", "key", key}, display);
        return wait_until([&] { return times_said(text) > before; }, 60);
    };
    const std::string nothing = "toast: Nothing to go back to yet\n";
    ASSERT_TRUE(wait_for_text(log, "toast: Paused\n", 60)) << read_all(log);
    ASSERT_TRUE(press("F12", nothing)) << read_all(log);
    run_tool({"xdotool", "key", "p"}, display);
    ASSERT_TRUE(wait_for_more_trace_frames(trace, 90)) << read_all(log);
    ASSERT_TRUE(press("p", "toast: Paused\n")) << read_all(log);
    ASSERT_TRUE(press("shift+F1", "toast: Slot 1 saved\n")) << read_all(log);
    // The ring holds the moments since the unpause...
    ASSERT_TRUE(press("F12", "rewind filmstrip OPEN")) << read_all(log);
    ASSERT_TRUE(press("Escape", "rewind filmstrip CLOSED")) << read_all(log);
    // ...and none once a state is loaded.
    ASSERT_TRUE(press("F1", "toast: Slot 1 loaded\n")) << read_all(log);
    EXPECT_TRUE(press("F12", nothing)) << read_all(log);
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60), 0) << read_all(log);
    EXPECT_EQ(times_said("rewind filmstrip OPEN"), 1) << read_all(log);
}

// F11 opens the save-state menu with the guest frozen: "2" picks SLOT 02,
// S (the pad's X) saves it with its thumbnail, X (the pad's A) loads it and
// closes the menu. The browser dump is written once while the menu is open.
TEST_F(XvfbDisplay, F11MenuSavesAndLoadsASlot) {
    TempDir dir;
    write_all(dir.file("config.ini"), kOneToOneWindow);
    ChildProcess run = start_program(
        dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=100000", "TESSERA_OVERLAY_DUMP=" + dir.file("menu.ppm")}));
    auto output = [&] { return read_all(dir.file("output.txt")); };
    const Window window = focus_program_window(dir, display);
    ASSERT_NE(window, 0u) << output();
    ASSERT_TRUE(wait_until([&] { return output().find("first frame simulated") != std::string::npos; }, 60))
        << output();
    run_tool({"xdotool", "key", "F11"}, display);
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(wait_until([&] {
        shown = x_window_pixels(x, window, &w, &h);
        return output().find("[overlay_dump] wrote") != std::string::npos &&
               differing_from_ppm(shown, w, h, read_all(dir.file("menu.ppm"))) == 0;
    }, 60)) << "the window does not show the dumped menu\n" << output();
    run_tool({"xdotool", "key", "2"}, display);
    EXPECT_TRUE(wait_until([&] { return x_window_pixels(x, window, &w, &h) != shown; }, 60))
        << "SLOT 02 was not picked";
    run_tool({"xdotool", "key", "s"}, display);
    EXPECT_TRUE(wait_until([&] { return read_all(dir.file("saves/save1.sav")).size() > 0; }, 60)) << output();
    run_tool({"xdotool", "key", "x"}, display);
    EXPECT_TRUE(wait_until([&] { return output().find("save-state browser CLOSED after") != std::string::npos; }, 60))
        << output();
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 0);
    std::string said = output();
    ASSERT_NE(said.find("save-state browser OPEN"), std::string::npos) << said;
    size_t dump = said.find("[overlay_dump] wrote " + dir.file("menu.ppm") + " (512x448, save-state browser)");
    ASSERT_NE(dump, std::string::npos) << said;
    EXPECT_EQ(said.find("[overlay_dump]", dump + 1), std::string::npos) << said;
    EXPECT_EQ(read_all(dir.file("menu.ppm")).size(), std::string("P6\n512 448\n255\n").size() + 512u * 448 * 3);
    EXPECT_EQ(said.find("*** Loading slot 3:"), std::string::npos) << "an empty slot is not loaded\n" << said;
}

// Taps, as xdotool key sends them (press and release at once), reach the
// menu through the [KeyMap] player 1 commands: Down moves from SLOT 01 to
// SLOT 02, S saves there (save1.sav).
TEST_F(XvfbDisplay, KeyTapsMoveAndSaveInTheMenu) {
    TempDir dir;
    write_all(dir.file("config.ini"), kOneToOneWindow);
    ChildProcess run = start_program(
        dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=100000", "TESSERA_OVERLAY_DUMP=" + dir.file("menu.ppm")}));
    auto output_has = [&](const std::string& text) {
        return read_all(dir.file("output.txt")).find(text) != std::string::npos;
    };
    const Window window = focus_program_window(dir, display);
    ASSERT_NE(window, 0u) << read_all(dir.file("output.txt"));
    ASSERT_TRUE(wait_until([&] { return output_has("first frame simulated"); }, 60))
        << read_all(dir.file("output.txt"));
    run_tool({"xdotool", "key", "F11"}, display);
    // The menu is up once the window shows its dump.
    int w = 0, h = 0;
    std::vector<uint32_t> menu;
    ASSERT_TRUE(wait_until([&] {
        menu = x_window_pixels(x, window, &w, &h);
        return output_has("[overlay_dump] wrote") &&
               differing_from_ppm(menu, w, h, read_all(dir.file("menu.ppm"))) == 0;
    }, 60)) << read_all(dir.file("output.txt"));
    run_tool({"xdotool", "key", "Down"}, display);
    EXPECT_TRUE(wait_until([&] { return x_window_pixels(x, window, &w, &h) != menu; }, 60)) << "the cursor never moved";
    run_tool({"xdotool", "key", "s"}, display);
    EXPECT_TRUE(wait_until([&] { return read_all(dir.file("saves/save1.sav")).size() > 0; }, 60))
        << read_all(dir.file("output.txt"));
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(read_all(dir.file("saves/save0.sav")).size(), 0u) << "the save went to SLOT 02 only";
}

// The panel a toast alone puts in the window's top-left corner: the OSD is
// drawn at half size on the 256 x 224 frame, which a one-to-one window
// doubles, so the window shows the panel image itself at (4, 4).
struct ToastPanel {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
};
ToastPanel toast_panel(const char* text) {
    osd_reset();
    osd_show_toast(text, 60000);
    const uint32_t* px = nullptr;
    ToastPanel panel;
    if (osd_get_panel_image(&px, &panel.w, &panel.h))
        for (int i = 0; i < panel.w * panel.h; i++) panel.pixels.push_back(px[i] & 0xFFFFFF);
    osd_reset();
    return panel;
}

bool window_shows(const std::vector<uint32_t>& window, int w, int h, const ToastPanel& panel) {
    if (panel.pixels.empty() || w < panel.w + 4 || h < panel.h + 4) return false;
    for (int y = 0; y < panel.h; y++)
        for (int x = 0; x < panel.w; x++)
            if (window[(size_t)(y + 4) * w + x + 4] != panel.pixels[(size_t)y * panel.w + x]) return false;
    return true;
}

// Whether the window comes to show the toast within the limit.
bool wait_for_toast(Display* x, Window window, const char* text, int limit_seconds) {
    ToastPanel panel = toast_panel(text);
    return wait_until([&] {
        int w = 0, h = 0;
        std::vector<uint32_t> shown = x_window_pixels(x, window, &w, &h);
        return window_shows(shown, w, h, panel);
    }, limit_seconds);
}

// Every hotkey save and load shows its slot toast in the window, as the
// keys count slots (F2 is slot 2): a save, the load of it, an empty slot, a
// slot that holds no state and one that cannot be written.
TEST_F(XvfbDisplay, HotkeySavesAndLoadsShowTheirToasts) {
    TempDir dir;
    write_all(dir.file("config.ini"), kOneToOneWindow);
    ASSERT_EQ(mkdir(dir.file("saves").c_str(), 0755), 0);
    write_all(dir.file("saves/save3.sav"), "not a save state");
    ASSERT_EQ(mkdir(dir.file("saves/save4.sav").c_str(), 0755), 0);
    ChildProcess run = start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=1000000"}));
    const Window window = focus_program_window(dir, display);
    ASSERT_NE(window, 0u) << read_all(dir.file("output.txt"));
    const struct {
        const char* key;
        const char* toast;
    } steps[] = {
        {"shift+F2", "Slot 2 saved"}, {"F2", "Slot 2 loaded"},           {"F3", "Slot 3 empty"},
        {"F4", "Slot 4 load failed: not a save state"}, {"shift+F5", "Slot 5 save failed"},
    };
    for (const auto& step : steps) {
        run_tool({"xdotool", "key", step.key}, display);
        EXPECT_TRUE(wait_for_toast(x, window, step.toast, 30)) << step.key << ": no \"" << step.toast << "\" in the window";
    }
    EXPECT_EQ(read_all(dir.file("saves/save1.sav.thumb")).size(), 57356u) << "a hotkey save has no thumbnail";
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(120), 1) << "a run with a failed save ends with status 1";
    std::string output = read_all(dir.file("output.txt"));
    EXPECT_NE(output.find("*** Saving slot 2: saves/save1.sav"), std::string::npos) << output;
    EXPECT_NE(output.find("exit status 1: 1 save state could not be saved"), std::string::npos) << output;
    EXPECT_NE(output.find("*** Loading slot 2: saves/save1.sav"), std::string::npos) << output;
    EXPECT_EQ(output.find("*** Loading slot 3:"), std::string::npos) << "an empty slot is not loaded\n" << output;
}

// X repeats a key held down: the volume step goes on with it, a save or a
// load is made once per press.
TEST_F(XvfbDisplay, AHeldKeyRepeatsTheVolumeStepButNotASaveOrALoad) {
    unsigned delay = 0, interval = 0;
    ASSERT_TRUE(XkbGetAutoRepeatRate(x, XkbUseCoreKbd, &delay, &interval));
    // The paced game runs at most 60 frames a second: a key held for these
    // frames has repeated some ten times.
    const size_t held = 60 * (delay + 10 * interval) / 1000;
    TempDir dir;
    write_all(dir.file("config.ini"), "[Sound]\nVolume = 0\n");
    const std::string trace = dir.file("t.csv"), log = dir.file("output.txt");
    ChildProcess run =
        start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=1000000", "TESSERA_STATE_TRACE=" + trace}));
    ASSERT_NE(focus_program_window(dir, display), 0u) << read_all(log);
    ASSERT_TRUE(wait_for_trace_frames(trace, 1)) << read_all(log);
    for (const char* key : {"KP_Add", "shift+F2", "F2"}) {
        run_tool({"xdotool", "keydown", key}, display);
        ASSERT_TRUE(wait_for_more_trace_frames(trace, held)) << key << "\n" << read_all(log);
        run_tool({"xdotool", "keyup", key}, display);
    }
    ASSERT_TRUE(wait_for_text(log, "*** Loading slot 2:", 60)) << read_all(log);
    // What the held F2 sent has reached the program by these frames.
    ASSERT_TRUE(wait_for_more_trace_frames(trace, 10)) << read_all(log);
    run.signal(SIGTERM);
    ASSERT_EQ(run.wait(), 0) << read_all(log);
    std::string output = read_all(log);
    for (const char* line : {"*** Saving slot 2:", "*** Loading slot 2:"}) {
        size_t first = output.find(line);
        EXPECT_NE(first, std::string::npos) << output;
        EXPECT_EQ(output.find(line, first + 1), std::string::npos) << line << " again while the key was held";
    }
    std::string config = read_all(dir.file("config.ini"));
    std::smatch volume;
    ASSERT_TRUE(std::regex_search(config, volume, std::regex("\nVolume = ([0-9]+)\n"))) << config;
    EXPECT_GT(std::stoi(volume[1].str()), 5) << "the held Keypad + stepped once";
}

// The keys that change a setting or the machine say what they did in the
// window, on both outputs: Reset, R's renderer, VSync, frame blending, the
// run-ahead cycle (1, 2, 4 frames, off) and the screenshot.
TEST_F(XvfbDisplay, EveryHotkeyShowsWhatItDid) {
    for (const char* output : {"SDL", "OpenGL"}) {
        SCOPED_TRACE(output);
        const bool opengl = std::string(output) == "OpenGL";
        TempDir dir;
        write_all(dir.file("config.ini"), std::string(kOneToOneWindow) + "NewRenderer = 1\nOutputMethod = " + output +
                                              "\n[KeyMap]\nToggleVSync = Ctrl+F5\nToggleFrameBlend = Ctrl+F6\n"
                                              "ToggleRunAhead = Ctrl+F7\nScreenshot = Ctrl+F9\n");
        ChildProcess run = start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=1000000"}));
        const Window window = focus_program_window(dir, display);
        ASSERT_NE(window, 0u) << read_all(dir.file("output.txt"));
        const struct {
            const char* key;
            const char* toast;
        } steps[] = {
            {"ctrl+r", "Reset"},
            {"r", "PPU renderer: reference"},
            {"ctrl+F5", "VSync off"},
            {"ctrl+F6", "Frame blending on"},
            {"ctrl+F7", "Run-ahead: 1 frame"},
            {"ctrl+F7", "Run-ahead: 2 frames"},
            {"ctrl+F7", "Run-ahead: 4 frames"},
            {"ctrl+F7", "Run-ahead off"},
            {"ctrl+F9", opengl ? "Screenshot saved" : "Screenshots need OpenGL output"},
            {"alt+w", "No widescreen for this title"},
        };
        for (const auto& step : steps) {
            run_tool({"xdotool", "key", step.key}, display);
            EXPECT_TRUE(wait_for_toast(x, window, step.toast, 30)) << step.key << ": no \"" << step.toast << "\"";
        }
        run.signal(SIGTERM);
        EXPECT_EQ(run.wait(120), 0) << read_all(dir.file("output.txt"));
        std::string written = read_all(dir.file("config.ini"));
        // Back at off, run-ahead is as the file had it, and so not written.
        EXPECT_EQ(written.find("\nRunAhead ="), std::string::npos) << "the cycle did not come back to off\n" << written;
        EXPECT_NE(written.find("VSync = 0\n"), std::string::npos) << written;
    }
}

// The volume keys show the bar either way; with the sound off they say so
// too, since the bar alone reads as a volume that is heard.
TEST_F(XvfbDisplay, VolumeKeysWithTheSoundOffSaySo) {
    const char* off = "Sound is off (EnableAudio = 0)";
    for (bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        TempDir dir;
        write_all(dir.file("config.ini"),
                  std::string(kOneToOneWindow) + "[Sound]\nEnableAudio = " + (sound ? "1" : "0") + "\n");
        const std::string log = dir.file("output.txt");
        ChildProcess run = start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=1000000"}));
        const Window window = focus_program_window(dir, display);
        ASSERT_NE(window, 0u) << read_all(log);
        int w = 0, h = 0, lit_before = 0;
        ASSERT_TRUE(wait_until([&] {
            std::vector<uint32_t> px = x_window_pixels(x, window, &w, &h);
            lit_before = count_colour(px, w, w - 120, 0, w, h, 0xFFFFFF);
            return w == 512 && h == 448;
        }, 60));
        run_tool({"xdotool", "key", "KP_Subtract"}, display);
        EXPECT_TRUE(wait_until([&] {
            std::vector<uint32_t> px = x_window_pixels(x, window, &w, &h);
            return count_colour(px, w, w - 120, 0, w, h, 0xFFFFFF) > lit_before + 400;
        }, 60)) << "no volume bar at the right";
        if (!sound) {
            EXPECT_TRUE(wait_for_toast(x, window, off, 30)) << read_all(log);
        }
        run.signal(SIGTERM);
        EXPECT_EQ(run.wait(120), 0) << read_all(log);
        EXPECT_EQ(read_all(log).find(std::string("toast: ") + off) != std::string::npos, !sound) << read_all(log);
    }
}

// A second copy on the same saves folder says so in its window too.
TEST_F(XvfbDisplay, ASecondCopyShowsItSavesNothing) {
    TempDir dir;
    write_all(dir.file("config.ini"), kOneToOneWindow);
    ChildProcess first = start_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=1000000"}));
    ASSERT_TRUE(wait_for_text(dir.file("output.txt"), kLockHeld, 120)) << read_all(dir.file("output.txt"));
    ChildProcess second =
        start_program_as(TESSERA_PROGRAM, dir, "second.txt", rom_args(dir), env({"TESSERA_RUN_FRAMES=1000000"}));
    const Window window = focus_program_window(dir, display, "second.txt");
    ASSERT_NE(window, 0u) << read_all(dir.file("second.txt"));
    EXPECT_TRUE(wait_for_toast(x, window, kSavesInUseToast, 30)) << read_all(dir.file("second.txt"));
    second.signal(SIGTERM);
    first.signal(SIGTERM);
    // The second copy kept nothing of its run, and its status says so.
    EXPECT_EQ(second.wait(120), 1) << read_all(dir.file("second.txt"));
    EXPECT_EQ(first.wait(120), 0) << read_all(dir.file("output.txt"));
}

// The self-test's virtual pad holds Select+R, then Select+R3: the browser
// and the filmstrip open from the pad gestures and the pad closes each from
// inside; a gesture that opens nothing is reported.
TEST(DesktopProgram, SelftestPadOpensAndClosesBothOverlays) {
    struct Case {
        const char* config;
        const char* verdict;
    } cases[] = {
        {"[General]\nDisableFrameDelay = 1\n", "[overlay_selftest_pad] ok: browser and rewind both opened and closed"},
        {"[General]\nDisableFrameDelay = 1\n[Controller]\nRewindGesture = L+R\n",
         "[overlay_selftest_pad] FAIL: rewind never opened from the pad gesture"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_all(dir.file("config.ini"), c.config);
        std::string output;
        ASSERT_EQ(run_program(dir, rom_args(dir),
                              with(kDummyDrivers, {"TESSERA_RUN_FRAMES=200", "TESSERA_OVERLAY_SELFTEST_PAD=30"}),
                              &output, 120),
                  0)
            << output;
        EXPECT_NE(output.find("[overlay_selftest_pad] virtual gamepad attached"), std::string::npos) << output;
        EXPECT_NE(output.find("Found controller 'tessera self-test pad' assigning to player 1"), std::string::npos)
            << output;
        EXPECT_NE(output.find(c.verdict), std::string::npos) << c.config << output;
        EXPECT_EQ(output.find("did not close from the pad"), std::string::npos) << output;
    }
}

// The overlay self-test opens the browser at frame 60, draws it, saves and
// loads through the pad input and reports from the real binary.
TEST_F(XvfbDisplay, OverlaySelftestSavesAndLoadsThroughTheMenu) {
    TempDir dir;
    ChildProcess run = start_program(
        dir, rom_args(dir),
        env({"TESSERA_RUN_FRAMES=120", "TESSERA_OVERLAY_SELFTEST=60", "TESSERA_OVERLAY_SELFTEST_SAVELOAD=1"}));
    ASSERT_EQ(run.wait(), 0);
    std::string output = read_all(dir.file("output.txt"));
    EXPECT_NE(output.find("[overlay_selftest] opening save-state browser at frame 60"), std::string::npos) << output;
    EXPECT_NE(output.find("[overlay_selftest] after load, menu is closed"), std::string::npos) << output;
    EXPECT_NE(output.find("[overlay_selftest] pumped 30 present passes, closed: ok"), std::string::npos) << output;
    EXPECT_EQ(read_all(dir.file("saves/save0.sav.thumb")).size(), 57356u) << output;
}

}  // namespace
