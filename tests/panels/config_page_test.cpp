// The controller configuration page: its sections per system, the deadzone
// slider's range, the binding grid's order, runtime labels, the motion
// meter, the camera keys, the rename dialog and the profile buttons' files.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/panels/bindings/pad_binds.h"
#include "launcher/panels/pages/config_page_sections.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_state.h"
#include "modding/mod_provider.h"
#include "runtime/common/text.h"
#include "tests/panels/config_page_driver.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Page = ConfigPage;

// The line of the log that begins with the given text.
std::string line_starting(const std::string& log, const char* start) {
    // The text may be found anywhere in the log, not just at the start of a line, and the first
    // match counts. On a last line without a newline, the second find gives npos, and substr then
    // cuts the oversized length to what is left. Text that is not found gives an empty string, so
    // later has() checks on it fail instead of throwing.
    size_t at = log.find(start);
    if (at == std::string::npos) return "";
    return log.substr(at, log.find('\n', at) - at);
}

// The top of the slider depends on the value it holds when drawn: a stored 60 gives a range up to
// 100, a stored 40 one up to 50. The test finds the slider by its id, feels for its right edge,
// and drags there once for each range.
TEST(ConfigPage, DeadzoneSliderWidensAboveFiftyAndNarrowsAgain) {
    Page page("snes");
    page.ctx->settings.pad_deadzone[0] = 60;
    ConfigDriver d(page.ctx.get());
    ImVec2 at;
    const ImGuiID slider = host_scope().child("cfg_src").id({"##dz"});
    ASSERT_TRUE(d.locate(slider, &at, 0.0f, 400.0f));
    float end = at.x;
    // locate() may stop anywhere along the slider, so this walks right in steps of 2 pixels until
    // it is no longer hovered. If x = 300 is the last hovered position, end becomes 302, and the
    // end - 4 used below is 298, back on the slider.
    for (d.frame(at); GImGui->HoveredId == slider; d.frame(ImVec2(end, at.y))) end += 2.0f;
    // Taken at its right end and dragged past it: the value is the slider's top.
    auto drag_to_end = [&] {
        // The pointer rests on the slider for one frame before the button goes down, because ImGui
        // takes hold of an item on a fresh press over it. The last frame releases the button, so
        // the drag is over before the value is read and the next call starts with a new press.
        d.frame(ImVec2(end - 4.0f, at.y));
        d.frame(ImVec2(end - 4.0f, at.y), true);
        d.frame(ImVec2(ConfigDriver::kWidth - 2.0f, at.y), true);
        d.frame(ImVec2(ConfigDriver::kWidth - 2.0f, at.y), false);
    };
    drag_to_end();
    EXPECT_EQ(page.ctx->settings.pad_deadzone[0], 100);

    // The value has to drop below the threshold through the setter, and one frame has to be drawn
    // with it, before the second drag meets the narrower range.
    launcher_set_deadzone(page.ctx.get(), 0, 40);
    d.frame();
    drag_to_end();
    EXPECT_EQ(page.ctx->settings.pad_deadzone[0], 50);
}

// The fit argument is the number of columns there is room for. Systems with a fixed grid ignore
// it: "snes" still gets 3 columns with a fit of 1. For "nes" it is held between 1 and 4, so 9
// gives 4 and 0 gives 1.
TEST(ConfigPage, BindingGridOrder) {
    const struct {
        const char* system;
        int fit;
        int columns;
        const char* first_cells;  // labels of the first six cells, row by row
    } cases[] = {
        {"snes", 1, 3, "Up A L Down B R"},
        {"n64", 4, 3, "D-Pad Up Z C-Up D-Pad Down Start C-Down"},
        {"nes", 9, 4, "Up Down Left Right A B"},  // no fixed grid: what fits, at most 4
        {"nes", 0, 1, "Up Down Left Right A B"},
    };
    for (const auto& c : cases) {
        Page page(c.system);
        int32_t buttons[kLauncherBindingRows];
        int columns = 0;
        // The call fills buttons with indices into the descriptor's button table, row by row, and
        // returns how many cells it filled. With 3 columns, "Up A L Down B R" means that Up, A and
        // L form the first row.
        const int n = launcher_binding_grid(page.ctx.get(), 0, c.fit, buttons, kLauncherBindingRows, &columns);
        // The array starts uninitialised, so the test must stop here if fewer than six cells were
        // filled; the loop below reads the first six.
        ASSERT_GE(n, 6) << c.system;
        EXPECT_EQ(columns, c.columns) << c.system;
        std::string labels;
        for (int k = 0; k < 6; k++) {
            labels += std::string(k ? " " : "") + page.ctx->descriptor->buttons[buttons[k]].label;
        }
        EXPECT_EQ(labels, c.first_cells) << c.system;
    }
    // The drawn grid follows it: "snes" rows start Up and Down.
    Page page("snes");
    ConfigDriver d(page.ctx.get());
    // The first frame is drawn only for layout and its text is dropped; the log that is checked
    // comes from the second frame.
    d.frame();
    const std::string log = d.frame();
    // Each string starts at the row's first cell and runs to the end of that log line, so finding
    // the other labels in it proves that they share the row.
    const std::string first = line_starting(log, "| Up [");
    const std::string second = line_starting(log, "| Down [");
    EXPECT_TRUE(has(first, "| A [") && has(first, "| L [")) << log;
    EXPECT_TRUE(has(second, "| B [") && has(second, "| R [")) << log;
    // No context: no cells.
    EXPECT_EQ(launcher_binding_grid(nullptr, 0, 2, nullptr, 0, nullptr), 0);
}

