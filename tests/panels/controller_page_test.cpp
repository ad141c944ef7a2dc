// The controller tab: its layout, the input-source list with pads taken by
// other seats, the netplay seat, the pad picture, and the pages drawing.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>

#include "launcher/panels/launcher_panels.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/state/launcher_state.h"
#include "runtime/common/text.h"
#include "tests/panels/headless_imgui.h"
#include "tests/support/cwd_guard.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds launcher contexts, pad lists and a scripted netplay session by hand, then checks what the
// controller tab's functions return and how far its pages move the ImGui cursor. Each context
// holds one case's settings, while the pad list and the selected tab are process-wide and are
// cleared by the fixture after each test. Pads are listed and given to seats before the source
// list is asked for, because the two are matched by device key. Tests that draw a page keep a
// HeadlessImGui alive; the others call the functions without one.
std::unique_ptr<LauncherContext> for_system(const char* id, int players = 4) {
    auto ctx = std::make_unique<LauncherContext>();
    // A null id leaves the context without a descriptor.
    ctx->descriptor = id ? platform_descriptor_find(id) : nullptr;
    ctx->host_max_players = players;
    ctx->player_cap = players;
    return ctx;
}

void set_pads(std::initializer_list<LauncherPadInfo> pads) {
    // Setting the count back to 0 first makes each call replace the list instead of adding to it.
    g_launcher_pad_count = 0;
    for (const LauncherPadInfo& p : pads) g_launcher_pad_list[g_launcher_pad_count++] = p;
}

// Source 2 is a gamepad. The key has to equal the device_key of a listed pad for that pad to count
// as held by this player; a key that is not listed stands for an unplugged pad.
void use_pad(LauncherContext* ctx, int player, const char* key) {
    ctx->settings.input_source[player] = 2;
    text_copy(ctx->pad_device_id[player], sizeof ctx->pad_device_id[player], key);
}

class ControllerPage : public ::testing::Test {
  protected:
    // The pages read and write their key files in the working folder.
    TempDir dir;
    // It takes its path from dir, so it must be declared after it. Members are destroyed in
    // reverse order, so cwd also goes before the folder does.
    CwdGuard cwd{dir.path};
    void TearDown() override {
        g_launcher_pad_count = 0;
        g_launcher_player_tab = 0;
    }
};

// The two halves sit side by side once the width reaches the gap plus 600, and each card then
// takes (width - gap) / 2: 900 gives 440 and 620 gives exactly 300. At 500 the card takes the full
// width and the pak row goes below. Without a pak the row is dropped, but the card keeps its half
// width.
TEST_F(ControllerPage, LayoutPutsThePakRowBesideOrBelow) {
    const struct {
        const char* name;
        float width;
        int pak_override;
        bool pak_row, beside;
        float card;
    } cases[] = {
        {"wide, transfer pak", 900, 1, true, true, 440},
        {"narrow, transfer pak", 500, 1, true, false, 500},
        {"exactly gap + 600", 620, 1, true, true, 300},
        {"no pak", 900, -1, false, true, 440},
    };
    for (const auto& c : cases) {
        auto ctx = for_system("n64");
        ctx->pak_override[0] = c.pak_override;
        LauncherControllerLayout layout = launcher_controller_layout(ctx.get(), 0, c.width, 20.0f);
        EXPECT_EQ(layout.pak_row, c.pak_row) << c.name;
        EXPECT_EQ(layout.pak_beside, c.beside) << c.name;
        EXPECT_FLOAT_EQ(layout.card_width, c.card) << c.name;
    }
    // A seat past the active players gets the whole width and no pak row.
    auto ctx = for_system("n64", 8);
    // The pak is requested for this seat too, so the missing row is due to the seat number and not
    // to the setting.
    ctx->pak_override[5] = 1;
    LauncherControllerLayout layout = launcher_controller_layout(ctx.get(), 5, 900, 20.0f);
    EXPECT_FALSE(layout.pak_row);
    EXPECT_FLOAT_EQ(layout.card_width, 900);
}

