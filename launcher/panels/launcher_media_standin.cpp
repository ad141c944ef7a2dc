// Stand-in until the media state lands; revert this file's commit then.
#include "launcher/panels/launcher_media.h"
#include "launcher/panels/launcher_state.h"

bool launcher_bios_page_visible(const LauncherContext* ctx) { return ctx && ctx->bios_offer && !ctx->bios_state.builtin; }

int launcher_pak_kind(const LauncherContext* ctx, int player) {
    if (!ctx || player < 0 || player >= launcher_active_players(ctx)) return 0;
    // A non-zero override wins over the cartridge path: positive gives 1, negative gives 0.
    if (ctx->pak_override[player] != 0) return ctx->pak_override[player] > 0 ? 1 : 0;
    return ctx->pak_cart_path[player][0] ? 1 : 0;
}

void launcher_toggle_pak(LauncherContext* ctx, int player) {
    if (!ctx || player < 0 || player >= launcher_active_players(ctx)) return;
    // Flips the kind in effect, not the stored value: override 0 with a cartridge path counts as
    // 1, so it becomes -1.
    ctx->pak_override[player] = launcher_pak_kind(ctx, player) == 1 ? -1 : 1;
}
