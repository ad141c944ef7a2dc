// The MSU-1 offer of the game page: a patched copy beside the chosen dump.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/ips_patch.h"
#include "launcher/panels/media/launcher_files.h"
#include "runtime/common/os.h"

namespace {

// A patch holds at most the whole patched image and its record headers.
constexpr uint64_t kPatchFileLimit = 2 * kIpsOutputLimit;

// "dir/game.sfc" -> "dir/game.msu1.sfc"; "dir/game" -> "dir/game.msu1".
void patched_name(const char* game, char out[600]) {
    const char* name = launcher_file_name_part(game);
    const char* dot = std::strrchr(name, '.');
    int stem = (int)(dot ? dot - name : (long)std::strlen(name));
    std::snprintf(out, 600, "%.*s%.*s.msu1%s", (int)(name - game), game, stem, name, dot ? dot : "");
}

}  // namespace

void launcher_msu1_patch_copy(LauncherContext* ctx) {
    if (!ctx || !ctx->msu1_patch_offer || !ctx->game_chosen || !ctx->msu1_patch_path || !*ctx->msu1_patch_path)
        return;
    const uint64_t game_limit = ctx->descriptor && ctx->descriptor->game_file_limit
                                    ? ctx->descriptor->game_file_limit
                                    : kGameFileDefaultLimit;
    std::vector<uint8_t> game, patch;
    if (!launcher_read_whole_file(ctx->game_path, &game, game_limit) ||
        !launcher_read_whole_file(ctx->msu1_patch_path, &patch, kPatchFileLimit))
        return;
    // The patch is made for the dump itself: a copier header stays out.
    const size_t header = launcher_dump_header_bytes(game.data(), game.size());
    std::vector<uint8_t> patched;
    const char* reason = nullptr;
    if (!apply_ips_patch(game.data() + header, game.size() - header, patch.data(), patch.size(), &patched,
                         &reason)) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s): %s\n", ctx->msu1_patch_path, reason);
        return;
    }
    char out[600];
    patched_name(ctx->game_path, out);
    std::string error;
    if (!os_write_file_atomic(out, patched.data(), patched.size(), &error)) {
        std::fprintf(stderr, "launcher: cannot write %s (%s)\n", out, error.c_str());
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", out);
    ctx->msu1_patch_done = 1;
    launcher_set_game_file(ctx, out);
}