TEST(ConfigPage, SectionsPerSystemAndOffer) {
    const struct {
        const char* system;
        int source;
        bool hidden;
        const char* shown;
        const char* absent;
    } cases[] = {
        {"snes", 1, false, "INPUT BINDINGS - PLAYER 1", "GAMEPAD BINDINGS"},
        {"nes", 1, false, "KEYBOARD BINDINGS - PLAYER 1", "Save Profile"},
        {"psx", 1, false, "(click to rebind, right-click to clear; yellow = bound more than once)", "Delete Profile"},
        {"n64", 2, false, "[ Delete Gamepad ]", "Rename ]"},
        {"snes", 1, true, "Deadzone", "BINDINGS"},
        {"nes", 1, true, "CONTROLLER - PLAYER 1", "ZAPPER"},
    };
    // Each case builds its own page, whose destructor clears the process-wide page state, so no
    // case sees what an earlier one left behind.
    for (const auto& c : cases) {
        Page page(c.system);
        page.ctx->settings.input_source[0] = c.source;
        page.ctx->bindings_hidden = c.hidden;
        page.ctx->zapper_offer = 1;
        ConfigDriver d(page.ctx.get());
        d.frame();
        const std::string log = d.frame();
        EXPECT_TRUE(has(log, c.shown)) << c.system << "\n" << log;
        EXPECT_FALSE(has(log, c.absent)) << c.system << "\n" << log;
        // The zapper is offered in every case, so its section has to appear exactly when the
        // bindings are not hidden, whichever system or source is set.
        EXPECT_EQ(has(log, "ZAPPER (LIGHT GUN)"), !c.hidden) << c.system;
    }
}

TEST(ConfigPage, MouseRowsNameTheDescriptorButtons) {
    Page page("snes");
    page.ctx->mouse_offer = 1;
    page.ctx->settings.input_source[0] = 1;
    // The value is a row in the descriptor's button table: row 4 of "snes" is A. Both -1 and a row
    // past the table's end are drawn as None.
    page.ctx->mouse_buttons[0] = 4;
    page.ctx->mouse_buttons[1] = -1;
    page.ctx->mouse_buttons[2] = 40;  // not a row
    ConfigDriver d(page.ctx.get());
    d.frame();
    const std::string log = d.frame();
    EXPECT_TRUE(has(log, "Left click { A }")) << log;
    EXPECT_TRUE(has(log, "Right click { None }")) << log;
    EXPECT_TRUE(has(log, "Middle click { None }")) << log;
    page.ctx->settings.input_source[0] = 2;  // a gamepad player has no mouse section
    EXPECT_FALSE(has(d.frame(), "Left click"));
}

TEST(ConfigPage, RuntimeModeShowsTheRuntimeBindings) {
    Page page("snes");
    page.ctx->runtime_keybinds = 1;
    // The first index is the player and the second the button row, here Up and Down. Key code 0
    // counts as unbound. Both the key and the pad tables are filled up front, so changing the
    // input source below is enough to switch which one the grid shows.
    page.ctx->runtime_key_codes[0][0] = SDL_SCANCODE_W;
    page.ctx->runtime_key_codes[0][1] = 0;
    page.ctx->runtime_pad_codes[0][0] = 1003;
    page.ctx->runtime_pad_codes[0][1] = 101;
    ConfigDriver d(page.ctx.get());
    d.frame();
    std::string log = d.frame();
    EXPECT_TRUE(has(log, "| Up [ W ]")) << log;
    EXPECT_TRUE(has(log, "| Down [ (unbound) ]")) << log;
    page.ctx->settings.input_source[0] = 2;
    log = d.frame();
    EXPECT_TRUE(has(log, "| Up [ a + b ]")) << log;
    EXPECT_TRUE(has(log, "| Down [ leftx+ ]")) << log;
}