TEST_F(ControllerPage, PadTakenByAnotherSeatIsDisabled) {
    set_pads({{7, "Gamepad", "guid-a", 0, 0.0f}, {9, "Arcade Stick", "guid-b", 0, 0.0f}, {11, "No key", "", 0, 0.0f}});
    auto ctx = for_system("snes", 2);
    // Player indices count from 0, so this gives the stick to the second seat.
    use_pad(ctx.get(), 1, "guid-b");
    LauncherSourceEntry e[kLauncherSourceEntriesMax];

    ASSERT_EQ(launcher_source_entries(ctx.get(), 0, e, kLauncherSourceEntriesMax), 2);  // empty key not offered
    // A pad whose name is just "Gamepad" is listed as "Controller"; other names are kept.
    EXPECT_STREQ(e[0].label, "Controller");
    EXPECT_EQ(e[0].pad_id, 7);
    EXPECT_FALSE(e[0].disabled);
    EXPECT_STREQ(e[1].label, "Arcade Stick");
    // A pad held by another seat stays in the list but cannot be picked. Marked means it is this
    // seat's own choice, which is why the same entry turns enabled and marked when seat 1 asks
    // below.
    EXPECT_TRUE(e[1].disabled);
    EXPECT_FALSE(e[1].marked);

    ASSERT_EQ(launcher_source_entries(ctx.get(), 1, e, kLauncherSourceEntriesMax), 2);
    EXPECT_FALSE(e[1].disabled);
    EXPECT_TRUE(e[1].marked);

    // A seat beyond the player seats does not hold a pad.
    auto one_seat = for_system("snes", 1);
    use_pad(one_seat.get(), 1, "guid-b");
    ASSERT_EQ(launcher_source_entries(one_seat.get(), 0, e, kLauncherSourceEntriesMax), 2);
    EXPECT_FALSE(e[1].disabled);
}

TEST_F(ControllerPage, PsxKeepsAnUnpluggedPadAndListsNoDuplicates) {
    set_pads({{3, "Pad", "guid-a", 0, 0.0f}});
    auto ctx = for_system("psx", 2);
    use_pad(ctx.get(), 0, "guid-gone");
    text_copy(ctx->device_name[0], sizeof ctx->device_name[0], "Old Pad");
    // While the pad is unplugged, its entry takes the label and id from the context, hence the id
    // 5 expected below.
    ctx->pad_index[0] = 5;
    LauncherSourceEntry e[kLauncherSourceEntriesMax];
    ASSERT_EQ(launcher_source_entries(ctx.get(), 0, e, kLauncherSourceEntriesMax), 2);
    // The player's own pad comes first, even though it is missing from the live list; the
    // connected pad follows it.
    EXPECT_STREQ(e[0].device_key, "guid-gone");
    EXPECT_FALSE(e[0].connected);
    EXPECT_EQ(e[0].pad_id, 5);
    EXPECT_TRUE(e[0].marked);
    EXPECT_TRUE(e[1].connected);

    // Plugged back in: one entry, connected, with the live id.
    set_pads({{3, "Pad", "guid-a", 0, 0.0f}, {8, "Old Pad", "guid-gone", 0, 0.0f}});
    // The saved pad and its live counterpart share a key and are merged, giving 2 entries and not
    // 3. The entry keeps its first place and takes the live id 8 over the stored 5.
    ASSERT_EQ(launcher_source_entries(ctx.get(), 0, e, kLauncherSourceEntriesMax), 2);
    EXPECT_TRUE(e[0].connected);
    EXPECT_EQ(e[0].pad_id, 8);
}

TEST_F(ControllerPage, SourceListStopsAtItsCapacity) {
    g_launcher_pad_count = kLauncherPadListMax;
    for (int i = 0; i < kLauncherPadListMax; i++) {
        g_launcher_pad_list[i] = LauncherPadInfo{i + 1, "Pad", "", 0, 0.0f};
        // Each pad gets its own key ("k0", "k1" and so on), because pads with an empty key are
        // left out and the list would never reach its limit.
        snprintf(g_launcher_pad_list[i].device_key, sizeof g_launcher_pad_list[i].device_key, "k%d", i);
    }
    auto ctx = for_system("snes");
    LauncherSourceEntry e[4];
    EXPECT_EQ(launcher_source_entries(ctx.get(), 0, e, 4), 4);
    // A null array gives 0 entries, whatever capacity is passed with it.
    EXPECT_EQ(launcher_source_entries(ctx.get(), 0, nullptr, 4), 0);
}

