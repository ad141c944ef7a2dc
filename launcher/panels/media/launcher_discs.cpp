// The disc list of a disc-based system and the chosen disc.
#include <cstdio>

#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_media.h"

// Entries beyond kLauncherDiscs are ignored. disc_in_list relies on this count, so it also bounds
// every index into the per-disc buffers and overrides.
int launcher_disc_count(const LauncherContext* ctx) {
    if (!ctx || !ctx->disc_list || ctx->disc_count < 1) return 0;
    return ctx->disc_count < kLauncherDiscs ? ctx->disc_count : kLauncherDiscs;
}

static bool disc_in_list(const LauncherContext* ctx, int index) {
    return index >= 0 && index < launcher_disc_count(ctx);
}

int launcher_disc_number(const LauncherContext* ctx, int index) {
    if (!disc_in_list(ctx, index)) return 0;
    int32_t number = ctx->disc_list[index].number;
    // A host number below 1 falls back to the position: index 1 without a number is disc 2.
    return number < 1 ? index + 1 : number;
}

const char* launcher_disc_label(LauncherContext* ctx, int index) {
    if (!disc_in_list(ctx, index)) return "";
    const char* label = ctx->disc_list[index].label;
    if (label && label[0]) return label;
    // Each disc has its own buffer in the context, so a label made for one disc survives the call
    // for another.
    char* buf = ctx->disc_label_buf[index];
    snprintf(buf, sizeof ctx->disc_label_buf[index], "Disc %d", launcher_disc_number(ctx, index));
    return buf;
}

const char* launcher_disc_path(const LauncherContext* ctx, int index) {
    if (!disc_in_list(ctx, index)) return "";
    if (ctx->disc_path_override[index][0]) return ctx->disc_path_override[index];
    const char* path = ctx->disc_list[index].path;
    return path ? path : "";
}

// Clamps without storing: with two discs, a disc_chosen of 5 reads as 1 and a negative one as 0.
// -1 means there is no list.
int launcher_chosen_disc(const LauncherContext* ctx) {
    int count = launcher_disc_count(ctx);
    if (count == 0) return -1;
    if (ctx->disc_chosen < 0) return 0;
    return ctx->disc_chosen < count ? ctx->disc_chosen : count - 1;
}

// Tries to open every listed disc on each call, so the result follows the file system and is not
// cached.
int launcher_discs_present(const LauncherContext* ctx) {
    int present = 0;
    for (int i = 0; i < launcher_disc_count(ctx); i++) {
        if (launcher_file_opens(launcher_disc_path(ctx, i))) present++;
    }
    return present;
}

void launcher_choose_disc(LauncherContext* ctx, int index) {
    // Compares the stored value, not the clamped one: with disc_chosen at -1, choosing disc 0
    // still loads it.
    if (!disc_in_list(ctx, index) || index == ctx->disc_chosen) return;
    ctx->disc_chosen = index;
    launcher_set_game_file(ctx, launcher_disc_path(ctx, index));
}
