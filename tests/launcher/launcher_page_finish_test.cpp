// Leaving the page: what reaches config.ini, rom.cfg, the settings record
// and the ROM buffer for each way the player set the page.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/launcher_contract.h"
#include "host/rom_choice.h"
#include "launcher/launcher_page_state.h"
#include "runtime/common/os.h"
#include "tests/host/config_test_support.h"
#include "tests/host/rom_test_support.h"

namespace {

class PageFinish : public ConfigDirTest {
protected:
    RomCfgGuard rom_cfg;
    LauncherSettings settings{};
    LauncherPage page;
    // The page opened on the file as the game hands it over: read by the
    // game, its settings in the record.
    void start(const std::string& config) {
        read_config(config);
        LauncherProfile profile;
        host_build_launcher_descriptor(&settings, &profile, "config.ini", 0);
        launcher_page_start(&page, &settings);
        launcher_page_read_config(&page, "config.ini");
    }
    std::string finish(char* rom_out = nullptr, size_t capacity = 0) {
        launcher_page_finish(&page, "config.ini", &settings, rom_out, capacity);
        return read("config.ini");
    }
};

TEST_F(PageFinish, Original1994WritesWindowedSharpFourByThree) {
    start("[Graphics]\nFullscreen = 1\nLinearFiltering = 1\nDisplayAspect = 16:9\nWidescreen = 1\n");
    EXPECT_EQ(page.preset, kLauncherCustomPreset);  // a wider frame is no card's for this title
    launcher_apply_preset(&page, 2);
    std::string text = finish();
    EXPECT_NE(text.find("Fullscreen = 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LinearFiltering = 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DisplayAspect = 4:3\n"), std::string::npos) << text;
    EXPECT_EQ(settings.vsync_mode, 1);
    EXPECT_EQ(settings.fullscreen_mode, 0);
    EXPECT_EQ(settings.aspect_index, 0);
    EXPECT_EQ(settings.widescreen, 0);
    EXPECT_EQ(settings.window_scale, 3);
}

// The page shows what the game runs with: config.local.ini over config.ini,
// keys in their sections in any case, and every DisplayAspect name the
// game knows.
TEST_F(PageFinish, ThePageShowsTheValuesTheGameRunsWith) {
    write("config.local.ini", "[Graphics]\nWindowScale = 5\n");
    start("[Graphics]\nWindowScale = 3\ndisplayaspect = SquarePixels\n[Sound]\nVolume = 30\n[KeyMap]\nVolume = 90\n");
    EXPECT_EQ(g_config.window_scale, 5);
    EXPECT_EQ(page.config.window_scale, 5);
    EXPECT_EQ(page.config.aspect, 1);
    EXPECT_EQ(page.config.volume, 30);
    // Left as shown, nothing is written back.
    std::string before = read("config.ini");
    EXPECT_EQ(finish(), before);
    std::remove("config.local.ini");
    struct Case {
        const char* word;
        int aspect;
    };
    for (const Case& c : {Case{"8:7", 1}, Case{"Hack", 1}, Case{"Wide", 1}, Case{"Full", 3}, Case{"SquareFrame", 3},
                          Case{"8:5", 2}, Case{"Estirado", 3}}) {
        start(std::string("[Graphics]\nDisplayAspect = ") + c.word + "\n");
        EXPECT_EQ(page.config.aspect, c.aspect) << c.word;
        EXPECT_EQ(g_config.display_aspect, c.aspect) << c.word;
    }
}

TEST_F(PageFinish, FilterAndVSyncChoicesReachTheSettings) {
    struct Case {
        const char* config;
        const char* incoming_shader;
        int32_t incoming_vsync;
        int filter;          // -1: untouched
        int vsync;           // -1: untouched
        int32_t linear, vsync_mode;
        const char* shader;  // handed back
        const char* line;    // in config.ini
    };
    const Case cases[] = {
        {"LinearFiltering = 1\n", "", 1, 2, -1, 0, 1, "assets/shaders/crt-soft.glslp",
         "Shader = assets/shaders/crt-soft.glslp\n"},
        {"LinearFiltering = 1\n", "", 1, -1, 0, 1, 2, "", "VSync = 0\n"},
        {"LinearFiltering = 1\nVSync = adaptive\n", "", 3, -1, -1, 1, 3, "", "VSync = adaptive\n"},
        {"LinearFiltering = 1\nVSync = adaptive\n", "", 3, -1, 1, 1, 1, "", "VSync = 1\n"},
        {"LinearFiltering = 0\nShader = mine.glslp\n", "mine.glslp", 1, -1, -1, 0, 1, "mine.glslp",
         "Shader = mine.glslp\n"},
        {"LinearFiltering = 0\nShader = mine.glslp\n", "mine.glslp", 1, 1, -1, 1, 1, "", "Shader = \n"},
    };
    for (const Case& c : cases) {
        start(std::string("[Graphics]\n") + c.config);
        EXPECT_STREQ(settings.shader_preset_path, c.incoming_shader) << c.config;
        EXPECT_EQ(settings.vsync_mode, c.incoming_vsync) << c.config;
        if (c.filter >= 0) page.config.filter = c.filter;
        if (c.vsync >= 0) page.config.vsync = c.vsync, page.vsync_touched = true;
        std::string text = finish();
        EXPECT_EQ(settings.linear_filter, c.linear) << c.config;
        EXPECT_EQ(settings.vsync_mode, c.vsync_mode) << c.config;
        EXPECT_STREQ(settings.shader_preset_path, c.shader) << c.config;
        EXPECT_NE(text.find(c.line), std::string::npos) << c.line << "\n" << text;
    }
}

TEST_F(PageFinish, EachCardWritesTheFilterItShowsAndIsLitAgainFromTheFile) {
    for (int card = 0; card < kLauncherCustomPreset; card++) {
        SCOPED_TRACE(kLauncherPresets[card].name);
        start(config_default_text());
        launcher_apply_preset(&page, card);
        std::string text = finish();
        EXPECT_EQ(settings.linear_filter, kLauncherPresets[card].filter);
        start(text);
        EXPECT_EQ(page.config.filter, kLauncherPresets[card].filter) << text;
        EXPECT_EQ(page.preset, card) << text;
    }
}

TEST_F(PageFinish, TheFirstRunLightsTheCardOfTheGamesSettings) {
    // The host's own start: windowed, sharp pixels, 4:3, and the default file.
    settings = LauncherSettings{};
    start(config_default_text());
    EXPECT_EQ(page.preset, 2);
    EXPECT_EQ(finish(), config_default_text());  // nothing changed, nothing written
    EXPECT_EQ(settings.linear_filter, 0);
}

TEST_F(PageFinish, CrtScanlinesNamesAShippedPresetOnTheOpenGlOutput) {
    settings = LauncherSettings{};
    start("[Graphics]\nOutputMethod = SDL\n");
    page.config.filter = 2;
    page.preset = kLauncherCustomPreset;
    std::string text = finish();
    EXPECT_NE(text.find("OutputMethod = OpenGL\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Shader = ") + kLauncherCrtPreset + "\n"), std::string::npos) << text;
    EXPECT_EQ(settings.output_method, 2);
    EXPECT_STREQ(settings.shader_preset_path, kLauncherCrtPreset);
    const char* shipped = "assets/shaders/";
    ASSERT_EQ(std::string(kLauncherCrtPreset).rfind(shipped, 0), 0u);
    EXPECT_TRUE(os_is_regular_file((std::string(TESSERA_SHADER_ASSETS) + "/" + (kLauncherCrtPreset + strlen(shipped))).c_str()));
}

