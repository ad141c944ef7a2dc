// config.ini and keybinds.ini as a player meets them in the real program:
// what a run writes back, what it says of values it cannot use as given,
// the defaults of a missing file, and IgnoreAspectRatio in the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "runtime/common/os.h"
#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"

// Last: Xlib defines macros (None, Bool) that the headers above use as names.
#include "tests/host/xvfb_fixture.h"

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// One run of a copy of the program in its own folder, beside which it
// keeps config.ini and keybinds.ini (generated when missing); the volume
// demo lowers the volume by 5 at frame 5, as VolumeDown does.
int run_copy(const TempDir& dir, const std::vector<std::string>& env, std::string* output) {
    std::string program = copy_program(dir.path);
    if (program.empty()) return -1;
    ChildProcess run =
        start_program_as(program, dir, "output.txt", {"--no-launcher", TESSERA_DEMO_ROM}, with(kDummyDrivers, env));
    int code = run.wait(120);
    *output = read_all(dir.file("output.txt"));
    return code;
}

// A volume key rewrites its one line, where the next start reads it: the
// generated config.ini gains no line, and a Volume that config.local.ini
// sets is changed there, leaving config.ini as it was.
TEST(ConfigProgram, AVolumeKeyRewritesOnlyItsLineWhereItIsRead) {
    const std::string generated = config_default_text();
    struct Case {
        const char* name;
        const char* local;  // config.local.ini, or null
        std::string config_after;
        const char* local_after;
    };
    const Case cases[] = {
        {"generated config.ini", nullptr, replaced(generated, "Volume = 100\n", "Volume = 95\n"), nullptr},
        {"Volume in config.local.ini", "[Sound]\nVolume = 40\n", generated, "[Sound]\nVolume = 35\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.local) write_all(dir.file("config.local.ini"), c.local);
        std::string output;
        ASSERT_EQ(run_copy(dir, {"TESSERA_RUN_FRAMES=20", "TESSERA_VOLUME_DEMO=5"}, &output), 0) << output;
        EXPECT_EQ(read_all(dir.file("config.ini")), c.config_after);
        if (c.local_after) {
            EXPECT_EQ(read_all(dir.file("config.local.ini")), c.local_after);
        }
    }
}

// Values the program cannot use as written are named in one line each,
// with what it uses instead, and the player's lines stay as written.
TEST(ConfigProgram, AdjustedAndRefusedValuesAreNamed) {
    TempDir dir;
    const std::string config = "[Sound]\nEnableAudio = 1\nAudioFreq = 96000\nAudioSamples = 1000\nVolume = 100\n";
    write_all(dir.file("config.ini"), config);
    write_all(dir.file("keybinds.ini"), "[player1]\nleft = Foo\njump = Space\n");
    std::string output;
    ASSERT_EQ(run_copy(dir, {"TESSERA_RUN_FRAMES=20", "TESSERA_VOLUME_DEMO=5"}, &output), 0) << output;
    for (const char* said :
         {"config.ini:3: AudioFreq = 96000 is outside 11025..48000; using 44100\n",
          "config.ini:4: AudioSamples = 1000 is not a power of two from 1 to 32768; using 2048\n",
          "keybinds.ini:2: unknown key 'Foo' for left; it keeps Left\n",
          "keybinds.ini:3: unknown button 'jump' (buttons are a b x y l r start select up down left right)\n",
          "audio device opened: freq=44100 (want 44100) ch=2 samples=2048"})
        EXPECT_NE(output.find(said), std::string::npos) << said << "\n" << output;
    EXPECT_EQ(read_all(dir.file("config.ini")), replaced(config, "Volume = 100\n", "Volume = 95\n"));
}

// A key that keybinds.ini binds to more than one button of a player presses
// them all: the start names the key with each button's line (or its
// default), also when every button is on one key; a key given to one
// button of each of two players is no duplicate.
TEST(ConfigProgram, AKeyBoundToTwoButtonsIsNamed) {
    struct Case {
        const char* keybinds;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"[player1]\na = Z\n\n[player3]\nup = W\nstart = W\n",
         {"[Keybinds] Duplicate key: 'Z' presses a (keybinds.ini:2) and b (by default) of [player1] at once\n",
          "[Keybinds] Duplicate key: 'W' presses start (keybinds.ini:6) and up (keybinds.ini:5) of [player3] at "
          "once\n"}},
        {"[player2]\na=Q\nb=Q\nx=Q\ny=Q\nl=Q\nr=Q\nstart=Q\nselect=Q\nup=Q\ndown=Q\nleft=Q\nright=Q\n",
         {"[Keybinds] Duplicate key: 'Q' presses a (keybinds.ini:2), b (keybinds.ini:3), x (keybinds.ini:4), y "
          "(keybinds.ini:5), l (keybinds.ini:6), r (keybinds.ini:7), start (keybinds.ini:8), select "
          "(keybinds.ini:9), up (keybinds.ini:10), down (keybinds.ini:11), left (keybinds.ini:12) and right "
          "(keybinds.ini:13) of [player2] at once\n"}},
        {"[player1]\na = Space\n[player2]\nb = Space\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keybinds);
        TempDir dir;
        write_all(dir.file("keybinds.ini"), c.keybinds);
        std::string output;
        ASSERT_EQ(run_copy(dir, {"TESSERA_RUN_FRAMES=2"}, &output), 0) << output;
        for (const std::string& said : c.said) EXPECT_NE(output.find(said), std::string::npos) << said << output;
        size_t count = 0;
        for (size_t at = output.find("Duplicate key"); at != std::string::npos; at = output.find("Duplicate key", at + 1))
            count++;
        EXPECT_EQ(count, c.said.size()) << output;
        // The file stays as the player wrote it.
        EXPECT_EQ(read_all(dir.file("keybinds.ini")), c.keybinds);
    }
}

// --config naming a file that is not there says so and runs on the
// settings of the config.ini the program generates, and writes nothing
// there while nothing changes.
TEST(ConfigProgram, AMissingConfigFileIsSaidAndRunsOnTheGeneratedDefaults) {
    TempDir generated_dir, missing_dir;
    std::string generated, missing;
    ASSERT_EQ(run_copy(generated_dir, {"TESSERA_RUN_FRAMES=2"}, &generated), 0) << generated;
    const std::string path = missing_dir.file("absent.ini");
    ASSERT_EQ(run_program(missing_dir, {"--config", path, "--no-launcher", TESSERA_DEMO_ROM},
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &missing, 120),
              0)
        << missing;
    EXPECT_NE(missing.find("Warning: Unable to read config file " + path + " (no such file); using the default settings\n"),
              std::string::npos)
        << missing;
    auto parsed = [](const std::string& log) {
        size_t at = log.find("config parsed: ");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };
    EXPECT_NE(parsed(generated), "");
    EXPECT_EQ(parsed(missing), parsed(generated));
    EXPECT_EQ(read_all(path), "");
}

// With --config, everything but keybinds.ini and rom.cfg is kept in the
// current directory: the keys are the ones beside the program, written
// there when missing and read from there next time; a keybinds.ini in the
// current directory is not read.
TEST(ConfigProgram, WithConfigKeybindsStayBesideTheProgram) {
    TempDir dir;  // the current directory
    ASSERT_EQ(mkdir(dir.file("program").c_str(), 0755), 0);
    const std::string program = copy_program(dir.file("program")), beside = dir.file("program/keybinds.ini");
    const std::string here = "[player1]\nunknown = Space\n";
    write_all(dir.file("keybinds.ini"), here);
    std::string said[2];
    for (std::string& output : said) {
        ChildProcess run =
            start_program_as(program, dir, "output.txt", rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}));
        ASSERT_EQ(run.wait(120), 0) << read_all(dir.file("output.txt"));
        output = read_all(dir.file("output.txt"));
    }
    EXPECT_NE(said[0].find("[Keybinds] Wrote " + beside + "\n"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("[Keybinds] Loaded " + beside + "\n"), std::string::npos) << said[1];
    for (const std::string& output : said) EXPECT_EQ(output.find("unknown button"), std::string::npos) << output;
    EXPECT_NE(read_all(beside).find("[player1]"), std::string::npos);
    EXPECT_EQ(read_all(dir.file("keybinds.ini")), here);
    // The rest stays here: beside the program are only its keys and the last ROM.
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(dir.file("program").c_str(), &names));
    EXPECT_EQ(names, (std::vector<std::string>{"keybinds.ini", "rom.cfg", "tessera"}));
    EXPECT_TRUE(os_is_directory(dir.file("saves").c_str()));
}

