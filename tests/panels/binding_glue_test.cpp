/*
 * Checks the layer between the launcher's context and the binding files of several systems: SNES,
 * PlayStation, N64, Genesis, Game Boy and NES. Most tests build a context over a temporary folder,
 * call a launcher function that changes a binding, profile or device, and then compare the labels
 * in the context with the values or text in the file. Functions that take a player count from 1,
 * while the context's arrays and the gamepad map index count from 0. The idle test needs no files
 * and drives an SDL virtual gamepad instead.
 */
#include "launcher/panels/bindings/other_binds.h"
#include "launcher/panels/bindings/pad_binds.h"
#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/state/binding_glue.h"
#include "tests/panels/binding_file_text.h"
#include "tests/support/cwd_guard.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A context for one system with its files in a temporary folder. The member order matters: cwd,
// config and binds take their paths from dir, so dir is built first and destroyed last. A second
// Glue in one test changes the working folder and releases the first one's pad stores, so the
// tests finish with one before building the next.
struct Glue {
    TempDir dir;
    // The SNES keys of the panels live in the working folder's keybinds.ini.
    CwdGuard cwd{dir.path};
    std::string config = dir.file("config.ini");
    std::string binds;
    std::unique_ptr<LauncherContext> ctx = std::make_unique<LauncherContext>();
    Glue(const char* id, const char* binds_name) : binds(dir.file(binds_name)) {
        // Released at both ends of a Glue's life, so that no pad store is carried from one
        // temporary folder to another.
        pad_binds_release_stores();
        ctx->descriptor = platform_descriptor_find(id);
        // The context only borrows these two pointers. The strings must outlive it and must not be
        // reassigned, which could move their text.
        ctx->config_path = config.c_str();
        ctx->keybinds_path = binds.c_str();
    }
    ~Glue() { pad_binds_release_stores(); }
    // Input source 2 is a gamepad. This changes the context alone; nothing reaches a file until a
    // save function runs.
    void use_pad(int player, const char* key, const char* name) {
        ctx->settings.input_source[player - 1] = 2;
        std::snprintf(ctx->pad_device_id[player - 1], 40, "%s", key);
        std::snprintf(ctx->device_name[player - 1], 64, "%s", name);
    }
};

// Joins the twelve map slots in file order. A cleared slot still gets its separator, so "Y||B"
// shows that slot 1 is empty.
std::string map_row(const std::string& config, int index, const char* sep = "|") {
    SnesPadTokens tokens;
    launcher_snes_gamepad_map_read(config.c_str(), index, tokens);
    std::string out;
    for (int i = 0; i < kSnesPadTokens; i++) out += std::string(i ? sep : "") + tokens[i];
    return out;
}

// These are the slots of a Controls line, whose order differs from the label grid: grid row 4 (A)
// reads slot 6, which defaults to B, and grid row 11 (Select) reads slot 4, Back.
const char* const kDefaults = "DpadUp|DpadDown|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb";

}  // namespace

// Known tokens match without regard to case and only as a whole, so "DpadUpX" comes back
// unchanged, as other unknown tokens do. Null and empty both read as unbound.
TEST(BindingGlue, TokenLabels) {
    const struct {
        const char* token;
        const char* label;
    } cases[] = {
        {"DpadUp", "D-Pad Up"}, {"dpadright", "D-Pad Right"}, {"lb", "L1"}, {"RB", "R1"}, {"L1", "L1"},
        {"Guide", "Guide"},     {"Back", "Back"},             {"R3", "R3"}, {"A", "A"},   {"DpadUpX", "DpadUpX"},
        {"", "(unbound)"},      {nullptr, "(unbound)"},
    };
    for (const auto& c : cases) {
        char out[32];
        launcher_binding_token_label(c.token, out, sizeof out);
        EXPECT_STREQ(out, c.label) << (c.token ? c.token : "null");
    }
    // Four bytes hold three characters and the terminator, so "D-Pad Down" is cut to "D-P".
    char small[4];
    launcher_binding_token_label("DpadDown", small, sizeof small);
    EXPECT_STREQ(small, "D-P");
}

