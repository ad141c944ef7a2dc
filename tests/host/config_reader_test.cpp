/*
 * Turns ini text into files, has the reader load them, and checks the global settings, the key and
 * pad lookups and the exact warnings. Most tests go through read_config, which returns what the
 * read wrote to stderr; messages name its text config.ini and count its lines from 1. Tests of a
 * missing or unusual file call config_read directly and capture stderr themselves. Lookups and
 * g_config show the latest read, so anything to be compared across two reads is copied in between,
 * and a config.local.ini left in place would affect the reads after it.
 */
#include "tests/host/config_test_support.h"

#include <SDL.h>
#include <sys/stat.h>

#include "host/config_bindings.h"
#include "host/config_settings.h"

#include <functional>
#include <vector>

using ConfigReader = ConfigDirTest;

TEST_F(ConfigReader, SnippetsToValues) {
    // The message is compared in full, so an empty err demands silence and a value that is
    // adjusted quietly needs no text here.
    struct Case {
        std::string ini;
        std::function<bool()> holds;
        const char* err;  // expected stderr exactly
    };
    // A reference, not a copy: the lambdas below are made once but run after each read, and must
    // see the values that read left in the global.
    const HostConfig& c = g_config;
    // Bad values end in one of three ways. Volume is clamped to the nearer limit (250 gives 100,
    // -3 gives 0); an AudioFreq out of range becomes 44100 rather than the nearer 48000; text that
    // does not parse is refused and the default stays. Large numbers must not be cut to a byte:
    // Autosave = 256 would turn into 0 and Fullscreen = 257 into 1. Some sections, such as
    // [Rewind], pass over unknown keys in silence, while others, such as [Features], name them. An
    // invalid section gets one message, and its keys are skipped without another.
    const Case cases[] = {
        {"Volume = 50\n", [&] { return c.volume == 100; }, "config.ini:1: Expecting [section]\n"},
        // A value outside a setting's range is named with what is used instead.
        {"[Sound]\nVolume = 250\n", [&] { return c.volume == 100; },
         "config.ini:2: Volume = 250 is outside 0..100; using 100\n"},
        {"[Sound]\nVolume = -3\n", [&] { return c.volume == 0; }, "config.ini:2: Volume = -3 is outside 0..100; using 0\n"},
        {"[Sound]\nVolume = loud\n", [&] { return c.volume == 100; }, "config.ini:2: Can't parse 'Volume'\n"},
        {"[Sound]\nAudioFreq = 96000\n", [&] { return c.audio_freq == 44100; },
         "config.ini:2: AudioFreq = 96000 is outside 11025..48000; using 44100\n"},
        {"[Sound]\nAudioFreq = -1\n", [&] { return c.audio_freq == 44100; },
         "config.ini:2: AudioFreq = -1 is outside 11025..48000; using 44100\n"},
        {"[Sound]\nAudioFreq = 48000 Hz\n", [&] { return c.audio_freq == 48000; }, ""},
        {"[Sound]\nAudioSamples = 1000\nAudioChannels = 258\n",
         [&] { return c.audio_samples == 2048 && c.audio_channels == 2; },
         "config.ini:2: AudioSamples = 1000 is not a power of two from 1 to 32768; using 2048\n"
         "config.ini:3: AudioChannels = 258 is outside 1..2; using 2\n"},
        {"[Sound]\nAudioSamples = 512\n", [&] { return c.audio_samples == 512; }, ""},
        {"[Graphics]\nWindowScale = 30\n[General]\nRunAhead = 9\n", [&] { return c.window_scale == 10 && c.run_ahead == 4; },
         "config.ini:2: WindowScale = 30 is outside 0..10; using 10\nconfig.ini:4: RunAhead = 9 is outside 0..4; using 4\n"},
        {"[Graphics]\nWindowSize = 1280x720\n", [&] { return c.window_width == 1280 && c.window_height == 720; }, ""},
        {"[Graphics]\nWindowSize = auto\n", [&] { return c.window_width == 0 && c.window_height == 0; }, ""},
        {"[Graphics]\nWindowSize = 640\n", [&] { return c.window_width == 0; }, "config.ini:2: Can't parse 'WindowSize'\n"},
        {"[Graphics]\nDisplayAspect = steamdeck\n", [&] { return c.display_aspect == 2; }, ""},
        {"[Graphics]\nDisplayAspect = 5:4\n", [&] { return c.display_aspect == 0; },
         "config.ini:2: Can't parse 'DisplayAspect'\n"},
        {"[Graphics]\nVSync = adaptive\n", [&] { return c.vsync == 2; }, ""},
        {"[Graphics]\nVSync = off\n", [&] { return c.vsync == 0; }, ""},
        {"[Video]\nVsync = 2\nLinearFilter = yes\nAnything = 1\n",
         [&] { return c.vsync == 2 && c.linear_filtering == 1; }, ""},
        {"[Graphics]\nFullscreen = 257\nWindowScale = 4\n", [&] { return c.fullscreen == 0 && c.window_scale == 4; },
         "config.ini:2: Can't parse 'Fullscreen'\n"},
        {"[Graphics]\nOutputMethod = opengl\nShader = assets/shaders/crt.glslp\nNoSpriteLimits = maybe\n",
         [&] { return c.output_method == 2 && c.shader && std::string(c.shader) == "assets/shaders/crt.glslp"; },
         "config.ini:4: Can't parse 'NoSpriteLimits'\n"},
        {"[General]\nAutosave = 256\nRunAhead = 2\n", [&] { return c.autosave == 1 && c.run_ahead == 2; }, ""},
        {"[Controller]\nSourceP2 = 2\nSourceP3 = 3\nWhatever = 1\n",
         [&] { return c.source_player[1] == 2 && c.source_player[2] == 0 && config_source_given(1) &&
                      !config_source_given(2) && !config_source_given(0); },
         "config.ini:3: Can't parse 'SourceP3'\n"},
        {"[Controller.Xbox 360 pad]\nanything goes here = 1\n", [&] { return true; }, ""},
        {"[Features]\nCheats = 1\n", [&] { return true; }, "config.ini:2: Can't parse 'Cheats'\n"},
        {"[Rewind]\nEnabled = 0\nDepth = 30\nUnknown = 1\n",
         [&] { return c.rewind_enabled == 0 && c.rewind_depth == 30 && c.rewind_interval == 6; }, ""},
        {"[Bogus]\nVolume = 5\n[Sound]\nVolume = 7\n", [&] { return c.volume == 7; },
         "config.ini:1: Invalid .ini section [Bogus]\n"},
        {"[Sound]\nVolume\n", [&] { return c.volume == 100; }, "config.ini:2: Expecting 'key=value'\n"},
        {"[GamepadMap]\nGamepadDeadzone = 10000\nEnableGamepad3 = yes\nEnableGamepad9 = yes\n",
         [&] { return c.gamepad_deadzone == 3277 && config_deadzone_migrated() && c.enable_gamepad[2] == 1; },
         "config.ini:4: Can't parse 'EnableGamepad9'\n"},
        {"[Diagnostics]\nCoverageCapture = off\nExposeCoverageMod = maybe\n",
         [&] { return c.coverage_capture == 0 && c.expose_coverage_mod == 0; },
         "config.ini:3: Can't parse 'ExposeCoverageMod'\n"},
        {"[Netplay]\nPlayerName = " + std::string(80, 'n') + "\n",
         [&] { return std::string(c.player_name) == std::string(63, 'n'); }, ""},
        {"# only a comment\n\n[Sound]   # trailing comment\nVolume = 55 # fifty-five\n", [&] { return c.volume == 55; },
         ""},
    };
    // Rows must not see each other's values: "Volume = loud" expects 100 straight after a row that
    // set 0.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ini);
        std::string err = read_config(k.ini);
        EXPECT_TRUE(k.holds());
        EXPECT_EQ(err, k.err);
    }
}

