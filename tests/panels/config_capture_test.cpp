// Captures started from the controller configuration page and the glue the
// controller tab runs when a pad is chosen: Auto Map All against a held
// virtual gamepad, the PlayStation cells, keys bound twice, right-click
// clearing, and the profile a chosen pad brings back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "launcher/panels/bindings/keybinds_files.h"
#include "launcher/panels/bindings/pad_binds.h"
#include "launcher/panels/pages/config_page_sections.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_state.h"
#include "runtime/common/text.h"
#include "tests/panels/config_page_driver.h"
#include "tests/panels/draw_colours.h"
#include "tests/panels/page_driver.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Page = ConfigPage;

// An SDL virtual gamepad in the launcher's first pad slot.
struct VirtualPad {
    // -1 means that no device is attached, and the destructor detaches only indexes that were set.
    int index = -1;
    int spare = -1;
    SDL_GameController* pad = nullptr;
    SDL_Joystick* stick = nullptr;
    SDL_JoystickID id = 0;
    VirtualPad() {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return;
        // Instance id 0 would read as "no pad": take the next one then.
        for (int tries = 0; tries < 2 && id == 0; tries++) {
            if (pad) SDL_GameControllerClose(pad);
            // On a second try the first device, whose id was 0, is closed but stays attached. Its
            // index is kept here so that the destructor can detach it too.
            if (index >= 0) spare = index;
            index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
            pad = index >= 0 ? SDL_GameControllerOpen(index) : nullptr;
            // A failure leaves pad null and the slot unset. Tests therefore assert vp.pad before
            // they use anything else.
            if (!pad) return;
            stick = SDL_GameControllerGetJoystick(pad);
            id = SDL_JoystickInstanceID(stick);
        }
        // Triggers rest at the low end of a virtual axis.
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        SDL_GameControllerUpdate();
        // The launcher looks pads up in this table by instance id, so a page sees the pad once
        // pad_index holds the same id.
        g_launcher_pad_slots[0] = {id, pad};
    }
    ~VirtualPad() {
        // Emptied before the close, so that the table does not point to a closed pad.
        g_launcher_pad_slots[0] = {};
        if (pad) SDL_GameControllerClose(pad);
        // The higher device index goes first so the other keeps its index.
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        if (spare >= 0) SDL_JoystickDetachVirtual(spare);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    // SDL applies a virtual button at the next update, so the update here makes the change visible
    // to the very next frame.
    void hold(bool on) {
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, on ? 1 : 0);
        SDL_GameControllerUpdate();
    }
};

// The id path of the child window with the binding cells. The ids below it end in the visible
// label, so a click has to name the text shown at that moment: "Auto Map All" becomes "Cancel Auto
// Map" while a chain runs.
const Scope kBinds = host_scope().child("cfg_binds");

