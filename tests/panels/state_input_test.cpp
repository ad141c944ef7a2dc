// The input operations of the launcher state model: sources and pad modes,
// seats and active players, the PlayStation multitap, captures, bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/panels/bindings/keybinds_files.h"
#include "launcher/panels/state/launcher_state.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// One context runs through the whole test, so each new source must also wipe what the one before
// it stored: pad number, name, id and mode.
TEST(StateInput, SourceKindsStoreOrClearThePad) {
    auto ctx = make_context();
    ctx->pad_mode_offer = 1;
    ctx->pad_mode_select = 1;
    // Player 12 lands in slot 7. The null name is replaced by "Gamepad", and the 80-character id
    // is cut to 39.
    launcher_set_input_source(ctx.get(), 12, 2, 3, nullptr, std::string(80, 'i').c_str());
    EXPECT_EQ(ctx->settings.input_source[7], 2) << "player clamped to 7";
    EXPECT_EQ(ctx->pad_index[7], 3);
    // pad_number is the pad index plus one, so pad 3 is stored as 4. That leaves 0 free to mean no
    // pad, which the keyboard step below relies on.
    EXPECT_EQ(ctx->settings.pad_number[7], 4);
    EXPECT_STREQ(ctx->device_name[7], "Gamepad");
    EXPECT_EQ(strlen(ctx->pad_device_id[7]), 39u);
    EXPECT_EQ(ctx->pad_mode[7], 1) << "a gamepad follows to Analog";
    // Without a name from the caller the label shows the device id, not the "Gamepad" filled in
    // for it. In the next step a name is given, and the label shows that instead.
    EXPECT_STREQ(launcher_input_device_label(ctx.get(), 7), std::string(39, 'i').c_str());

    launcher_set_input_source(ctx.get(), 7, 9, 3, "Pad", "id");
    EXPECT_EQ(ctx->settings.input_source[7], 2) << "kind clamped to 2";
    EXPECT_STREQ(launcher_input_device_label(ctx.get(), 7), "Pad");

    // The call still passes a pad, a name and an id. Kind 1 must drop the three of them, or the
    // keyboard would keep pointing at a pad.
    launcher_set_input_source(ctx.get(), 7, 1, 3, "Pad", "id");
    EXPECT_EQ(ctx->settings.pad_number[7], 0);
    EXPECT_STREQ(ctx->device_name[7], "");
    EXPECT_STREQ(ctx->pad_device_id[7], "");
    EXPECT_EQ(ctx->pad_mode[7], 2) << "a keyboard follows to D-Pad";
    EXPECT_STREQ(launcher_input_device_label(ctx.get(), 7), "Keyboard");
    // Negative player and kind both clamp to 0, and kind 0 is labelled "None".
    launcher_set_input_source(ctx.get(), -1, -1, 0, nullptr, nullptr);
    EXPECT_STREQ(launcher_input_device_label(ctx.get(), 0), "None");

    launcher_use_keyboard_mouse(ctx.get(), 1);
    EXPECT_EQ(ctx->mouse_enabled, 0) << "needs the mouse offer";
    ctx->mouse_offer = 1;
    // Gives player 0 a pad first, so the switch to keyboard and mouse has an id to clear and a
    // source and mode to replace.
    launcher_set_input_source(ctx.get(), 0, 2, 0, "Pad", "id");
    launcher_use_keyboard_mouse(ctx.get(), 1);
    EXPECT_EQ(ctx->settings.input_source[0], 1);
    EXPECT_STREQ(ctx->pad_device_id[0], "");
    EXPECT_EQ(ctx->pad_mode[0], 2);
    EXPECT_STREQ(launcher_input_device_label(ctx.get(), 0), "Keyboard + Mouse");
}

