// Finding the portable toolchain pack (bin/cmake, clang, optional Python
// and SDL3/zlib files), putting it on the environment of every child, and
// discovering CMake, Python and a compiler without one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "launcher/codegen.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

// Locates the build tools and sets up the environment that child processes inherit.
// codegen_discover_tools ties it together: it applies the pack's environment, resolves CMake and
// Python into the globals and checks that a C compiler exists. For CMake and Python a pack's copy
// wins over the CMAKE or PYTHON variable, and that over PATH. The pack search also looks beside
// the program and in the project tree, so g_codegen_exe_anchor and g_codegen_project_root, which
// codegen_install fills, must be set first for those places to count. Each discovery rewrites the
// pack and tool paths and may change the whole process's environment.
char g_codegen_pack_dir[kCodegenPackCapacity] = "";
char g_codegen_cmake_path[kCodegenToolCapacity] = "";
char g_codegen_python_path[kCodegenToolCapacity] = "";
char g_codegen_exe_anchor[kCodegenPackCapacity] = "";
char g_codegen_project_root[kCodegenRootCapacity] = "";

namespace {

const char kPackSuffix[] = "toolchains/cmake-clang-v1";
const char* const kPackPythons[] = {"python/bin/python3", "python/bin/python", "python/python3"};

const char* env_value(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// out holds the joined path even when nothing exists there, so a caller that keeps out after a
// false result has to clear it itself.
bool join_exists(const char* base, const char* part, char* out, size_t size, bool want_dir) {
    if (!codegen_path_join(out, size, base, part)) return false;
    return want_dir ? os_is_directory(out) : os_is_regular_file(out);
}

// A work folder of an unpack into "latest" or "offline": this build hides
// them behind a dot, older ones named them "latest.staging", "latest.old"
// and so on. A half-unpacked or an outgoing pack is never the pack.
bool unpack_work_folder(const std::string& name) {
    for (const char* dest : {"latest", "offline"}) {
        for (const char* suffix : {kCodegenStagingSuffix, kCodegenOldSuffix}) {
            if (name == std::string(dest) + suffix) return true;
        }
    }
    return false;
}

}  // namespace

bool codegen_pack_has_cmake(const char* dir) {
    char path[kCodegenCacheCapacity];
    return dir && *dir && join_exists(dir, "bin/cmake", path, sizeof path, false);
}

bool codegen_pack_tool_path(const char* pack, const char* tool, char* out, size_t size) {
    char part[kCodegenToolCapacity];
    if (!pack || !tool || std::snprintf(part, sizeof part, "bin/%s", tool) >= (int)sizeof part) return false;
    return join_exists(pack, part, out, size, false);
}

// The pack itself, else its "latest" or "offline" folder, else any other
// folder in it whose name does not start with "." and that is no unpack's
// work folder (in name order). Every place searched is the player's own
// (the folder they named, the program's or the project's folder, their
// data folders): whoever could plant a pack under another name there could
// as well plant one as "latest".
int codegen_find_pack_in(const char* dir, char* out, size_t size) {
    if (!dir || !*dir || !os_is_directory(dir)) return 0;
    if (codegen_pack_has_cmake(dir)) {
        // A folder that is itself a pack settles the search: if its name does not fit out, the
        // answer is 0 and its subfolders are not tried.
        text_copy(out, size, dir);
        return std::strlen(dir) < size ? 1 : 0;
    }
    // Listed first so that they win over packs under other names; the listing below leaves them
    // out to avoid a second try.
    std::vector<std::string> names = {"latest", "offline"};
    std::vector<std::string> listed;
    os_list_directory(dir, &listed);
    for (const std::string& name : listed) {
        if (name[0] != '.' && name != "latest" && name != "offline" && !unpack_work_folder(name)) {
            names.push_back(name);
        }
    }
    for (const std::string& sub : names) {
        char candidate[kCodegenCacheCapacity];
        if (codegen_path_join(candidate, sizeof candidate, dir, sub.c_str()) && codegen_pack_has_cmake(candidate)) {
            return codegen_path_join(out, size, dir, sub.c_str());
        }
    }
    return 0;
}

int codegen_toolchain_cache_dir(char (*cells)[kCodegenCacheCapacity], int max_count) {
    if (!cells || max_count <= 0) return 0;
    if (max_count > kCodegenMaxCacheCandidates) max_count = kCodegenMaxCacheCandidates;
    struct Candidate {
        const char* variable;
        const char* part;
    };
    // Both strings must outlive the table below, which holds only pointers into them.
    const std::string data_suffix = std::string("quillet/") + kPackSuffix;
    const std::string home_suffix = std::string(".local/share/quillet/") + kPackSuffix;
    const Candidate candidates[] = {
        {"QUILLET_TOOLCHAIN_CACHE", nullptr},
        {"QUILLET_DATA_HOME", kPackSuffix},
        {"XDG_DATA_HOME", data_suffix.c_str()},
        {"HOME", home_suffix.c_str()},
    };
    int count = 0;
    // Usable folders are packed into cells without gaps, in order of preference: with only HOME
    // set, to "/home/u", cells[0] is "/home/u/.local/share/quillet/toolchains/cmake-clang-v1" and
    // the count is 1.
    for (const Candidate& c : candidates) {
        if (count >= max_count) break;
        const char* base = env_value(c.variable);
        if (!base) continue;
        bool fits = c.part ? codegen_path_join(cells[count], kCodegenCacheCapacity, base, c.part)
                           : std::strlen(base) < kCodegenCacheCapacity;
        if (!fits) continue;
        if (!c.part) text_copy(cells[count], kCodegenCacheCapacity, base);
        ++count;
    }
    return count;
}

int codegen_ensure_cache_dir(char* out, size_t size) {
    char cells[kCodegenMaxCacheCandidates][kCodegenCacheCapacity];
    // Only the most preferred folder is used; if it cannot be made, the next candidate is not
    // tried.
    if (codegen_toolchain_cache_dir(cells, kCodegenMaxCacheCandidates) < 1) return 0;
    if (std::strlen(cells[0]) >= size) return 0;
    codegen_mkdir_p(cells[0]);
    if (!os_is_directory(cells[0])) return 0;
    text_copy(out, size, cells[0]);
    return 1;
}

int codegen_toolchain_dir(char* out, size_t size) {
    const char* explicit_dir = env_value("QUILLET_TOOLCHAIN_DIR");
    // A named folder without a pack does not end the search; the other places still follow.
    if (explicit_dir && codegen_find_pack_in(explicit_dir, out, size)) return 1;
    // A "toolchain" folder beside the program, then in the project tree.
    for (const char* base : {g_codegen_exe_anchor, g_codegen_project_root}) {
        char candidate[kCodegenCacheCapacity];
        if (*base && codegen_path_join(candidate, sizeof candidate, base, "toolchain") &&
            codegen_find_pack_in(candidate, out, size)) {
            return 1;
        }
    }
    char cells[kCodegenMaxCacheCandidates][kCodegenCacheCapacity];
    int count = codegen_toolchain_cache_dir(cells, kCodegenMaxCacheCandidates);
    for (int i = 0; i < count; ++i) {
        if (codegen_find_pack_in(cells[i], out, size)) return 1;
    }
    // A failed try may have left text in out, so it is emptied for callers that look at the text
    // instead of the result.
    if (out && size) out[0] = '\0';
    return 0;
}

// Whole PATH entries are compared: "/opt/x" is not on "/opt/x2:/bin".
static bool path_has_entry(const char* path, const char* dir) {
    size_t n = std::strlen(dir);
    for (const char* p = path; p;) {
        const char* colon = std::strchr(p, ':');
        size_t len = colon ? (size_t)(colon - p) : std::strlen(p);
        if (len == n && std::strncmp(p, dir, n) == 0) return true;
        p = colon ? colon + 1 : nullptr;
    }
    return false;
}

void codegen_path_prepend(const char* dir) {
    if (!dir || !*dir) return;
    const char* old = std::getenv("PATH");
    // Discovery runs repeatedly, and this keeps PATH from growing each time. An entry already
    // listed keeps its place and is not moved to the front.
    if (old && path_has_entry(old, dir)) return;
    char joined[8192];
    int n = (old && *old) ? std::snprintf(joined, sizeof joined, "%s:%s", dir, old)
                          : std::snprintf(joined, sizeof joined, "%s", dir);
    // PATH is left as it was rather than set to a cut list.
    if (n < 0 || (size_t)n >= sizeof joined) return;
    setenv("PATH", joined, 1);
}

void codegen_apply_toolchain_env() {
    g_codegen_pack_dir[0] = '\0';
    if (!codegen_toolchain_dir(g_codegen_pack_dir, sizeof g_codegen_pack_dir)) return;
    const char* pack = g_codegen_pack_dir;
    char path[kCodegenCacheCapacity];
    // Each call puts a folder new to PATH in front, so the last one wins: a pack with all three
    // gives "python", "python/bin", "bin", then the old PATH.
    if (codegen_path_join(path, sizeof path, pack, "bin")) codegen_path_prepend(path);
    if (join_exists(pack, "python/bin", path, sizeof path, true)) codegen_path_prepend(path);
    if (join_exists(pack, "python", path, sizeof path, true)) codegen_path_prepend(path);
    // Later searches read this variable first, so they settle on the same pack while it stays in
    // place.
    setenv("QUILLET_TOOLCHAIN_DIR", pack, 1);
    if (codegen_pack_tool_path(pack, "clang", path, sizeof path)) setenv("CC", path, 1);
    if (codegen_pack_tool_path(pack, "clang++", path, sizeof path)) setenv("CXX", path, 1);
    if (join_exists(pack, "deps/lib/cmake/SDL3", path, sizeof path, true)) setenv("SDL3_DIR", path, 1);
    // path first serves to test for the header and is then overwritten with the folder that
    // ZLIB_ROOT names.
    if (join_exists(pack, "deps/include/zlib.h", path, sizeof path, false) &&
        codegen_path_join(path, sizeof path, pack, "deps")) {
        setenv("ZLIB_ROOT", path, 1);
    }
    setenv("PYTHONNOUSERSITE", "1", 1);
}

// The first executable file of that name in a PATH folder (the search the
// program start would make), without running anything.
static bool find_on_path(const char* name, char* out, size_t size) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string entries(path);
    size_t start = 0;
    while (start <= entries.size()) {
        size_t colon = entries.find(':', start);
        if (colon == std::string::npos) colon = entries.size();
        std::string dir = entries.substr(start, colon - start);
        start = colon + 1;
        // An empty entry, which in PATH stands for the working folder, yields no candidate here.
        if (dir.empty()) continue;
        char candidate[kCodegenToolCapacity];
        if (join_exists(dir.c_str(), name, candidate, sizeof candidate, false) && access(candidate, X_OK) == 0) {
            text_copy(out, size, candidate);
            return true;
        }
    }
    return false;
}

