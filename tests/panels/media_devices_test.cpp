// Memory-card slots and Transfer Paks: block masks by what the host can
// tell, blank cards made in a temporary folder, pak kinds and inspections.
#include <gtest/gtest.h>

#include <string>

#include "launcher/panels/media/launcher_media.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/dump_files.h"
#include "tests/support/temp_dir.h"

namespace {

// Both fake callbacks below read their answers from here and record how they were called. The
// callbacks get no pointer back to the test, so the script has to live at namespace scope. It
// outlives a test, so a test that relies on it assigns a new InspectScript first.
struct InspectScript {
    bool answer = true;
    MemcardInspect card{};
    PakInfo pak{};
    std::string cart, save;
    // Kept apart from save because inspect_pak stores "" for a null save too. Only this flag tells
    // "no save given" from "an empty path given".
    bool save_given = false;
    int calls = 0;
};
InspectScript g_inspect;

// The result is written even when the answer is false. A test of a refused inspection can
// therefore show that the launcher drops what the host filled in, not merely that nothing arrived.
bool inspect_card(const char*, MemcardInspect* out) {
    g_inspect.calls++;
    *out = g_inspect.card;
    return g_inspect.answer;
}

// Like inspect_card it fills the result on a refusal as well. The cartridge goes straight into a
// std::string and so must not be null, while the save may be.
bool inspect_pak(const char* cart, const char* save, PakInfo* out) {
    g_inspect.calls++;
    g_inspect.cart = cart;
    g_inspect.save_given = save != nullptr;
    g_inspect.save = save ? save : "";
    *out = g_inspect.pak;
    return g_inspect.answer;
}

bool accept_slot_1(const LauncherContext*, int slot) { return slot == 1; }

// The rows fix an order of precedence. A valid inspection gives the stored mask, even when the
// card is also marked blank. Next, a blank card gives 0, and so does a host that can inspect but
// has not yet. Without a callback the stored mask counts only if the descriptor accepts the slot;
// otherwise slot 0 gives 37 and slot 1 gives 9.
TEST(MediaMemcards, BlocksComeFromTheInspectionElseAStandInMask) {
    PlatformDescriptor plain{}, accepting{};
    accepting.hotkey_slot_test = accept_slot_1;
    struct Case {
        const char* name;
        int slot;
        int valid, created_blank;
        bool callback;
        const PlatformDescriptor* descriptor;
        int expected;
    } cases[] = {
        {"inspected", 0, 1, 0, true, nullptr, 0x1234},
        {"inspected, no callback now", 1, 1, 1, false, nullptr, 0x1234},
        {"just created", 0, 0, 1, false, nullptr, 0},
        {"host inspects, nothing yet", 1, 0, 0, true, &accepting, 0},
        {"descriptor accepts", 1, 0, 0, false, &accepting, 0x1234},
        {"descriptor refuses slot 0", 0, 0, 0, false, &accepting, 37},
        {"stand-in slot 0", 0, 0, 0, false, &plain, 37},
        {"stand-in slot 1", 1, 0, 0, false, nullptr, 9},
        {"no slot 2", 2, 1, 0, true, nullptr, 0},
        {"no slot -1", -1, 1, 0, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        auto ctx = make_context();
        ctx->descriptor = c.descriptor;
        ctx->memcard_inspect = c.callback ? inspect_card : nullptr;
        // Every slot gets the same mask and flags. For slots 2 and -1 the row also says valid with
        // a callback, so their 0 can only come from the range check.
        for (LauncherMemcardInfo& info : ctx->memcard_info) {
            info.block_mask = 0x1234;
            info.info_valid = c.valid;
            info.created_blank = c.created_blank;
        }
        EXPECT_EQ(launcher_memcard_blocks(ctx.get(), c.slot), c.expected) << c.name;
    }
    EXPECT_EQ(launcher_memcard_blocks(nullptr, 0), 0);
}

// Setting a path clears the blank mark and inspects the card at once; the mask is then built from
// the 15 block bytes the inspection reported.
TEST(MediaMemcards, PathChangesReinspectTheCard) {
    g_inspect = InspectScript{};
    g_inspect.card.formatted = 1;
    g_inspect.card.block_used[0] = 1;
    // Any nonzero byte counts as one used block, whatever its value. 0x80 in block 3 sets only bit
    // 3, so the mask below is 1 + 8 + 16384 = 16393.
    g_inspect.card.block_used[3] = 0x80;
    g_inspect.card.block_used[14] = 1;
    auto ctx = make_context();
    ctx->memcard_inspect = inspect_card;
    ctx->memcard_info[1].created_blank = 1;
    launcher_set_memcard_path(ctx.get(), 1, "/cards/slot2.mcd");
    EXPECT_STREQ(ctx->memcard_path[1], "/cards/slot2.mcd");
    EXPECT_EQ(ctx->memcard_info[1].created_blank, 0);
    EXPECT_EQ(ctx->memcard_info[1].info_valid, 1);
    EXPECT_EQ(ctx->memcard_info[1].formatted, 1);
    EXPECT_EQ(launcher_memcard_blocks(ctx.get(), 1), (1 << 0) | (1 << 3) | (1 << 14));

    g_inspect.answer = false;  // an unreadable card is no longer described
    // The script still says formatted = 1 here, so the zeros below show that a refused inspection
    // is wiped and not copied.
    launcher_memcard_refresh(ctx.get(), 1);
    EXPECT_EQ(ctx->memcard_info[1].info_valid, 0);
    EXPECT_EQ(ctx->memcard_info[1].formatted, 0);

    // Answering true again means that the invalid info below comes from the missing path and not
    // from a refusal.
    g_inspect.answer = true;
    int calls = g_inspect.calls;
    launcher_set_memcard_path(ctx.get(), 1, nullptr);  // no card: nothing to inspect
    EXPECT_EQ(g_inspect.calls, calls);
    EXPECT_EQ(ctx->memcard_info[1].info_valid, 0);
}

// A new card has to take its slot, its file and its blank mark together, or leave all three alone.
// The second half goes through the refusals and checks the folder after them.
TEST(MediaMemcards, ANewCardIsABlankFileThatNeverReplacesOne) {
    TempDir dir;
    auto ctx = make_context();
    std::string fresh = dir.file("slot1.mcd");
    ASSERT_TRUE(launcher_memcard_new(ctx.get(), 0, fresh.c_str()));
    EXPECT_EQ(std::string(ctx->memcard_path[0]), fresh);
    EXPECT_EQ(ctx->memcard_info[0].created_blank, 1);
    // No block is in use on a card just made; this is the "just created" row of the mask table,
    // reached through the real call.
    EXPECT_EQ(launcher_memcard_blocks(ctx.get(), 0), 0);
    EXPECT_EQ(read_text_file(fresh).size(), 131072u);

    std::string taken = dir.file("taken.mcd");
    put_text(taken, "player data");
    EXPECT_FALSE(launcher_memcard_new(ctx.get(), 1, taken.c_str()));
    EXPECT_EQ(read_text_file(taken), "player data");
    EXPECT_STREQ(ctx->memcard_path[1], "");
    EXPECT_EQ(ctx->memcard_info[1].created_blank, 0);

    // A path the slot could not hold is refused before any file is made.
    std::string long_name = dir.path + "/" + std::string(kLauncherPathBytes, 'c');
    // The name part alone has kLauncherPathBytes characters, so the whole path cannot fit the
    // slot's buffer even before its terminator.
    EXPECT_FALSE(launcher_memcard_new(ctx.get(), 1, long_name.c_str()));
    EXPECT_FALSE(launcher_memcard_new(ctx.get(), 1, ""));
    EXPECT_FALSE(launcher_memcard_new(ctx.get(), 2, dir.file("slot3.mcd").c_str()));
    // Comparing the whole folder catches a stray file from any of the refusals, including the one
    // for slot 2, which does not exist.
    EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"slot1.mcd", "taken.mcd"}));
}

