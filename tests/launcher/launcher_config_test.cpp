// The page's reading of config.ini, its presets, and the template it
// writes back: values, keys kept in place, and the file never half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/config_settings.h"
#include "host/video.h"
#include "launcher/launcher_config.h"
#include "launcher/launcher_page_state.h"
#include "runtime/common/os.h"
#include "tests/host/config_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/disk_faults.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

LauncherPageConfig read_text(const std::string& text) {
    LauncherPageConfig c = {3, 1, 1, 1, 1, 1, 100, 1};
    launcher_read_page_config(text.data(), text.size(), &c);
    return c;
}

// The page's settings as launcher_write_config takes them.
LauncherPageConfig page(int fullscreen, int window_scale, int aspect, int filter, int vsync, int volume,
                        int sound = 1) {
    return LauncherPageConfig{window_scale, fullscreen, aspect == 1 || aspect == 2, aspect, filter, vsync, volume,
                              sound};
}

// The page reads DisplayAspect as the game does: every name the game
// takes, in any case, and nothing else.
TEST(LauncherPageConfig, DisplayAspectAsTheGameReadsIt) {
    struct Case {
        const char* value;
        int aspect;
    };
    const Case cases[] = {{"4:3", 0},      {"1:1", 3},         {"1", 1},          {"SteamDeck", 2},
                          {"16:9", 1},     {"2", 2},           {"Stretch", 3},    {"16:10", 2},
                          {"3", 3},        {"8:7", 1},         {"SquarePixels", 1}, {"Hack", 1},
                          {"Wide", 1},     {"Full", 3},        {"SquareFrame", 3}, {"8:5", 2},
                          {"Estirado", 3}, {"steamdeck", 2},   {"21:9", 1},       {"4:3 16:9", 1}};
    for (const Case& c : cases) {
        // A name the game cannot read leaves the value before it (16:9 here).
        EXPECT_EQ(read_text(std::string("[Graphics]\nDisplayAspect = ") + c.value + "\n").aspect, c.aspect)
            << c.value;
        HostConfig game;
        config_settings_set_defaults(&game);
        const ConfigSetting* row = config_setting_find(kConfigSectionGraphics, "DisplayAspect", 13);
        ASSERT_NE(row, nullptr);
        std::string value = c.value, note;
        if (config_setting_parse(*row, value.data(), &game, &note) != ConfigParse::kRefused) {
            EXPECT_EQ(game.display_aspect, c.aspect) << c.value << ": the page and the game disagree";
        }
    }
    EXPECT_EQ(read_text("[Graphics]\nIgnoreAspectRatio = 1\n").aspect, 3);  // stretched whatever DisplayAspect says
}

TEST(LauncherPageConfig, CrtShaderLineAgainstLinearFiltering) {
    EXPECT_EQ(read_text("[Graphics]\nLinearFiltering = 1\nShader = assets/shaders/crt-soft.glslp\n").filter, 2);
    EXPECT_EQ(read_text("[Graphics]\nShader = assets/shaders/crt-soft.glslp\nLinearFiltering = 1\n").filter, 2);
    EXPECT_EQ(read_text("[Graphics]\nShader = \nLinearFiltering = 1\n").filter, 1);
    EXPECT_EQ(read_text("[Graphics]\nShader = \nLinearFiltering = 0\n").filter, 0);
}