// A scripted session: which calls it answers and what it answers.
struct FakeSession {
    // This is the return value of the seat call, separate from the valid flag inside seat, so a
    // test can have the call succeed and still report an unusable seat.
    bool seat_ok = false;
    LauncherNetplaySeat seat = {};
    const char* local = "";
    LauncherNetplayMember members[3] = {};
    int member_total = 0;
    int refreshes = 0;
};

// The callbacks are plain function pointers and cannot capture anything, so they reach the script
// through the handle. The FakeSession must therefore outlive the session, and changes made to it
// show up on the next call. Without members, both member callbacks stay null.
LauncherNetplaySession session_of(FakeSession* f, bool with_members) {
    LauncherNetplaySession s = {};
    s.handle = f;
    s.local_name = [](void* h) { return static_cast<const char*>(static_cast<FakeSession*>(h)->local); };
    s.refresh_members = [](void* h) { static_cast<FakeSession*>(h)->refreshes++; };
    if (with_members) {
        s.member_count = [](void* h) { return static_cast<FakeSession*>(h)->member_total; };
        s.member_get = [](void* h, int i, LauncherNetplayMember* out) {
            *out = static_cast<FakeSession*>(h)->members[i];
            return true;
        };
    }
    s.local_seat_get = [](void* h, LauncherNetplaySeat* out) {
        *out = static_cast<FakeSession*>(h)->seat;
        return static_cast<FakeSession*>(h)->seat_ok;
    };
    return s;
}

// The seat is looked up in steps: first the one the session reports, if valid, then the seat of
// the member with the local player's name, and 0 if neither gives an answer.
TEST_F(ControllerPage, NetplaySeat) {
    auto ctx = for_system("snes");
    EXPECT_EQ(launcher_netplay_seat(ctx.get()), 0);  // no session

    FakeSession f;
    f.members[0] = {0, "ann"};
    f.members[1] = {2, "bob"};
    f.members[2] = {-1, "cy"};
    f.member_total = 3;
    LauncherNetplaySession s = session_of(&f, true);
    ctx->netplay_session = &s;

    f.seat_ok = true;
    // The first value is the valid flag and the second the seat. Seat 3 belongs to no member in
    // the list, so the result can only come from the session's own report.
    f.seat = {1, 3, {}};
    EXPECT_EQ(launcher_netplay_seat(ctx.get()), 3);
    f.seat = {0, 3, {}};  // not valid: falls back to the name
    f.local = "bob";
    EXPECT_EQ(launcher_netplay_seat(ctx.get()), 2);
    text_copy(ctx->netplay_name, sizeof ctx->netplay_name, "cy");  // negative seat: its position
    EXPECT_EQ(launcher_netplay_seat(ctx.get()), 2);
    // The member list is not refreshed as long as a seat is found.
    EXPECT_EQ(f.refreshes, 0);

    // The session's local name is still "bob", who has seat 2, so a result of 0 shows that a name
    // set in the context takes precedence over it. The failed search asks for one refresh.
    text_copy(ctx->netplay_name, sizeof ctx->netplay_name, "nobody");
    EXPECT_EQ(launcher_netplay_seat(ctx.get()), 0);
    EXPECT_EQ(f.refreshes, 1);

    // A session without member callbacks must not be searched, yet it still gets its refresh
    // request and seat 0.
    LauncherNetplaySession no_members = session_of(&f, false);
    ctx->netplay_session = &no_members;
    EXPECT_EQ(launcher_netplay_seat(ctx.get()), 0);
    EXPECT_EQ(f.refreshes, 2);
}

