// Keeping the disc list and the disc verification in step with the chosen
// game file.
#include <cstdio>
#include <cstring>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_media.h"

namespace {

// The serial of the disc this build was made for; this title has none.
const char kBuildDiscSerial[] = "";

// The last component, lower-cased A-Z, cut to 127 characters.
void folded_name(const char* path, char out[128]) {
    const char* name = launcher_file_name_part(path);
    size_t n = 0;
    // Stops at 127 characters to leave room for the terminator. Bytes outside A-Z, such as
    // accented letters, are kept as they are.
    for (; name[n] && n < 127; n++) out[n] = (name[n] >= 'A' && name[n] <= 'Z') ? (char)(name[n] + 32) : name[n];
    out[n] = 0;
}

template <size_t N>
void copy_cut(char (&out)[N], const char* text, size_t most) {
    // The precision is the smaller of the requested limit and the buffer's room, so the result is
    // terminated and no more than that many bytes of text are read.
    std::snprintf(out, N, "%.*s", (int)(most < N - 1 ? most : N - 1), text);
}

}  // namespace

// Accepts both slash kinds. The result points into path and lives as long as it does; a path
// ending in a separator gives an empty name.
const char* launcher_file_name_part(const char* path) {
    if (!path) return "";
    const char* last = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') last = p + 1;
    return last;
}

// Folders and ASCII case are ignored: /a/Disc1.cue matches D:\b\DISC1.CUE. Empty names do not
// match unless the whole paths are equal.
bool launcher_same_file_name(const char* a, const char* b) {
    if (!a || !b || !*a || !*b) return false;
    if (std::strcmp(a, b) == 0) return true;
    char fa[128], fb[128];
    folded_name(a, fa);
    folded_name(b, fb);
    return fa[0] && std::strcmp(fa, fb) == 0;
}

void launcher_sync_disc_choice(LauncherContext* ctx) {
    if (!ctx) return;
    const int count = launcher_disc_count(ctx);
    if (count == 0) {
        ctx->disc_chosen = -1;
        return;
    }
    // Brings the index into range first, because it indexes the override and the list below even
    // when no name matches.
    if (ctx->disc_chosen < 0 || ctx->disc_chosen >= count) ctx->disc_chosen = 0;
    bool matched = false;
    if (ctx->game_path[0]) {
        for (int i = 0; i < count && !matched; i++) {
            if (!launcher_same_file_name(launcher_disc_path(ctx, i), ctx->game_path)) continue;
            ctx->disc_chosen = i;
            matched = true;
        }
    }
    // A chosen file that is not in the list replaces the path of the current disc.
    if (!matched && ctx->game_chosen)
        copy_cut(ctx->disc_path_override[ctx->disc_chosen], ctx->game_path, kLauncherPathBytes - 1);
    const int32_t number = ctx->disc_list[ctx->disc_chosen].number;
    // Without a number of its own, a disc is counted from 1: index 2 becomes disc 3.
    ctx->chosen_disc_number = number >= 1 ? number : ctx->disc_chosen + 1;
}

// Asks the host check first, then the descriptor's hook, then falls back on fixed values. The
// first source that returns true ends the probe.
void launcher_probe_disc(LauncherContext* ctx) {
    if (!ctx || !ctx->descriptor || ctx->descriptor->disc_media != 1) return;
    DiscCheckResult& check = ctx->disc_check;
    check = DiscCheckResult{};
    if (ctx->host_disc_check && ctx->game_chosen) {
        DiscCheckResult got = {};
        if (ctx->host_disc_check(ctx->game_path, &got)) {
            // The flag is set here and not cleared, so a later probe does not lift it.
            if (got.freeze_mods) ctx->mods_frozen = 1;
            copy_cut(check.serial, got.serial, 15);
            copy_cut(check.region, got.region, 7);
            check.iso_header_ok = got.iso_header_ok ? 1 : 0;
            check.disc_state = got.disc_state;
            check.sbi_state = got.sbi_state;
            check.track_count = got.track_count;
            check.tracks_ok = got.tracks_ok;
            copy_cut(check.title, got.title, 64);
            copy_cut(check.track_note, got.track_note, 159);
            return;
        }
    }
    if (ctx->descriptor->disc_check_hook && ctx->descriptor->disc_check_hook(ctx, &check)) return;
    if (!ctx->game_chosen) {
        // Clears what a hook may have written before it returned false.
        check.serial[0] = 0;
        check.region[0] = 0;
        check.iso_header_ok = 0;
        check.disc_state = 0;
        return;
    }
    copy_cut(check.serial, kBuildDiscSerial, 15);
    copy_cut(check.region, ctx->region_text && *ctx->region_text ? ctx->region_text : "NTSC-U", 7);
    check.iso_header_ok = 1;
    check.disc_state = 1;
}
