// The screenshot driver under a private Xvfb (Mesa's software OpenGL): every
// visible panel of every system gets a picture that shows something drawn,
// and no other picture is written. The pictures stay in the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/support/panel_shots.h"
#include "tests/support/picture_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace {

// Pixels that are neither the picture's most common colour (the window
// behind the panel) nor the clear colour: what the panel drew.
size_t drawn_pixels(const RgbPicture& p) {
    std::vector<uint32_t> colours;
    colours.reserve(p.rgb.size() / 3);
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        colours.push_back((uint32_t)p.rgb[i] << 16 | (uint32_t)p.rgb[i + 1] << 8 | p.rgb[i + 2]);
    if (colours.empty()) return 0;
    std::vector<uint32_t> sorted = colours;
    std::sort(sorted.begin(), sorted.end());
    uint32_t common = sorted[0];
    size_t best = 0;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) j++;
        if (j - i > best) {
            best = j - i;
            common = sorted[i];
        }
        i = j;
    }
    const uint32_t clear = (uint32_t)kShotClearColour[0] << 16 | (uint32_t)kShotClearColour[1] << 8 | kShotClearColour[2];
    size_t drawn = 0;
    for (uint32_t c : colours) drawn += c != common && c != clear;
    return drawn;
}

// A line of small text is a few hundred pixels.
constexpr size_t kLeastDrawn = 200;

RgbPicture filled(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    RgbPicture p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; i++) p.rgb.insert(p.rgb.end(), {r, g, b});
    return p;
}

TEST(PanelShotPicture, BlankPicturesShowNothingDrawn) {
    RgbPicture one = filled(40, 40, 12, 18, 31);
    RgbPicture clear = filled(40, 40, kShotClearColour[0], kShotClearColour[1], kShotClearColour[2]);
    RgbPicture window_on_clear = one;  // the host window over part of the cleared frame
    for (size_t i = 0; i < 40 * 10 * 3; i += 3)
        for (int c = 0; c < 3; c++) window_on_clear.rgb[i + c] = kShotClearColour[c];
    RgbPicture text = one;
    for (size_t i = 0; i < 300 * 3; i += 6) text.rgb[i] = 240;  // every other pixel of the first rows
    EXPECT_EQ(drawn_pixels(RgbPicture{}), 0u);
    EXPECT_EQ(drawn_pixels(one), 0u);
    EXPECT_EQ(drawn_pixels(clear), 0u);
    EXPECT_EQ(drawn_pixels(window_on_clear), 0u);
    EXPECT_EQ(drawn_pixels(text), 150u);
}

struct SystemShots {
    const char* system;
    std::vector<const char*> tabs[3];
};

// With every offer its host would make, each system shows these panels.
const std::vector<const char*> kConfigTab = {"controller_config"};
const SystemShots kExpected[] = {
    {"snes", {{"game", "controller"}, {"video", "audio", "hotkeys"}, kConfigTab}},
    {"psx", {{"game", "controller", "save"}, {"video", "audio", "input", "system", "hotkeys"}, kConfigTab}},
    {"n64", {{"game", "controller", "tpak"}, {"video", "audio"}, kConfigTab}},
    {"nes", {{"game", "controller"}, {"video", "audio", "system"}, kConfigTab}},
    {"gb", {{"game", "controller"}, {"video", "audio", "system"}, kConfigTab}},
    {"gbc", {{"game", "controller"}, {"video", "audio", "system"}, kConfigTab}},
    {"gba", {{"game", "controller"}, {"video", "audio", "system", "solar", "hotkeys"}, kConfigTab}},
    {"nds", {{"game", "controller", "identity"}, {"video", "audio", "input"}, kConfigTab}},
    {"vb", {{"game", "controller"}, {"video", "audio", "hotkeys"}, kConfigTab}},
    {"smsgg", {{"game", "controller"}, {"video", "audio", "hotkeys"}, kConfigTab}},
    {"genesis", {{"game", "controller"}, {"video", "audio"}, kConfigTab}},
};

// With a Transfer Pak offer the controller panel draws nothing: the pak
// panel takes its place. Its picture is written all the same.
const std::set<std::string> kDrawNothing = {"n64_tab0_controller.png"};

TEST(PanelShots, EveryVisiblePanelOfEverySystemShowsUnderXvfb) {
    XvfbSession server;
    std::string why;
    ASSERT_TRUE(server.start(1400, 1700, &why)) << why << " (scripts/setup installs it)";
    std::string output = picture_output_dir() + "/panel_shots";
    os_remove_tree(output.c_str());
    TempDir dir;
    std::string log = dir.file("panel_shots.log");
    int code = server.run({TESSERA_PANEL_SHOTS, output}, log.c_str());
    std::vector<uint8_t> said;
    os_read_file(log.c_str(), 256u << 20, &said, nullptr);
    ASSERT_EQ(code, 0) << std::string(said.begin(), said.end());

    std::set<std::string> expected;
    for (const SystemShots& s : kExpected)
        for (int tab = 0; tab < 3; tab++)
            for (const char* panel : s.tabs[tab]) expected.insert(panel_shot_name(s.system, tab, panel));
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(output.c_str(), &names));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);

    for (const std::string& name : expected) {
        std::string path = output + "/" + name;
        RgbPicture picture;
        std::string error;
        if (!picture_load_png(path.c_str(), &picture, &error)) {
            ADD_FAILURE() << name << " is missing or empty: " << error;
            continue;
        }
        if (kDrawNothing.count(name)) {
            EXPECT_EQ(drawn_pixels(picture), 0u) << name << " should show nothing";
        } else {
            EXPECT_GE(drawn_pixels(picture), kLeastDrawn) << name << " is blank";
        }
    }
}

}  // namespace