TEST(ConfigCapture, AutoMapWaitsWhileThePadIsHeld) {
    VirtualPad vp;
    ASSERT_NE(vp.pad, nullptr) << SDL_GetError();
    Page page("snes");
    page.use_pad(0, "0300aa", "Pad");
    // Ties player 1 to the virtual pad by instance id; without it the page could not tell that the
    // pad is held.
    page.ctx->pad_index[0] = vp.id;
    LauncherCapture& cap = page.ctx->capture;
    ConfigDriver d(page.ctx.get());
    d.frame();
    vp.hold(true);
    // The click arms the chain, but a capture started now would take the held button as its
    // binding. The status line asks for a release instead.
    ASSERT_TRUE(d.click_item(kBinds.id({"Auto Map All"})));
    std::string log = d.frame();
    EXPECT_FALSE(cap.capturing);
    EXPECT_TRUE(has(log, "Auto Map - release the controller to continue")) << log;

    vp.hold(false);
    // The first frame after the release starts the capture for row 0.
    log = d.frame();
    ASSERT_TRUE(cap.capturing);
    EXPECT_TRUE(cap.capture_gamepad);
    EXPECT_EQ(cap.capture_button, 0);
    EXPECT_TRUE(has(log, "Auto Map 1/12 - press Up on the controller")) << log;
    EXPECT_TRUE(has(d.frame(), "| Up [ [ press a button... ] ]"));

    // The driver ends the capture while the button is still down: wait again.
    vp.hold(true);
    // The tests play the driver's part: clearing capturing is how a finished capture is reported
    // to the chain.
    cap.capturing = 0;
    d.frame();
    EXPECT_FALSE(cap.capturing);
    vp.hold(false);
    d.frame();
    EXPECT_TRUE(cap.capturing);
    EXPECT_EQ(cap.capture_button, 1);
    // The index names the next row to map, so it reads 2 while row 1 is being captured.
    EXPECT_EQ(g_launcher_auto_map.index, 2);

    // Escape stops the chain; the running capture stays for the driver.
    ImGui::GetIO().KeysDown[ConfigDriver::kEscapeKey] = true;
    d.frame();
    // The key is let go before the next frame, which should see the running capture and no second
    // Escape.
    ImGui::GetIO().KeysDown[ConfigDriver::kEscapeKey] = false;
    // -1 means that no chain is running.
    EXPECT_EQ(g_launcher_auto_map.index, -1);
    // With the chain gone but its capture alive, the status falls back to the plain listening text
    // and the button offers Auto Map All again.
    log = d.frame();
    EXPECT_TRUE(has(log, "Listening... (Esc cancels, Backspace unbinds)")) << log;
    EXPECT_TRUE(has(log, "[ Auto Map All ]")) << log;
}

TEST(ConfigCapture, AutoMapRunsThroughEveryCellOneCapturePerFrame) {
    Page page("nes");
    // Source 1 is the keyboard, so the captures must not ask for a gamepad and the status must not
    // mention a controller.
    page.ctx->settings.input_source[0] = 1;
    LauncherCapture& cap = page.ctx->capture;
    ConfigDriver d(page.ctx.get());
    d.frame();
    ASSERT_TRUE(d.click_item(kBinds.id({"Auto Map All"})));
    // The chain's length comes from the system's own row count, so this loop needs no fixed
    // number.
    const int count = launcher_binding_rows(page.ctx.get(), 0);
    for (int i = 0; i < count; i++) {
        const std::string log = d.frame();
        ASSERT_TRUE(cap.capturing) << i;
        EXPECT_FALSE(cap.capture_gamepad);
        EXPECT_EQ(cap.capture_button, i);
        // A running capture holds the chain.
        d.frame();
        // A second frame with the capture still running must not move on to the next row.
        EXPECT_EQ(cap.capture_button, i);
        if (i + 1 < count) {
            char status[96];
            snprintf(status, sizeof status, "Auto Map %d/%d - press %s", i + 1, count,
                     page.ctx->descriptor->buttons[i].label);
            EXPECT_TRUE(has(log, status)) << log;
            EXPECT_FALSE(has(log, "on the controller")) << log;
        }
        cap.capturing = 0;
    }
    // No frame runs between the last cleared capture and this check, so the chain had already
    // ended while that capture was running. The frame after it must not start another.
    EXPECT_EQ(g_launcher_auto_map.index, -1);
    d.frame();
    EXPECT_FALSE(cap.capturing);

    // Cancel stops a chain at once.
    ASSERT_TRUE(d.click_item(kBinds.id({"Auto Map All"})));
    d.frame();
    cap.capturing = 0;
    ASSERT_TRUE(d.click_item(kBinds.id({"Cancel Auto Map"})));
    EXPECT_EQ(g_launcher_auto_map.index, -1);
}