TEST(StateInput, PadModes) {
    auto ctx = make_context();
    launcher_set_pad_mode(ctx.get(), 0, 1);
    EXPECT_EQ(ctx->pad_mode[0], 0) << "needs both mode offers";
    ctx->pad_mode_offer = 1;
    ctx->pad_mode_select = 1;
    // The source is put on expected_player, the slot the call should reach. With a gamepad, mode 0
    // is raised to 1 and mode 7 lowered to 2, and player 5 lands in slot 1. A keyboard accepts 2
    // but not 1, so in the fourth row the mode stays at its initial 0.
    struct Case {
        int source, player, mode, expected_player, expected;
    } cases[] = {
        {2, 0, 0, 0, 1}, {2, 0, 7, 0, 2}, {2, 5, 1, 1, 1}, {1, 0, 1, 0, 0}, {1, 0, 2, 0, 2},
    };
    for (const Case& k : cases) {
        // A fresh context starts with mode 0, so a refused mode can be told from one stored by an
        // earlier row.
        auto c = make_context();
        c->pad_mode_offer = 1;
        c->pad_mode_select = 1;
        c->settings.input_source[k.expected_player] = k.source;
        launcher_set_pad_mode(c.get(), k.player, k.mode);
        EXPECT_EQ(c->pad_mode[k.expected_player], k.expected) << k.source << " " << k.player << " " << k.mode;
    }
    // Variants accept their ids only and choose the binding rows.
    ctx->descriptor = platform_descriptor_find("genesis");
    // For genesis a mode outside its list is ignored, not clamped as in the table above: 2 leaves
    // the mode at 0, with 8 binding rows. Mode 1 is accepted and gives 12.
    launcher_set_pad_mode(ctx.get(), 1, 2);
    EXPECT_EQ(ctx->pad_mode[1], 0);
    EXPECT_EQ(launcher_binding_rows(ctx.get(), 1), 8);
    launcher_set_pad_mode(ctx.get(), 1, 1);
    EXPECT_EQ(launcher_binding_rows(ctx.get(), 1), 12);
    // Slot 0 is still in mode 0 and would give 8 rows, so 12 shows that player 6 was read from
    // slot 1.
    EXPECT_EQ(launcher_binding_rows(ctx.get(), 6), 12) << "player clamped to 1";
    ctx->descriptor = platform_descriptor_find("psx");
    EXPECT_EQ(launcher_binding_rows(ctx.get(), 0), 24);
    ctx->descriptor = nullptr;
    EXPECT_EQ(launcher_binding_rows(ctx.get(), 0), 12);
}

// Seats follow host_max, held within 1 to 8: 0 gives 1 and 12 gives 8. Active players follow
// player_cap, held between 0 and the smaller of the seats and 4: a cap of 6 on 8 seats gives 4,
// and a cap of -3 gives 0.
struct SeatCase {
    const char* system;
    int host_max, player_cap, multitap;
    int seats, active;
};

TEST(StateInput, SeatsAndActivePlayers) {
    // Two systems bend the rule. psx keeps 2 seats until the multitap is on, even when the host
    // takes 8. n64 counts its 4 seats as active although the cap is 1.
    const SeatCase cases[] = {
        {nullptr, 0, 4, 0, 1, 1},  {nullptr, 12, 6, 0, 8, 4}, {"psx", 8, 8, 0, 2, 2}, {"psx", 8, 8, 1, 8, 4},
        {"snes", 2, 1, 0, 2, 1},   {"n64", 4, 1, 0, 4, 4},    {"psx", 2, 2, 0, 2, 2}, {"snes", 4, -3, 0, 4, 0},
    };
    for (const SeatCase& k : cases) {
        auto ctx = make_context();
        ctx->descriptor = k.system ? platform_descriptor_find(k.system) : nullptr;
        ctx->host_max_players = k.host_max;
        ctx->player_cap = k.player_cap;
        ctx->psx_multitap = k.multitap;
        SCOPED_TRACE(std::string(k.system ? k.system : "none") + " " + std::to_string(k.host_max));
        EXPECT_EQ(launcher_player_seats(ctx.get()), k.seats);
        EXPECT_EQ(launcher_active_players(ctx.get()), k.active);
    }
}

