/*
 * Checks what WriteConfigFile puts on disk by comparing whole files, or fragments of them, with
 * what a player would expect to find. The usual path is to read a config text, change g_config
 * directly, write, and then look at the file and often read it again. The order matters, because
 * the writer looks for differences from what was last read or written, not from the defaults. Each
 * test runs in its own temporary folder, so the relative names config.ini, config.local.ini and
 * extra.ini belong to that test alone.
 */
#include "tests/host/config_test_support.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "host/video.h"
#include "runtime/common/os.h"
#include "tests/support/file_faults.h"

using namespace std::string_literals;

using ConfigWriter = ConfigDirTest;

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) n++;
    return n;
}

}  // namespace

// A file the writer makes holds what a generated config.ini holds, with
// the changes; with nothing changed none is made.
TEST_F(ConfigWriter, AMissingFileGetsTheDefaultTextWithTheChanges) {
    // The capture only keeps what the reader prints about none.ini out of the test's output; the
    // text is dropped.
    testing::internal::CaptureStderr();
    config_read("none.ini");
    testing::internal::GetCapturedStderr();
    // Nothing has changed since the read, so this call must leave no file; the same call after the
    // two assignments below must make one.
    WriteConfigFile("fresh.ini");
    EXPECT_FALSE(os_file_exists("fresh.ini"));
    g_config.volume = 85;
    g_config.skip_launcher = 1;
    WriteConfigFile("fresh.ini");
    std::string wanted = config_default_text();
    // 13 is the length of "Volume = 100\n". If the default text no longer held that line, find
    // would give npos and replace would throw std::out_of_range.
    wanted.replace(wanted.find("Volume = 100\n"), 13, "Volume = 85\n");
    // Replacing zero characters is an insertion: the new line goes in ahead of the line feed that
    // stands just before [Graphics], and so ends the section above it.
    wanted.replace(wanted.find("\n[Graphics]"), 0, "SkipLauncher = 1\n");
    EXPECT_EQ(read("fresh.ini"), wanted);
}

// Every field is given a value, written out, and read back from the file's own text, so a key that
// the writer spells in a way the reader does not take shows up as a difference or as a complaint.
TEST_F(ConfigWriter, WriteThenReadGivesBackEveryPersistedKey) {
    // With a lower limit the rows of the higher players are not written, as the two-player case
    // further down shows, and the loops over eight players could not match.
    config_set_max_players(8);
    config_mark_rewind_dirty();
    // Starts from the old volume binding, so the same write also has a key migration to carry out.
    read_config("[KeyMap]\nVolumeUp = Shift+=\n");
    HostConfig& c = g_config;
    c.window_scale = 4;
    c.fullscreen = 2;
    c.display_aspect = 3;
    c.output_method = 1;
    c.linear_filtering = 1;
    c.shader = "assets/shaders/crt.glslp";
    c.widescreen = 1;
    c.enable_audio = 0;
    c.audio_freq = 48000;
    c.skip_launcher = 1;
    c.gamepad_deadzone = 5000;
    std::snprintf(c.player_name, sizeof(c.player_name), "%s", "Ana");
    c.frame_blend = 1;
    c.vsync = 2;
    std::snprintf(c.renderer, sizeof(c.renderer), "%s", "software");
    c.run_ahead = 2;
    c.volume = 35;
    // The pads alternate 1, 0, 1, 0 and the sources run 0, 1, 2, 0, 1, 2, 0, 1, so rows written
    // under a neighbour's number do not compare equal.
    for (int p = 0; p < 8; p++) {
        c.enable_gamepad[p] = (uint8_t)(p % 2 == 0);
        c.source_player[p] = p % 3;
    }
    c.rewind_enabled = 0;
    c.rewind_depth = 120;
    c.rewind_interval = 3;
    // `c` refers to g_config itself and the read below overwrites it, so the expected values need
    // a copy of their own.
    HostConfig saved = c;
    // The struct copy shares the shader pointer, not its characters. The text is kept separately
    // so that the comparison does not depend on what the read does with that pointer.
    std::string shader = c.shader;
    WriteConfigFile(nullptr);
    // Puts the same bytes back into config.ini and reads them, after which `c` shows what the file
    // says.
    std::string err = read_config(read("config.ini"));
    EXPECT_EQ(err, "") << read("config.ini");
    EXPECT_EQ(c.window_scale, saved.window_scale);
    EXPECT_EQ(c.fullscreen, saved.fullscreen);
    EXPECT_EQ(c.display_aspect, saved.display_aspect);
    EXPECT_EQ(c.output_method, saved.output_method);
    EXPECT_EQ(c.linear_filtering, saved.linear_filtering);
    // ASSERT rather than EXPECT, because building a std::string from a null pointer on the next
    // line would be undefined.
    ASSERT_NE(c.shader, nullptr);
    EXPECT_EQ(std::string(c.shader), shader);
    EXPECT_EQ(c.widescreen, saved.widescreen);
    EXPECT_EQ(c.enable_audio, saved.enable_audio);
    EXPECT_EQ(c.audio_freq, saved.audio_freq);
    EXPECT_EQ(c.skip_launcher, saved.skip_launcher);
    EXPECT_EQ(c.gamepad_deadzone, saved.gamepad_deadzone);
    EXPECT_STREQ(c.player_name, saved.player_name);
    EXPECT_EQ(c.frame_blend, saved.frame_blend);
    EXPECT_EQ(c.vsync, saved.vsync);
    EXPECT_STREQ(config_renderer_choice(c), "software");  // OutputMethod names it
    EXPECT_EQ(c.run_ahead, saved.run_ahead);
    EXPECT_EQ(c.volume, saved.volume);
    for (int p = 0; p < 8; p++) {
        EXPECT_EQ(c.enable_gamepad[p], saved.enable_gamepad[p]) << p;
        EXPECT_EQ(c.source_player[p], saved.source_player[p]) << p;
    }
    EXPECT_EQ(c.rewind_enabled, saved.rewind_enabled);
    EXPECT_EQ(c.rewind_depth, saved.rewind_depth);
    EXPECT_EQ(c.rewind_interval, saved.rewind_interval);
    // The binding read at the start was Shift+=; the keypad key answers now because the migrated
    // line was written and then read back.
    EXPECT_EQ(config_key_command(SDLK_KP_PLUS, 0), kCmdVolumeUp);
    EXPECT_FALSE(config_volume_keys_migrated()) << "the rewritten file carries the new keys";
}