TEST(ConfigCapture, PsxPadCellWaitsForReleaseAndMapAllStartsAtUp) {
    VirtualPad vp;
    ASSERT_NE(vp.pad, nullptr) << SDL_GetError();
    Page page("psx");
    page.use_pad(0, "03abcd", "Pad");
    page.ctx->pad_index[0] = vp.id;
    LauncherCapture& cap = page.ctx->capture;
    ConfigDriver d(page.ctx.get());
    d.frame();
    const Scope table = kBinds.table("psx_pad_binds");
    vp.hold(true);
    // Row 6 is Cross. The cell can be clicked while the button is held, unlike the auto map above:
    // the capture starts at once but is flagged to wait for the release, so the held button is not
    // taken.
    ASSERT_TRUE(d.click_item(table.id({6, "(unbound)"})));
    EXPECT_TRUE(cap.capturing && cap.capture_gamepad);
    EXPECT_EQ(cap.capture_button, 6);
    EXPECT_TRUE(cap.capture_wait_release);
    std::string log = d.frame();
    EXPECT_TRUE(has(log, "[ release button... ]")) << log;
    EXPECT_TRUE(has(log, "Release Button (Esc cancels, Backspace unbinds)")) << log;

    vp.hold(false);
    // Map All replaces the capture of row 6 that is still running and starts again from row 0. As
    // the button is up by now, there is nothing to wait for.
    ASSERT_TRUE(d.click_item(kBinds.id({"Map All Bindings"})));
    EXPECT_TRUE(cap.map_all);
    EXPECT_FALSE(cap.capture_wait_release);
    EXPECT_EQ(cap.capture_button, 0);
    log = d.frame();
    EXPECT_TRUE(has(log, "Map an input to Up (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All")) << log;
    EXPECT_TRUE(has(log, "| Up [ [ press a button... ] ]")) << log;
}

// Gives player 1 a different primary label on each row and no alternates, so a duplicate can only
// be one the test adds.
void fill_keys(LauncherContext* ctx) {
    for (int b = 0; b < kLauncherBindingRows; b++) {
        snprintf(ctx->key_labels[0][b], kLauncherLabelBytes, "K%d", b);
        text_copy(ctx->key_labels_alt[0][b], kLauncherLabelBytes, "(unbound)");
    }
}

TEST(ConfigCapture, PsxKeyBoundTwiceIsWarnedWithTheOtherAction) {
    Page page("psx");
    page.ctx->settings.input_source[0] = 1;
    fill_keys(page.ctx.get());
    text_copy(page.ctx->key_labels[0][0], kLauncherLabelBytes, "Space");      // Up, primary
    text_copy(page.ctx->key_labels_alt[0][6], kLauncherLabelBytes, "Space");  // Cross, alternate
    char out[160];
    // The arguments are player, row and slot, with 1 for the alternate. The result counts the
    // other cells with the same label, and their action names go to out.
    EXPECT_EQ(launcher_key_shared_with(page.ctx.get(), 0, 0, 0, out, sizeof out), 1);
    EXPECT_STREQ(out, "Cross");
    EXPECT_EQ(launcher_key_shared_with(page.ctx.get(), 0, 6, 1, out, sizeof out), 1);
    EXPECT_STREQ(out, "Up");
    // Unbound cells do not clash, although nearly all alternates here carry the same "(unbound)"
    // text.
    EXPECT_EQ(launcher_key_shared_with(page.ctx.get(), 0, 1, 1, out, sizeof out), 0);  // unbound

    ConfigDriver d(page.ctx.get());
    d.frame();
    d.frame();
    // The shared key is drawn in the warning colour without any hovering.
    EXPECT_TRUE(drew_colour(d.style.warn_colour));
    ImVec2 at;
    ASSERT_TRUE(d.locate(kBinds.table("psx_key_binds").id({0, 0, "Space"}), &at));
    d.frame(at);
    EXPECT_TRUE(PageDriver::tooltip_is(
        "Primary bind: Space\nAlso bound to: Cross\nClick to rebind (key or mouse button), right-click to clear"));

    // Changing one of the two labels is enough to end the clash: the next frame no longer draws
    // the warning colour.
    text_copy(page.ctx->key_labels_alt[0][6], kLauncherLabelBytes, "Tab");
    d.frame();
    EXPECT_FALSE(drew_colour(d.style.warn_colour));
    d.frame(at);
    d.frame(at);  // a tooltip takes its new size a frame later
    EXPECT_TRUE(PageDriver::tooltip_is(
        "Primary bind: Space\nClick to rebind (key or mouse button), right-click to clear"));

    // One key on every primary: the list of the others stops at 159 characters.
    for (int b = 0; b < kLauncherBindingRows; b++) text_copy(page.ctx->key_labels[0][b], 32, "Q");
    // The count covers all 23 other primaries although their names do not fit. The buffer of 160
    // bytes keeps 159 characters and the terminator, so the count must not be worked out from the
    // text.
    EXPECT_EQ(launcher_key_shared_with(page.ctx.get(), 0, 0, 0, out, sizeof out), 23);
    EXPECT_EQ(std::string(out).size(), 159u);
    EXPECT_EQ(std::string(out).rfind("Down, Left, Right, Triangle", 0), 0u);
}