static bool env_names_file(const char* variable, char* out, size_t size) {
    const char* v = env_value(variable);
    // The value has to be a path to a file; it is not searched for on PATH, and one too long is
    // refused instead of cut.
    if (!v || !os_is_regular_file(v) || std::strlen(v) >= size) return false;
    text_copy(out, size, v);
    return true;
}

int codegen_discover_tools(char* message, size_t size) {
    // Must come first: it sets the pack folder read below and puts the pack's folders on the PATH
    // that find_on_path searches.
    codegen_apply_toolchain_env();
    g_codegen_cmake_path[0] = '\0';
    g_codegen_python_path[0] = '\0';
    const char* pack = g_codegen_pack_dir;
    if (*pack) {
        codegen_pack_tool_path(pack, "cmake", g_codegen_cmake_path, sizeof g_codegen_cmake_path);
        for (const char* python : kPackPythons) {
            if (join_exists(pack, python, g_codegen_python_path, sizeof g_codegen_python_path, false)) break;
            // join_exists leaves the failed path behind, and a non-empty text here would stop the
            // fallbacks below.
            g_codegen_python_path[0] = '\0';
        }
    }
    if (!*g_codegen_cmake_path && !env_names_file("CMAKE", g_codegen_cmake_path, sizeof g_codegen_cmake_path) &&
        !find_on_path("cmake", g_codegen_cmake_path, sizeof g_codegen_cmake_path)) {
        text_copy(message, size, "cmake was not found (no toolchain pack, none on PATH).");
        return 0;
    }
    if (!*g_codegen_python_path &&
        !env_names_file("PYTHON", g_codegen_python_path, sizeof g_codegen_python_path) &&
        !find_on_path("python3", g_codegen_python_path, sizeof g_codegen_python_path) &&
        !find_on_path("python", g_codegen_python_path, sizeof g_codegen_python_path)) {
        // CMake's path stays set after this failure, so a filled path alone does not mean
        // discovery succeeded.
        text_copy(message, size, "python3 was not found (no toolchain pack, none on PATH).");
        return 0;
    }
    char compiler[kCodegenToolCapacity];
    // The compiler's path only proves that one exists; it is not kept, and CC was set earlier from
    // the same file.
    if (*pack && codegen_pack_tool_path(pack, "clang", compiler, sizeof compiler)) return 1;
    for (const char* name : {"cc", "clang", "gcc"}) {
        if (find_on_path(name, compiler, sizeof compiler)) return 1;
    }
    text_copy(message, size, "No C compiler found (toolchain pack incomplete?).");
    return 0;
}

int32_t codegen_tools_available() {
    char message[512];
    // Asking is not free of effects: each call repeats the discovery, with its changes to the
    // globals and environment.
    return codegen_discover_tools(message, sizeof message);
}