// How far the picture reaches into the left quarter of the window: the
// columns from the left edge up to the first that is not all black.
int black_columns_at_left(const std::vector<uint32_t>& px, int w, int h) {
    for (int x = 0; x < w / 4; x++)
        for (int y = 0; y < h; y++)
            if (px[(size_t)y * w + x] & 0xF0F0F0) return x;
    return w / 4;
}

// With IgnoreAspectRatio the picture fills the window on both outputs;
// without it a 4:3 picture in a wide window has black bars at its sides.
TEST_F(XvfbDisplay, IgnoreAspectRatioStretchesThePictureOverTheWindow) {
    for (const char* output : {"SDL", "OpenGL"}) {
        for (int ignore : {0, 1}) {
            SCOPED_TRACE(std::string(output) + (ignore ? " ignoring the aspect" : " keeping the aspect"));
            TempDir dir;
            write_all(dir.file("config.ini"), std::string("[Graphics]\nWindowSize = 800x448\nDisplayAspect = 4:3\n") +
                                                  "LinearFiltering = 0\nOutputMethod = " + output +
                                                  "\nIgnoreAspectRatio = " + std::to_string(ignore) + "\n");
            ChildProcess run = start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=1000000"}));
            const Window window = focus_program_window(dir, display);
            ASSERT_NE(window, 0u) << read_all(dir.file("output.txt"));
            int w = 0, h = 0, bars = -1;
            // The 4:3 picture is 597 pixels wide: bars of 101 at each side.
            bool seen = wait_until(
                [&] {
                    std::vector<uint32_t> px = x_window_pixels(x, window, &w, &h);
                    if (w != 800 || h != 448 || px.size() != (size_t)w * h) return false;
                    bars = black_columns_at_left(px, w, h);
                    return ignore ? bars < 8 : bars >= 95 && bars <= 105;
                },
                60);
            EXPECT_TRUE(seen) << "black columns at the left: " << bars << " in " << w << "x" << h;
            run.signal(SIGTERM);
            EXPECT_EQ(run.wait(120), 0) << read_all(dir.file("output.txt"));
        }
    }
}