TEST(ConfigCapture, PsxKeyCellsClearOnRightClickAndCaptureOnClick) {
    Page page("psx");
    page.ctx->settings.input_source[0] = 1;
    // The bind goes to the keybinds file and to the label together; the label is then part of the
    // cell's id.
    launcher_keyboard_bind_set(page.ctx.get(), 1, 0, 0, SDL_SCANCODE_W);
    ASSERT_STREQ(page.ctx->key_labels[0][0], "W");
    ASSERT_EQ(psx_keybinds_get(page.binds.c_str(), 0, 0, 0), SDL_SCANCODE_W);
    const Scope table = kBinds.table("psx_key_binds");
    ConfigDriver d(page.ctx.get());
    d.frame();
    ImVec2 at;
    ASSERT_TRUE(d.locate(table.id({0, 0, "W"}), &at));
    // The second argument asks for a right click. It clears the stored key to 0, SDL's unknown
    // scancode, and must not start a capture.
    d.click(at, true);
    EXPECT_EQ(psx_keybinds_get(page.binds.c_str(), 0, 0, 0), 0);
    EXPECT_FALSE(page.ctx->capture.capturing);

    // An unbound alternate cell reads "-".
    ASSERT_TRUE(d.click_item(table.id({6, 1, "-"})));
    const LauncherCapture& cap = page.ctx->capture;
    EXPECT_TRUE(cap.capturing);
    EXPECT_FALSE(cap.capture_gamepad);
    EXPECT_EQ(cap.capture_button, 6);
    // Slot 1 is the alternate column, which also changes the prompt to "alternate key".
    EXPECT_EQ(cap.capture_slot, 1);
    const std::string log = d.frame();
    EXPECT_TRUE(has(log, "Map an alternate key / mouse button to Cross (Esc cancels, Backspace unbinds)")) << log;
    EXPECT_TRUE(has(log, "[ press... ]")) << log;
}

// Opens player 1's source combo on the controller tab and picks a row.
bool choose_source(LauncherContext* ctx, int index, const char* label) {
    // A driver of its own, because the source combo is on the controller tab and not on the
    // configuration page that the other drivers draw.
    ConfigDriver d(ctx);
    d.page = launcher_page_controller;
    d.frame();
    const Scope card = host_scope().child("pc").child("player0");
    if (!d.click_item(card.id({0, "##src"}))) return false;
    const ImGuiID row = PageDriver::combo_row_id(index, label);
    // A row id of 0 counts as a failure here and is not clicked.
    return row != 0 && d.click_item(row);
}

