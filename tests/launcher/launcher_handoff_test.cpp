// The hand-off between host and launcher: the platform profiles, the
// settings and profile the host fills, the settings it takes back, and a
// real config.ini through the page, the host and its writer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/audio_device.h"
#include "host/config_settings.h"
#include "host/host_config.h"
#include "host/host_state.h"
#include "host/title_identity.h"
#include "launcher/launcher.h"
#include "launcher/launcher_page_state.h"
#include "runtime/exec/title_descriptor.h"
#include "tests/host/config_test_support.h"

namespace {

// Ids match whatever their letter case, but otherwise exactly: "SuperNintendo" and "SUPERNINTENDO"
// find a row, while "Super Nintendo" with its space and "snes " with a trailing one do not. A
// failed lookup still leaves "ROM" as the media word, so that field can be shown without checking
// the result.
TEST(LauncherPlatformProfile, IdsPickTheirRow) {
    struct Case {
        const char* id;
        int32_t found;
        const char* system_title;
        const char* alt_id;
        const char* media;
    };
    const Case cases[] = {
        {"snes", 1, "SUPER NINTENDO", nullptr, "ROM"},
        {"SuperNintendo", 1, "SUPER NINTENDO", nullptr, "ROM"},
        {"SUPERNINTENDO", 1, "SUPER NINTENDO", nullptr, "ROM"},
        {"sfc", 1, "SUPER NINTENDO", nullptr, "ROM"},
        {"Super Nintendo", 0, nullptr, nullptr, "ROM"},
        {"psx", 1, "PLAYSTATION", "psx", "Disc"},
        {"PlayStation", 1, "PLAYSTATION", "psx", "Disc"},
        {"gb", 1, "GAME BOY", "gb", "ROM"},
        {"cgb", 1, "GAME BOY COLOR", "gbc", "ROM"},
        {"gameboyadvance", 1, "GAME BOY ADVANCE", "gba", "ROM"},
        {"md", 1, "SEGA GENESIS", "genesis", "ROM"},
        {"famicom", 1, "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM"},
        {"n64", 1, "NINTENDO 64", "n64", "ROM"},
        {"ds", 1, "NINTENDO DS", "nds", "ROM"},
        {"gg", 1, "MASTER SYSTEM", nullptr, "ROM"},
        {"virtualboy", 1, "VIRTUAL BOY", nullptr, "ROM"},
        {"", 0, nullptr, nullptr, "ROM"},
        {"snes ", 0, nullptr, nullptr, "ROM"},
    };
    for (const Case& c : cases) {
        LauncherProfile p{};
        // A leftover value goes in first, so the rows that expect a null alt_id prove that the
        // call clears the field, for a platform without one and for an id it does not find.
        p.alt_id = "stale";
        EXPECT_EQ(launcher_profile_for_platform(&p, c.id), c.found) << c.id;
        // EXPECT_STREQ takes two null pointers as equal and a null against a string as different,
        // so nullptr in the table demands a null field, not an empty string.
        EXPECT_STREQ(p.system_title, c.system_title) << c.id;
        EXPECT_STREQ(p.alt_id, c.alt_id) << c.id;
        EXPECT_STREQ(p.media_word, c.media) << c.id;
    }
    // A null id acts like an unknown one, returning 0 with the default media word filled in. A
    // null profile returns 0 even for an id that has a row.
    LauncherProfile p{};
    EXPECT_EQ(launcher_profile_for_platform(&p, nullptr), 0);
    EXPECT_STREQ(p.media_word, "ROM");
    EXPECT_EQ(launcher_profile_for_platform(nullptr, "snes"), 0);
}

// What the platform row alone gives, before any title is laid over it: the SNES row leaves
// max_players at 0 and sets title_word_a to 1, and ProfileDescribesTheTitle below expects the
// title's 2 and 7 in their place.
TEST(LauncherPlatformProfile, RowsFillTheirFlags) {
    LauncherProfile snes{}, nds{}, gba{};
    launcher_profile_for_platform(&snes, "snes");
    EXPECT_EQ(snes.title_word_a, 1);
    EXPECT_EQ(snes.max_players, 0);
    launcher_profile_for_platform(&nds, "nds");
    EXPECT_EQ(nds.max_players, 1);
    EXPECT_EQ(nds.extra_input_count, 2);
    ASSERT_NE(nds.extra_input_labels, nullptr);
    EXPECT_STREQ(nds.extra_input_labels[1], "Virtual Stylus Tap");
    EXPECT_NE(nds.extra_input_tables, nullptr);
    // One sum covers two flags: with words of 0 or 1 it reaches 2 only when both are set. The Game
    // Boy Advance check below works the same way.
    EXPECT_EQ(nds.platform_word_12 + nds.platform_word_13, 2);
    launcher_profile_for_platform(&gba, "gba");
    EXPECT_EQ(gba.platform_word_6 + gba.platform_word_8, 2);
}

// Holds only while nothing earlier in the same process has recorded a relaunch path. With none
// recorded the getter returns 0 and must not write to the caller's buffer, which is why the buffer
// starts with text that can be compared afterwards.
TEST(LauncherRelaunch, NothingRecordedMeansNoPath) {
    char path[16] = "untouched";
    EXPECT_EQ(launcher_get_relaunch_path(path, sizeof(path)), 0);
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(launcher_get_relaunch_path(nullptr, 16), 0);
    // The capture has to begin before the call, since the message goes to stderr during it;
    // reading the captured text also ends the capture.
    testing::internal::CaptureStderr();
    EXPECT_EQ(codegen_relaunch_at_exit("/games/x.sfc"), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("relaunch requested but no path"), std::string::npos);
}

// The position of a label is its DisplayAspect mode: 0 for 4:3, 1 for 16:9, 2 for 16:10 and 3 for
// the stretched picture. Reordering the labels would change the mode each index stands for in the
// cases below.
const char* const kFourLabels[] = {"4:3", "16:9", "16:10", "Estirado"};
const char* const kSha1s[] = {"0123456789abcdef0123456789abcdef01234567"};
// Sixty-four hex digits, which the profile turns into bytes of 0xAA. It is a static string because
// the title keeps only the pointer from c_str().
const std::string kSha256(64, 'a');
// The first row differs from the title in digest and CRC and carries a note; the second has the
// title's digest in capitals. Only the second may be marked as the title's own dump.
const KnownDump kDumps[] = {
    {"Other (Europe)", "bbbb", "cafe", "00000000", "a note"},
    {"Test Title (USA)", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", nullptr, "12345678", nullptr},
};

// A host with a title, its identity and known dumps in place.
class LauncherHandoff : public ConfigDirTest {
protected:
    // The host's globals point straight at these two members, so a test can change title after
    // SetUp and the next build sees it, as the aspect tests do.
    TitleDescriptor title{};
    HostTitleIdentity identity{};
    void SetUp() override {
        ConfigDirTest::SetUp();
        title.display_name = "Test Title";
        title.region = "USA";
        title.expected_sha256 = kSha256.c_str();
        title.expected_crc32 = "12345678";
        title.sram_path = "saves/save.srm";
        title.max_players = 2;
        // Two different numbers, so that a swap of the two words shows in title_word_a and
        // title_word_b; neither equals the 1 that the SNES row puts in title_word_a.
        title.launcher_switch_1 = 7;
        title.launcher_switch_2 = 9;
        title.launcher_aspect_choice = 1;
        title.launcher_shader_choice = 1;
        title.aspect_options = kFourLabels;
        title.aspect_option_count = 4;
        title.aspect_option_label = "Modo de Pantalla";
        title.aspect_option_help = "help";
        title.known_dump_rows = kSha1s;
        title.known_dump_count = 1;
        g_title_descriptor = &title;
        // Filled by position, so the values must stay in the order in which HostTitleIdentity
        // declares its members. The texts are the title's own pointers, which keeps the two
        // descriptions in agreement.
        identity = HostTitleIdentity{title.display_name, title.region, nullptr, title.expected_sha256,
                                     title.expected_crc32, kSha1s, 1, nullptr};
        g_host_title = &identity;
        g_known_dumps = kDumps;
        g_known_dump_count = 2;
        host_set_launcher_ops(launcher_host_ops());
    }
    // Two of these globals point into the fixture, which is destroyed after each test, so they are
    // cleared here before a later test in the process could follow them. The dump count goes to 0
    // together with its table, and the base class is torn down last, the reverse of SetUp.
    void TearDown() override {
        g_title_descriptor = nullptr;
        g_host_title = nullptr;
        g_known_dumps = nullptr;
        g_known_dump_count = 0;
        host_set_launcher_ops(nullptr);
        ConfigDirTest::TearDown();
    }
    // Describes the configuration that the last read_config loaded, so a test calls read_config
    // first. Leaving in_game at 0 means a launch before the game rather than from within it.
    void build(LauncherSettings* s, LauncherProfile* p, int32_t in_game = 0) {
        host_build_launcher_descriptor(s, p, "config.ini", in_game);
    }
    // Hands the settings to the host, which updates both g_config and config.ini. GoogleTest
    // allows one stdout capture at a time, so a caller must end its own before calling this.
    void apply(const LauncherSettings& s) {
        testing::internal::CaptureStdout();
        host_apply_launcher_settings(&s, "config.ini");
        testing::internal::GetCapturedStdout();
    }
    HostConfig config_read{};
    // The player's way through the page: the configuration's settings in
    // (kept in config_read), a card chosen (or none: -1), Play, and the
    // settings handed back.
    LauncherSettings play_through_page(const std::string& config, int preset) {
        testing::internal::CaptureStdout();
        read_config(config);
        testing::internal::GetCapturedStdout();
        // Copied before the page or the host touches anything, because a later apply changes
        // g_config and the tests need the starting values to compare with.
        config_read = g_config;
        LauncherSettings s;
        LauncherProfile p;
        build(&s, &p);
        LauncherPage page;
        // The order matters: the page starts from the host's settings, then takes its values from
        // the file, and only then is the card applied, since reading the file afterwards would
        // replace the card's values. The finish step puts the outcome into s.
        launcher_page_start(&page, &s);
        launcher_page_read_config(&page, "config.ini");
        if (preset >= 0) launcher_apply_preset(&page, preset);
        char rom[1024] = "";
        launcher_page_finish(&page, "config.ini", &s, rom, sizeof(rom));
        return s;
    }
};

TEST_F(LauncherHandoff, SettingsComeFromTheConfiguration) {
    // The dead zone is a raw stick value here and a percentage in the launcher: 3277 * 100 / 32767
    // is just over 10, so 10 is expected. WindowScale 0 has no number of its own in the launcher
    // and is handed out as 2.
    read_config("[Graphics]\nWindowScale = 0\nDisplayAspect = 16:10\nShader = my.glslp\nVSync = adaptive\n"
                "[GamepadMap]\nGamepadDeadzone = 3277\nEnableGamepad1 = false\nEnableGamepad2 = true\n"
                "[Controller]\nSourceP1 = 0\n[Sound]\nVolume = 35\n");
    LauncherSettings s;
    LauncherProfile p;
    build(&s, &p);
    EXPECT_EQ(s.window_scale, 2);
    EXPECT_EQ(s.aspect_index, 2);
    EXPECT_STREQ(s.shader_preset_path, "my.glslp");
    EXPECT_EQ(s.vsync_mode, 3);
    // The configuration has a single dead zone, which is copied to all eight pad slots.
    for (int i = 0; i < 8; i++) EXPECT_EQ(s.pad_deadzone[i], 10) << i;
    EXPECT_EQ(s.input_source[0], 0);  // given in the file
    EXPECT_EQ(s.input_source[1], 2);  // from the gamepad switch
    EXPECT_EQ(s.input_source[2], 0);
    EXPECT_EQ(s.volume, 35);
    // The two sides number VSync differently: the configuration's 0, 1 and 2 (off, on, adaptive)
    // are the launcher's 2, 1 and 3.
    struct Case {
        const char* vsync;
        int32_t mode;
    };
    for (const Case& c : {Case{"0", 2}, Case{"1", 1}, Case{"adaptive", 3}}) {
        read_config(std::string("[Graphics]\nVSync = ") + c.vsync + "\n");
        build(&s, &p);
        EXPECT_EQ(s.vsync_mode, c.mode) << c.vsync;
    }
}

TEST_F(LauncherHandoff, ProfileDescribesTheTitle) {
    read_config("[Graphics]\nDisplayAspect = 1:1\n");
    LauncherSettings s;
    LauncherProfile p;
    build(&s, &p);
    EXPECT_STREQ(p.system_title, "SUPER NINTENDO");
    EXPECT_STREQ(p.display_name, "Test Title");
    EXPECT_STREQ(p.region_label, "(USA)");
    EXPECT_STREQ(p.saves_path, "saves/save.srm");
    EXPECT_EQ(p.max_players, 2);
    EXPECT_EQ(p.title_word_a, 7);
    EXPECT_EQ(p.title_word_b, 9);
    EXPECT_EQ(p.expected_digests_valid, 1);
    // The title holds its CRC as text, and the digits are read as hexadecimal.
    EXPECT_EQ(p.expected_crc32, 0x12345678u);
    ASSERT_NE(p.expected_sha256, nullptr);
    EXPECT_EQ(p.expected_sha256[0], 0xAA);
    EXPECT_EQ(p.accepted_id_count, 1u);
    ASSERT_EQ(p.known_dump_count, 2);
    EXPECT_STREQ(p.known_dumps[0].dump_note, "a note");
    EXPECT_EQ(p.known_dumps[0].is_title, 0);
    EXPECT_EQ(p.known_dumps[1].is_title, 1);  // the digest matches whatever its letter case
    EXPECT_EQ(p.aspect_label_count, 4);
    EXPECT_STREQ(p.aspect_caption, "Modo de Pantalla");
    EXPECT_EQ(p.builtin_aspect_list, 0);
    // With the title's own labels the index is the mode itself, so 1:1, mode 3, is index 3. The
    // built-in list would give the same mode index 2.
    EXPECT_EQ(s.aspect_index, 3);
    EXPECT_NE(p.verify_rom, nullptr);
    EXPECT_NE(std::string(p.rom_hint_text).find("Headered (.smc)"), std::string::npos);
    EXPECT_GE(p.renderer_label_count, 2);
    EXPECT_STREQ(p.renderer_labels[0], "Auto");
    EXPECT_STREQ(p.config_path, "config.ini");
    EXPECT_EQ(p.mod_provider, nullptr);
    // Four flags in one sum, which with words of 0 or 1 is 4 only when each is set.
    EXPECT_EQ(p.host_word_1 + p.host_word_2 + p.host_word_3 + p.host_word_4, 4);
    // The same p is filled again and still holds the saves path of the first build, so the null
    // below shows that a build from within the game clears it.
    build(&s, &p, 1);
    EXPECT_EQ(p.saves_path, nullptr);
    EXPECT_EQ(p.in_game, 1);
}

TEST_F(LauncherHandoff, AnAspectModeBeyondTheLabelsStartsAtTheFirst) {
    read_config("[Graphics]\nDisplayAspect = 1:1\n");
    // Three labels leave 0 to 2 as valid indexes while 1:1 is mode 3. The start falls back to 0
    // and is not clamped to the last label, 2.
    title.aspect_option_count = 3;
    LauncherSettings s;
    LauncherProfile p;
    build(&s, &p);
    EXPECT_EQ(s.aspect_index, 0);
}

// A label other than the one handed out sets the mode and the two lines
// that go with it; the one handed out leaves all three as they were.
TEST_F(LauncherHandoff, TitleAspectLabelsOnTheWayBack) {
    struct Case {
        const char* handed;
        int32_t index;
        int display_aspect, widescreen, ignore_aspect;
    };
    // Indexes 4 and -1 lie outside the four labels and act as label 0. The last row picks index 3
    // when 3 was handed out, so the file's two 1s stand; reaching 3 from 4:3 is a real change and
    // sets Widescreen to 0.
    const Case cases[] = {{"1:1", 0, 0, 0, 0}, {"1:1", 1, 1, 1, 0}, {"1:1", 2, 2, 1, 0}, {"4:3", 3, 3, 0, 1},
                          {"1:1", 4, 0, 0, 0}, {"1:1", -1, 0, 0, 0}, {"1:1", 3, 3, 1, 1}};
    for (const Case& c : cases) {
        // Both lines start at 1 so that a value left alone can be told from one set to 0.
        read_config(std::string("[Graphics]\nDisplayAspect = ") + c.handed +
                    "\nWidescreen = 1\nIgnoreAspectRatio = 1\n");
        LauncherSettings s;
        LauncherProfile p;
        build(&s, &p);
        s.aspect_index = c.index;
        apply(s);
        EXPECT_EQ(g_config.display_aspect, c.display_aspect) << c.handed << " to " << c.index;
        EXPECT_EQ(g_config.widescreen, c.widescreen) << c.handed << " to " << c.index;
        EXPECT_EQ(g_config.ignore_aspect_ratio, c.ignore_aspect) << c.handed << " to " << c.index;
    }
}

TEST_F(LauncherHandoff, BuiltInAspectListMapsEachLabelToItsMode) {
    // A title without labels gets the built-in three, whose indexes 0, 1 and 2 mean modes 0, 1 and
    // 3. From the second on, index and mode are no longer the same number.
    title.aspect_options = nullptr;
    title.aspect_option_count = 0;
    struct Case {
        const char* configured;
        int32_t index;
    };
    // 16:10 is mode 2, which has no built-in label, so the page starts at the first.
    for (const Case& c : {Case{"4:3", 0}, Case{"8:7", 1}, Case{"1:1", 2}, Case{"16:10", 0}}) {
        read_config(std::string("[Graphics]\nDisplayAspect = ") + c.configured + "\n");
        LauncherSettings s;
        LauncherProfile p;
        build(&s, &p);
        EXPECT_EQ(p.builtin_aspect_list, 1);
        ASSERT_EQ(p.aspect_label_count, 3);
        EXPECT_STREQ(p.aspect_labels[1], "8:7 (Square pixels)");
        EXPECT_STREQ(p.aspect_caption, "Display aspect");
        EXPECT_EQ(s.aspect_index, c.index) << c.configured;
    }
    struct Back {
        int32_t index;
        int display_aspect;
    };
    // Here an index out of range is clamped to the nearer end: 9 gives the last label, mode 3, and
    // -2 the first. The title's own labels send both kinds to the first instead.
    for (const Back& b : {Back{0, 0}, Back{1, 1}, Back{2, 3}, Back{9, 3}, Back{-2, 0}}) {
        read_config("[Graphics]\nWidescreen = 1\n");
        LauncherSettings s;
        LauncherProfile p;
        build(&s, &p);
        s.aspect_index = b.index;
        apply(s);
        EXPECT_EQ(g_config.display_aspect, b.display_aspect) << b.index;
        EXPECT_EQ(g_config.widescreen, 1) << b.index;  // left alone with the built-in list
    }
}

TEST_F(LauncherHandoff, SettingsGoBackIntoTheConfiguration) {
    read_config("[GamepadMap]\nEnableGamepad2 = false\n");
    LauncherSettings s;
    LauncherProfile p;
    build(&s, &p);
    struct Vsync {
        int32_t mode;
        int vsync;
    };
    // Only 2 and 3 have a meaning of their own on the way back, off and adaptive. Every other mode
    // tried, including the unknown 7, turns VSync on.
    for (const Vsync& v : {Vsync{0, 1}, Vsync{1, 1}, Vsync{2, 0}, Vsync{3, 2}, Vsync{7, 1}}) {
        s.vsync_mode = v.mode;
        apply(s);
        EXPECT_EQ(g_config.vsync, v.vsync) << v.mode;
    }
    struct Volume {
        int32_t volume;
        int stored, mixer;
    };
    // The stored volume is a percentage capped at 100, and the mixer level runs to 128: 1 percent
    // is 1.28, cut to 1, and 250 is capped to 100 before it is scaled to 128.
    for (const Volume& v : {Volume{0, 0, 0}, Volume{1, 1, 1}, Volume{100, 100, 128}, Volume{250, 100, 128}}) {
        s.volume = v.volume;
        apply(s);
        EXPECT_EQ(g_config.volume, v.stored) << v.volume;
        EXPECT_EQ(g_mix_level, v.mixer) << v.volume;
    }
    // Setting slot 0 is enough to change the one dead zone in the configuration: 20 percent of
    // 32767 is 6553.4, stored as 6553.
    s.pad_deadzone[0] = 20;
    // Source 2 is a gamepad, so it must also switch on EnableGamepad2, which the file above turned
    // off.
    s.input_source[1] = 2;
    s.pad_number[1] = 3;
    s.input_source[4] = 2;  // a two-player title ignores player 5
    // 0x104 is 260, and only its low byte, 4, may reach the configuration as the scale.
    s.window_scale = 0x104;
    std::snprintf(s.shader_preset_path, sizeof(s.shader_preset_path), "%s", "assets/shaders/crt-soft.glslp");
    apply(s);
    EXPECT_EQ(g_config.gamepad_deadzone, 6553);
    EXPECT_EQ(g_config.source_player[1], 2);
    EXPECT_EQ(g_config.enable_gamepad[1], 1);
    EXPECT_EQ(g_config.chosen_pad[1], 3);
    EXPECT_EQ(g_config.source_player[4], 0);
    EXPECT_EQ(g_config.window_scale, 4);
    ASSERT_NE(g_config.shader, nullptr);
    EXPECT_STREQ(g_config.shader, "assets/shaders/crt-soft.glslp");
    // Volume 0 was applied in the loop above; silence by volume must not switch EnableAudio off.
    EXPECT_EQ(g_config.enable_audio, 1);
    std::string text = read("config.ini");
    EXPECT_NE(text.find("Shader = assets/shaders/crt-soft.glslp\n"), std::string::npos) << text;
    EXPECT_NE(text.find("GamepadDeadzone = 6553\n"), std::string::npos) << text;
}

// (section, key) -> value of every active line.
std::map<std::string, std::string> ini_keys(const std::string& text) {
    // Keys are stored with the section's brackets in front, as in "[Graphics]VSync", so equal
    // names in different sections stay apart. When a section or key comes twice the later line
    // wins, which the tests below rely on when they append sections to the generated file.
    std::map<std::string, std::string> keys;
    std::string section;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // A last line without a line end moves pos to the end of the text, which stops the loop.
        pos = end == std::string::npos ? text.size() : end + 1;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;
        if (line[first] == '[') {
            section = line.substr(first);
            continue;
        }
        size_t eq = line.find('=');
        // Lines without "=" are dropped, so a directive such as "!include more.ini" never shows up
        // in the map and has to be looked for in the text itself.
        if (eq == std::string::npos) continue;
        // Cuts the blanks before "=": in "VSync = 1" the sign is at 6, the last non-blank before
        // it at 4, so the key is the first 5 characters.
        std::string key = line.substr(first, line.find_last_not_of(" \t", eq - 1) + 1 - first);
        // An empty value such as "Shader = " has nothing after the sign to find. Starting at
        // line.size() then yields an empty string, where substr with npos would throw.
        keys[section + key] = line.substr(line.find_first_not_of(" \t", eq + 1) == std::string::npos
                                              ? line.size()
                                              : line.find_first_not_of(" \t", eq + 1));
    }
    return keys;
}

TEST_F(LauncherHandoff, TheOutputTheLauncherChoseReachesTheFileAndNoOtherIsWritten) {
    struct Case {
        const char* name;
        const char* before;
        int32_t output_method;  // -1: as handed out
        const char* renderer;   // a renderer row picked by its label, or null
        const char* choice;
        std::vector<std::string> present, absent;
    };
    // In the third case the file's Renderer names software while the launcher asks for OpenGL, so
    // Renderer has to go back to auto for the OutputMethod line to decide. In the fourth the
    // chosen row replaces the player's OutputMethod and adds no Renderer line.
    const Case cases[] = {
        {"nothing chosen: neither line is added", "[Graphics]\nFullscreen = 0\n", -1, nullptr, "auto", {},
         {"OutputMethod", "Renderer"}},
        {"nothing chosen: the player's OutputMethod stays", "[Graphics]\nOutputMethod = OpenGL\n", -1, nullptr,
         "opengl", {"OutputMethod = OpenGL\n"}, {"Renderer"}},
        {"a shader's OpenGL over a Renderer that named another", "[Graphics]\nRenderer = software\n", 2, nullptr,
         "opengl", {"Renderer = auto\n", "OutputMethod = OpenGL\n"}, {"software"}},
        {"a renderer row", "[Graphics]\nOutputMethod = OpenGL\n", -1, "Software", "software",
         {"OutputMethod = SDL-Software\n"}, {"Renderer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        read_config(c.before);
        LauncherSettings s;
        LauncherProfile p;
        testing::internal::CaptureStdout();
        build(&s, &p);
        testing::internal::GetCapturedStdout();
        if (c.output_method >= 0) s.output_method = c.output_method;
        // The row is found by its label because its position in the list is not fixed here. If the
        // label were not listed, the index would stay as handed out and the check of the choice
        // would fail.
        for (int i = 0; c.renderer && i < p.renderer_label_count; i++)
            if (!std::strcmp(p.renderer_labels[i], c.renderer)) s.renderer_index = i;
        apply(s);
        EXPECT_STREQ(config_renderer_choice(g_config), c.choice);
        std::string text = read("config.ini");
        for (const std::string& t : c.present) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
        // This searches the whole text, so the files in the table are kept to a line or two:
        // "Renderer" would also match the NewRenderer line of the generated file.
        for (const std::string& t : c.absent) EXPECT_EQ(text.find(t), std::string::npos) << t << "\n" << text;
    }
}

TEST_F(LauncherHandoff, ARealConfigKeepsEveryKeyThePageDoesNotShow) {
    // The appended lines repeat sections the generated file already has, as a file edited by hand
    // may. Their values come later and so are the ones in force, for example 16:9 for
    // DisplayAspect.
    const std::string before = std::string(config_default_text()) +
                               "\n[General]\nRunAhead = 2\n"
                               "[Graphics]\nDisplayAspect = 16:9\nWidescreen = 1\nLinearFiltering = 0\nShader = mine.glslp\n"
                               "[KeyMap]\nScreenshot = Ctrl+F12\n"
                               "[Custom]\nanswer = 42\n!include more.ini\n";
    // Three generated lines are changed to other values, so that a writer falling back on the
    // generated text would be noticed. If one of them is ever reworded, find returns npos and
    // replace throws, so the test cannot go on without its change.
    std::string patched = before;
    for (auto [from, to] : {std::pair{"Autosave = 0", "Autosave = 1"}, std::pair{"NewRenderer = 1", "NewRenderer = 0"},
                            std::pair{"ControlsP2 = DpadUp", "ControlsP2 = DpadLeft"}})
        patched.replace(patched.find(from), std::strlen(from), to);
    LauncherSettings s = play_through_page(patched, 2);  // "Original 1994"
    EXPECT_EQ(s.vsync_mode, 1);
    apply(s);

    std::map<std::string, std::string> old_keys = ini_keys(patched), new_keys = ini_keys(read("config.ini"));
    // The keys the page may rewrite, spelled as ini_keys builds them. A new setting on the page
    // needs its key here, or the loop below will demand that its old value survives.
    const char* const shown[] = {"[Graphics]DisplayAspect", "[Graphics]Widescreen", "[Graphics]IgnoreAspectRatio",
                                 "[Graphics]Fullscreen",    "[Graphics]WindowScale", "[Graphics]LinearFiltering",
                                 "[Graphics]Shader",        "[Graphics]VSync",       "[Sound]Volume"};
    for (const auto& [key, value] : old_keys) {
        bool on_page = false;
        for (const char* s : shown) on_page = on_page || key == s;
        if (!on_page) {
            EXPECT_EQ(new_keys[key], value) << key;
        }
    }
    EXPECT_EQ(new_keys["[Graphics]Fullscreen"], "0");
    EXPECT_EQ(new_keys["[Graphics]LinearFiltering"], "0");
    EXPECT_EQ(new_keys["[Graphics]DisplayAspect"], "4:3");
    // The file had Widescreen = 1 to go with 16:9; the card's 4:3 has to turn it off too.
    EXPECT_EQ(new_keys["[Graphics]Widescreen"], "0");
    EXPECT_EQ(new_keys["[Graphics]Shader"], "mine.glslp");  // the filter was sharp before and after
    EXPECT_NE(read("config.ini").find("!include more.ini"), std::string::npos);
}

// The player's settings as the program holds them, one text a row.
std::vector<std::string> settings_text(const HostConfig& c) {
    // Settings are compared as the text the file would hold, so strings count by their content and
    // not by their address, and a mismatch shows the key's name.
    std::vector<std::string> rows;
    for (int i = 0; i < kConfigSettingCount; i++)
        rows.push_back(std::string(kConfigSettings[i].key) + " = " + config_setting_format(kConfigSettings[i], c));
    return rows;
}

// Play with nothing changed on the page: the file stays byte for byte and
// so do the settings in force, whatever a value's way through the
// launcher's own units (a dead zone in percent, a gamepad switch as an
// input source, scale 0 as 2, an aspect against its Widescreen line).
TEST_F(LauncherHandoff, PlayWithNothingChangedLeavesTheFileAndTheSettingsAsTheyWere) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The last case holds values a round trip would alter. Dead zone 5000 is 15.26 percent, handed
    // out as 15, and 15 percent converts back to 4915 at most; scale 0 is handed out as 2; and
    // choosing 16:9 would set Widescreen to 1. They survive only if an unchanged setting is not
    // written back.
    const Case cases[] = {
        {"the generated file", config_default_text()},
        {"an empty file", ""},
        {"the player's sound, VSync and keys", std::string(config_default_text()) +
                                                   "\n[Sound]\nEnableAudio = 0\nAudioFreq = 32000\n"
                                                   "[Graphics]\nFullscreen = 1\nVSync = adaptive\n"
                                                   "[KeyMap]\nFullscreen = Ctrl+f\n"},
        {"values the launcher's units cannot say",
         "[Graphics]\nWindowScale = 0\nDisplayAspect = 16:9\nWidescreen = 0\nIgnoreAspectRatio = 1\n"
         "[GamepadMap]\nGamepadDeadzone = 5000\nEnableGamepad1 = true\nEnableGamepad2 = false\n"
         "[Controller]\nSourceP1 = 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With -1 no card is applied, so whatever differs afterwards comes from the hand-off
        // itself. The call also refreshes config_read, which the comparisons below use.
        apply(play_through_page(c.text, -1));
        EXPECT_EQ(read("config.ini"), c.text);
        EXPECT_EQ(settings_text(g_config), settings_text(config_read));
        for (int i = 0; i < 8; i++) EXPECT_EQ(g_config.chosen_pad[i], config_read.chosen_pad[i]) << i;
    }
}

// A change on the page leaves the player's sound, keys and other settings
// as they were.
TEST_F(LauncherHandoff, OnlyWhatThePlayerChangedIsWrittenBack) {
    // The appended values differ from the generated ones, so a setting reset to its default on the
    // way would show.
    const std::string before = std::string(config_default_text()) +
                               "\n[Sound]\nEnableAudio = 0\nAudioFreq = 32000\n"
                               "[Graphics]\nFullscreen = 1\nVSync = adaptive\n"
                               "[KeyMap]\nFullscreen = Ctrl+f\n";
    LauncherSettings s = play_through_page(before, 2);  // "Original 1994"
    apply(s);
    EXPECT_EQ(g_config.enable_audio, 0);
    EXPECT_EQ(g_config.audio_freq, 32000);
    std::map<std::string, std::string> keys = ini_keys(read("config.ini"));
    EXPECT_EQ(keys["[Sound]EnableAudio"], "0");
    EXPECT_EQ(keys["[Sound]AudioFreq"], "32000");
    // The card sets the Fullscreen of [Graphics] to 0; the key binding of the same name in
    // [KeyMap] must not be taken for it.
    EXPECT_EQ(keys["[KeyMap]Fullscreen"], "Ctrl+f");
    EXPECT_EQ(keys["[Graphics]Fullscreen"], "0");
    EXPECT_EQ(keys["[Graphics]VSync"], "adaptive");  // the card's VSync on is what it was
}

}  // namespace
