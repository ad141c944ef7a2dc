/*
 * Works out where a picker starts and turns relative paths into paths on a base folder. The start
 * is the first usable candidate in a fixed order, and joined paths use forward slashes throughout.
 */
#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pickers/launcher_pickers.h"

#include "runtime/common/os.h"

#include <cstdlib>
#include <unistd.h>

namespace {

std::string current_directory() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

std::string forward_slashes(const char* path) {
    std::string out = path ? path : "";
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

}  // namespace

std::string launcher_dialog_start_dir(const LauncherContext* ctx, const char* start) {
    // The answer may be a file as well as a folder, here and for the game path below, so callers
    // must handle both.
    if (start && start[0] && (os_is_regular_file(start) || os_is_directory(start))) return start;
    if (ctx && ctx->game_path[0] && os_is_regular_file(ctx->game_path)) return ctx->game_path;
    const char* appimage = std::getenv("RECOMP_APPIMAGE_PATH");
    if (appimage && appimage[0]) {
        std::string folder = os_folder_of(appimage);
        if (os_is_directory(folder.c_str())) return folder;
    }
    const char* home = std::getenv("HOME");
    // HOME is returned without checking that it exists; the in-launcher browser tests the folder
    // itself.
    if (home && home[0]) return home;
    return current_directory();
}

std::string launcher_path_on_base(const char* base, const char* path) {
    std::string relative = forward_slashes(path);
    bool rooted = !relative.empty() && relative[0] == '/';
    // Three characters are needed: "C:/x" counts as a drive path, but "C:x" is joined to the base.
    bool drive = relative.size() >= 3 && ((relative[0] >= 'A' && relative[0] <= 'Z') ||
                                          (relative[0] >= 'a' && relative[0] <= 'z')) &&
                 relative[1] == ':' && relative[2] == '/';
    if (rooted || drive) return relative;
    std::string joined = forward_slashes(base);
    // An empty base adds no slash, since "a" would otherwise become "/a". Base "/opt/app" with
    // "assets\x" gives "/opt/app/assets/x".
    if (!joined.empty() && !relative.empty() && joined.back() != '/') joined += '/';
    return joined + relative;
}

std::string launcher_path_from_base(const char* path) {
    std::string base = os_executable_dir();
    if (!base.empty() && base.back() != '/') base += '/';
    return launcher_path_on_base(base.c_str(), path);
}