// Each key counts in its own section only, named in any case, with the
// game's words and ranges.
TEST(LauncherPageConfig, KeysAreReadInTheirSectionAsTheGameReadsThem) {
    LauncherPageConfig c = read_text(
        "[Graphics]\nfullscreen = 0\nWindowScale = 2\nWidescreen = off\nVSync = 0\n"
        "[Sound]\nVolume = 140\nEnableAudio = 0\n"
        "[KeyMap]\nFullscreen = Alt+Return\n"
        "[General]\nWindowScale = 5\n");
    EXPECT_EQ(c.fullscreen, 0);
    EXPECT_EQ(c.window_scale, 2);  // [General] has no WindowScale
    EXPECT_EQ(c.widescreen, 0);
    EXPECT_EQ(c.vsync, 0);
    EXPECT_EQ(c.volume, 100);  // clamped as the game clamps it
    EXPECT_EQ(c.sound, 0);
    EXPECT_EQ(read_text("[Graphics]\nVSync = adaptive\n").vsync, 2);
    EXPECT_EQ(read_text("[Sound]\nVolume=-4\n").volume, 0);
    EXPECT_EQ(read_text("[Graphics]\nWindowScale = 99999999999999\n").window_scale, 10);  // the game's largest
    EXPECT_EQ(read_text("Volume = 20\n").volume, 100);  // before any section
    // A byte-order mark before the first section, as some editors save it.
    EXPECT_EQ(read_text("\xEF\xBB\xBF[Graphics]\nWindowScale = 4\n").window_scale, 4);
}

TEST(LauncherPresets, DerivedFromTheFile) {
    struct Case {
        int fullscreen, aspect, window_scale, filter, largest, preset;
    };
    // The card the game opens as, else the custom one; the window's size
    // counts only for the windowed "Original 1994", as the window the game
    // opens on a screen whose largest is `largest`.
    const int any = kLargestWindowScale;
    const Case cases[] = {{1, 0, 3, 1, any, 0}, {1, 0, 1, 1, any, 0}, {1, 2, 2, 1, any, 1}, {1, 2, 5, 1, any, 1},
                          {0, 0, 3, 0, any, 2}, {0, 0, 2, 0, any, 3}, {1, 1, 3, 1, any, 3}, {1, 0, 3, 0, any, 3},
                          {0, 0, 3, 1, any, 3}, {1, 2, 3, 2, any, 3}, {1, 3, 3, 1, any, 3},
                          // 4x opens at 3x where 3x is the largest: the card's 960 x 720.
                          {0, 0, 4, 0, 3, 2}, {0, 0, 8, 0, 3, 2}, {0, 0, 4, 0, 4, 3},
                          // Where 2x is the largest, 2x is the window the card opens.
                          {0, 0, 2, 0, 2, 2}, {0, 0, 2, 0, 3, 3}, {0, 0, 1, 0, 2, 3}, {1, 0, 1, 1, 2, 0}};
    for (const Case& c : cases) {
        LauncherPageConfig config = page(c.fullscreen, c.window_scale, c.aspect, c.filter, 1, 100);
        EXPECT_EQ(launcher_derive_preset(config, c.largest), c.preset)
            << "fullscreen " << c.fullscreen << " aspect " << c.aspect << " scale " << c.window_scale << " filter "
            << c.filter << " largest " << c.largest;
    }
}

// This title draws no wider view: the recommended card keeps 4:3.
TEST(LauncherPresets, CardsSetTheirValues) {
    LauncherPage page;
    launcher_page_start(&page, nullptr);
    launcher_apply_preset(&page, 2);
    EXPECT_EQ(page.preset, 2);
    EXPECT_EQ(page.config.fullscreen, 0);
    EXPECT_EQ(page.config.filter, 0);
    EXPECT_EQ(page.config.aspect, 0);
    EXPECT_EQ(page.config.window_scale, 3);
    launcher_apply_preset(&page, 0);
    EXPECT_EQ(page.config.fullscreen, 1);
    EXPECT_EQ(page.config.aspect, 0);
    EXPECT_EQ(page.config.widescreen, 0);
    EXPECT_EQ(page.config.filter, 1);
    LauncherPageConfig before = page.config;
    launcher_apply_preset(&page, kLauncherCustomPreset);  // the custom card changes nothing
    EXPECT_EQ(page.preset, kLauncherCustomPreset);
    EXPECT_EQ(page.config.aspect, before.aspect);
    EXPECT_EQ(page.config.window_scale, before.window_scale);
}

TEST(LauncherUiScale, FollowsTheWindowHeight) {
    EXPECT_FLOAT_EQ(launcher_ui_scale(1280, 720), 0.8f);
    EXPECT_FLOAT_EQ(launcher_ui_scale(1920, 1080), 1.0f);
    EXPECT_FLOAT_EQ(launcher_ui_scale(3840, 2160), 2.0f);
    EXPECT_FLOAT_EQ(launcher_ui_scale(7680, 4320), 2.5f);
}