// The settings the writer persists and these tests change.
void expect_same_settings(const HostConfig& a, const HostConfig& b, const char* name) {
    auto scale = [](uint8_t v) { return v ? v : 2; };  // 0 runs at 2
    EXPECT_EQ(scale(a.window_scale), scale(b.window_scale)) << name;
    EXPECT_EQ(a.fullscreen, b.fullscreen) << name;
    EXPECT_EQ(a.vsync, b.vsync) << name;
    EXPECT_EQ(a.volume, b.volume) << name;
    EXPECT_EQ(a.enable_audio, b.enable_audio) << name;
    EXPECT_EQ(a.audio_freq, b.audio_freq) << name;
    EXPECT_EQ(a.autosave, b.autosave) << name;
    // Index 2 is player 3, the one row that a case below changes.
    EXPECT_EQ(a.source_player[2], b.source_player[2]) << name;
}

// Each case compares the complete file, so a moved comment, a lost blank line or an extra key
// fails just as a wrong value does.
TEST_F(ConfigWriter, EditsInPlaceAndLeavesThePlayersLinesAlone) {
    struct Case {
        const char* name;
        std::string before;
        void (*change)(HostConfig*);  // what the program changed after reading
        const char* edited;           // the file as the player edited it meanwhile, or null
        std::string after;
        // False where the file rightly differs from memory. In the hand-edit case VSync was read
        // as 1 and the file now says 0; in the two-player case SourceP3 stays 2 in the file while
        // the program holds 1.
        bool reads_back;  // the settings read from it are those changed
    };
    auto vsync_on = [](HostConfig* c) { c->vsync = 1; };
    auto volume_35 = [](HostConfig* c) { c->volume = 35; };
    auto scale_4 = [](HostConfig* c) { c->window_scale = 4; };
    // 100 is also the default volume, but the cases that use this start from 20 or 5, so it still
    // counts as a change and has to be written.
    auto volume_100 = [](HostConfig* c) { c->volume = 100; };
    auto volume_95 = [](HostConfig* c) { c->volume = 95; };
    // The volume changes along with player 3's rows, so a write does take place and the untouched
    // rows are not merely the result of no write at all.
    auto player_3 = [](HostConfig* c) {
        c->source_player[2] = 1;
        c->enable_gamepad[2] = 0;
        c->volume = 35;
    };
    std::string generated = config_default_text();
    // The expected text is derived from the generated one, so the case proves that a single line
    // differs whatever else the default holds.
    std::string generated_95 = generated;
    generated_95.replace(generated_95.find("Volume = 100\n"), 13, "Volume = 95\n");
    // For the key given twice, the reader ends with the later Volume = 20. Changing it to 100
    // rewrites that line, while the earlier 10 and the commented 30 stay. A key found only in a
    // foreign section is left there: Volume = 10 under [General] survives and Volume = 35 is added
    // under [Sound].
    const Case cases[] = {
        {"active key changed: replaced in place, the blank line kept", "[Graphics]\nVSync = 0\n\n[Sound]\nVolume = 50\n",
         vsync_on, nullptr, "[Graphics]\nVSync = 1\n\n[Sound]\nVolume = 50\n", true},
        {"a volume key on the generated file changes its one line and adds none", generated, volume_95, nullptr,
         generated_95, true},
        {"active key set by hand and not changed: kept", "[Graphics]\nVSync = 0\n", volume_35, nullptr,
         "[Graphics]\nVSync = 0\n\n[Sound]\nVolume = 35\n", true},
        {"edited by hand during the run: kept", "[Graphics]\nVSync = 1\n\n[Sound]\nVolume = 50\n", volume_35,
         "[Graphics]\nVSync = 0\n\n[Sound]\nVolume = 50\n", "[Graphics]\nVSync = 0\n\n[Sound]\nVolume = 35\n", false},
        {"commented out and not changed: stays commented", "[Graphics]\n# VSync = 0\n", volume_35, nullptr,
         "[Graphics]\n# VSync = 0\n\n[Sound]\nVolume = 35\n", true},
        {"commented out and changed: comes back active in its place", "[Graphics]\n# WindowScale = 2\nFullscreen = 0\n",
         scale_4, nullptr, "[Graphics]\nWindowScale = 4\nFullscreen = 0\n", true},
        {"in another section: left there, added to its own", "[General]\nVolume = 10\n[Sound]\nEnableAudio = 1\n",
         volume_35, nullptr, "[General]\nVolume = 10\n[Sound]\nEnableAudio = 1\nVolume = 35\n", true},
        {"absent: added at the end of its section before the blank line",
         "[Sound]\nEnableAudio = 1\n\n[General]\nAutosave = 1\n", volume_35, nullptr,
         "[Sound]\nEnableAudio = 1\nVolume = 35\n\n[General]\nAutosave = 1\n", true},
        {"a comment before the next header stays with it", "[Graphics]\nFullscreen = 0\n\n# sound below\n[Sound]\n",
         scale_4, nullptr, "[Graphics]\nFullscreen = 0\nWindowScale = 4\n\n# sound below\n[Sound]\n", true},
        {"no line feed at the end", "[Sound]\nVolume = 10", volume_35, nullptr, "[Sound]\nVolume = 35\n", true},
        {"a key twice: the last line, which the reader keeps, is the one changed",
         "[Sound]\nVolume = 10\n[Graphics]\nFullscreen = 0\n[Sound]\nVolume = 20\n# Volume = 30\n", volume_100, nullptr,
         "[Sound]\nVolume = 10\n[Graphics]\nFullscreen = 0\n[Sound]\nVolume = 100\n# Volume = 30\n", true},
        {"MSU-1 keys under [Sound] dropped, line ends become LF",
         "[Sound]\r\nMsu1Enabled = 1\r\n# Msu1Dir = packs\r\nVolume = 5\r\n[General]\r\nMsu1Dir = x\r\n", volume_100,
         nullptr, "[Sound]\nVolume = 100\n[General]\nMsu1Dir = x\n", true},
        {"with two players the rows of player 3 are neither changed nor added",
         "[Controller]\nSourceP3 = 2\n[GamepadMap]\nEnableGamepad3 = true\n", player_3, nullptr,
         "[Controller]\nSourceP3 = 2\n[GamepadMap]\nEnableGamepad3 = true\n\n[Sound]\nVolume = 35\n", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        read_config(k.before);
        k.change(&g_config);
        // Taken before the write and the second read, so it holds exactly the settings as the
        // program changed them.
        HostConfig wanted = g_config;
        // The edit comes after the read, so the file on disk no longer matches what the reader
        // saw; the writer has to start from the file as it is now.
        if (k.edited) write("config.ini", k.edited);
        WriteConfigFile(nullptr);
        std::string out = read("config.ini");
        EXPECT_EQ(out, k.after);
        if (k.reads_back) {
            read_config(out);
            expect_same_settings(g_config, wanted, k.name);
        }
    }
}

// A setting that config.local.ini (or an included file) gives is changed
// there, where the next start reads it last; the others go to config.ini.
TEST_F(ConfigWriter, AChangeGoesToTheFileWhoseLineSetsIt) {
    // Both extra files must exist before config.ini is read, since that one read takes in all
    // three.
    write("config.local.ini", "[Sound]\nVolume = 40\n");
    write("extra.ini", "[Graphics]\nFullscreen = 0\n");
    read_config("[Sound]\nVolume = 100\n[General]\nAutosave = 0\n!include extra.ini\n");
    // 40 from the local file wins over the 100 in config.ini. Without this the test could not tell
    // which file's line is in force.
    ASSERT_EQ(g_config.volume, 40);
    g_config.volume = 45;
    g_config.fullscreen = 1;
    // No file sets this key, so it has no line to replace and is added to config.ini.
    g_config.skip_launcher = 1;
    WriteConfigFile(nullptr);
    EXPECT_EQ(read("config.local.ini"), "[Sound]\nVolume = 45\n");
    EXPECT_EQ(read("extra.ini"), "[Graphics]\nFullscreen = 1\n");
    // Volume stays at 100 here although the setting is now 45, and the new key goes at the end of
    // [General], after the include line.
    EXPECT_EQ(read("config.ini"), "[Sound]\nVolume = 100\n[General]\nAutosave = 0\n!include extra.ini\nSkipLauncher = 1\n");
    read_config(read("config.ini"));
    EXPECT_EQ(g_config.volume, 45);
    EXPECT_EQ(g_config.fullscreen, 1);
    EXPECT_EQ(g_config.skip_launcher, 1);
    std::remove("config.local.ini");
}

TEST_F(ConfigWriter, MigrationsRewriteTheirKeysAndLaterWritesOnlyNewChanges) {
    read_config("[KeyMap]\nVolumeUp = Shift+=\nVolumeDown = Shift+-\n[GamepadMap]\nGamepadDeadzone = 10000\n");
    ASSERT_TRUE(config_volume_keys_migrated());
    // The test assigns no setting between the read and this write; the migrations made while
    // reading are enough for the lines to be rewritten.
    WriteConfigFile(nullptr);
    std::string out = read("config.ini");
    EXPECT_NE(out.find("[KeyMap]\nVolumeUp = Keypad +\nVolumeDown = Keypad -\n"), std::string::npos) << out;
    EXPECT_NE(out.find("GamepadDeadzone = 3277\n"), std::string::npos) << out;
    // After a write the file is the reference: a hand edit since then stays
    // unless the program changes that same setting.
    write("config.ini", out + "[Graphics]\nFullscreen = 1\n");
    g_config.volume = 20;
    WriteConfigFile(nullptr);
    out = read("config.ini");
    EXPECT_NE(out.find("Fullscreen = 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Volume = 20\n"), std::string::npos) << out;
}

TEST_F(ConfigWriter, FailedWriteKeepsTheOldFile) {
    testing::internal::CaptureStderr();
    config_read("none.ini");
    testing::internal::GetCapturedStderr();
    g_config.volume = 50;
    // The old file has to be in place before the folder is closed, because nothing new can be
    // created there afterwards.
    write("config.ini", "[Sound]\nVolume = 10\n");
    ClosedFolder closed(dir.path);  // the temporary cannot be created
    // An empty reason means the folder could not be closed, so the write would succeed and there
    // is nothing to test. Otherwise the reason is the text that must end the warning.
    if (closed.reason.empty()) GTEST_SKIP() << "no folder here can be closed to new files";
    // The count is the process's: what this write adds to it.
    const uint32_t failed_before = config_failed_writes();
    testing::internal::CaptureStderr();
    WriteConfigFile(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: unable to write config file config.ini: cannot create a temporary beside config.ini: " +
                  closed.reason + "\n");
    EXPECT_EQ(config_failed_writes(), failed_before + 1);
    // The failure comes while the temporary is being made, before config.ini is touched, so its
    // old 10 is intact and not the 50 held in memory.
    EXPECT_EQ(read("config.ini"), "[Sound]\nVolume = 10\n");
}

TEST_F(ConfigWriter, DefaultTexts) {
    std::string text = config_default_text();
    // The size and the line count are pinned, so a change to the default text has to update both
    // numbers along with it.
    EXPECT_EQ(text.size(), 1984u);
    EXPECT_EQ(count_of(text, "\n"), 67);
    EXPECT_NE(text.find("Load =      F1,     F2,"), std::string::npos);
    // The default file reads back without a complaint.
    std::string err = read_config(text);
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_config.window_scale, 3);
    EXPECT_EQ(g_config.new_renderer, 1);
    EXPECT_EQ(g_config.no_sprite_limits, 1);
    EXPECT_EQ(g_config.audio_freq, 32000);
    EXPECT_EQ(config_key_command(SDLK_UP, KMOD_LCTRL), kCmdWindowBigger);
    EXPECT_EQ(config_pad_command(13, 0), kCmdControls + 2);

    // Changes the text that config_default_text gives from here on; `text` above is a copy and
    // keeps the first form.
    config_use_alt_state_keys();
    std::string alt = config_default_text();
    EXPECT_EQ(alt.size(), 1934u);
    EXPECT_NE(alt.find("SaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n"), std::string::npos);
    // F11 is one of the Load keys in the alternative set, so the menu must not be bound to it as
    // well.
    EXPECT_EQ(alt.find("SaveStateMenu = F11"), std::string::npos);

    // A title's own text replaces the default as a whole, even with the alternative keys chosen.
    // TearDown clears it again.
    config_set_title_default_text("[General]\nAutosave = 1\n");
    EXPECT_STREQ(config_default_text(), "[General]\nAutosave = 1\n");
}