TEST(ConfigPage, MotionMeter) {
    const struct {
        float rate, sensitivity, output;
    } outputs[] = {{1.0f, 1.0f, -128.0f}, {-2.0f, 0.5f, 128.0f}, {50.0f, 4.0f, -1536.0f}, {-50.0f, 4.0f, 1536.0f}};
    // The output is -128 times rate times sensitivity, held within 1536 either way. A rate of -2
    // at 0.5 gives 128, while 50 at 4 would give -25600 and stops at -1536.
    for (const auto& o : outputs) EXPECT_FLOAT_EQ(launcher_motion_output(o.rate, o.sensitivity), o.output);
    EXPECT_FLOAT_EQ(launcher_motion_output(NAN, 1.0f), 0.0f);
    // A still sensor reads "+0", not "-0".
    EXPECT_FALSE(std::signbit(launcher_motion_output(0.0f, 1.0f)));

    Page page("snes");
    page.ctx->motion_offer = 1;
    page.ctx->gyro_sensitivity = 1.0f;
    g_launcher_pad_count = 2;
    g_launcher_pad_list[0] = LauncherPadInfo{3, "Plain Pad", "guid-plain", 0, 0.0f};
    g_launcher_pad_list[1] = LauncherPadInfo{4, "Motion Pad", "guid-motion", 1, 0.5f};
    ConfigDriver d(page.ctx.get());
    d.frame();
    // The list already holds a pad with a motion sensor, but the meter follows the pad chosen for
    // the player, and none is chosen yet.
    EXPECT_TRUE(has(d.frame(), "No gyro controller detected"));
    page.use_pad(0, "guid-plain", "Plain Pad");
    EXPECT_TRUE(has(d.frame(), "Selected controller has no gyro sensor"));
    page.use_pad(0, "guid-motion", "Motion Pad");
    EXPECT_EQ(launcher_motion_pad(page.ctx.get()), &g_launcher_pad_list[1]);
    const std::string log = d.frame();
    EXPECT_TRUE(has(log, "Motion Pad")) << log;
    // The sensor rate of 0.5 at sensitivity 1 gives -0.5 * 128 = -64.
    EXPECT_TRUE(has(log, "Output -64 / 1536   Sensor +0.50 rad/s")) << log;
    page.ctx->pad_index[0] = 3;  // the pad id wins over the device key when it comes first
    EXPECT_EQ(launcher_motion_pad(page.ctx.get()), &g_launcher_pad_list[0]);
    g_launcher_pad_count = 0;
}

// A provider with one feature of each kind: disabled camera, enabled plain,
// enabled camera.
struct FakeFeatures {
    static int32_t count(void*) { return 3; }
    static int32_t get(void*, int32_t i, ModFeatureInfo* out) {
        // Only index 2 has both flags set, so a scan that ended at the first camera feature or at
        // the first enabled one would not find it.
        out->enabled = i != 0;
        out->camera_controls = i != 1;
        return 1;
    }
};

TEST(ConfigPage, CameraKeysWhenAVoxelFeatureIsOn) {
    Page page("nes");
    ModProvider provider = {};
    // The context keeps a pointer to the provider, so the callbacks filled in further down take
    // effect on the next frame without setting it again.
    page.ctx->mod_provider = &provider;
    ConfigDriver d(page.ctx.get());
    d.frame();
    EXPECT_FALSE(has(d.frame(), "Look up"));  // the provider offers no features
    provider.provider_feature_count = FakeFeatures::count;
    provider.provider_feature_get = FakeFeatures::get;
    d.frame();
    std::string log = d.frame();
    EXPECT_TRUE(has(log, "Look up")) << log;
    EXPECT_TRUE(has(log, "Toggle Voxel 3D")) << log;
    EXPECT_TRUE(has(log, "Right stick left")) << log;
    // A camera cell's click starts a camera-key capture for that row.
    const Scope table = host_scope().child("cfg_camera").table("camera_binds");
    const char* label = page.ctx->camera_labels[2];
    ASSERT_TRUE(d.click_item(table.id({2, label})));
    EXPECT_TRUE(page.ctx->capture.capturing_camera_key);
    EXPECT_EQ(page.ctx->capture.camera_key_index, 2);
    log = d.frame();
    EXPECT_TRUE(has(log, "[ press a key... ]")) << log;
    EXPECT_TRUE(has(log, "Listening... (Esc cancels, Backspace unbinds)")) << log;
    // Only player 1 has the section.
    page.ctx->selected_player = 1;
    // The player index counts from 0, so 1 selects the second player.
    EXPECT_FALSE(has(d.frame(), "Look up"));
}