// Below 0.8 only where the page would not fit otherwise: a small window
// shrinks it, and so does a narrow one.
TEST(LauncherUiScale, ShrinksToFitASmallWindow) {
    float small = launcher_ui_scale(1024, 576);
    EXPECT_LT(small, 0.8f);
    EXPECT_GT(small, 0.6f);
    float narrow = launcher_ui_scale(900, 1080);
    EXPECT_LT(narrow, 0.8f);
    EXPECT_GT(narrow, 0.4f);
    EXPECT_FLOAT_EQ(launcher_ui_scale(2560, 1080), 1.0f);
}

using LauncherWriteConfig = ConfigDirTest;

// The lines of a text, each with its line end.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t pos = 0, end; pos < text.size(); pos = end + 1) {
        end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end == std::string::npos ? end : end - pos + 1));
        if (end == std::string::npos) break;
    }
    return lines;
}

// A missing file is made from the program's generated config.ini with
// every page line set in it at what the page shows; the CRT filter also
// sets the OpenGL output its shader needs.
TEST_F(LauncherWriteConfig, AMissingFileIsTheGeneratedOneWithThePageLines) {
    launcher_write_config("", page(1, 2, 7, 2, 1, 80), "assets/shaders/other.glslp", kLauncherSetVolume);
    std::string text = read("config.ini");
    const char* const page_lines[] = {"Fullscreen = 1\n",      "WindowScale = 2\n",    "DisplayAspect = 4:3\n",
                                      "Widescreen = 0\n",      "IgnoreAspectRatio = 0\n", "LinearFiltering = 0\n",
                                      "Shader = assets/shaders/crt-soft.glslp\n", "OutputMethod = OpenGL\n",
                                      "VSync = 1\n",           "Volume = 80\n"};
    for (const char* line : page_lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    for (const std::string& line : lines_of(config_default_text())) {
        if (line != "Fullscreen = 0\n" && line != "WindowScale = 3\n" && line != "Volume = 100\n") {
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        }
    }
}

// A file the launcher makes with the page at the program's own values
// holds every line of the program's generated config.ini, and each setting
// it names reads as what the program runs on without a file.
TEST_F(LauncherWriteConfig, AMadeFileHoldsTheProgramsDefaults) {
    HostConfig d;
    config_settings_set_defaults(&d);
    LauncherPageConfig defaults;
    launcher_page_config_from(d, &defaults);
    launcher_write_config("config.ini", defaults, nullptr, 0);
    std::string text = read("config.ini");
    for (const std::string& line : lines_of(config_default_text()))
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    read_config(text);
    for (int i = 0; i < kConfigSettingCount; i++) {
        const ConfigSetting& s = kConfigSettings[i];
        EXPECT_EQ(config_setting_format(s, g_config), config_setting_format(s, d)) << s.key << "\n" << text;
    }
}

TEST_F(LauncherWriteConfig, PageLinesPerAspectFilterAndVSync) {
    struct Case {
        int aspect, filter, vsync;
        const char* shader;
        std::vector<const char*> present, absent;
    };
    const Case cases[] = {
        {1, 1, 0, nullptr,
         {"DisplayAspect = 16:9\n", "Widescreen = 1\n", "IgnoreAspectRatio = 0\n", "LinearFiltering = 1\n",
          "Shader = \n", "VSync = 0\n"},
         {"OutputMethod"}},
        {2, 0, 1, nullptr, {"DisplayAspect = 16:10\n", "Widescreen = 1\n", "IgnoreAspectRatio = 0\n"}, {}},
        {3, 0, 1, nullptr, {"DisplayAspect = 1:1\n", "Widescreen = 0\n", "IgnoreAspectRatio = 1\n"}, {}},
        {-1, 0, 1, nullptr, {"DisplayAspect = 4:3\n", "Widescreen = 0\n", "IgnoreAspectRatio = 0\n"}, {}},
        {0, 0, 1, "mine.glslp", {"LinearFiltering = 0\n", "Shader = mine.glslp\n", "OutputMethod = OpenGL\n"}, {}},
        {0, 0, 2, nullptr, {"VSync = adaptive\n"}, {}},
    };
    for (const Case& c : cases) {
        std::remove("config.ini");
        launcher_write_config("config.ini", page(0, 3, c.aspect, c.filter, c.vsync, 100), c.shader);
        std::string text = read("config.ini");
        for (const char* line : c.present) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        for (const char* line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST_F(LauncherWriteConfig, ExistingFileKeepsEveryOtherLine) {
    const std::string before =
        "; top comment\n!include extra.ini\n[General]\nAutosave = 1\nDisableFrameDelay = 1\n\n"
        "[Graphics]\nNewRenderer = 1\nFullscreen = 1\nDisplayAspect = 16:9\n\n"
        "[KeyMap]\nFullscreen = F9\nScreenshot = Ctrl+F12\n\n"
        "[GamepadMap]\nControls = A, B\nControlsP2 = X, Y\n\n[Mods]\nmine = on\n";
    write("config.ini", before);
    launcher_write_config("config.ini", page(0, 4, 0, 0, 1, 55), nullptr);
    std::string after = read("config.ini");
    for (const char* kept : {"; top comment\n!include extra.ini\n[General]\nAutosave = 1\nDisableFrameDelay = 1\n",
                             "NewRenderer = 1\n", "[KeyMap]\nFullscreen = F9\nScreenshot = Ctrl+F12\n",
                             "Controls = A, B\nControlsP2 = X, Y\n", "[Mods]\nmine = on\n"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept << "\n" << after;
    EXPECT_NE(after.find("[Graphics]\nNewRenderer = 1\nFullscreen = 0\nDisplayAspect = 4:3\n"), std::string::npos)
        << after;
    for (const char* set : {"WindowScale = 4\n", "LinearFiltering = 0\n", "Volume = 55\n", "IgnoreAspectRatio = 0\n"})
        EXPECT_NE(after.find(set), std::string::npos) << set << "\n" << after;
    EXPECT_EQ(after.find("OutputMethod"), std::string::npos) << "a fixed template value was forced in";

    // The CRT filter sets the OpenGL output its shader needs, in place.
    write("config.ini", "[Graphics]\nOutputMethod = SDL\nShader = \n");
    launcher_write_config("config.ini", page(0, 3, 0, 2, 1, 55), nullptr);
    after = read("config.ini");
    EXPECT_NE(after.find("[Graphics]\nOutputMethod = OpenGL\nShader = assets/shaders/crt-soft.glslp\n"),
              std::string::npos)
        << after;
}

// Sound off is written only when the player chose it, as the game writes it.
TEST_F(LauncherWriteConfig, EnableAudioOnlyWhenTheSoundWasChosen) {
    write("config.ini", "[Sound]\nEnableAudio = 1\nVolume = 50\n");
    launcher_write_config("config.ini", page(0, 3, 0, 0, 1, 40, 0), nullptr, kLauncherSetVolume);
    EXPECT_EQ(read("config.ini"), "[Sound]\nEnableAudio = 1\nVolume = 40\n");
    launcher_write_config("config.ini", page(0, 3, 0, 0, 1, 40, 0), nullptr, kLauncherSetSound);
    EXPECT_EQ(read("config.ini"), "[Sound]\nEnableAudio = 0\nVolume = 40\n");
    LauncherPageConfig before = page(0, 3, 0, 0, 1, 40, 1), after = before;
    after.sound = 0;
    EXPECT_EQ(launcher_config_changes(before, after), (unsigned)kLauncherSetSound);
}

// A config.ini linked to a file not made yet (a synced folder laid out
// before its first sync) is made where the link leads; the link stays.
TEST_F(LauncherWriteConfig, ALinkToAFileNotMadeYetIsWrittenThrough) {
    ASSERT_EQ(mkdir("synced", 0755), 0);
    ASSERT_EQ(symlink("synced/config.ini", "config.ini"), 0);
    launcher_write_config("config.ini", page(0, 3, 0, 0, 1, 40), nullptr, kLauncherSetVolume);
    struct stat st;
    ASSERT_EQ(lstat("config.ini", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    std::string text = read("synced/config.ini");
    EXPECT_NE(text.find("[General]"), std::string::npos) << text;
    EXPECT_NE(text.find("Volume = 40\n"), std::string::npos) << text;
}

TEST_F(LauncherWriteConfig, UnreadableFileIsLeftAlone) {
    ASSERT_EQ(mkdir("config.ini", 0755), 0);
    launcher_write_config("config.ini", page(1, 3, 1, 1, 1, 100), nullptr);
    EXPECT_TRUE(os_is_directory("config.ini"));
}

// A writer killed at any moment leaves either the old file or the new one,
// never a part of either.
TEST_F(LauncherWriteConfig, AKilledWriteLeavesAWholeFile) {
    std::string old_text = std::string(config_default_text()) + "[Custom]\n" + std::string(20000, '#') + "\n";
    write("config.ini", old_text);
    std::string new_text = launcher_config_update(old_text, page(0, 3, 0, 0, 0, 10), nullptr);
    for (int attempt = 0; attempt < 20; attempt++) {
        ChildProcess writer;
        ASSERT_TRUE(writer.start_forked([&] {
            for (;;) launcher_write_config("config.ini", page(0, 3, 0, 0, 0, 10), nullptr);
            return 0;
        }));
        usleep(200 + attempt * 150);
        writer.stop();
        std::string now = read("config.ini");
        ASSERT_TRUE(now == old_text || now == new_text) << "attempt " << attempt << ": " << now.size() << " bytes";
        write("config.ini", old_text);
    }
}

// The launcher's rewrite in a process of its own, stopped just before its
// new file takes the name (Ctrl+Z) or waiting on a slow sync, while the
// player edits the file and another copy's rewrite lands: let go on, it
// sets its line in the file as they left it, and every edit is there.
TEST_F(LauncherWriteConfig, ARewriteKeepsTheEditsMadeWhileItWaited) {
    const struct {
        const char* what;
        std::vector<std::string> faults;
        bool stopped;
    } cases[] = {
        {"stopped just before its rename", {"DISK_FAULT_STOP_BEFORE_RENAME_TO=/config.ini"}, true},
        {"waiting on a slow sync", {"DISK_FAULT_SLOW_SYNC_MS=3000", "DISK_FAULT_SLOW_SYNC_OF=/config.ini."}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("config.ini", "[Sound]\nVolume = 100\n");
        const std::string path = dir.file("config.ini");
        ChildSpec spec;
        spec.args = {TESSERA_LAUNCHER_CONFIG_CHILD, path, "40"};
        spec.env = with_disk_faults(c.faults);
        spec.err = dir.file("child.txt");
        ChildProcess rewrite;
        std::string why;
        ASSERT_TRUE(rewrite.start(spec, &why)) << why;
        if (c.stopped) {
            ASSERT_TRUE(rewrite.wait_stopped(60)) << read("child.txt");
        } else {
            ASSERT_TRUE(wait_until([&] { return !temporaries_of(path).empty(); }, 60)) << read("child.txt");
        }
        write("config.ini.edit", "[Sound]\nVolume = 100\n\n[Graphics]\nWindowScale = 2\n");
        ASSERT_EQ(rename("config.ini.edit", "config.ini"), 0);
        launcher_write_config("config.ini", page(1, 2, 0, 0, 1, 100), nullptr, kLauncherSetFullscreen);
        if (c.stopped) {
            ASSERT_TRUE(rewrite.signal(SIGCONT));
        }
        EXPECT_EQ(rewrite.wait(60), 0) << read("child.txt");
        EXPECT_EQ(read("config.ini"), "[Sound]\nVolume = 40\n\n[Graphics]\nWindowScale = 2\nFullscreen = 1\n");
        EXPECT_TRUE(temporaries_of(path).empty());
    }
}

}  // namespace