TEST(StateInput, MultitapAndAnalogRows) {
    auto ctx = make_context();
    ctx->descriptor = platform_descriptor_find("psx");
    // A host for two players has no use for a multitap, so the offer depends on the host's maximum
    // as well as on the system.
    ctx->host_max_players = 2;
    EXPECT_FALSE(launcher_psx_multitap_offered(ctx.get()));
    ctx->host_max_players = 8;
    ctx->player_cap = 8;
    EXPECT_TRUE(launcher_psx_multitap_offered(ctx.get()));
    EXPECT_EQ(launcher_active_players(ctx.get()), 2);
    launcher_toggle_psx_multitap(ctx.get());
    EXPECT_TRUE(launcher_psx_multitap_on(ctx.get()));
    EXPECT_EQ(launcher_active_players(ctx.get()), 4);

    // Seat 6 exists only while the multitap is on. Switching it off cuts the seats from 8 to 2, so
    // the selection has to move to index 1, the last seat left.
    ctx->selected_player = 6;
    launcher_toggle_psx_multitap(ctx.get());
    EXPECT_EQ(launcher_player_seats(ctx.get()), 2);
    EXPECT_EQ(ctx->selected_player, 1) << "pulled back inside the seats";

    EXPECT_TRUE(launcher_psx_analog_offered(ctx.get()));
    // In multitap mode 2 the analog row is withdrawn and its toggle does nothing. Setting
    // pad_mode_select makes the same toggle work, with the mode still at 2.
    ctx->psx_multitap_mode = 2;
    EXPECT_FALSE(launcher_psx_analog_offered(ctx.get()));
    launcher_toggle_psx_analog(ctx.get());
    EXPECT_EQ(ctx->psx_multitap_analog, 0);
    ctx->pad_mode_select = 1;
    launcher_toggle_psx_analog(ctx.get());
    EXPECT_TRUE(launcher_psx_analog_on(ctx.get()));

    ctx->descriptor = platform_descriptor_find("snes");
    EXPECT_FALSE(launcher_psx_multitap_offered(ctx.get()));
    // The multitap was left off above, so a toggle that ignored the system would leave 1 here.
    launcher_toggle_psx_multitap(ctx.get());
    EXPECT_EQ(ctx->psx_multitap, 0);
}

TEST(StateInput, MouseMotionAndStylusClamp) {
    auto ctx = make_context();
    // Mouse sensitivity is held within 0.01 to 0.5, so 2.0 becomes 0.5.
    launcher_set_mouse_sensitivity(ctx.get(), 2.0f);
    EXPECT_FLOAT_EQ(ctx->mouse_sensitivity, 0.5f);
    // NaN fails ordinary comparisons, so a simple clamp could let it through. It must end at the
    // lower limit.
    launcher_set_mouse_sensitivity(ctx.get(), __builtin_nanf(""));
    EXPECT_FLOAT_EQ(ctx->mouse_sensitivity, 0.01f);
    launcher_set_gyro_sensitivity(ctx.get(), 9.0f);
    EXPECT_FLOAT_EQ(ctx->gyro_sensitivity, 0.0f) << "needs the motion offer";
    ctx->motion_offer = 1;
    // With the offer the value is stored, and 0.1 is raised to the lower limit of 0.25.
    launcher_set_gyro_sensitivity(ctx.get(), 0.1f);
    EXPECT_FLOAT_EQ(ctx->gyro_sensitivity, 0.25f);
    // The value -7 is stored as -1. Index 3 is not pulled back to 2 the way a player number is
    // clamped, or entry 2 would read 5.
    launcher_set_mouse_button(ctx.get(), 1, -7);
    launcher_set_mouse_button(ctx.get(), 3, 5);
    EXPECT_EQ(ctx->mouse_buttons[1], -1);
    EXPECT_EQ(ctx->mouse_buttons[2], 0);
    // Both arguments clamp: player 20 becomes 7 and 150 becomes 100.
    launcher_set_deadzone(ctx.get(), 20, 150);
    EXPECT_EQ(ctx->settings.pad_deadzone[7], 100);

    launcher_toggle_stylus(ctx.get());
    EXPECT_EQ(ctx->stylus_pref, 0) << "needs the offer";
    ctx->stylus_offer = 1;
    // A preference of 0 counts as on once the stylus is offered. The first toggle therefore
    // switches it off, and the second stores an explicit 1.
    EXPECT_TRUE(launcher_stylus_on(ctx.get()));
    launcher_toggle_stylus(ctx.get());
    EXPECT_FALSE(launcher_stylus_on(ctx.get()));
    launcher_toggle_stylus(ctx.get());
    EXPECT_EQ(ctx->stylus_pref, 1);
}