// Slots that a line does not reach keep their defaults: ten tokens leave slots 10 and 11 at Lb and
// Rb. An empty item clears its slot, and text after # is dropped, so "Y , ,B # comment, X" sets
// slots 0 to 2 only. A header without its closing bracket still opens the section, while a
// commented header does not. When a key is repeated the last line wins.
TEST(BindingGlue, GamepadMapReading) {
    const struct {
        const char* text;
        int index;
        const char* tokens;
    } cases[] = {
        {"", 0, kDefaults},
        {"[GamepadMap]\nControls = A, B, X, Y, L1, R1, L2, R2, L3, R3\n", 0, "A|B|X|Y|L1|R1|L2|R2|L3|R3|Lb|Rb"},
        {"[gamepadmap]\r\n  controls=Y , ,B # comment, X\r\n", 0, "Y||B|DpadRight|Back|Start|B|A|Y|X|Lb|Rb"},
        {"# [GamepadMap]\n[Other]\nControls = A\n[GamepadMap\nControlsP2 = Guide\nControls = Start\n", 1,
         "Guide|DpadDown|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb"},
        {"[GamepadMap]\nControls = Start\nControls = A\n", 0, "A|DpadDown|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string path = dir.file("config.ini");
        // The case with empty text writes no file at all, so it covers reading a missing
        // config.ini.
        if (*c.text) write_text_file(path, c.text);
        EXPECT_EQ(map_row(path, c.index), c.tokens) << c.text;
    }
}

TEST(BindingGlue, GamepadMapWriteKeepsEveryOtherLine) {
    Glue g("snes", "keybinds.ini");
    const std::string before =
        "; my settings\n[Graphics]\nScale = 3\n[GamepadMap]\nControls = A, B\n# keep me\nControlsP2 = X, Y\n"
        "[Controller.abc]\nControls = Y\n[Unknown]\nfoo = bar\n";
    write_text_file(g.config, before);
    // Player 1's reset writes the full default list into the existing line instead of removing it.
    launcher_controls_reset_player(g.ctx.get(), 1);
    std::string after = read_text_file(g.config);
    std::string expected = before;
    // 15 is the length of "Controls = A, B". That text occurs only under [GamepadMap], so the
    // replacement cannot touch the Controls line of [Controller.abc].
    expected.replace(expected.find("Controls = A, B"), 15,
                     "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb");
    EXPECT_EQ(after, expected);
    // Player 2's two tokens survive player 1's reset; the other ten slots are defaults.
    EXPECT_EQ(map_row(g.config, 1), "X|Y|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb");
    // Player 2's pad labels follow the grid order: Up Down Left Right A B X Y L R Start Select.
    launcher_controls_refresh_labels(g.ctx.get(), 2);
    EXPECT_STREQ(g.ctx->pad_labels[1][0], "X");
    // Grid row 4 reads map slot 6, which player 2's two tokens do not reach, so the default B
    // shows.
    EXPECT_STREQ(g.ctx->pad_labels[1][4], "B");
    EXPECT_STREQ(g.ctx->pad_labels[1][8], "L1");
    EXPECT_STREQ(g.ctx->pad_labels[1][11], "Back");
}

// Takes SNES controller profiles through load, save, rename and delete. They live in config.ini as
// [Controller.<key>] sections, beside the player maps that a load or save copies to and from.
TEST(BindingGlue, SnesProfiles) {
    Glue g("snes", "keybinds.ini");
    write_text_file(g.config,
                    "[Controller.0300aa]\nControls = A, B\nName = Blue Pad\n[Controller.0300BB]\nDeadzone = 250\n"
                    "[controller.0300cc]\n; Deadzone = 5\nDeadzone =\n");
    const struct {
        const char* key;
        int deadzone;
        const char* name;
    } cases[] = {{"0300aa", 10, "Blue Pad"}, {"0300bb", 100, "Gamepad"}, {"0300cc", 10, "Gamepad"}, {"0300", 10, "Gamepad"}};
    for (const auto& c : cases) {
        g.use_pad(1, c.key, "Gamepad");
        // No case expects 55, so a load that left the old deadzone in place would show.
        g.ctx->settings.pad_deadzone[0] = 55;
        launcher_snes_profile_load(g.ctx.get(), 1);
        EXPECT_EQ(g.ctx->settings.pad_deadzone[0], c.deadzone) << c.key;
        EXPECT_STREQ(g.ctx->device_name[0], c.name) << c.key;
    }
    // Only the first profile has a Controls line. The three loads after it left player 1's map as
    // that one had set it.
    EXPECT_EQ(map_row(g.config, 0), "A|B|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb");

    g.use_pad(2, "0300dd", "Red Pad");
    // Saving limits the deadzone as loading does: 140 is stored as 100.
    g.ctx->settings.pad_deadzone[1] = 140;
    launcher_snes_profile_save(g.ctx.get(), 2);
    char out[768];
    EXPECT_EQ(launcher_snes_profile_get(g.config.c_str(), "0300DD", "deadzone", out, sizeof out), 1);
    EXPECT_STREQ(out, "100");
    // Player 2 has no map line in config.ini, so the profile receives the twelve defaults written
    // out.
    EXPECT_EQ(launcher_snes_profile_get(g.config.c_str(), "0300dd", "Controls", out, sizeof out), 1);
    EXPECT_STREQ(out, "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb");

    launcher_snes_profile_rename(g.ctx.get(), 2, "Green Pad");
    EXPECT_STREQ(g.ctx->device_name[1], "Green Pad");
    // A rename also sets NameCustom, which marks the name as one the player chose.
    EXPECT_EQ(launcher_snes_profile_get(g.config.c_str(), "0300dd", "NameCustom", out, sizeof out), 1);
    EXPECT_STREQ(out, "1");

    // Delete removes the Name but keeps the section header and sets NameCustom to 0, so code that
    // looks for a profile must not go by the header alone.
    launcher_snes_profile_delete(g.ctx.get(), 2);
    EXPECT_EQ(launcher_snes_profile_get(g.config.c_str(), "0300dd", "Name", out, sizeof out), 0);
    EXPECT_EQ(launcher_snes_profile_get(g.config.c_str(), "0300dd", "NameCustom", out, sizeof out), 1);
    EXPECT_STREQ(out, "0");
    EXPECT_NE(read_text_file(g.config).find("[Controller.0300dd]"), std::string::npos);
    EXPECT_EQ(launcher_snes_profile_get(g.config.c_str(), "", "Name", out, sizeof out), 0);
    EXPECT_EQ(launcher_snes_profile_get(g.dir.file("none.ini").c_str(), "0300aa", "Name", out, sizeof out), 0);

    // Another system's context leaves config.ini alone.
    std::string kept = read_text_file(g.config);
    // Only the descriptor changes here. The config path still points to the same file, so the
    // system check alone has to stop the two calls.
    g.ctx->descriptor = platform_descriptor_find("psx");
    launcher_snes_profile_save(g.ctx.get(), 2);
    launcher_snes_profile_delete(g.ctx.get(), 1);
    EXPECT_EQ(read_text_file(g.config), kept);
}

TEST(BindingGlue, PadIdleFollowsButtonsAndAxes) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // An id found in no pad slot counts as idle; id + 1 further down tests the same rule while a
    // real pad is held.
    EXPECT_EQ(launcher_pad_is_idle(1234), 1);
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    SDL_Joystick* stick = SDL_GameControllerGetJoystick(pad);
    SDL_JoystickID id = SDL_JoystickInstanceID(stick);
    // Triggers rest at the low end of a virtual axis.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    // SDL keeps virtual axis and button changes pending until the next update, so each group of
    // changes here is followed by one.
    SDL_GameControllerUpdate();
    // The idle check finds a pad through this table by its instance id, so the test fills a slot
    // by hand.
    g_launcher_pad_slots[3] = {id, pad};
    EXPECT_EQ(launcher_pad_slot_find(id), &g_launcher_pad_slots[3]);
    const struct {
        int axis, value, idle;
    } axes[] = {{0, 7999, 1}, {1, -7999, 1}, {2, 8000, 0}, {3, -8000, 0}, {4, 32767, 0}};
    // The limit is 8000 in either direction: 7999 is still idle, 8000 and -8000 are not. Each axis
    // returns to rest before the next case, so one axis at a time decides the result.
    for (const auto& a : axes) {
        int rest = a.axis >= 4 ? -32768 : 0;
        SDL_JoystickSetVirtualAxis(stick, a.axis, (Sint16)a.value);
        SDL_GameControllerUpdate();
        EXPECT_EQ(launcher_pad_is_idle(id), a.idle) << a.axis << " " << a.value;
        SDL_JoystickSetVirtualAxis(stick, a.axis, (Sint16)rest);
        SDL_GameControllerUpdate();
    }
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_GameControllerUpdate();
    EXPECT_EQ(launcher_pad_is_idle(id), 0);
    EXPECT_EQ(launcher_pad_is_idle(id + 1), 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_GameControllerUpdate();
    EXPECT_EQ(launcher_pad_is_idle(id), 1);
    // The slot is emptied before the pad closes, so the global table does not keep a closed
    // handle.
    g_launcher_pad_slots[3] = {};
    SDL_GameControllerClose(pad);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

TEST(BindingGlue, PsxDevices) {
    Glue g("psx", "keybinds.ini");
    const std::string key32 = "030000005e0400008e02000014010000";
    // Players 2 and 5 hold the same pad key, which the forget step below depends on.
    g.use_pad(2, key32.c_str(), "Gamepad");
    g.use_pad(5, key32.c_str(), "Gamepad");
    g.use_pad(3, "03abcd", "Gamepad");
    // The deadzone is stored under the pad's key, not the player, and 300 is limited to 100.
    g.ctx->settings.pad_deadzone[1] = 300;
    launcher_psx_device_save(g.ctx.get(), 2);
    launcher_psx_device_save(g.ctx.get(), 3);
    // With only the generic name to go by, a save builds one from the key: the last eight digits
    // of a long key, the whole of a short one.
    EXPECT_STREQ(g.ctx->device_name[1], "Controller …14010000");
    EXPECT_STREQ(g.ctx->device_name[2], "Controller 03abcd");
    const char* pad_file = launcher_psx_pad_file(g.ctx.get());
    // Pad bindings go to input.ini, not to the keybinds file this Glue was given.
    EXPECT_EQ(std::string(pad_file), g.dir.file("input.ini"));
    EXPECT_EQ(psx_pad_get_deadzone(pad_file, key32.c_str()), 100);
    EXPECT_EQ(launcher_psx_device_count(g.ctx.get()), 2);
    EXPECT_STRNE(g.ctx->pad_labels[1][0], "");

    launcher_psx_rename_device(g.ctx.get(), 3, "Left Hand");
    EXPECT_STREQ(g.ctx->device_name[2], "Left Hand");
    EXPECT_EQ(launcher_psx_device_has_custom_name(g.ctx.get(), "03abcd"), 1);
    EXPECT_EQ(launcher_psx_device_has_custom_name(g.ctx.get(), ""), 0);
    // Puts the generic name back in the context, so the refresh has to fetch "Left Hand" from the
    // stored device.
    std::snprintf(g.ctx->device_name[2], 64, "Gamepad");
    launcher_psx_device_names_refresh(g.ctx.get());
    EXPECT_STREQ(g.ctx->device_name[2], "Left Hand");

    launcher_psx_forget_device(g.ctx.get(), 5);
    // Indexes 1 and 4 are players 2 and 5. Forgetting the pad through player 5 releases both, and
    // they return to source 1 with no device key; player 3's pad stays.
    for (int p : {1, 4}) {
        EXPECT_EQ(g.ctx->settings.input_source[p], 1) << p;
        EXPECT_STREQ(g.ctx->pad_device_id[p], "") << p;
    }
    EXPECT_EQ(g.ctx->settings.input_source[2], 2);
    EXPECT_EQ(launcher_psx_device_count(g.ctx.get()), 1);
}

TEST(BindingGlue, N64KeyboardResetIsShared) {
    Glue g("n64", "input.cfg");
    n64_input_cfg_load(g.binds.c_str());
    int32_t kind = 0, value = 0;
    // The default is read before it is changed, so the test need not know which key it is.
    n64_input_cfg_get(g.binds.c_str(), 0, 0, 0, &kind, &value);
    n64_input_cfg_set(g.binds.c_str(), 0, 0, 0, kN64BindKey, 4);
    n64_input_cfg_set(g.binds.c_str(), 1, 0, 0, kN64BindButton, 7);
    launcher_controls_refresh_all(g.ctx.get());
    // Players 1 and 7 show the same label because the keyboard entries are shared. That is also
    // why resetting player 3 below restores the key player 1 sees, while the button entry stays at
    // 7.
    EXPECT_STREQ(g.ctx->key_labels[0][0], g.ctx->key_labels[6][0]);
    std::string changed = g.ctx->key_labels[0][0];
    launcher_controls_reset_player(g.ctx.get(), 3);
    int32_t k2 = 0, v2 = 0;
    n64_input_cfg_get(g.binds.c_str(), 0, 0, 0, &k2, &v2);
    EXPECT_EQ(k2, kind);
    EXPECT_EQ(v2, value);
    n64_input_cfg_get(g.binds.c_str(), 1, 0, 0, &k2, &v2);
    EXPECT_EQ(k2, kN64BindButton);
    EXPECT_EQ(v2, 7);
    EXPECT_STRNE(g.ctx->key_labels[0][0], changed.c_str());
}

TEST(BindingGlue, GenesisAndGameBoyLabels) {
    Glue g("genesis", "settings.ini");
    write_text_file(g.binds, "[input.p1]\nkey.Up = 82\npad.Up = button:11\npad.Down = axis:1:+\npad.Left = none\n");
    genesis_bindings_load(g.binds.c_str());
    launcher_controls_refresh_labels(g.ctx.get(), 1);
    // Numbers in the file are SDL's: scancode 82 is the Up arrow, button 11 is the D-pad's up and
    // axis 1 is the left stick's vertical axis. The pad labels use SDL's own names for them.
    EXPECT_STREQ(g.ctx->key_labels[0][0], "Up");
    EXPECT_STREQ(g.ctx->pad_labels[0][0], "dpup");
    EXPECT_STREQ(g.ctx->pad_labels[0][1], "lefty+");
    EXPECT_STREQ(g.ctx->pad_labels[0][2], "(unbound)");

    Glue gb("gbc", "runtime_prefs.ini");
    // The arguments are player, grid row, slot and scancode. Slot 1 is the alternate key, so the
    // label lands in key_labels_alt.
    launcher_keyboard_bind_set(gb.ctx.get(), 1, 4, 1, SDL_SCANCODE_Q);
    EXPECT_STREQ(gb.ctx->key_labels_alt[0][4], "Q");
    launcher_keyboard_bind_set(gb.ctx.get(), 2, 4, 1, SDL_SCANCODE_W);  // player 2 has no Game Boy keys
    EXPECT_EQ(gb_key_get(gb.binds.c_str(), 4, 1), SDL_SCANCODE_Q);
    // Q is SDL scancode 20, and the prefs file stores it in this form.
    EXPECT_NE(read_text_file(gb.binds).find("=key:20"), std::string::npos);
}

TEST(BindingGlue, KeyboardCapturesAndResetsPerPlayer) {
    Glue g("snes", "keybinds.ini");
    launcher_keyboard_bind_set(g.ctx.get(), 2, 4, 0, SDL_SCANCODE_Q);  // grid row 4 is A
    launcher_keyboard_bind_set(g.ctx.get(), 1, 4, 0, SDL_SCANCODE_W);
    EXPECT_STREQ(g.ctx->key_labels[0][4], "W");
    // Resetting player 1 must leave player 2's key on the same row alone; the refresh after it
    // reads that key back from the file.
    launcher_controls_reset_player(g.ctx.get(), 1);
    EXPECT_STRNE(g.ctx->key_labels[0][4], "W");
    launcher_controls_refresh_labels(g.ctx.get(), 2);
    EXPECT_STREQ(g.ctx->key_labels[1][4], "Q");
    launcher_controls_reset_player(g.ctx.get(), 2);

    Glue psx("psx", "keybinds.ini");
    launcher_keyboard_bind_set(psx.ctx.get(), 3, 2, 1, SDL_SCANCODE_K);
    EXPECT_STREQ(psx.ctx->key_labels_alt[2][2], "K");
    launcher_keyboard_bind_set(psx.ctx.get(), 7, 2, 1, SDL_SCANCODE_K);  // players 6 to 8 have no keys
    // The refresh rebuilds the labels from the stored keys, so player 7's unbound cell shows that
    // the bind was dropped and not merely left undrawn.
    launcher_controls_refresh_all(psx.ctx.get());
    EXPECT_STREQ(psx.ctx->key_labels_alt[6][2], "(unbound)");
    launcher_controls_reset_player(psx.ctx.get(), 3);
    EXPECT_STRNE(psx.ctx->key_labels_alt[2][2], "K");

    Glue nes("nes", "keybinds.ini");
    // While runtime_keybinds is set the camera labels are blank, which is distinct from
    // "(unbound)"; clearing it lets the reset fill them.
    nes.ctx->runtime_keybinds = 1;
    launcher_nes_camera_labels_refresh(nes.ctx.get());
    EXPECT_STREQ(nes.ctx->camera_labels[0], "");
    nes.ctx->runtime_keybinds = 0;
    launcher_nes_camera_reset(nes.ctx.get());
    EXPECT_STRNE(nes.ctx->camera_labels[0], "");
    launcher_keyboard_bind_set(nes.ctx.get(), 2, 0, 0, SDL_SCANCODE_I);
    EXPECT_STREQ(nes.ctx->key_labels[1][0], "I");
}