// A missing file says so, and runs on the settings and keys that the
// generated config.ini holds: one set of defaults.
TEST_F(ConfigReader, AMissingFileRunsOnTheDefaultTextsSettings) {
    // Called directly because read_config takes the text of a file that exists, while this test
    // needs a name with no file behind it.
    testing::internal::CaptureStderr();
    config_read("missing.ini");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: Unable to read config file missing.ini (no such file); using the default settings\n");
    // Copied now because the read of the default text below overwrites g_config.
    HostConfig without_file = g_config;
    EXPECT_EQ(without_file.audio_freq, 32000);
    EXPECT_EQ(without_file.new_renderer, 1);
    EXPECT_EQ(without_file.vsync, 1);
    EXPECT_EQ(without_file.enable_gamepad[2], 0);
    EXPECT_EQ(without_file.source_player[0], 1);
    EXPECT_EQ(without_file.coverage_capture, -1);
    const struct {
        int32_t key;
        uint16_t mod;
    } probes[] = {{SDLK_r, KMOD_LCTRL}, {SDLK_UP, KMOD_LCTRL}, {SDLK_DOWN, KMOD_LCTRL}, {SDLK_F10, 0},
                  {SDLK_F3, KMOD_LSHIFT}, {SDLK_KP_PLUS, 0}, {SDLK_F11, 0}, {SDLK_TAB, 0}};
    // The commands are looked up before the second read replaces the bindings, then compared with
    // what the default text binds.
    std::vector<uint16_t> commands;
    for (const auto& p : probes) commands.push_back(config_key_command(p.key, p.mod));
    // Guards the comparison below, which would also hold if both lookups found nothing.
    EXPECT_EQ(commands[1], kCmdWindowBigger);

    EXPECT_EQ(read_config(config_default_text()), "");
    // Walks the settings table and compares the formatted text, so a setting added to the table is
    // covered without a change here.
    for (int i = 0; i < kConfigSettingCount; i++) {
        const ConfigSetting& setting = kConfigSettings[i];
        EXPECT_EQ(config_setting_format(setting, g_config), config_setting_format(setting, without_file)) << setting.key;
    }
    for (size_t i = 0; i < commands.size(); i++)
        EXPECT_EQ(config_key_command(probes[i].key, probes[i].mod), commands[i]) << i;
}

