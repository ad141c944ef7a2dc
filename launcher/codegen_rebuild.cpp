// The rebuild after the program exits: a fixed script in the project tree
// waits for this process to end, builds with CMake and Ninja into the build
// log and starts the new program on the same ROM.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "launcher/codegen.h"
#include "launcher/codegen_run.h"
#include "launcher/launcher.h"
#include "runtime/common/os.h"

namespace {

const char kRebuildScript[] = "scripts/deferred_rebuild.sh";

}  // namespace

int codegen_write_rebuild_helper(char* message, size_t size) {
    // The script is kept in the tree and takes every value as an argument,
    // so nothing from outside is ever written into a script.
    if (!codegen_path_join(g_codegen_helper_path, sizeof g_codegen_helper_path, g_codegen_project_root,
                           kRebuildScript)) {
        codegen_say(message, size, "Failed to form helper path.");
        return 0;
    }
    if (!os_is_regular_file(g_codegen_helper_path)) {
        codegen_say(message, size, "Rebuild helper not found: %s", g_codegen_helper_path);
        g_codegen_helper_path[0] = '\0';
        return 0;
    }
    return 1;
}

int32_t codegen_schedule_rebuild(const char*, char* result, size_t result_size, char* message, size_t message_size,
                                 LauncherProgress progress, void* user) {
    if (message && message_size) message[0] = '\0';
    g_codegen_rebuild_pending = 0;
    if (!g_codegen_tools_usable || !*g_codegen_build_dir) {
        codegen_say(message, message_size, "Project tree is not available.");
        return 0;
    }
    char discovery[512];
    if (!codegen_discover_tools(discovery, sizeof discovery)) {
        // No download here: fetching the pack is the player's own action.
        codegen_progress(progress, user, 0.02f, "Toolchain missing — looking for a local pack…");
        if (!codegen_ensure_toolchain(0, nullptr, message, message_size, progress, user)) return 0;
    }
    if (!*g_codegen_cmake_path) {
        codegen_say(message, message_size, "CMake build environment is not available.");
        return 0;
    }
    codegen_progress(progress, user, 0.40f, "Scheduling the rebuild after exit…");
    if (!codegen_write_rebuild_helper(message, message_size)) return 0;
    g_codegen_rebuild_pending = 1;
    codegen_say(result, result_size, "%s", g_codegen_helper_path);
    codegen_progress(progress, user, 1.0f, "Exiting so the program can be rebuilt safely…");
    return 1;
}

int codegen_relaunch_at_exit(const char* rom_path) {
    char path[512];
    if (!launcher_get_relaunch_path(path, sizeof path)) {
        std::fprintf(stderr, "tessera-codegen: relaunch requested but no path\n");
        return 1;
    }
    std::string rom = (rom_path && *rom_path) ? os_full_path(rom_path) : std::string();
    if (!rom.empty()) {
        std::string line = rom + "\n";
        std::string error;
        if (!os_write_file_atomic("rom.cfg", line.data(), line.size(), &error)) {
            std::fprintf(stderr, "tessera-codegen: rom.cfg not written: %s\n", error.c_str());
        }
    }
    const char* root = *g_codegen_project_root ? g_codegen_project_root : nullptr;
    int pid = -1;
    if (g_codegen_rebuild_pending) {
        std::fprintf(stderr, "tessera-codegen: starting deferred rebuild helper\n");
        // The helper waits for the end of this pipe: its write end stays
        // with this process (no child inherits it) until the process ends.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            pid = os_spawn_in({"sh", path, g_codegen_cmake_path, g_codegen_build_dir, g_codegen_exe_path,
                               g_codegen_project_root, g_codegen.target, g_codegen.display, rom},
                              root, fds[0]);
            close(fds[0]);
            if (pid < 0) close(fds[1]);
        }
    } else {
        std::fprintf(stderr, "tessera-codegen: relaunching %s\n", path);
        pid = os_spawn_in({path, "--launcher"}, root, -1);
    }
    if (pid < 0) {
        std::fprintf(stderr, "tessera-codegen: could not start %s\n", path);
        return 1;
    }
    return 0;
}