TEST_F(ControllerPage, PadPicture) {
    auto psx = for_system("psx");
    psx->settings.input_source[0] = 1;  // keyboard, no variants: digital
    // The pictures are compared by address, so no texture has to be loaded.
    EXPECT_EQ(launcher_player_pad_picture(psx.get(), 0), &g_launcher_pad_digital_texture);
    psx->settings.input_source[0] = 2;
    // For a gamepad on "psx" the pad mode picks the picture: 1 is analog, 2 digital.
    psx->pad_mode[0] = 1;
    EXPECT_EQ(launcher_player_pad_picture(psx.get(), 0), &g_launcher_pad_analog_texture);
    psx->pad_mode[0] = 2;
    EXPECT_EQ(launcher_player_pad_picture(psx.get(), 0), &g_launcher_pad_digital_texture);
    auto snes = for_system("snes");
    snes->settings.input_source[0] = 1;
    EXPECT_EQ(launcher_player_pad_picture(snes.get(), 0), &g_launcher_pad_texture);
    EXPECT_EQ(launcher_player_pad_picture(nullptr, 0), &g_launcher_pad_texture);
}

// Returns how far the page moved the cursor down, which is 0 for a page that adds nothing to the
// layout. It draws two frames and keeps the second measurement, so the page has been laid out once
// before it counts.
float cursor_after(HeadlessImGui& gui, LauncherContext* ctx, void (*page)(LauncherContext*, const LauncherStyle*)) {
    LauncherStyle style = {};
    style.item_spacing = 8.0f;
    style.column_gap = 20.0f;
    float y = 0.0f;
    for (int frame = 0; frame < 2; frame++) {
        gui.begin_frame(900.0f, 700.0f);
        const float top = ImGui::GetCursorPosY();
        page(ctx, &style);
        y = ImGui::GetCursorPosY() - top;
        gui.end_frame();
    }
    return y;
}

TEST_F(ControllerPage, PagesDrawForEverySystem) {
    HeadlessImGui gui;
    set_pads({{1, "Pad One", "guid-1", 1, 0.5f}, {2, "Gamepad", "guid-2", 0, 0.0f}});
    // The round at -1 runs without a descriptor, so both pages must also cope with an unknown
    // system. The offers are switched on together to draw as many sections as possible.
    for (int i = -1; i < kPlatformDescriptorCount; i++) {
        SCOPED_TRACE(i < 0 ? "none" : g_platform_descriptors[i].id);
        auto ctx = std::make_unique<LauncherContext>();
        ctx->descriptor = i < 0 ? nullptr : &g_platform_descriptors[i];
        ctx->host_max_players = ctx->player_cap = 4;
        ctx->pad_mode_offer = ctx->pad_mode_select = ctx->mouse_offer = ctx->netplay_offer = 1;
        ctx->stylus_offer = 1;
        use_pad(ctx.get(), 1, "guid-2");
        ctx->pak_override[0] = 1;
        // Both tabs are drawn because the second player holds a pad and the first does not.
        for (int tab = 0; tab < 2; tab++) {
            g_launcher_player_tab = tab;
            EXPECT_GT(cursor_after(gui, ctx.get(), launcher_page_controller), 50.0f);
        }
        EXPECT_GT(cursor_after(gui, ctx.get(), launcher_page_input), 0.0f);
    }
}

TEST_F(ControllerPage, PakOfferLeavesTheTabEmptyAndAStrayTabResets) {
    HeadlessImGui gui;
    auto ctx = for_system("n64");
    ctx->pak_offer = 1;
    g_launcher_player_tab = 2;
    EXPECT_FLOAT_EQ(cursor_after(gui, ctx.get(), launcher_page_controller), 0.0f);
    // Tab 2 is in range for four players, and drawing nothing must not change the selection.
    EXPECT_EQ(g_launcher_player_tab, 2);
    ctx->pak_offer = 0;
    ctx->host_max_players = 2;
    g_launcher_player_tab = 5;
    // Only the side effect matters here: tab 5 is past the two players left, so drawing the page
    // moves the selection back to 0.
    cursor_after(gui, ctx.get(), launcher_page_controller);
    EXPECT_EQ(g_launcher_player_tab, 0);
}

}  // namespace
