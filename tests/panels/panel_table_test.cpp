// The panel table and the eleven descriptors agree with each other: every
// listed panel exists in the tab that lists it, grids cover the buttons,
// and the per-system rows hold what the pages rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/launcher_panels.h"

namespace {

// Cross-checks the static tables behind the panels: the panel rows, the system descriptors and the
// pak kinds. Descriptors name panels by id, in lists that end with a null pointer; these are
// turned into strings here and looked up in the panel table. Some tests check rules that hold for
// each descriptor, others pin exact values by position. Adding, removing or reordering a row
// therefore means changing the expected lists too. Draw functions are only checked for being
// present or null, never called.
std::vector<std::string> panel_list(const char* const* list) {
    std::vector<std::string> out;
    for (; list && *list; list++) out.push_back(*list);
    return out;
}

TEST(PanelTable, RowsInOrderWithTerminator) {
    // The order is part of the check, since each id is compared with the row at the same index.
    const char* const ids[kLauncherPanelCount] = {"game",  "controller", "identity", "save",  "tpak",    "video",
                                                  "audio", "input",      "system",   "solar", "hotkeys", "controller_config"};
    for (int i = 0; i < kLauncherPanelCount; i++) {
        ASSERT_NE(g_launcher_panels[i].panel_id, nullptr);
        EXPECT_STREQ(g_launcher_panels[i].panel_id, ids[i]);
        EXPECT_NE(g_launcher_panels[i].draw, nullptr) << ids[i];
        EXPECT_GE(g_launcher_panels[i].column, 0);
        EXPECT_LE(g_launcher_panels[i].column, 2);
        // Compares addresses: the lookup has to return the table's own row, not an equal one
        // elsewhere.
        EXPECT_EQ(launcher_panel_find(ids[i]), &g_launcher_panels[i]);
    }
    // The count leaves out the closing row. Loops that walk the table stop at this null id, so it
    // must stay last.
    EXPECT_EQ(g_launcher_panels[kLauncherPanelCount].panel_id, nullptr);
    EXPECT_EQ(launcher_panel_find("nope"), nullptr);
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
}

TEST(PanelTable, EveryDescriptorListNamesOnlyPanelsOfItsOwnTab) {
    for (const PlatformDescriptor& d : g_platform_descriptors) {
        SCOPED_TRACE(d.id);
        const char* const* tabs[3] = {d.panels_tab0, d.panels_tab1, d.panels_tab2};
        // Shared by the three tabs of one system, so a panel listed in two different tabs is
        // caught as well as one listed twice in the same tab.
        std::set<std::string> seen;
        for (int tab = 0; tab < 3; tab++) {
            std::vector<std::string> ids = panel_list(tabs[tab]);
            EXPECT_FALSE(ids.empty()) << "tab " << tab;
            for (const std::string& id : ids) {
                const LauncherPanel* row = launcher_panel_find(id.c_str());
                // Stops the test on an unknown id, because the row is read on the next line.
                ASSERT_NE(row, nullptr) << id;
                EXPECT_EQ(row->tab, tab) << id;
                EXPECT_TRUE(seen.insert(id).second) << id << " listed twice";
            }
        }
        // Every system has the game, controller, display, sound and
        // controller-configuration panels.
        for (const char* id : {"game", "controller", "video", "audio", "controller_config"}) {
            EXPECT_TRUE(seen.count(id)) << id;
        }
    }
}

TEST(PanelTable, DescriptorInvariants) {
    for (const PlatformDescriptor& d : g_platform_descriptors) {
        SCOPED_TRACE(d.id);
        // Finding the entry by its own id must lead back to this very entry, so two systems cannot
        // share an id.
        EXPECT_EQ(platform_descriptor_find(d.id), &d);
        if (d.alt_id) {
            EXPECT_STREQ(d.alt_id, d.id);
        }
        EXPECT_TRUE(strcmp(d.media_word, "ROM") == 0 || strcmp(d.media_word, "Disc") == 0);
        ASSERT_NE(d.buttons, nullptr);
        EXPECT_GE(d.button_count, 1);
        EXPECT_LE(d.button_count, 24);
        for (int i = 0; i < d.button_count; i++) {
            // A button's index equals its place in the array, so an index can be used directly to
            // reach its label.
            EXPECT_EQ(d.buttons[i].index, i);
            EXPECT_NE(d.buttons[i].label, nullptr);
        }
        if (d.binding_grid_order) {
            // The grid has to be filled exactly, with no empty cell and no button left over.
            EXPECT_EQ(d.binding_grid_columns * d.binding_grid_rows, d.button_count);
            // A set drops duplicates. If it still holds button_count numbers, with 0 the smallest
            // and button_count - 1 the largest, each button appears exactly once. For 12 buttons
            // that means 12 different numbers from 0 to 11.
            std::set<int> order(d.binding_grid_order, d.binding_grid_order + d.button_count);
            EXPECT_EQ(static_cast<int>(order.size()), d.button_count);
            EXPECT_EQ(*order.begin(), 0);
            EXPECT_EQ(*order.rbegin(), d.button_count - 1);
        }
        for (int i = 0; i < d.variant_count; i++) EXPECT_LE(d.variants[i].variant_buttons, d.button_count);
        EXPECT_TRUE(d.save_kind >= 0 && d.save_kind <= 2);
        // A pattern list and its count are given together or not at all, and the dialog label
        // below follows the same rule.
        EXPECT_EQ(d.file_patterns == nullptr, d.file_pattern_count == 0);
        for (int i = 0; i < d.file_pattern_count; i++) EXPECT_EQ(std::string(d.file_patterns[i]).rfind("*.", 0), 0u);
        EXPECT_EQ(d.file_dialog_label == nullptr, d.file_pattern_count == 0);
        // Only the low 18 bits, 0 to 17, may be set; the psx mask 0x2C391 reaches the highest of
        // them.
        EXPECT_EQ(d.hotkey_mask & ~0x3FFFF, 0);
        for (int w : d.system_flags) EXPECT_TRUE(w == 0 || w == 1);
        // Both hooks must be null in each entry of the static table.
        EXPECT_EQ(d.hotkey_slot_test, nullptr);
        EXPECT_EQ(d.disc_check_hook, nullptr);
    }
}

// The expected values for one system, in the order of the descriptor table.
struct SystemRow {
    const char* id;
    int buttons;
    int max_players;
    int save_kind;
    int hotkey_mask;
    // This and the next two flags are compared with "equals 1", so a descriptor value other than 1
    // counts as false.
    bool disc;
    bool all_slots;
    bool fixed_rate;
    int screen_models;
};

TEST(PanelTable, PerSystemValues) {
    const SystemRow rows[] = {
        {"snes", 12, 2, 1, 0xC7FF, false, false, false, 0},  {"psx", 24, 8, 2, 0x2C391, true, false, true, 0},
        {"n64", 18, 4, 1, 0, false, true, false, 0},         {"nes", 8, 4, 1, 0, false, false, true, 0},
        {"gb", 8, 1, 1, 0, false, false, false, 7},          {"gbc", 8, 1, 1, 0, false, false, false, 7},
        {"gba", 10, 1, 1, 0x3F5, false, false, false, 5},    {"nds", 12, 1, 0, 0, false, false, true, 0},
        {"vb", 14, 4, 1, 0x7FF, false, false, false, 0},     {"smsgg", 12, 2, 0, 0x7FF, false, false, false, 0},
        {"genesis", 12, 4, 1, 0, false, false, false, 0},
    };
    // Guards the loop: with a row too few, it would read past the end of the expected values.
    ASSERT_EQ(static_cast<int>(sizeof(rows) / sizeof(rows[0])), kPlatformDescriptorCount);
    for (int i = 0; i < kPlatformDescriptorCount; i++) {
        const SystemRow& r = rows[i];
        const PlatformDescriptor& d = g_platform_descriptors[i];
        SCOPED_TRACE(r.id);
        EXPECT_STREQ(d.id, r.id);
        EXPECT_EQ(d.button_count, r.buttons);
        EXPECT_EQ(d.max_players, r.max_players);
        EXPECT_EQ(d.save_kind, r.save_kind);
        EXPECT_EQ(d.hotkey_mask, r.hotkey_mask);
        EXPECT_EQ(d.disc_media == 1, r.disc);
        EXPECT_EQ(d.all_player_slots == 1, r.all_slots);
        EXPECT_EQ(d.fixed_sample_rate == 1, r.fixed_rate);
        EXPECT_EQ(d.screen_model_count, r.screen_models);
    }
    const PlatformDescriptor* smsgg = platform_descriptor_find("smsgg");
    // The one system pinned here as having no file patterns, which also means a null dialog label.
    EXPECT_EQ(smsgg->file_pattern_count, 0);
    EXPECT_EQ(smsgg->file_dialog_label, nullptr);
    const PlatformDescriptor* genesis = platform_descriptor_find("genesis");
    // Both variants are read next, so the test stops here if the count is wrong.
    ASSERT_EQ(genesis->variant_count, 2);
    EXPECT_STREQ(genesis->variants[1].label, "6-Button");
    EXPECT_EQ(genesis->variants[0].variant_buttons, 8);
    const PlatformDescriptor* n64 = platform_descriptor_find("n64");
    // The grid order holds button indexes, so the label of the first cell is reached in two steps:
    // cell 0 to button index, then index to button.
    EXPECT_STREQ(n64->buttons[n64->binding_grid_order[0]].label, "D-Pad Up");
    EXPECT_STREQ(platform_descriptor_find("nes")->renderer_names[0], "Accelerated");
    // Ids are matched with regard to case, and an unknown or null id gives null.
    EXPECT_EQ(platform_descriptor_find("SNES"), nullptr);
    EXPECT_EQ(platform_descriptor_find(nullptr), nullptr);
}

TEST(PanelTable, PakKinds) {
    EXPECT_EQ(g_pak_kinds[0].kind, 0);
    EXPECT_STREQ(g_pak_kinds[0].label, "None");
    // This kind has no row to draw, so a caller has to check the pointer before using it.
    EXPECT_EQ(g_pak_kinds[0].row_draw, nullptr);
    EXPECT_EQ(g_pak_kinds[1].kind, 1);
    EXPECT_STREQ(g_pak_kinds[1].label, "Transfer Pak");
    EXPECT_NE(g_pak_kinds[1].row_draw, nullptr);
}

}  // namespace