TEST(ConfigCapture, ChoosingASnesPadBringsBackItsProfile) {
    Page page("snes");
    page.use_pad(0, "0300aa", "Saved Stick");
    page.ctx->settings.pad_deadzone[0] = 25;
    SnesPadTokens tokens;
    launcher_snes_gamepad_map_read(page.config.c_str(), 0, tokens);
    // Puts a token that is not a default into slot 0 before the save, so the profile's map can be
    // told from the default one.
    text_copy(tokens[0], kSnesPadTokenBytes, "Guide");
    ASSERT_TRUE(launcher_snes_gamepad_map_write(page.config.c_str(), 0, tokens));
    launcher_snes_profile_save(page.ctx.get(), 1);
    // The working map, the source and the deadzone are all reset after the save. Whatever comes
    // back later must come from the profile.
    ASSERT_TRUE(launcher_snes_gamepad_map_reset(page.config.c_str(), 0));
    launcher_set_input_source(page.ctx.get(), 0, 1, 0, nullptr, nullptr);
    page.ctx->settings.pad_deadzone[0] = 0;

    g_launcher_pad_count = 1;
    // The live pad has the saved key but the generic name, so "Saved Stick" can only come from the
    // stored profile.
    g_launcher_pad_list[0] = LauncherPadInfo{7, "Gamepad", "0300aa", 0, 0.0f};
    ASSERT_TRUE(choose_source(page.ctx.get(), 0, "Controller"));
    EXPECT_EQ(page.ctx->settings.input_source[0], 2);
    EXPECT_EQ(page.ctx->settings.pad_deadzone[0], 25);
    EXPECT_STREQ(page.ctx->device_name[0], "Saved Stick");
    launcher_snes_gamepad_map_read(page.config.c_str(), 0, tokens);
    EXPECT_STREQ(tokens[0], "Guide");
    EXPECT_STREQ(page.ctx->pad_labels[0][0], "Guide");  // the labels follow the loaded map
}

TEST(ConfigCapture, PsxStoredPadsAreListedAndChoosingOneRestoresIt) {
    Page page("psx");
    page.use_pad(0, "03aaaa", "Gamepad");
    page.ctx->settings.pad_deadzone[0] = 30;
    launcher_psx_device_save(page.ctx.get(), 1);
    // The player goes back to the keyboard, which leaves the stored device as the only trace of
    // the pad.
    launcher_set_input_source(page.ctx.get(), 0, 1, 0, nullptr, nullptr);
    page.ctx->settings.pad_deadzone[0] = 0;

    LauncherSourceEntry e[kLauncherSourceEntriesMax];
    // No pad is plugged in, yet the stored one is listed, with pad id 0 and a name built from its
    // key.
    ASSERT_EQ(launcher_source_entries(page.ctx.get(), 0, e, kLauncherSourceEntriesMax), 1);
    EXPECT_STREQ(e[0].device_key, "03aaaa");
    EXPECT_STREQ(e[0].label, "Controller 03aaaa");
    EXPECT_FALSE(e[0].connected);
    EXPECT_EQ(e[0].pad_id, 0);

    // Plugged in: the live name, unless the stored one was chosen by the player.
    g_launcher_pad_count = 2;
    g_launcher_pad_list[0] = LauncherPadInfo{5, "Other", "03bbbb", 0, 0.0f};
    g_launcher_pad_list[1] = LauncherPadInfo{9, "Real Pad", "03aaaa", 0, 0.0f};
    // Two live pads and one stored device give two entries, not three, because 03aaaa is matched
    // by key. It comes first although the pad list has it second.
    ASSERT_EQ(launcher_source_entries(page.ctx.get(), 0, e, kLauncherSourceEntriesMax), 2);
    EXPECT_STREQ(e[0].label, "Real Pad");
    EXPECT_TRUE(e[0].connected);
    EXPECT_EQ(e[0].pad_id, 9);
    EXPECT_STREQ(e[1].device_key, "03bbbb");

    // Unplugged again, the stored pad can still be chosen. Its combo row then carries
    // "(disconnected)", and the choice restores the key and the deadzone of 30.
    g_launcher_pad_count = 0;
    ASSERT_TRUE(choose_source(page.ctx.get(), 0, "Controller 03aaaa (disconnected)"));
    EXPECT_EQ(page.ctx->settings.input_source[0], 2);
    EXPECT_STREQ(page.ctx->pad_device_id[0], "03aaaa");
    EXPECT_EQ(page.ctx->settings.pad_deadzone[0], 30);
    launcher_psx_rename_device(page.ctx.get(), 1, "Mine");
    // Only the count had been set to 0, so raising it brings both pads back. The name the player
    // chose now wins over the live "Real Pad".
    g_launcher_pad_count = 2;
    ASSERT_EQ(launcher_source_entries(page.ctx.get(), 0, e, kLauncherSourceEntriesMax), 2);
    EXPECT_STREQ(e[0].label, "Mine");
}

}  // namespace