// Two keys in the file express one choice, so each case checks which lines are there, which are
// not, and what the reader makes of them together.
TEST_F(ConfigWriter, OutputMethodAndRendererAreOneChoiceWrittenOnlyWhenItChanges) {
    struct Case {
        const char* name;
        const char* before;
        void (*change)(HostConfig*);
        // Some entries span two lines, which also proves that the lines are neighbours and in that
        // order.
        std::vector<std::string> present;
        std::vector<std::string> absent;
        const char* choice;  // what the file then chooses
    };
    auto volume = [](HostConfig* c) { c->volume = 85; };
    // What start-up records after naming the backend: no change of the choice.
    auto resolved_opengl = [](HostConfig* c) {
        // The volume change gives the writer something to save; otherwise an untouched
        // OutputMethod line would prove little.
        c->volume = 85;
        std::snprintf(c->renderer, sizeof(c->renderer), "opengl");
    };
    // Goes through the program's own call instead of setting fields, so the parameter is unused;
    // the cases expect 2 to be written as OpenGL.
    auto to_opengl = [](HostConfig*) { video_choose_output_method(2); };
    // Output method 0 is written as SDL, which does not say which driver is meant, so the name has
    // to go into a Renderer line.
    auto to_direct3d = [](HostConfig* c) {
        std::snprintf(c->renderer, sizeof(c->renderer), "direct3d11");
        c->output_method = 0;
    };
    // In the fourth case the player had SDL with Renderer = software. Choosing OpenGL rewrites the
    // first line and turns the second into auto, because a leftover "software" would contradict
    // the new choice.
    const Case cases[] = {
        {"a volume key on the default file adds neither", "[Graphics]\nFullscreen = 0\n[Sound]\nVolume = 100\n", volume,
         {"Volume = 85\n"}, {"OutputMethod", "Renderer"}, "auto"},
        {"an OpenGL run leaves the player's OutputMethod alone", "[Graphics]\nOutputMethod = OpenGL\n", resolved_opengl,
         {"[Graphics]\nOutputMethod = OpenGL\n"}, {"Renderer"}, "opengl"},
        {"an old Renderer = auto no longer hides OutputMethod", "[Graphics]\nOutputMethod = OpenGL\nRenderer = auto\n",
         volume, {"OutputMethod = OpenGL\nRenderer = auto\n"}, {}, "opengl"},
        {"a new output: OutputMethod says it, a Renderer line gives way",
         "[Graphics]\nOutputMethod = SDL\nRenderer = software\n", to_opengl,
         {"OutputMethod = OpenGL\nRenderer = auto\n"}, {"software"}, "opengl"},
        {"a new output without a Renderer line adds none", "[Graphics]\nFullscreen = 0\n", to_opengl,
         {"OutputMethod = OpenGL\n"}, {"Renderer"}, "opengl"},
        {"an SDL driver OutputMethod cannot name gets its Renderer line", "[Graphics]\nFullscreen = 0\n", to_direct3d,
         {"OutputMethod = SDL\n", "Renderer = direct3d11\n"}, {}, "direct3d11"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        read_config(k.before);
        k.change(&g_config);
        WriteConfigFile(nullptr);
        std::string out = read("config.ini");
        for (const std::string& p : k.present) EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
        for (const std::string& a : k.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
        read_config(out);
        // Compares the choice drawn from both keys, so a file with the right lines but a wrong
        // combined meaning still fails.
        EXPECT_STREQ(config_renderer_choice(g_config), k.choice) << out;
    }
}

// If the writer saw a section or key where the reader does not, a saved change would be lost at
// the next start; each case saves one and reads it back.
TEST_F(ConfigWriter, ReaderAndWriterAgreeOnHeadersAndSpellings) {
    struct Case {
        const char* name;
        std::string before;
        void (*change)(HostConfig*);
        const char* reader_says;  // on the first read
        std::vector<std::string> in_order;
        // A plain function pointer, so the lambdas capture nothing and look at g_config when they
        // are called.
        bool (*holds)();  // after the file is read again
    };
    // With VSync under [Graphics] and Vsync under [Emulation], the later line is in force. Setting
    // 2 turns that one into "Vsync = adaptive", in its own spelling, and leaves the first at 0. In
    // the last case the s suffix keeps the text beyond the NUL; a plain literal would end at
    // "Volume = 5".
    const Case cases[] = {
        {"a header followed by other text is refused by both: the change goes to a [Sound] that is read",
         "[Sound] ; audio device\nVolume = 100\n", [](HostConfig* c) { c->volume = 85; },
         "config.ini:1: Invalid .ini section [Sound] ; audio device\n",
         {"[Sound] ; audio device\nVolume = 100\n", "\n[Sound]\nVolume = 85\n"},
         [] { return g_config.volume == 85; }},
        {"a header with a comment is the section for both", "[Sound] # audio device\nVolume = 100\n",
         [](HostConfig* c) { c->volume = 85; }, "", {"[Sound] # audio device\nVolume = 85\n"},
         [] { return g_config.volume == 85; }},
        {"[Video] and [Emulation] spell some [Graphics] keys: the line read last is the one set",
         "[Graphics]\nVSync = 0\n[Emulation]\nVsync = 0\nLinearFilter = 0\n",
         [](HostConfig* c) {
             c->vsync = 2;
             c->linear_filtering = 1;
         },
         "", {"[Graphics]\nVSync = 0\n", "[Emulation]\nVsync = adaptive\nLinearFilter = 1\n"},
         [] { return g_config.vsync == 2 && g_config.linear_filtering == 1; }},
        {"a NUL ends a line for both, not the file", "[Sound]\nVolume = 5\0x\nVolume = 6\n"s,
         [](HostConfig* c) { c->volume = 85; }, "", {"Volume = 5", "Volume = 85\n"},
         [] { return g_config.volume == 85; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(read_config(k.before), k.reader_says);
        k.change(&g_config);
        WriteConfigFile(nullptr);
        std::string out = read("config.ini");
        size_t at = 0;
        for (const std::string& f : k.in_order) {
            // Each search starts where the previous match ended, so the fragments must follow one
            // another without overlapping.
            size_t found = out.find(f, at);
            EXPECT_NE(found, std::string::npos) << "missing in order: " << f << "\n" << out;
            // After a miss the position stays put, so the remaining fragments are still looked for
            // and reported.
            if (found != std::string::npos) at = found + f.size();
        }
        read_config(out);
        EXPECT_TRUE(k.holds()) << out;
    }
}

TEST_F(ConfigWriter, LongLinesStayWhole) {
    // The line comes to 3,016 bytes: 9 for "Shader = ", 3,000 letters and 7 for the ending with
    // its line feed. Only the volume changes, so a copy that cut or split the line would show.
    std::string shader = "Shader = " + std::string(3000, 'a') + ".glslp\n";
    read_config("[Graphics]\n" + shader + "[Sound]\nVolume = 100\n");
    g_config.volume = 85;
    WriteConfigFile(nullptr);
    EXPECT_NE(read("config.ini").find(shader), std::string::npos);
}
