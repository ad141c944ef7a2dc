// Memory-card slots and Transfer Paks: the paths the player chose and what
// the host's inspections report about them.
#include <cstdio>
#include <cstring>

#include "launcher/panels/media/launcher_files.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/state/launcher_state.h"

static bool memcard_slot(const LauncherContext* ctx, int slot) {
    return ctx && slot >= 0 && slot < kLauncherMemcardSlots;
}

// Bit i of the result stands for block i. Inspected contents come first; a new blank card, or one
// the host could inspect but has not, shows as empty. The sample masks are 37 (blocks 0, 2 and 5)
// for slot 0 and 9 (blocks 0 and 3) for the others.
int launcher_memcard_blocks(const LauncherContext* ctx, int slot) {
    if (!memcard_slot(ctx, slot)) return 0;
    const LauncherMemcardInfo& info = ctx->memcard_info[slot];
    if (info.info_valid) return info.block_mask;
    if (info.created_blank || ctx->memcard_inspect) return 0;
    if (ctx->descriptor && ctx->descriptor->hotkey_slot_test && ctx->descriptor->hotkey_slot_test(ctx, slot)) {
        return info.block_mask;
    }
    // A sample card, so the page shows what a used card looks like.
    return slot == 0 ? 37 : 9;
}

void launcher_memcard_refresh(LauncherContext* ctx, int slot) {
    if (!memcard_slot(ctx, slot)) return;
    LauncherMemcardInfo* info = &ctx->memcard_info[slot];
    // Validity is withdrawn before the inspection, so a missing path or a failed inspection leaves
    // it at 0. block_mask may still hold the previous card's bits then, and must not be read as
    // this card's contents.
    info->info_valid = 0;
    info->formatted = 0;
    if (!ctx->memcard_inspect || !ctx->memcard_path[slot][0]) return;
    MemcardInspect inspect;
    memset(&inspect, 0, sizeof inspect);
    if (!ctx->memcard_inspect(ctx->memcard_path[slot], &inspect)) return;
    uint16_t mask = 0;
    for (int i = 0; i < (int)sizeof inspect.block_used; i++) {
        // Blocks 0 and 2 in use give 1 + 4 = 5.
        if (inspect.block_used[i]) mask |= (uint16_t)(1u << i);
    }
    info->block_mask = mask;
    info->formatted = inspect.formatted ? 1 : 0;
    info->info_valid = 1;
}

void launcher_set_memcard_path(LauncherContext* ctx, int slot, const char* path) {
    if (!memcard_slot(ctx, slot)) return;
    snprintf(ctx->memcard_path[slot], sizeof ctx->memcard_path[slot], "%s", path ? path : "");
    // The flag described the card at the old path. It is cleared before the refresh and set again
    // only by launcher_memcard_new.
    ctx->memcard_info[slot].created_blank = 0;
    launcher_memcard_refresh(ctx, slot);
}

bool launcher_memcard_new(LauncherContext* ctx, int slot, const char* path) {
    if (!memcard_slot(ctx, slot) || !path || !path[0]) return false;
    // A card whose path the slot cannot hold would be made and then lost.
    if (strlen(path) >= sizeof ctx->memcard_path[slot]) {
        fprintf(stderr, "launcher: memory card path too long: %s\n", path);
        return false;
    }
    // launcher_memcard_create reports success as 0. On failure the slot keeps its current card.
    if (launcher_memcard_create(path) != 0) return false;
    launcher_set_memcard_path(ctx, slot, path);
    // Must come after launcher_set_memcard_path, which clears this flag.
    ctx->memcard_info[slot].created_blank = 1;
    return true;
}

void launcher_toggle_memcard(LauncherContext* ctx, int slot) {
    if (!memcard_slot(ctx, slot)) return;
    ctx->memcard_enabled[slot] = ctx->memcard_enabled[slot] ? 0 : 1;
}

static bool pak_player(const LauncherContext* ctx, int player) {
    return ctx && player >= 0 && player < kLauncherPakPlayers;
}

// Tighter than pak_player: the player must also be taking part at present. Paths can be set for a
// player who is not, but the pak reads as absent until then.
static bool active_pak_player(const LauncherContext* ctx, int player) {
    return pak_player(ctx, player) && player < launcher_active_players(ctx);
}

// A positive override forces the pak on and a negative one forces it off. At 0 the pak is present
// exactly when a cartridge path is set.
int launcher_pak_kind(const LauncherContext* ctx, int player) {
    if (!active_pak_player(ctx, player)) return 0;
    int32_t override = ctx->pak_override[player];
    if (override != 0) return override > 0 ? 1 : 0;
    return ctx->pak_cart_path[player][0] ? 1 : 0;
}

void launcher_toggle_pak(LauncherContext* ctx, int player) {
    if (!active_pak_player(ctx, player)) return;
    int32_t override = ctx->pak_override[player];
    // Flips what the player sees, not the stored number. With override 0 and a cartridge set, the
    // first toggle stores -1 and the next stores 1; it never returns to 0, which
    // launcher_remove_pak_cart restores.
    bool on = override > 0 || (override == 0 && ctx->pak_cart_path[player][0]);
    ctx->pak_override[player] = on ? -1 : 1;
}

void launcher_pak_refresh(LauncherContext* ctx, int player) {
    if (!pak_player(ctx, player)) return;
    LauncherPakState* pak = &ctx->pak_info[player];
    // Cleared first, so a removed cartridge or a failed inspection cannot leave the old title and
    // save text showing.
    memset(pak, 0, sizeof *pak);
    if (!ctx->pak_inspect || !ctx->pak_cart_path[player][0]) return;
    // The host receives null, not an empty string, when no save is chosen.
    const char* save = ctx->pak_save_path[player][0] ? ctx->pak_save_path[player] : nullptr;
    PakInfo info;
    memset(&info, 0, sizeof info);
    if (!ctx->pak_inspect(ctx->pak_cart_path[player], save, &info)) return;
    pak->info = info;
    // The host's texts may fill their buffers without a terminator.
    pak->info.title[sizeof pak->info.title - 1] = '\0';
    pak->info.save_description[sizeof pak->info.save_description - 1] = '\0';
    pak->info.id[sizeof pak->info.id - 1] = '\0';
    pak->valid = 1;
}

void launcher_set_pak_cart(LauncherContext* ctx, int player, const char* path) {
    if (!pak_player(ctx, player)) return;
    snprintf(ctx->pak_cart_path[player], sizeof ctx->pak_cart_path[player], "%s", path ? path : "");
    // Choosing a cartridge overrules an earlier "off". An empty path leaves the override as it is,
    // so a forced pak stays on without a cartridge.
    if (ctx->pak_cart_path[player][0]) ctx->pak_override[player] = 1;
    launcher_pak_refresh(ctx, player);
}

void launcher_set_pak_save(LauncherContext* ctx, int player, const char* path) {
    if (!pak_player(ctx, player)) return;
    snprintf(ctx->pak_save_path[player], sizeof ctx->pak_save_path[player], "%s", path ? path : "");
    launcher_pak_refresh(ctx, player);
}

void launcher_remove_pak_cart(LauncherContext* ctx, int player) {
    if (!pak_player(ctx, player)) return;
    ctx->pak_cart_path[player][0] = '\0';
    ctx->pak_save_path[player][0] = '\0';
    // Back to following the cartridge path, which is now empty, so the pak reads as absent.
    ctx->pak_override[player] = 0;
    launcher_pak_refresh(ctx, player);
}