TEST(ConfigPage, RenameDialogRefusesAnEmptyName) {
    Page page("snes");
    page.use_pad(0, "0300aa", "Pad");
    ConfigDriver d(page.ctx.get());
    d.frame();
    ASSERT_TRUE(d.click_item(host_scope().child("cfg_src").id({"Rename"})));
    ASSERT_TRUE(g_config_page.rename_open[kRenameSnes]);
    // Opening the dialog copies the current device name into its edit buffer.
    EXPECT_STREQ(g_config_page.rename_text[kRenameSnes], "Pad");
    const Scope dialog = popup_scope("Rename Controller");
    ImVec2 ok;
    // The sweep is limited to an area around the middle of the 1280 by 1400 window to save frames.
    // The position is kept because OK is clicked twice, with the name buffer changed in between.
    ASSERT_TRUE(d.locate(dialog.id({"OK"}), &ok, 300.0f, 1000.0f, 500.0f, 900.0f));

    // The test writes the edit buffer directly instead of typing, then draws a frame so that the
    // dialog has seen the new text before OK is clicked.
    g_config_page.rename_text[kRenameSnes][0] = '\0';
    d.frame();
    d.click(ok);
    EXPECT_TRUE(g_config_page.rename_open[kRenameSnes]);
    EXPECT_STREQ(page.ctx->device_name[0], "Pad");
    char out[64];
    // A return of 0 means the profile has no such entry, so the refused name reached neither the
    // context nor the file.
    EXPECT_EQ(launcher_snes_profile_get(page.config.c_str(), "0300aa", "Name", out, sizeof out), 0);

    text_copy(g_config_page.rename_text[kRenameSnes], 64, "Left Hand");
    d.frame();
    d.click(ok);
    EXPECT_FALSE(g_config_page.rename_open[kRenameSnes]);
    EXPECT_STREQ(page.ctx->device_name[0], "Left Hand");
    EXPECT_EQ(launcher_snes_profile_get(page.config.c_str(), "0300aa", "Name", out, sizeof out), 1);
    EXPECT_STREQ(out, "Left Hand");
}

TEST(ConfigPage, ProfileButtonsWriteTheirFiles) {
    Page page("snes");
    ConfigDriver d(page.ctx.get());
    const Scope src = host_scope().child("cfg_src");
    // Without a gamepad source the buttons are disabled: nothing is written.
    page.ctx->settings.input_source[0] = 1;
    d.frame();
    // The result is ignored on purpose: a disabled button need not become hovered, so the sweep
    // may find nothing. What counts is that the file stays empty.
    d.click_item(src.id({"Save Profile"}));
    EXPECT_TRUE(file_text(page.config).empty());

    // This also switches the player's source to a gamepad, which enables the buttons. The pad's
    // key names the profile that is written, read back and deleted below.
    page.use_pad(0, "0300bb", "Stick");
    page.ctx->settings.pad_deadzone[0] = 35;
    ASSERT_TRUE(d.click_item(src.id({"Save Profile"})));
    char out[64];
    ASSERT_EQ(launcher_snes_profile_get(page.config.c_str(), "0300bb", "Deadzone", out, sizeof out), 1);
    EXPECT_STREQ(out, "35");
    ASSERT_TRUE(d.click_item(src.id({"Delete Profile"})));
    EXPECT_EQ(launcher_snes_profile_get(page.config.c_str(), "0300bb", "Deadzone", out, sizeof out), 0);

    // N64: the saved note shows after Save Profile.
    Page n64("n64");
    n64.use_pad(0, "0300cc", "N64 Pad");
    // Constructing this driver points g_launcher_style at its own style, so the remaining frames
    // go through dn and not d.
    ConfigDriver dn(n64.ctx.get());
    dn.frame();
    ASSERT_TRUE(dn.click_item(host_scope().child("cfg_src").id({"Save Profile"})));
    EXPECT_TRUE(has(dn.frame(), "Input Profile Saved!"));
    EXPECT_FALSE(file_text(n64.dir.file("input.ini")).empty());
}

}  // namespace