TEST(StateInput, ZapperTogglesRecordWhatTheRunningGameMustTake) {
    auto ctx = make_context();
    launcher_toggle_zapper_mouse(ctx.get());
    EXPECT_EQ(ctx->zapper_mouse, 0) << "needs the offer";
    ctx->zapper_offer = 1;
    // With runtime keybinds a toggle changes the setting and also leaves the new value in
    // zapper_pending, entry 0 for the mouse and entry 1 for the crosshair.
    ctx->runtime_keybinds = 1;
    ctx->zapper_mouse = 1;
    launcher_toggle_zapper_mouse(ctx.get());
    launcher_toggle_zapper_crosshair(ctx.get());
    EXPECT_EQ(ctx->zapper_mouse, 0);
    EXPECT_EQ(ctx->zapper_crosshair, 1);
    // A pending -1 means switch off and 1 means switch on, so 0 can mean that nothing is waiting.
    EXPECT_EQ(ctx->zapper_pending[0], -1);
    EXPECT_EQ(ctx->zapper_pending[1], 1);
}

TEST(StateInput, ZapperTogglesWithoutARunningGameWriteTheKeybindsFile) {
    TempDir dir;
    std::string path = dir.file("keybinds.ini");
    auto ctx = make_context();
    ctx->zapper_offer = 1;
    ctx->keybinds_path = path.c_str();
    // Set directly, so no toggle has written it yet. Toggling the crosshair alone must still bring
    // the mouse value into the file.
    ctx->zapper_mouse = 1;
    launcher_toggle_zapper_crosshair(ctx.get());
    // The key table is global and outlives a test, so its loaded mark is cleared before the file
    // is read back.
    g_nes_key_table.loaded = 0;
    nes_keybinds_load(path.c_str());
    EXPECT_EQ(g_nes_key_table.zapper_mouse, 1);
    EXPECT_EQ(g_nes_key_table.zapper_crosshair, 1);
    launcher_toggle_zapper_mouse(ctx.get());
    nes_keybinds_load(path.c_str());
    EXPECT_EQ(g_nes_key_table.zapper_mouse, 0) << "each toggle writes the pair at once";
    EXPECT_EQ(ctx->zapper_pending[0], 0) << "nothing is left for a running game";
}

TEST(StateInput, RevertCopiesTheSavedBlocksOfOnePlayer) {
    auto ctx = make_context();
    // A non-zero byte makes copied data stand out from the live blocks, which start at zero.
    memset(ctx->binding_blocks_saved[3], 0x5A, sizeof(ctx->binding_blocks_saved[3]));
    ctx->runtime_keybinds = 1;
    launcher_revert_player_bindings(ctx.get(), 3);
    EXPECT_EQ(ctx->binding_blocks[3][1][95], 0) << "needs a snapshot";
    ctx->bindings_snapshot = 1;
    launcher_revert_player_bindings(ctx.get(), 3);
    // Byte 0 of the first block and byte 95 of the second show that the copy covers both blocks.
    // Players 2 and 4 are checked at the ends that touch player 3, where a copy of the wrong size
    // or offset would show.
    EXPECT_EQ(ctx->binding_blocks[3][0][0], 0x5A);
    EXPECT_EQ(ctx->binding_blocks[3][1][95], 0x5A);
    EXPECT_EQ(ctx->binding_blocks[2][1][95], 0);
    EXPECT_EQ(ctx->binding_blocks[4][0][0], 0);
}

