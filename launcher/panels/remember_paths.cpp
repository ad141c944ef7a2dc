// The chosen game, disc and BIOS paths, kept in one-line files for the next
// start and handed to the host.
#include <cstring>
#include <string>

#include "launcher/panels/dump_identify.h"
#include "launcher/panels/launcher_context.h"
#include "launcher/panels/launcher_files.h"
#include "runtime/common/os.h"

namespace {

constexpr size_t kDiscValueMax = 4159;

int disc_count(const LauncherContext* ctx) {
    if (!ctx->disc_list || ctx->disc_count < 1) return 0;
    return ctx->disc_count < kLauncherDiscs ? ctx->disc_count : kLauncherDiscs;
}

const char* disc_path(const LauncherContext* ctx, int i) {
    if (ctx->disc_path_override[i][0]) return ctx->disc_path_override[i];
    return ctx->disc_list[i].path ? ctx->disc_list[i].path : "";
}

void write_all(const char* folder, const char* rom, const char* disc, const char* bios) {
    launcher_write_path_file(folder, "rom.cfg", rom);
    launcher_write_path_file(folder, "disc.cfg", disc);
    launcher_write_path_file(folder, "bios.cfg", bios);
}

}  // namespace

void launcher_remember_paths(LauncherContext* ctx) {
    if (!ctx) return;
    const char* rom = ctx->game_path;
    const char* bios = ctx->bios_offer && ctx->bios_path[0] ? ctx->bios_path : "";
    const int discs = disc_count(ctx);
    std::string disc = rom;
    if (discs > 1) {
        std::string joined;
        for (int i = 0; i < discs; i++) joined += std::string(i ? "\n" : "") + disc_path(ctx, i);
        if (joined.size() <= kDiscValueMax) disc = joined;
    }
    // Only the working folder and the program's own; the game's folder is
    // the player's and is left alone.
    if (!ctx->path_files_off) {
        write_all(nullptr, rom, disc.c_str(), bios);
        char exe[1024];
        if (launcher_exe_dir(exe, sizeof exe) && os_full_path(exe) != os_full_path("."))
            write_all(exe, rom, disc.c_str(), bios);
    }
    if (discs > 1 && ctx->discs_chosen) {
        const char* paths[kLauncherDiscs];
        for (int i = 0; i < discs; i++) paths[i] = disc_path(ctx, i);
        ctx->discs_chosen(ctx->paths_user, paths, discs, bios);
    } else if (ctx->paths_chosen) {
        ctx->paths_chosen(ctx->paths_user, rom, bios);
    }
}
