#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/osd.h"
#include "host/overlay.h"
#include "runtime/machine/joypad.h"
#include "runtime/exec/title_descriptor.h"
#include "tests/host/sdl_hint.h"

namespace {

TEST(Input, StickDirections) {
    struct Case {
        int16_t x, y;
        uint8_t bits;
    };
    const Case cases[] = {
        {20000, 0, 0x80},       {2000, 2000, 0x00},      {20000, 20000, 0xA0},   {0, -20000, 0x10},
        {0, 20000, 0x20},       {-20000, 0, 0x40},       {-20000, -20000, 0x50}, {20000, -20000, 0x90},
        {-20000, 20000, 0x60},  {0, -32768, 0x10},       {-1, -20000, 0x10},     {1, -20000, 0x10},
    };
    for (const Case& c : cases) EXPECT_EQ(input_stick_direction(c.x, c.y, 3277), c.bits) << c.x << "," << c.y;
}

class InputPads : public ::testing::Test {
protected:
    void SetUp() override {
        config_reset_reader_state();
        config_read("/nonexistent/config.ini");
        input_reset_slots();
        g_pad_word = 0;
        g_key_command_word = 0;
        g_pad_slots[0].joystick_id = 7;
    }
};

TEST_F(InputPads, TriggersPressWithHysteresis) {
    input_pad_axis(0, 5, 16000);
    EXPECT_TRUE(g_pad_slots[0].held & (1u << 16));
    input_pad_axis(0, 5, 15000);
    EXPECT_TRUE(g_pad_slots[0].held & (1u << 16));
    input_pad_axis(0, 5, 11999);
    EXPECT_FALSE(g_pad_slots[0].held & (1u << 16));
}

TEST_F(InputPads, ReleaseUsesTheCommandRememberedAtThePress) {
    // Back+Start bound to Select for player 1 (command 5).
    config_bind_pad_button(6, 1u << 4 | 1u << 6, kCmdControls + 4);
    input_pad_button(0, 4, true);
    input_pad_button(0, 6, true);
    EXPECT_TRUE(g_pad_word & 0x004);
    input_pad_button(0, 4, false);
    input_pad_button(0, 6, false);
    EXPECT_EQ(g_pad_word & 0x004, 0u);
}

// A pad plugged in while the game runs is picked up from its events, its
// buttons play, and pulling it releases what it held.
TEST_F(InputPads, PadsCanBePluggedInAtAnyTime) {
    // As the program has it: pads play whether or not a window has the
    // keyboard focus (an earlier case's window may be left without it).
    ScopedSdlHint background(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    g_pad_slots[0].joystick_id = -1;
    auto pump = [] {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) input_handle_pad_event(&e);
    };
    pump();
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    testing::internal::CaptureStdout();
    pump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("assigning to player 1"), std::string::npos) << out;
    SDL_JoystickID id = SDL_JoystickInstanceID(stick);
    ASSERT_GE(input_find_pad_slot(id), 0);

    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);  // South: B by default
    pump();
    EXPECT_EQ(g_pad_word & 0x001, 0x001u);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    pump();
    EXPECT_EQ(g_pad_word & 0x001, 0u);
    EXPECT_LT(input_find_pad_slot(id), 0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

// A press the program takes leaves the pads until it is let go: the buttons
// held when an overlay closes (the B that closed the save-state browser),
// a pad chord's buttons that a host command took, a gesture's buttons and
// a stick direction. A button pressed after the take, and a host command's
// release (Turbo ends with its button), still act.
TEST_F(InputPads, APressTheProgramTakesLeavesThePadsUntilLetGo) {
    constexpr int kBack = 4, kStart = 6, kSouth = 0, kEast = 1, kNorth = 3, kRightStick = 8;
    struct Case {
        const char* name;
        std::vector<int> held;        // pad buttons down before the take
        std::function<void()> take;
        uint32_t pads_after_take;     // player 1's word then
        int let_go;                   // the button let go and pressed again
        uint32_t pads_pressed_again;
    };
    const Case cases[] = {
        {"an overlay closes on B", {kSouth}, [] { overlay_thaw_guest(); }, 0, kSouth, kPadB},
        {"an overlay closes on Select and Start", {kBack, kStart}, [] { overlay_thaw_guest(); }, 0, kStart,
         kPadStart},
        {"a host command's chord takes Back (Select)", {kBack},
         [] {
             config_bind_pad_button(kNorth, 1u << kBack | 1u << kNorth, kCmdDisplayPerf);
             input_pad_button(0, kNorth, true);
         },
         0, kBack, kPadSelect},
        {"the rewind gesture takes Select and R3, not A", {kBack, kRightStick, kEast},
         [] { input_take_player1_buttons(kPadSelect, 1u << kRightStick); }, kPadA, kBack, kPadA | kPadSelect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (int b : c.held) input_pad_button(0, b, true);
        c.take();
        EXPECT_EQ(input_players_1_and_2(), c.pads_after_take);
        input_pad_button(0, c.let_go, false);
        EXPECT_EQ(input_players_1_and_2(), c.pads_after_take);
        input_pad_button(0, c.let_go, true);
        EXPECT_EQ(input_players_1_and_2(), c.pads_pressed_again);
    }
    osd_reset();  // DisplayPerf's toast

    SetUp();
    input_pad_axis(0, 0, 20000);  // Right
    overlay_thaw_guest();
    EXPECT_EQ(input_players_1_and_2(), 0u);
    input_pad_axis(0, 1, 20000);  // Right and Down: Down is new
    EXPECT_EQ(input_players_1_and_2(), kPadDown);
    input_pad_axis(0, 0, 0);
    input_pad_axis(0, 1, 0);
    EXPECT_EQ(input_players_1_and_2(), 0u);
    input_pad_axis(0, 0, 20000);
    EXPECT_EQ(input_players_1_and_2(), kPadRight);

    SetUp();
    config_bind_pad_button(kNorth, 0, kCmdTurbo);
    input_pad_button(0, kNorth, true);
    overlay_thaw_guest();
    EXPECT_TRUE(g_turbo);
    input_pad_button(0, kNorth, false);
    EXPECT_FALSE(g_turbo);
}

TEST(InputCommands, PlayersAndBits) {
    // Players 1 and 2 before the state slots, 3 to 8 after the host commands.
    const struct {
        uint16_t command;
        int32_t player;
    } players[] = {{0, -1}, {1, 0},   {12, 0},  {13, 1},  {24, 1},  {25, -1}, {80, -1},
                   {81, 2}, {92, 2},  {93, 3},  {141, 7}, {152, 7}, {153, -1}, {kCmdCount, -1}};
    for (const auto& c : players) EXPECT_EQ(input_command_player(c.command), c.player) << c.command;
    g_key_command_word = 0;
    input_dispatch_command(kCmdControls + 7, true);  // player 1 B
    input_dispatch_command(kCmdControlsP2 + 0, true);  // player 2 Up
    EXPECT_EQ(g_key_command_word, 0x001u | 0x010u << 12);
    input_dispatch_command(kCmdControls + 7, false);
    EXPECT_EQ(g_key_command_word, 0x010u << 12);
    input_dispatch_command(kCmdControlsP3 + 11, true);  // player 3 R
    EXPECT_EQ(g_key_words_p3[0], 0x800);
}

TEST(InputCommands, TheTitlesPlayersCountFromTwoToEight) {
    const struct {
        int32_t title_players;
        int count;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {5, 5}, {8, 8}, {12, 8}};
    TitleDescriptor title{};
    g_title_descriptor = &title;
    for (const auto& c : cases) {
        title.max_players = c.title_players;
        EXPECT_EQ(input_player_count(), c.count) << c.title_players;
    }
    g_title_descriptor = nullptr;
    EXPECT_EQ(input_player_count(), 2);
}

TEST(InputCommands, ToggleVSyncAndRunAhead) {
    const HostConfig saved = g_config;
    g_config.vsync = 2;
    input_dispatch_command(kCmdToggleVSync, true);
    EXPECT_EQ(g_config.vsync, 0);
    input_dispatch_command(kCmdToggleVSync, true);
    EXPECT_EQ(g_config.vsync, 1);
    // Run-ahead cycles off, 1, 2, 4 frames and off again; a value no press
    // gives (an old file's 3 or 6) goes on to the next step of the cycle.
    g_config.run_ahead = 0;
    for (int expected : {1, 2, 4, 0, 1}) {
        input_dispatch_command(kCmdToggleRunAhead, true);
        EXPECT_EQ(g_config.run_ahead, expected);
    }
    for (auto [from, to] : {std::pair{3, 4}, std::pair{6, 0}, std::pair{-2, 1}}) {
        g_config.run_ahead = from;
        input_dispatch_command(kCmdToggleRunAhead, true);
        EXPECT_EQ(g_config.run_ahead, to) << from;
    }
    g_config = saved;
    osd_reset();  // each press raised a toast
}

TEST(InputGestures, ParsingAndFallbacks) {
    struct Case {
        const char* text;
        uint32_t pad_mask, clicks;
        bool valid;
    };
    const Case cases[] = {
        {"Select+R3", 0x004, 1u << 8, true},
        {"start + l + r", 0x008 | 0x400 | 0x800, 0, true},
        {"Select", 0x004, 1u << 8, true},     // one button: the default
        {"Select R3", 0x004, 1u << 8, true},  // a blank is not a plus: one button
        {"Select+Banana", 0x004, 1u << 8, true},
        {"none", 0, 0, false},
    };
    for (const Case& c : cases) {
        PadGesture g;
        input_parse_gesture(&g, c.text, "Select+R3", "rewind", "RewindGesture");
        EXPECT_EQ(g.pad_mask, c.pad_mask) << c.text;
        EXPECT_EQ(g.stick_click_mask, c.clicks) << c.text;
        EXPECT_EQ(g.valid != 0, c.valid) << c.text;
    }
}

TEST(InputGestures, FiresOncePerHold) {
    PadGesture g;
    input_parse_gesture(&g, "Select+L3", "Select+L3", "launcher", "LauncherGesture");
    bool latch = false;
    int fired = 0;
    for (int frame = 0; frame < 30; frame++) fired += input_gesture_fires(&g, &latch, 0x004, 1u << 7);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(input_gesture_fires(&g, &latch, 0x004, 0));
    EXPECT_TRUE(input_gesture_fires(&g, &latch, 0x004, 1u << 7));
}

}  // namespace