// The generated file binds every command it lists to the keys the command
// has built in, with either set of state keys and the in-game launcher's key.
TEST_F(ConfigReader, TheGeneratedKeyMapBindsTheBuiltInKeys) {
    for (bool alt : {false, true}) {
        SCOPED_TRACE(alt ? "other state keys" : "usual state keys");
        // The reset comes first so that each round makes its own choice of keys. Both choices
        // precede the read that installs the bindings, and they must also hold through the second
        // read, as the F7 and F11 checks show.
        config_reset_reader_state();
        if (alt) config_use_alt_state_keys();
        config_set_launcher_key_default();
        // The warning about the missing file is captured only to keep it out of the test's output;
        // its text is checked in the test before this one.
        testing::internal::CaptureStderr();
        config_read("missing.ini");
        testing::internal::GetCapturedStderr();
        std::vector<std::vector<uint16_t>> built_in;
        // The index in built_in is the command number, so the loop after the second read can
        // compare key lists one by one, order included.
        for (uint16_t c = 0; c < kCmdCount; c++) built_in.push_back(config_keys_of_command(c));
        EXPECT_EQ(read_config(config_default_text()), "");
        for (uint16_t c = 0; c < kCmdCount; c++) EXPECT_EQ(config_keys_of_command(c), built_in[c]) << c;
        EXPECT_EQ(config_key_command(SDLK_l, KMOD_LCTRL), kCmdOpenLauncher);
        // The seventh Load slot and the state menu trade places: F7 and F11 in the usual set, F11
        // and F7 in the other.
        EXPECT_EQ(config_key_command(SDLK_F7, 0), alt ? kCmdSaveStateMenu : kCmdLoad + 6);
        EXPECT_EQ(config_key_command(SDLK_F11, 0), alt ? kCmdLoad + 6 : kCmdSaveStateMenu);
        // Pressing right Shift also reports the Shift modifier, so a binding of that key alone has
        // to be found with its own modifier set.
        EXPECT_EQ(config_key_command(SDLK_RSHIFT, KMOD_RSHIFT), kCmdControls + 4);
    }
}

