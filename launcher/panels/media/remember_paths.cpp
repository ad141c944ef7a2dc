// The chosen game, disc and BIOS paths, kept in one-line files for the next
// start and handed to the host.
#include <cstring>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_files.h"
#include "launcher/panels/media/launcher_media.h"
#include "runtime/common/os.h"

namespace {

constexpr size_t kDiscValueMax = 4159;

// Without a chosen game the remembered game stays: choosing a BIOS first
// must not forget the last game played.
void write_all(const char* folder, const char* rom, const char* disc, const char* bios) {
    if (rom[0]) {
        launcher_write_path_file(folder, "rom.cfg", rom);
        launcher_write_path_file(folder, "disc.cfg", disc);
    }
    launcher_write_path_file(folder, "bios.cfg", bios);
}

// Up to and including the last "/" or "\"; empty when the only one is the
// first character (no root folder) or the folder does not fit.
std::string folder_part(const char* path) {
    if (!path) return {};
    const char* last = nullptr;
    for (const char* p = path + (*path ? 1 : 0); *p; p++)
        if (*p == '/' || *p == '\\') last = p;
    if (!last || (size_t)(last - path) + 1 >= 1024) return {};
    return std::string(path, (size_t)(last - path) + 1);
}

}  // namespace

void launcher_remember_paths(LauncherContext* ctx) {
    if (!ctx) return;
    const char* rom = ctx->game_path;
    const char* bios = ctx->bios_offer && ctx->bios_path[0] ? ctx->bios_path : "";
    const int discs = launcher_disc_count(ctx);
    std::string disc = rom;
    if (discs > 1) {
        std::string joined;
        for (int i = 0; i < discs; i++) joined += std::string(i ? "\n" : "") + launcher_disc_path(ctx, i);
        if (joined.size() <= kDiscValueMax && launcher_discs_present(ctx) > 0) disc = joined;
    }
    // The working folder, the program's and the game folder the host names,
    // each once.
    if (!ctx->path_files_off) {
        write_all(nullptr, rom, disc.c_str(), bios);
        const std::string here = os_full_path(".");
        char exe[1024];
        std::string exe_full;
        if (launcher_exe_dir(exe, sizeof exe) && (exe_full = os_full_path(exe)) != here)
            write_all(exe, rom, disc.c_str(), bios);
        const std::string game_folder = folder_part(ctx->game_folder);
        if (!game_folder.empty()) {
            const std::string full = os_full_path(game_folder.c_str());
            if (full != here && full != exe_full) write_all(game_folder.c_str(), rom, disc.c_str(), bios);
        }
    }
    if (discs > 1 && ctx->discs_chosen) {
        const char* paths[kLauncherDiscs];
        for (int i = 0; i < discs; i++) paths[i] = launcher_disc_path(ctx, i);
        ctx->discs_chosen(ctx->paths_user, paths, discs, bios);
    } else if (ctx->paths_chosen) {
        ctx->paths_chosen(ctx->paths_user, rom, bios);
    }
}