TEST(StateInput, CaptureStarts) {
    auto ctx = make_context();
    // The return value is the number of binding rows, even when the button is refused. With 12
    // rows the last index is 11, so 12 starts no capture.
    EXPECT_EQ(launcher_capture_button(ctx.get(), 12), 12) << "12 rows without a descriptor";
    EXPECT_EQ(ctx->capture.capturing, 0);
    ctx->descriptor = platform_descriptor_find("psx");
    // Left on to show that starting a button capture ends a hotkey capture. The captures share one
    // state, so two must not run together.
    ctx->capture.capturing_hotkey = 1;
    EXPECT_EQ(launcher_capture_button_slot(ctx.get(), 23, 1), 24);
    EXPECT_EQ(ctx->capture.capturing, 1);
    EXPECT_EQ(ctx->capture.capturing_binding, 1);
    EXPECT_EQ(ctx->capture.capturing_hotkey, 0);
    EXPECT_EQ(ctx->capture.capture_button, 23);
    EXPECT_EQ(ctx->capture.capture_slot, 1);
    // An unknown slot falls back to 0 instead of clamping to 1.
    launcher_capture_button_slot(ctx.get(), 2, 7);
    EXPECT_EQ(ctx->capture.capture_slot, 0);
    launcher_capture_pad_button(ctx.get(), 4);
    EXPECT_EQ(ctx->capture.capture_gamepad, 1);

    launcher_capture_hotkey(ctx.get(), 17);
    EXPECT_EQ(ctx->capture.capturing, 0);
    EXPECT_EQ(ctx->capture.capturing_hotkey, 1);
    EXPECT_EQ(ctx->capture.hotkey_index, 17);
    // Index 17 is the last hotkey. A refused index leaves the running capture as it was, still on
    // 17.
    launcher_capture_hotkey(ctx.get(), 18);
    EXPECT_EQ(ctx->capture.hotkey_index, 17);
    launcher_capture_camera_key(ctx.get(), 11);
    EXPECT_EQ(ctx->capture.capturing_camera_key, 1);
    EXPECT_EQ(ctx->capture.capturing_hotkey, 0);

    launcher_capture_key_shortcut(ctx.get(), 0, 1);
    EXPECT_EQ(ctx->capture.capturing_key_shortcut, 0) << "no shortcut rows";
    ctx->shortcut_count = 2;
    // A shortcut row must lie below shortcut_count, so 1 is the last of two. The row goes into
    // capture_button, the field button captures use, and the last argument selects a pad capture.
    launcher_capture_key_shortcut(ctx.get(), 1, 1);
    EXPECT_EQ(ctx->capture.capturing_key_shortcut, 1);
    EXPECT_EQ(ctx->capture.capture_button, 1);
    EXPECT_EQ(ctx->capture.capture_gamepad, 1);
}

TEST(StateInput, MapAllStartsWithTheFirstButton) {
    auto ctx = make_context();
    ctx->descriptor = platform_descriptor_find("snes");
    launcher_map_all(ctx.get());
    EXPECT_EQ(ctx->capture.map_all, 0) << "PlayStation only";
    ctx->descriptor = platform_descriptor_find("psx");
    // Leftovers of an earlier run: without the reset, mapping would begin at button 9 and wait for
    // a release first.
    ctx->capture.map_all_index = 9;
    ctx->capture.capture_wait_release = 1;
    launcher_map_all(ctx.get());
    EXPECT_EQ(ctx->capture.map_all, 1);
    EXPECT_EQ(ctx->capture.map_all_index, 0);
    EXPECT_EQ(ctx->capture.capture_wait_release, 0);
    EXPECT_EQ(ctx->capture.capturing, 1);
    EXPECT_EQ(ctx->capture.capture_gamepad, 0) << "no pad: a key capture";

    ctx->selected_player = 1;
    // The kind of capture follows the selected player's source, so a pad on player 1 turns the
    // same call into a pad capture.
    launcher_set_input_source(ctx.get(), 1, 2, 0, "Pad", "03000000");
    EXPECT_TRUE(launcher_selected_player_has_pad(ctx.get()));
    launcher_map_all(ctx.get());
    EXPECT_EQ(ctx->capture.capture_gamepad, 1);
    EXPECT_EQ(ctx->capture.capture_button, 0);
}

TEST(StateInput, HotkeyNamesAndShowPlayer) {
    // Names cover 0 to 17, the same range launcher_capture_hotkey accepts. An index on either side
    // gives "?" instead of reading outside the names.
    EXPECT_STREQ(launcher_hotkey_name(0), "Fullscreen");
    EXPECT_STREQ(launcher_hotkey_name(14), "Rewind");
    EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
    EXPECT_STREQ(launcher_hotkey_name(18), "?");
    EXPECT_STREQ(launcher_hotkey_name(-1), "?");
    auto ctx = make_context();
    launcher_show_player(ctx.get(), 11);
    EXPECT_EQ(ctx->tab_request, 2);
    EXPECT_EQ(ctx->selected_player, 7);
    // No context: nothing happens and nothing crashes.
    launcher_show_player(nullptr, 1);
    launcher_set_input_source(nullptr, 0, 2, 0, nullptr, nullptr);
    // Without a context the functions that return a count report 0.
    EXPECT_EQ(launcher_active_players(nullptr), 0);
    EXPECT_EQ(launcher_capture_button(nullptr, 0), 0);
}

}  // namespace