TEST_F(ConfigReader, KeyMapBindings) {
    struct Probe {
        int32_t key;
        uint16_t mod;
        uint16_t command;
    };
    // An expected command of 0 means that the key, with exactly that modifier, is bound to
    // nothing.
    struct Case {
        const char* keymap;
        std::vector<Probe> probes;
        const char* err;
    };
    // Items of a list go to consecutive commands, and an empty item still uses up its place:
    // "F1,,F3" binds F3 to the third Load slot and leaves F2 free. A line in the file replaces the
    // command's built-in keys, so "Reset = None" frees Ctrl+r. Modifiers belong to the key:
    // Ctrl+F9 and F9 do not clash. In a clash the earlier line wins, and a line in the file wins
    // over another command's built-in key; SaveStateMenu's F11 is the exception, which it keeps
    // even against a Load line.
    const Case cases[] = {
        {"Fullscreen = Alt+Return, Ctrl+f\n",
         {{SDLK_RETURN, KMOD_RALT, kCmdFullscreen}, {SDLK_f, KMOD_LCTRL, kCmdFullscreen}, {SDLK_f, 0, kCmdDisplayPerf}},
         ""},
        {"Load = F1,,F3\n", {{SDLK_F1, 0, kCmdLoad}, {SDLK_F2, 0, 0}, {SDLK_F3, 0, kCmdLoad + 2}}, ""},
        {"", {{SDLK_r, KMOD_LCTRL, kCmdReset}, {SDLK_r, 0, kCmdToggleRenderer}, {SDLK_r, KMOD_LSHIFT, 0}}, ""},
        {"Reset = None\n", {{SDLK_r, KMOD_LCTRL, 0}}, ""},
        {"VolumeUp = Shift+=\n", {{SDLK_KP_PLUS, 0, kCmdVolumeUp}, {SDLK_EQUALS, KMOD_LSHIFT, 0}}, ""},
        // The Null row names no command: its items must not reach Controls.
        {"Null = q, e, t\n", {{SDLK_e, 0, 0}, {SDLK_t, 0, 0}, {SDLK_UP, 0, kCmdControls}}, ""},
        {"Pause = q\nReset = q\n", {{SDLK_q, 0, kCmdPause}}, "Duplicate key: 'q': Pause (config.ini:2) keeps it, Reset (config.ini:3) goes without it\n"},
        {"Pause = q, q\n", {{SDLK_q, 0, kCmdPause}}, "Duplicate key: 'q' (already bound to Pause at config.ini:2)\n"},
        {"Load = F1, F2, F3, F4, F5, F6, F7, F8, F9, F10\nScreenshot = F9\n", {{SDLK_F9, 0, kCmdLoad + 8}},
         "Duplicate key: 'F9': Load 9 (config.ini:2) keeps it, Screenshot (config.ini:3) goes without it\n"},
        // The first line that names a key keeps it, whichever command had it
        // built in.
        {"Screenshot = F9\nLoad = F1, F2, F3, F4, F5, F6, F7, F8, F9, F10\n", {{SDLK_F9, 0, kCmdScreenshot}},
         "Duplicate key: 'F9': Screenshot (config.ini:2) keeps it, Load 9 (config.ini:3) goes without it\n"},
        {"Screenshot = F9\n", {{SDLK_F9, 0, kCmdScreenshot}, {SDLK_F8, 0, kCmdLoad + 7}},
         "Duplicate key: 'F9': Screenshot (config.ini:2) keeps it, Load 9 goes without its built-in key\n"},
        {"Screenshot = Ctrl+F9\n", {{SDLK_F9, KMOD_LCTRL, kCmdScreenshot}, {SDLK_F9, 0, kCmdLoad + 8}}, ""},
        {"Reset = x\n", {{SDLK_x, 0, kCmdReset}},
         "Duplicate key: 'X': Reset (config.ini:2) keeps it, Controls A goes without its built-in key\n"},
        {"Reset = Ctrl+Nokey\n", {{SDLK_r, KMOD_LCTRL, 0}}, "Unknown key: 'Nokey'\n"},
        {"Load = F11\n", {{SDLK_F11, 0, kCmdSaveStateMenu}},
         "Duplicate key: 'F11': SaveStateMenu keeps it, Load 1 (config.ini:2) goes without it\n"},
        {"SaveStateMenu = F1\n", {{SDLK_F1, 0, kCmdSaveStateMenu}},
         "Duplicate key: 'F1': SaveStateMenu (config.ini:2) keeps it, Load 1 goes without its built-in key\n"},
        {"Bogus = x\n", {}, "config.ini:2: Can't parse 'Bogus'\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keymap);
        std::string err = read_config(std::string("[KeyMap]\n") + k.keymap);
        EXPECT_EQ(err, k.err);
        for (const Probe& p : k.probes)
            EXPECT_EQ(config_key_command(p.key, p.mod), p.command) << SDL_GetKeyName(p.key) << " mod " << p.mod;
    }
    // Read again on its own because later rows of the table have replaced that file since.
    read_config("[KeyMap]\nVolumeUp = Shift+=\n");
    EXPECT_TRUE(config_volume_keys_migrated());
}

// The Load line lists the usual F1 to F8, yet slots 7 and 8 move to F11 and F12, because F7 and F8
// open the state menu and rewind in this set. The set has to be chosen before the read.
TEST_F(ConfigReader, AlternativeStateKeys) {
    config_use_alt_state_keys();
    read_config("[KeyMap]\nLoad = F1,F2,F3,F4,F5,F6,F7,F8\n");
    EXPECT_EQ(config_key_command(SDLK_F11, 0), kCmdLoad + 6);
    EXPECT_EQ(config_key_command(SDLK_F12, 0), kCmdLoad + 7);
    EXPECT_EQ(config_key_command(SDLK_F7, 0), kCmdSaveStateMenu);
    EXPECT_EQ(config_key_command(SDLK_F8, 0), kCmdRewind);
}

TEST_F(ConfigReader, GamepadChords) {
    // A chord is written without spaces. "Back + Start" is taken as one button name and refused,
    // while spaces after the commas of a list do no harm.
    std::string err = read_config(
        "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back+Start, Start, B, A, Y, X, Lb, Rb\n"
        "Reset = Back + Start\nTurbo = R2\n");
    EXPECT_EQ(err, "Unknown gamepad button: 'Back + Start'\n");
    // The second argument of the lookup is a mask of the buttons held, with bit n for button n;
    // Back is button 4. When both Start and Back+Start are bound, the chord wins while Back is
    // held.
    const uint32_t back = 1u << 4;
    EXPECT_EQ(config_pad_command(6, back), kCmdControls + 4);  // Start with Back held: Select
    EXPECT_EQ(config_pad_command(6, 0), kCmdControls + 5);     // Start alone: Start
    EXPECT_EQ(config_pad_command(16, 0), kCmdTurbo);
    // Player 2 keeps the default map; B (East, button 1) is A.
    EXPECT_EQ(config_pad_command(17 + 1, 0), kCmdControlsP2 + 6);
}

TEST_F(ConfigReader, IncludesAndLocalFile) {
    write("extra.ini", "[Sound]\nVolume = 30\nAudioFreq = 44100\n");
    std::string err = read_config("[Graphics]\nWindowScale = 5\n!include extra.ini\nFullscreen = 1\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_config.volume, 30);
    EXPECT_EQ(g_config.fullscreen, 1);  // the includer's own section goes on

    // The local file is applied after the main one and overrides only what it names: Volume
    // becomes 40 instead of 10, while WindowScale and AudioFreq keep the main file's values.
    write("config.local.ini", "[Sound]\nVolume = 40\n");
    read_config("[Graphics]\nWindowScale = 5\n[Sound]\nVolume = 10\nAudioFreq = 22050\n");
    EXPECT_EQ(g_config.volume, 40);
    EXPECT_EQ(g_config.window_scale, 5);
    EXPECT_EQ(g_config.audio_freq, 22050);
    // Left in place, its Volume = 40 would overrule the 11 expected from the chain below.
    std::remove("config.local.ini");

    // A chain of includes deeper than eleven levels below the main file.
    for (int i = 1; i <= 12; i++)
        write(("inc" + std::to_string(i) + ".ini").c_str(),
              "[Sound]\nVolume = " + std::to_string(i) + "\n!include inc" + std::to_string(i + 1) + ".ini\n");
    // Each file sets Volume to its own number before including the next, so the value left tells
    // how deep the reading went. inc12.ini exists but lies one level too deep: it is reported as
    // unreadable and 11 stays.
    err = read_config("!include inc1.ini\n");
    EXPECT_EQ(g_config.volume, 11);
    EXPECT_NE(err.find("Warning: Unable to read inc12.ini\n"), std::string::npos) << err;
    err = read_config("!include nothere.ini\n");
    EXPECT_EQ(err, "Warning: Unable to read nothere.ini\n");
}

TEST_F(ConfigReader, IncludeLoopsAreSeenAndRepeatedPadRowsBindOnce) {
    // A file including itself, and a pair including each other, with pad
    // rows that the loop would otherwise bind over and over.
    const std::string pads = "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, "
                             "L1, R1\nTurbo = Back+L2\n";
    std::string err = read_config(pads + "!include config.ini\n");
    EXPECT_EQ(err, "config.ini:4: include loop: config.ini is already being read\n");
    write("b.ini", pads + "!include a.ini\n");
    write("a.ini", pads + "!include b.ini\n");
    // config.ini reads a.ini, which reads b.ini, whose include of a.ini closes the loop. Only that
    // last step is refused, and the message names b.ini, where it stands.
    err = read_config("!include a.ini\n");
    EXPECT_EQ(err, "b.ini:4: include loop: a.ini is already being read\n");
    EXPECT_EQ(config_pad_command(1, 0), kCmdControls + 6);
    EXPECT_EQ(config_pad_command(15, 1u << 4), kCmdTurbo);

    // The same Controls line a hundred times is one set of bindings.
    std::string many = "[GamepadMap]\n";
    // A hundred lines of 12 make 1200 bindings, more than the 1024 the store holds, so the silence
    // below shows that repeats take no room.
    for (int i = 0; i < 100; i++) many += "Controls = A, B, X, Y, Back, Start, L1, R1, L2, R2, L3, R3\n";
    err = read_config(many);
    EXPECT_EQ(err, "");
    EXPECT_EQ(config_pad_command(0, 0), kCmdControls);
}

TEST_F(ConfigReader, AFullPadStoreRefusesTheRestWithoutStopping) {
    // 12 distinct chords a line, 100 lines: more than the store holds.
    const char* held_names[7] = {"A", "B", "X", "Y", "Back", "Guide", "Start"};
    std::string text = "[GamepadMap]\n";
    // The bits of i pick the held buttons: i = 5 has bits 0 and 2 set and gives "A+X+". Since 100
    // is below 128, seven names are enough to give each line a different set, and no chord is
    // dropped as a repeat.
    for (int i = 0; i < 100; i++) {
        std::string held;
        for (int k = 0; k < 7; k++)
            if (i & (1 << k)) held += std::string(held_names[k]) + "+";
        text += "Turbo = ";
        for (int b = 0; b < 12; b++) text += (b ? ", " : "") + held + kPadButtonNames[b].name;
        text += "\n";
    }
    // Placed after the pad lines to show that reading goes on once the store is full. At least 176
    // of the 1200 chords find no room, yet the message comes once.
    text += "[Sound]\nVolume = 42\n";
    std::string err = read_config(text);
    EXPECT_EQ(err, "Too many joypad keys: 1024 bindings at most; the rest are not bound\n");
    EXPECT_EQ(g_config.volume, 42);
}

TEST_F(ConfigReader, UnreadableFilesSayWhyAndLongLinesAreNotEchoedWhole) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
    // refuse it would hang this test instead of failing it.
    ASSERT_EQ(mkfifo("pipe.ini", 0600), 0);
    testing::internal::CaptureStderr();
    config_read("pipe.ini");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: Unable to read config file pipe.ini (not a regular file: pipe.ini); using the default settings\n");
    ASSERT_EQ(mkfifo("config.local.ini", 0600), 0);
    // The include is met while the main file is read and the local file comes after it, which
    // fixes the order of the two warnings. Neither failure costs the main file its own Volume.
    std::string err = read_config("[Sound]\nVolume = 9\n!include pipe.ini\n");
    EXPECT_EQ(err,
              "Warning: Unable to read pipe.ini (not a regular file: pipe.ini)\n"
              "Warning: Unable to read config.local.ini (not a regular file: config.local.ini)\n");
    EXPECT_EQ(g_config.volume, 9);
    // Otherwise its warning would be added to the exact messages expected below.
    std::remove("config.local.ini");

    // This file is 1000018 bytes, still under the limit of 1048576, so it is read; the message
    // shows only the first 200 characters of the name.
    err = read_config("[KeyMap]\nReset = " + std::string(1000000, 'q') + "\n");
    EXPECT_EQ(err, "Unknown key: '" + std::string(200, 'q') + "'\n");
    // Past the largest config file, nothing of it is read.
    err = read_config("[KeyMap]\nReset = " + std::string(1 << 20, 'q') + "\n");
    // The text around the value adds 18 bytes: 9 for the section line, 8 for "Reset = " and 1 for
    // the newline, hence 1048576 + 18 = 1048594.
    EXPECT_EQ(err, "Warning: Unable to read config file config.ini (config.ini is too large (1048594 bytes; at most "
                   "1048576)); using the default settings\n");
}

TEST_F(ConfigReader, ReloadReadsOnlyItsSection) {
    read_config("[Sound]\nVolume = 20\n[KeyMap]\nReset = Ctrl+t\n");
    // Only the file changes here; nothing takes effect until the two reloads below, each of which
    // picks up its own map.
    write("config.ini", "[Sound]\nVolume = 90\n[KeyMap]\nReset = Ctrl+y\n[GamepadMap]\nTurbo = L2\nGamepadDeadzone = 100\n");
    config_reload_key_map(nullptr);
    config_reload_pad_map(nullptr);
    EXPECT_EQ(g_config.volume, 20);
    // GamepadDeadzone stands in the reloaded [GamepadMap] section, but it is a setting and not a
    // binding, so the new 100 is not taken.
    EXPECT_EQ(g_config.gamepad_deadzone, 3277);
    EXPECT_EQ(config_key_command(SDLK_y, KMOD_LCTRL), kCmdReset);
    // A reload replaces the earlier bindings instead of adding to them, so the old Ctrl+t no
    // longer resets.
    EXPECT_EQ(config_key_command(SDLK_t, KMOD_LCTRL), 0);
    EXPECT_EQ(config_pad_command(15, 0), kCmdTurbo);
}
