// The page's reading of config.ini, its presets, and the template it
// writes back: values, keys kept in place, and the file never half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/config_settings.h"
#include "launcher/launcher_config.h"
#include "launcher/launcher_page_state.h"
#include "runtime/common/os.h"
#include "tests/host/config_test_support.h"

namespace {

LauncherPageConfig read_text(const std::string& text) {
    LauncherPageConfig c = {3, 1, 1, 1, 1, 1, 100};
    launcher_read_page_config(text.data(), text.size(), &c);
    return c;
}

TEST(LauncherPageConfig, DisplayAspectWords) {
    struct Case {
        const char* value;
        int aspect;
    };
    const Case cases[] = {{"4:3", 0}, {"1:1", 3},  {"1", 1},      {"SteamDeck", 2}, {"16:9", 1},
                          {"21:9", 0}, {"2", 2},   {"Stretch", 3}, {"16:10", 2},    {"3", 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(read_text(std::string("DisplayAspect = ") + c.value + "\n").aspect, c.aspect) << c.value;
        EXPECT_EQ(launcher_aspect_from_word(c.value), c.aspect) << c.value;
    }
    // Only the first word of the value counts.
    EXPECT_EQ(read_text("DisplayAspect = 4:3 16:9\n").aspect, 0);
}

TEST(LauncherPageConfig, CrtShaderLineAgainstLinearFiltering) {
    EXPECT_EQ(read_text("LinearFiltering = 1\nShader = assets/shaders/crt-soft.glslp\n").filter, 2);
    EXPECT_EQ(read_text("Shader = assets/shaders/crt-soft.glslp\nLinearFiltering = 1\n").filter, 1);
    EXPECT_EQ(read_text("LinearFiltering = 0\n").filter, 0);
}

TEST(LauncherPageConfig, LinesAreReadWhateverTheirSection) {
    LauncherPageConfig c = read_text(
        "[Graphics]\nFullscreen = 0\nWindowScale = 2\nWidescreen = 0\nVSync = 0\n"
        "[Sound]\nVolume = 140\nVolumeUp = Keypad +\n"
        "[KeyMap]\nFullscreen = Alt+Return\n"
        "  WindowScale = 5\n");
    EXPECT_EQ(c.fullscreen, 0);  // the key binding line gives no number
    EXPECT_EQ(c.window_scale, 2);  // an indented line does not match
    EXPECT_EQ(c.widescreen, 0);
    EXPECT_EQ(c.vsync, 0);
    EXPECT_EQ(c.volume, 100);
    EXPECT_EQ(read_text("VSync = adaptive\n").vsync, 1);  // not a number: the start value stands
    EXPECT_EQ(read_text("Volume=-4\n").volume, 0);
    EXPECT_EQ(read_text("WindowScale = 99999999999999\n").window_scale, 2147483647);
}

TEST(LauncherPresets, DerivedFromTheFile) {
    struct Case {
        int fullscreen, aspect, window_scale, filter, preset;
    };
    // The card whose settings the file holds, else the custom one; the
    // window's size counts only for the windowed "Original 1994".
    const Case cases[] = {{1, 0, 3, 1, 0}, {1, 0, 1, 1, 0}, {1, 2, 2, 1, 1}, {1, 2, 5, 1, 1}, {0, 0, 3, 0, 2},
                          {0, 0, 2, 0, 3}, {1, 1, 3, 1, 3}, {1, 0, 3, 0, 3}, {0, 0, 3, 1, 3}, {1, 2, 3, 2, 3},
                          {1, 3, 3, 1, 3}};
    for (const Case& c : cases) {
        LauncherPageConfig config = {c.window_scale, c.fullscreen, c.aspect == 1 || c.aspect == 2, c.aspect,
                                     c.filter,       1,            100};
        EXPECT_EQ(launcher_derive_preset(config), c.preset) << "fullscreen " << c.fullscreen << " aspect " << c.aspect
                                                            << " scale " << c.window_scale << " filter " << c.filter;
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
    launcher_write_config("", 1, 2, 7, 1, 2, 1, 80, "assets/shaders/other.glslp", kLauncherSetVolume);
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
    launcher_write_config("config.ini", d.fullscreen, d.window_scale, d.display_aspect, d.widescreen,
                          d.linear_filtering, d.vsync, d.volume, nullptr, 0);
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
        launcher_write_config("config.ini", 0, 3, c.aspect, 0, c.filter, c.vsync, 100, c.shader);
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
    launcher_write_config("config.ini", 0, 4, 0, 0, 0, 1, 55, nullptr);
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
    launcher_write_config("config.ini", 0, 3, 0, 0, 2, 1, 55, nullptr);
    after = read("config.ini");
    EXPECT_NE(after.find("[Graphics]\nOutputMethod = OpenGL\nShader = assets/shaders/crt-soft.glslp\n"),
              std::string::npos)
        << after;
}

TEST_F(LauncherWriteConfig, UnreadableFileIsLeftAlone) {
    ASSERT_EQ(mkdir("config.ini", 0755), 0);
    launcher_write_config("config.ini", 1, 3, 1, 1, 1, 1, 100, nullptr);
    EXPECT_TRUE(os_is_directory("config.ini"));
}

// A writer killed at any moment leaves either the old file or the new one,
// never a part of either.
TEST_F(LauncherWriteConfig, AKilledWriteLeavesAWholeFile) {
    std::string old_text = std::string(config_default_text()) + "[Custom]\n" + std::string(20000, '#') + "\n";
    write("config.ini", old_text);
    std::string new_text = launcher_config_update(old_text, 0, 3, 0, 0, 0, 10, nullptr);
    for (int attempt = 0; attempt < 20; attempt++) {
        pid_t child = fork();
        if (child == 0) {
            for (;;) launcher_write_config("config.ini", 0, 3, 0, 0, 0, 0, 10, nullptr);
        }
        usleep(200 + attempt * 150);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::string now = read("config.ini");
        ASSERT_TRUE(now == old_text || now == new_text) << "attempt " << attempt << ": " << now.size() << " bytes";
        write("config.ini", old_text);
    }
}

}  // namespace
