#include "tests/host/config_test_support.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

using ConfigWriter = ConfigDirTest;

namespace {

int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) n++;
    return n;
}

}  // namespace

TEST_F(ConfigWriter, MissingFileGetsEverySectionAppended) {
    testing::internal::CaptureStderr();
    config_read("none.ini");
    testing::internal::GetCapturedStderr();
    WriteConfigFile("fresh.ini");
    std::string out = read("fresh.ini");
    EXPECT_EQ(out.rfind("\n[Graphics]\nWindowScale = 3\nFullscreen = 0\nDisplayAspect = 4:3\nOutputMethod = SDL\n", 0), 0u)
        << out;
    const char* order[] = {"[Graphics]", "[Sound]", "[GamepadMap]", "[General]", "[Netplay]", "[Controller]"};
    size_t last = 0;
    for (const char* s : order) {
        size_t at = out.find(s);
        ASSERT_NE(at, std::string::npos) << s;
        EXPECT_GE(at, last) << s;
        last = at;
    }
    // Two players, no rewind persistence, no migration: those rows stay out.
    EXPECT_EQ(out.find("SourceP3"), std::string::npos);
    EXPECT_EQ(out.find("[Rewind]"), std::string::npos);
    EXPECT_EQ(out.find("[KeyMap]"), std::string::npos);
    // Each of the six sections: a blank line, its header, its rows.
    EXPECT_EQ(count_of(out, "\n"), 6 * 2 + 10 + 3 + 3 + 2 + 1 + 2);
}

TEST_F(ConfigWriter, WriteThenReadGivesBackEveryPersistedKey) {
    config_set_max_players(8);
    config_mark_rewind_dirty();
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
    for (int p = 0; p < 8; p++) {
        c.enable_gamepad[p] = (uint8_t)(p % 2 == 0);
        c.source_player[p] = p % 3;
    }
    c.rewind_enabled = 0;
    c.rewind_depth = 120;
    c.rewind_interval = 3;
    HostConfig saved = c;
    std::string shader = c.shader;
    WriteConfigFile(nullptr);
    std::string err = read_config(read("config.ini"));
    EXPECT_EQ(err, "") << read("config.ini");
    EXPECT_EQ(c.window_scale, saved.window_scale);
    EXPECT_EQ(c.fullscreen, saved.fullscreen);
    EXPECT_EQ(c.display_aspect, saved.display_aspect);
    EXPECT_EQ(c.output_method, saved.output_method);
    EXPECT_EQ(c.linear_filtering, saved.linear_filtering);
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
    EXPECT_STREQ(c.renderer, saved.renderer);
    EXPECT_EQ(c.run_ahead, saved.run_ahead);
    EXPECT_EQ(c.volume, saved.volume);
    for (int p = 0; p < 8; p++) {
        EXPECT_EQ(c.enable_gamepad[p], saved.enable_gamepad[p]) << p;
        EXPECT_EQ(c.source_player[p], saved.source_player[p]) << p;
    }
    EXPECT_EQ(c.rewind_enabled, saved.rewind_enabled);
    EXPECT_EQ(c.rewind_depth, saved.rewind_depth);
    EXPECT_EQ(c.rewind_interval, saved.rewind_interval);
    EXPECT_EQ(config_key_command(SDLK_KP_PLUS, 0), kCmdVolumeUp);
    EXPECT_FALSE(config_volume_keys_migrated()) << "the rewritten file carries the new keys";
}

TEST_F(ConfigWriter, EditsInPlace) {
    struct Case {
        const char* before;
        std::vector<std::string> in_order;  // fragments the output holds, in this order
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        // A commented-out key comes back active in its place.
        {"[Graphics]\n# WindowScale = 2\nFullscreen = 0\n", {"[Graphics]\nWindowScale = 3\nFullscreen = 0\n"},
         {"WindowScale = 2"}},
        // The reader keeps the last line of a key, so that is the one changed.
        {"[Sound]\nVolume = 10\nVolume = 20\n", {"[Sound]\nVolume = 10\nVolume = 100\n"}, {"Volume = 20"}},
        {"[Sound]\nVolume = 10\n[Graphics]\n[Sound]\nVolume = 20\n",
         {"[Sound]\nVolume = 10\n", "[Sound]\nVolume = 100\n"}, {"Volume = 20"}},
        // An active line wins over a later commented one.
        {"[Sound]\nVolume = 10\n#Volume = 20\n", {"[Sound]\nVolume = 100\n#Volume = 20\n"}, {}},
        // A key in the wrong section stays; its own section gets it.
        {"[General]\nVolume = 10\n[Sound]\nEnableAudio = 1\n",
         {"[General]\nVolume = 10\n", "[Sound]\nEnableAudio = 1\n", "Volume = 100\n"}, {}},
        {"[Sound]\r\nMsu1Enabled = 1\r\n# Msu1Dir = packs\r\nVolume = 5\r\n[General]\r\nMsu1Dir = x\r\n",
         {"[Sound]\nVolume = 100\n", "[General]\nMsu1Dir = x\n"}, {"Msu1Enabled", "packs", "\r"}},
        // With two players the rows of player 3 are left alone and not added.
        {"[Controller]\nSourceP3 = 2\n[GamepadMap]\nEnableGamepad3 = true\n",
         {"SourceP3 = 2\n", "EnableGamepad3 = true\n"}, {"SourceP4", "EnableGamepad4"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.before);
        testing::internal::CaptureStderr();
        config_read("none.ini");
        testing::internal::GetCapturedStderr();
        write("config.ini", k.before);
        WriteConfigFile(nullptr);
        std::string out = read("config.ini");
        size_t at = 0;
        for (const std::string& f : k.in_order) {
            size_t found = out.find(f, at);
            EXPECT_NE(found, std::string::npos) << "missing in order: " << f << "\n" << out;
            if (found != std::string::npos) at = found + f.size();
        }
        for (const std::string& f : k.absent) EXPECT_EQ(out.find(f), std::string::npos) << f << "\n" << out;
        EXPECT_EQ(count_of(out, "\nVolume = 100\n"), 1) << out;
    }
}

TEST_F(ConfigWriter, FailedWriteKeepsTheOldFile) {
    testing::internal::CaptureStderr();
    config_read("none.ini");
    testing::internal::GetCapturedStderr();
    write("config.ini", "[Sound]\nVolume = 10\n");
    ASSERT_EQ(mkdir("config.ini.tmp", 0700), 0);  // the temporary cannot be created
    testing::internal::CaptureStderr();
    WriteConfigFile(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: unable to write config file config.ini\n");
    EXPECT_EQ(read("config.ini"), "[Sound]\nVolume = 10\n");
}

TEST_F(ConfigWriter, DefaultTexts) {
    std::string text = config_default_text();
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

    config_use_alt_state_keys();
    std::string alt = config_default_text();
    EXPECT_EQ(alt.size(), 1934u);
    EXPECT_NE(alt.find("SaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n"), std::string::npos);
    EXPECT_EQ(alt.find("SaveStateMenu = F11"), std::string::npos);

    config_set_title_default_text("[General]\nAutosave = 1\n");
    EXPECT_STREQ(config_default_text(), "[General]\nAutosave = 1\n");
}