TEST_F(PageFinish, TheRomGoesToRomCfgAndTheBufferAsAFullPath) {
    start("");
    const std::vector<uint8_t> image = make_lorom(0x8000, "GAME", 1, 0);
    write("game.sfc", std::string(image.begin(), image.end()));
    std::snprintf(page.rom, sizeof(page.rom), "%s", "game.sfc");
    char rom[1024] = "";
    finish(rom, sizeof(rom));
    std::string full = dir.path + "/game.sfc";
    EXPECT_EQ(std::string(rom), full);
    char cached[PATH_MAX];
    ASSERT_TRUE(rom_cfg_read(cached, sizeof(cached)));
    EXPECT_EQ(std::string(cached), full);
    EXPECT_TRUE(temporaries_of(rom_cfg.path()).empty());
    // A path the buffer cannot hold is refused, not cut.
    char small[8] = "";
    testing::internal::CaptureStderr();
    finish(small, sizeof(small));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
    EXPECT_STREQ(small, "");
}

// A file that is no ROM to play is neither remembered nor handed back, also
// when the page never checked it: the next start must not fail on it, or
// play it. Text of a ROM's size the loader alone would take.
TEST_F(PageFinish, ARefusedFileLeavesRomCfgAndTheBufferAlone) {
    for (const std::string& text : {std::string("this is not a rom file!\n"), std::string(0x8000, 'x')}) {
        SCOPED_TRACE(text.size());
        ASSERT_TRUE(rom_cfg_write("earlier.sfc"));
        start("");
        write("notes.sfc", text);
        std::snprintf(page.rom, sizeof(page.rom), "%s", "notes.sfc");
        char rom[1024] = "";
        finish(rom, sizeof(rom));
        EXPECT_STREQ(rom, "");
        char cached[PATH_MAX];
        ASSERT_TRUE(rom_cfg_read(cached, sizeof(cached)));
        EXPECT_STREQ(cached, "earlier.sfc");
    }
}

TEST_F(PageFinish, NoRomLeavesRomCfgAndTheBufferAlone) {
    start("");
    char rom[64] = "";
    finish(rom, sizeof(rom));
    EXPECT_STREQ(rom, "");
    char cached[PATH_MAX];
    EXPECT_FALSE(rom_cfg_read(cached, sizeof(cached)));
}

TEST_F(PageFinish, WithoutASettingsRecordTheStartValuesApply) {
    launcher_page_start(&page, nullptr);
    EXPECT_EQ(page.config.window_scale, 3);
    EXPECT_EQ(page.config.aspect, 1);
    EXPECT_EQ(page.config.volume, 100);
    EXPECT_EQ(page.config.fullscreen, 1);
    launcher_page_read_config(&page, "missing.ini");
    EXPECT_EQ(page.preset, kLauncherCustomPreset);  // 16:9 is no card's for this title
    launcher_page_finish(&page, "fresh.ini", nullptr, nullptr, 0);
    EXPECT_NE(read("fresh.ini").find("DisplayAspect = 16:9\nWidescreen = 1\n"), std::string::npos);
}

}  // namespace
