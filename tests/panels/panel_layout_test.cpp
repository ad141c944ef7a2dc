// Which panels show, and how the save and pak panels lay out their cards.
#include <gtest/gtest.h>

#include <memory>

#include "launcher/panels/launcher_panels.h"
#include "launcher/panels/state/launcher_state.h"

namespace {

// Checks the decisions made before anything is drawn: which panels show, how cards and pak rows
// share the width, and which panels grow. Each test starts from a bare context holding only a
// descriptor, then switches on single offers and asks again, so the order of the assignments
// matters. The layout functions take the context, a width and a gap, and need no ImGui frame.
// Panel growth also depends on a global flag, which the test has to put back.
std::unique_ptr<LauncherContext> layout_context(const char* id) {
    auto ctx = std::make_unique<LauncherContext>();
    ctx->descriptor = id ? platform_descriptor_find(id) : nullptr;
    return ctx;
}

// One layout request and its expected answer. The first three fields are input, the last three are
// compared with the returned layout.
struct CardCase {
    // Only labels a failure; the descriptor is chosen separately in the case table.
    const char* system;
    bool quick_mods;
    float width;
    // Counts the quick mods card as well: two memory cards plus mods make 3.
    int cards;
    float card_width;
    int columns;
};

TEST(PanelLayout, MemoryCards) {
    // A changed copy of a real descriptor, so the shared table stays as it is. It is static
    // because the case table and the context only point to it.
    static const PlatformDescriptor zero_slots = [] {
        PlatformDescriptor d = *platform_descriptor_find("psx");
        // Zero slots still lay out two cards, and three slots are held to two; only a count of one
        // gives a single card.
        d.save_slots = 0;
        return d;
    }();
    static const PlatformDescriptor three_slots = [] {
        PlatformDescriptor d = *platform_descriptor_find("psx");
        d.save_slots = 3;
        return d;
    }();
    static const PlatformDescriptor one_slot = [] {
        PlatformDescriptor d = *platform_descriptor_find("psx");
        d.save_slots = 1;
        return d;
    }();
    const struct {
        const PlatformDescriptor* d;
        CardCase k;
    } cases[] = {
        {&zero_slots, {"0 slots", false, 700, 2, 300, 2}},
        {&three_slots, {"3 slots", false, 700, 2, 300, 2}},
        {&one_slot, {"one card, narrow", false, 250, 1, 250, 1}},
        {&one_slot, {"one card, collapsed", false, 0, 1, 1, 1}},
        {&one_slot, {"one card and mods, narrow", true, 250, 2, 250, 1}},
        {platform_descriptor_find("psx"), {"two cards wrap", false, 500, 2, 300, 1}},
        {platform_descriptor_find("psx"), {"with mods in a row", true, 940, 3, 300, 3}},
        {platform_descriptor_find("psx"), {"with mods, two per row", true, 700, 3, 300, 2}},
    };
    for (const auto& c : cases) {
        auto ctx = std::make_unique<LauncherContext>();
        ctx->descriptor = c.d;
        ctx->quick_mods_offer = c.k.quick_mods;
        // With a gap of 10, three 300-wide cards need 920, so 940 holds a row of three. At 700
        // only two fit, needing 610, and at 500 one. A panel narrower than 300 shrinks the card to
        // its own width, but never below 1.
        LauncherCardLayout layout = launcher_save_card_layout(ctx.get(), c.k.width, 10.0f);
        EXPECT_EQ(layout.cards, c.k.cards) << c.k.system;
        EXPECT_FLOAT_EQ(layout.card_width, c.k.card_width) << c.k.system;
        EXPECT_EQ(layout.columns, c.k.columns) << c.k.system;
    }
    EXPECT_EQ(launcher_save_card_layout(layout_context("snes").get(), 900, 10).cards, 0) << "no memory cards";
}

TEST(PanelLayout, PakRowsShowAtMostFourPlayers) {
    auto ctx = layout_context("n64");
    ctx->host_max_players = 8;
    ctx->player_cap = 8;
    ctx->pak_offer = 1;
    EXPECT_FALSE(launcher_panel_tpak_visible(ctx.get())) << "no pak chosen";
    // Eight players are allowed and each of these slots gets a pak, yet the layout below stops at
    // four rows.
    for (int p = 0; p < kLauncherPlayers; p++) ctx->pak_override[p] = 1;
    EXPECT_TRUE(launcher_panel_tpak_visible(ctx.get()));
    LauncherPakLayout layout = launcher_pak_layout(ctx.get(), 1000, 20);
    EXPECT_EQ(layout.rows, 4);
    EXPECT_EQ(layout.players[3], 3);
    EXPECT_EQ(layout.columns, 3);
    // Two gaps of 20 leave 960 of the 1000, so each of the three columns is 320 wide.
    EXPECT_FLOAT_EQ(layout.row_width, (1000 - 2 * 20) / 3.0f);

    // Players 0 and 2 drop out and the remaining rows close up, so a row's position is not its
    // player number: row 0 is player 1 and row 1 is player 3.
    ctx->pak_override[0] = -1;
    ctx->pak_override[2] = -1;
    layout = launcher_pak_layout(ctx.get(), 200, 20);
    EXPECT_EQ(layout.rows, 2);
    EXPECT_EQ(layout.players[0], 1);
    EXPECT_EQ(layout.players[1], 3);
    EXPECT_EQ(layout.columns, 1);
    EXPECT_FLOAT_EQ(layout.row_width, 200);
    EXPECT_FLOAT_EQ(launcher_pak_layout(ctx.get(), -5, 20).row_width, 1) << "collapsed panel";

    // Players 1 and 3 still have a pak chosen, but without the offer the panel is hidden.
    ctx->pak_offer = 0;
    EXPECT_FALSE(launcher_panel_tpak_visible(ctx.get()));
}

TEST(PanelLayout, Visibility) {
    auto none = layout_context(nullptr);
    none->battery_import_offer = 1;
    EXPECT_FALSE(launcher_panel_save_visible(none.get())) << "no descriptor";

    auto psx = layout_context("psx");
    EXPECT_TRUE(launcher_panel_save_visible(psx.get())) << "memory cards";
    // This save kind shows the panel only with a battery import offer, whereas memory cards above
    // need none.
    auto snes = layout_context("snes");
    EXPECT_FALSE(launcher_panel_save_visible(snes.get()));
    snes->battery_import_offer = 1;
    EXPECT_TRUE(launcher_panel_save_visible(snes.get()));
    auto nds = layout_context("nds");
    nds->battery_import_offer = 1;
    EXPECT_FALSE(launcher_panel_save_visible(nds.get())) << "no save kind";

    EXPECT_FALSE(launcher_panel_identity_visible(nds.get()));
    nds->identity_offer = 1;
    EXPECT_TRUE(launcher_panel_identity_visible(nds.get()));
    EXPECT_FALSE(launcher_panel_input_visible(nds.get()));
    nds->stylus_offer = 1;
    EXPECT_TRUE(launcher_panel_input_visible(nds.get()));

    // No stylus is offered here; the player count alone brings up the input panel.
    psx->host_max_players = 4;
    EXPECT_TRUE(launcher_panel_input_visible(psx.get())) << "multitap row";

    auto gba = layout_context("gba");
    EXPECT_FALSE(launcher_panel_solar_visible(gba.get()));
    gba->solar_offer = 1;
    EXPECT_TRUE(launcher_panel_solar_visible(gba.get()));
    EXPECT_FALSE(launcher_panel_system_visible(gba.get()));
    gba->bios_offer = 1;
    EXPECT_TRUE(launcher_panel_system_visible(gba.get()));
    gba->bios_state.builtin = 1;
    EXPECT_FALSE(launcher_panel_system_visible(gba.get())) << "a built-in BIOS needs no page";

    for (const LauncherPanel* row = g_launcher_panels; row->panel_id; row++) {
        // The visibility test of a row may be null, so it is checked before the call. Where there
        // is one, it has to accept a null context.
        if (row->visible) {
            EXPECT_FALSE(row->visible(nullptr)) << row->panel_id;
        }
    }
}

TEST(PanelLayout, VideoAndAudioGrowth) {
    auto ctx = layout_context("snes");
    EXPECT_FALSE(launcher_video_panel_grows(ctx.get()));
    EXPECT_FALSE(launcher_audio_panel_grows(ctx.get()));
    // This flag is global: it must be set back before the next checks, which show what grows a
    // panel while the flag is on, and before other tests read it.
    g_launcher_fixed_panels = false;
    EXPECT_TRUE(launcher_video_panel_grows(ctx.get()));
    EXPECT_TRUE(launcher_audio_panel_grows(ctx.get()));
    g_launcher_fixed_panels = true;
    ctx->aspect_mask = 2;
    EXPECT_TRUE(launcher_video_panel_grows(ctx.get()));
    // Cleared so that the shader offer alone has to make the panel grow.
    ctx->aspect_mask = 0;
    ctx->shader_offer = 1;
    EXPECT_TRUE(launcher_video_panel_grows(ctx.get()));
    const char* const devices[] = {"Speakers"};
    ctx->audio_devices = devices;
    EXPECT_FALSE(launcher_audio_panel_grows(ctx.get())) << "a list with count 0 is not given";
    ctx->audio_device_count = 1;
    EXPECT_TRUE(launcher_audio_panel_grows(ctx.get()));
}

}  // namespace