TEST(MediaMemcards, TogglesFlipOneSlot) {
    auto ctx = make_context();
    launcher_toggle_memcard(ctx.get(), 1);
    EXPECT_EQ(ctx->memcard_enabled[0], 0);
    EXPECT_EQ(ctx->memcard_enabled[1], 1);
    launcher_toggle_memcard(ctx.get(), 1);
    // Slot 2 is out of range. Slot 1 was switched off just before, so the check below would notice
    // if the call were clamped onto it.
    launcher_toggle_memcard(ctx.get(), 2);
    EXPECT_EQ(ctx->memcard_enabled[1], 0);
}

// Four active players unless a case says otherwise.
std::unique_ptr<LauncherContext> pak_context(int players = 4) {
    auto ctx = make_context();
    // Both limits get the same number, so the players column of a test decides who is active,
    // whichever of the two is lower.
    ctx->host_max_players = players;
    ctx->player_cap = players;
    return ctx;
}

// An override of 0 lets the cartridge decide, a positive one (5 as well as 1) gives a pak without
// a cartridge, and a negative one gives none even with a cartridge. Toggling stores the opposite
// of the kind in force: an automatic pak with a cartridge has kind 1, so its override goes from 0
// to -1.
TEST(MediaPaks, KindFollowsTheOverrideElseTheCartridge) {
    struct Case {
        int player, players, override_value;
        bool cart;
        int kind;
        int after_toggle;  // the override afterwards
    } cases[] = {
        {0, 4, 0, false, 0, 1},  {0, 4, 0, true, 1, -1}, {1, 4, 5, false, 1, -1},
        {2, 4, -1, true, 0, 1},  {3, 4, 1, true, 1, -1}, {1, 1, 1, true, 0, 1},  // player 2 is not active
        {4, 4, 1, true, 0, 1},   {-1, 4, 1, true, 0, 1},
    };
    for (const Case& c : cases) {
        auto ctx = pak_context(c.players);
        // Players 4 and -1 have no entry to write, so their override and cartridge go to player 0.
        // The expected kind 0 then also shows that such a player is not answered with player 0's
        // pak.
        int p = c.player >= 0 && c.player < kLauncherPlayers ? c.player : 0;
        ctx->pak_override[p] = c.override_value;
        if (c.cart) snprintf(ctx->pak_cart_path[p], kLauncherPathBytes, "/carts/red.gb");
        EXPECT_EQ(launcher_pak_kind(ctx.get(), c.player), c.kind) << c.player << " " << c.override_value;
        launcher_toggle_pak(ctx.get(), c.player);
        // Toggling works only for an active player. In the row with one player, player index 1
        // keeps its override of 1.
        bool active = c.player >= 0 && c.player < c.players && c.player < kLauncherPakPlayers;
        EXPECT_EQ(ctx->pak_override[p], active ? c.after_toggle : c.override_value) << c.player;
    }
    EXPECT_EQ(launcher_pak_kind(nullptr, 0), 0);
}

