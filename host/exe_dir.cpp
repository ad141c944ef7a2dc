/*
 * Turns the executable's path into its directory, its base name and paths beside it, and can move
 * the working directory there. Results go into the caller's buffer, and one that does not fit is
 * refused with false. host_exe_dir has no such result: it falls back to "./", which
 * host_exe_relative_path and host_anchor_to_dir take as unknown and refuse. Anchoring acts on the
 * whole process, so relative paths opened afterwards resolve in the new folder.
 */
#include "host/exe_dir.h"

#include "runtime/common/os.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kPathCapacity = 1024;

// "." alone or "./": no executable directory was found.
bool exe_dir_is_unknown(const char* dir) {
    // Just the first two characters count, so "./build/" is unknown too, while "../" and ".cache/"
    // are not.
    return dir[0] == '.' && (dir[1] == 0 || dir[1] == '/' || dir[1] == '\\');
}

// The terminator needs a byte of its own: "abcd" takes a capacity of 5. On false, out is
// untouched.
bool copy_fitting(const std::string& text, char* out, size_t capacity) {
    if (!out || capacity == 0 || text.size() >= capacity) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

bool host_module_path(char* out, size_t capacity) {
    std::string path = os_executable_path();
    if (path.empty()) return false;
    return copy_fitting(path, out, capacity);
}

void host_exe_dir(char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    std::string path = os_executable_path();
    size_t slash = path.find_last_of("/\\");
    if (path.empty() || path.size() >= kPathCapacity || slash == std::string::npos ||
        !copy_fitting(path.substr(0, slash + 1), out, capacity))
        std::snprintf(out, capacity, "%s", "./");
}

bool host_exe_relative_path(const char* relative, char* out, size_t capacity) {
    if (!relative || !out || capacity == 0) return false;
    char dir[kPathCapacity];
    host_exe_dir(dir, sizeof(dir));
    if (exe_dir_is_unknown(dir)) return false;
    // When the joined path is too long, out already holds the cut text, so it must not be used
    // after false.
    int n = std::snprintf(out, capacity, "%s%s", dir, relative);
    return n >= 0 && (size_t)n < capacity;
}

bool host_exe_base_name(char* out, size_t capacity) {
    std::string path = os_executable_path();
    if (path.empty()) return false;
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // More than four characters, so a file named just ".exe" keeps its name; | 0x20 folds ASCII
    // capitals, and "Game.EXE" becomes "Game".
    if (name.size() > 4) {
        const char* ext = name.c_str() + name.size() - 4;
        if (ext[0] == '.' && (ext[1] | 0x20) == 'e' && (ext[2] | 0x20) == 'x' && (ext[3] | 0x20) == 'e')
            name.resize(name.size() - 4);
    }
    if (name.empty()) return false;
    return copy_fitting(name, out, capacity);
}

bool host_full_path(const char* path, char* out, size_t capacity) {
    if (!path || !path[0] || !out || capacity == 0) return false;
    std::string full = os_full_path(path);
    if (full.empty() || full.size() >= kPathCapacity) return false;
    return copy_fitting(full, out, capacity);
}

bool host_folder_takes_writes(const char* path) {
    return path && access(os_folder_of(path).c_str(), W_OK) == 0;
}

bool host_anchor_to_dir(const char* dir) {
    if (!dir || exe_dir_is_unknown(dir)) return false;
    // A unique name created exclusively: a link planted under a fixed name
    // cannot redirect the probe's write.
    char probe[kPathCapacity];
    // The name is appended directly: without its trailing slash, "/opt/game" would be probed in
    // "/opt".
    int n = std::snprintf(probe, sizeof(probe), "%s.tessera_write_probe.XXXXXX", dir);
    int fd = -1;
    if (n >= 0 && (size_t)n < sizeof(probe)) fd = mkstemp(probe);
    if (fd < 0) {
        std::fprintf(stderr,
                     "[Launcher] Executable directory '%s' is not writable; config and saves stay in the "
                     "current directory.\n",
                     dir);
        return false;
    }
    close(fd);
    // mkstemp wrote the real name into probe. It is removed before chdir, after which a relative
    // dir would no longer lead to it.
    unlink(probe);
    if (chdir(dir) != 0) {
        std::fprintf(stderr, "[Launcher] Could not change directory to '%s'.\n", dir);
        return false;
    }
    std::fprintf(stderr, "[Launcher] Config/saves anchored to '%s'.\n", dir);
    return true;
}

bool host_anchor_to_exe_dir() {
    char dir[kPathCapacity];
    host_exe_dir(dir, sizeof(dir));
    return host_anchor_to_dir(dir);
}