// The log names the line the output was read from: Renderer where it names
// one (it decides over OutputMethod), else OutputMethod.
TEST_F(XvfbDisplay, TheRendererRequestNamesTheLineItWasReadFrom) {
    struct Case {
        const char* graphics;
        const char* line;  // null: the SDL default, no request
    };
    const Case cases[] = {
        {"OutputMethod = OpenGL\n", "renderer request: opengl ([Graphics] OutputMethod)\n"},
        {"OutputMethod = SDL-Software\n", "renderer request: software ([Graphics] OutputMethod)\n"},
        {"Renderer = opengl\n", "renderer request: opengl ([Graphics] Renderer)\n"},
        {"OutputMethod = OpenGL\nRenderer = software\n", "renderer request: software ([Graphics] Renderer)\n"},
        {"OutputMethod = SDL\nRenderer = auto\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graphics);
        TempDir dir;
        write_all(dir.file("config.ini"), std::string("[Graphics]\n") + c.graphics);
        std::string output;
        ASSERT_EQ(run_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=2"}), &output, 120), 0) << output;
        const size_t first = output.find("renderer request: ");
        if (!c.line) {
            EXPECT_EQ(first, std::string::npos) << output;
            continue;
        }
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        EXPECT_EQ(output.find("renderer request: ", first + 1), std::string::npos) << "more than one\n" << output;
    }
}

}  // namespace