// Each change of cartridge or save has to inspect the pair again, because the stored title and
// validity describe both files together. The fake records what it was handed at each step.
TEST(MediaPaks, CartridgeAndSaveChangesReinspectThePak) {
    g_inspect = InspectScript{};
    snprintf(g_inspect.pak.title, sizeof g_inspect.pak.title, "POKEMON RED");
    g_inspect.pak.icon_kind = 2;
    auto ctx = pak_context();
    ctx->pak_inspect = inspect_pak;

    launcher_set_pak_cart(ctx.get(), 1, "/carts/red.gb");
    // Choosing a cartridge also switches the pak on by setting the override to 1.
    EXPECT_EQ(ctx->pak_override[1], 1);
    EXPECT_EQ(g_inspect.cart, "/carts/red.gb");
    EXPECT_FALSE(g_inspect.save_given);  // no save chosen: the runtime's default
    EXPECT_EQ(ctx->pak_info[1].valid, 1);
    EXPECT_STREQ(ctx->pak_info[1].info.title, "POKEMON RED");

    launcher_set_pak_save(ctx.get(), 1, "/saves/red.srm");
    EXPECT_EQ(g_inspect.save, "/saves/red.srm");
    g_inspect.answer = false;
    // An empty save path reaches the host as null, not as "". The refusal scripted above must also
    // clear the title, though the fake still hands over the old one.
    launcher_set_pak_save(ctx.get(), 1, "");
    EXPECT_FALSE(g_inspect.save_given);
    EXPECT_EQ(ctx->pak_info[1].valid, 0);
    EXPECT_STREQ(ctx->pak_info[1].info.title, "");

    // Removing the cartridge of an automatic pak leaves no pak until toggled.
    g_inspect.answer = true;
    ctx->pak_override[2] = 0;
    launcher_set_pak_cart(ctx.get(), 2, "/carts/blue.gb");
    // Choosing the cartridge set the override to 1. Back at 0, the kind of 1 below can only come
    // from the cartridge.
    ctx->pak_override[2] = 0;
    EXPECT_EQ(launcher_pak_kind(ctx.get(), 2), 1);
    int calls = g_inspect.calls;
    launcher_remove_pak_cart(ctx.get(), 2);
    // With no cartridge left there is nothing to inspect, so removal clears the info without
    // asking the host.
    EXPECT_EQ(g_inspect.calls, calls);
    EXPECT_STREQ(ctx->pak_cart_path[2], "");
    EXPECT_STREQ(ctx->pak_save_path[2], "");
    EXPECT_EQ(ctx->pak_info[2].valid, 0);
    EXPECT_EQ(launcher_pak_kind(ctx.get(), 2), 0);
    // Here the kind is 0, so toggling stores 1 and the pak is there again without a cartridge.
    launcher_toggle_pak(ctx.get(), 2);
    EXPECT_EQ(launcher_pak_kind(ctx.get(), 2), 1);

    // An empty cartridge path keeps the override as it was.
    ctx->pak_override[3] = -1;
    launcher_set_pak_cart(ctx.get(), 3, "");
    EXPECT_EQ(ctx->pak_override[3], -1);
    // Index 4 is no active player among four; the call only has to return.
    launcher_set_pak_cart(ctx.get(), 4, "/carts/red.gb");
}

// The fake fills three texts to their last byte with no terminator. The launcher must end its own
// copy in the last byte, so a text of N bytes keeps N - 1 characters. Without that, strlen would
// run on past the field.
TEST(MediaPaks, HostTextsWithoutTerminatorsAreCut) {
    g_inspect = InspectScript{};
    memset(g_inspect.pak.title, 'T', sizeof g_inspect.pak.title);
    memset(g_inspect.pak.save_description, 'S', sizeof g_inspect.pak.save_description);
    memset(g_inspect.pak.id, 'I', sizeof g_inspect.pak.id);
    auto ctx = pak_context();
    ctx->pak_inspect = inspect_pak;
    launcher_set_pak_cart(ctx.get(), 0, "/carts/red.gb");
    EXPECT_EQ(strlen(ctx->pak_info[0].info.title), sizeof g_inspect.pak.title - 1);
    EXPECT_EQ(strlen(ctx->pak_info[0].info.save_description), sizeof g_inspect.pak.save_description - 1);
    EXPECT_EQ(strlen(ctx->pak_info[0].info.id), sizeof g_inspect.pak.id - 1);
}

}  // namespace
