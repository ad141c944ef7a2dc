// Offering the code-generation action: the project tree is found, the
// action's labels and setup state are put in the launcher's profile with
// the operations that carry it out.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/exe_dir.h"
#include "launcher/codegen.h"
#include "launcher/codegen_run.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

// Decides what the launcher may offer for regenerating and rebuilding the program, and records the
// resolved paths that later runs read from globals. codegen_attach_to_launcher builds a config
// from the executable's name and passes it to codegen_install, which resets the shared state,
// applies defaults, finds the project tree and then fills the profile's labels and callbacks.
// Without a project root or generator script the profile stays untouched. The settings and the
// executable anchor must be in place before the root search, because the search reads both.
// Rebuilding is offered only when the build folder and program paths fit their buffers.
char g_codegen_build_dir[kCodegenPackCapacity] = "";
char g_codegen_exe_path[kCodegenPackCapacity] = "";
char g_codegen_helper_path[kCodegenPackCapacity] = "";
int32_t g_codegen_tools_usable = 0;
int32_t g_codegen_rebuild_pending = 0;
CodegenSettings g_codegen;

namespace {

// codegen_install keeps the config's address and some of its text pointers, so the config and the
// strings behind it live here rather than on codegen_attach_to_launcher's stack.
CodegenConfig g_attached_config;
char g_attached_display[128];
char g_attached_stem[256];

const char* or_default(const char* text, const char* fallback) { return text ? text : fallback; }

// Accepts 1 to kCodegenPackCapacity - 1 characters, so a path cleared by a failed join is refused
// along with one too long for the buffers.
bool fits_path(const char* text) {
    size_t n = std::strlen(text);
    return n >= 1 && n < kCodegenPackCapacity;
}

// The parent folder of a path: trailing slashes, the last element and the
// slashes before it removed; "." when nothing is left.
void parent_dir(const char* dir, char* out, size_t size) {
    // "/a/b/" becomes "/a": first the end slash goes, then "b", then the slash before it. "/"
    // stays "/", and that fixed point is what ends the climb in codegen_find_project_root.
    size_t n = std::strlen(dir);
    while (n > 1 && dir[n - 1] == '/') --n;
    while (n > 0 && dir[n - 1] != '/') --n;
    while (n > 1 && dir[n - 1] == '/') --n;
    if (n == 0) {
        text_copy(out, size, ".");
        return;
    }
    std::snprintf(out, size, "%.*s", (int)n, dir);
}

}  // namespace

int codegen_is_project_root(const char* dir) {
    if (!dir || !*dir || !g_codegen.config) return 0;
    char path[kCodegenPackCapacity];
    return codegen_path_join(path, sizeof path, dir, g_codegen.generator_script) && os_is_regular_file(path) &&
           codegen_path_join(path, sizeof path, dir, g_codegen.bank_config) && os_is_regular_file(path);
}

// The explicit root, or the executable's folder and the folders above it up
// to the first one holding the project's top CMakeLists.txt: no folder
// outside the project tree is ever taken for its root.
int codegen_find_project_root(char* out, size_t size) {
    const char* explicit_root = std::getenv(g_codegen.root_env_name);
    // An explicit root that fails the check is not an error: the search goes on from the
    // executable. One that passes but does not fit out ends the search with 0.
    if (explicit_root && *explicit_root && codegen_is_project_root(explicit_root)) {
        if (std::strlen(explicit_root) >= size) return 0;
        text_copy(out, size, explicit_root);
        return 1;
    }
    if (!*g_codegen_exe_anchor) return 0;
    char dir[kCodegenRootCapacity];
    char full[kCodegenRootCapacity];
    // parent_dir works on the text alone, so the climb needs a full path: "." would be its own
    // parent and end the search at the first step.
    if (!host_full_path(g_codegen_exe_anchor, full, sizeof full)) return 0;
    text_copy(dir, sizeof dir, full);
    // Looks at the executable's folder and at most seven above it.
    for (int depth = 0; depth < 8; ++depth) {
        if (codegen_is_project_root(dir)) {
            if (std::strlen(dir) >= size) return 0;
            text_copy(out, size, dir);
            return 1;
        }
        char top[kCodegenPackCapacity];
        // Tested after the root check, so a project root that has its own CMakeLists.txt is still
        // accepted.
        if (codegen_path_join(top, sizeof top, dir, "CMakeLists.txt") && os_is_regular_file(top)) return 0;
        char parent[kCodegenRootCapacity];
        parent_dir(dir, parent, sizeof parent);
        if (std::strcmp(parent, dir) == 0) return 0;
        text_copy(dir, sizeof dir, parent);
    }
    return 0;
}

void codegen_attach_to_launcher(LauncherProfile* profile, const char* display_name) {
    if (!profile || !host_exe_base_name(g_attached_stem, sizeof g_attached_stem)) return;
    text_copy(g_attached_display, sizeof g_attached_display, display_name);
    g_attached_config = CodegenConfig{};
    g_attached_config.display_name = display_name ? g_attached_display : nullptr;
    g_attached_config.target = g_attached_stem;
    g_attached_config.exe_stem = g_attached_stem;
    g_attached_config.cfg_roots = 1;
    codegen_install(profile, &g_attached_config);
}

void codegen_install(LauncherProfile* profile, const CodegenConfig* config) {
    if (!profile || !config || !config->target || !config->exe_stem) return;
    g_codegen_project_root[0] = '\0';
    g_codegen.script_path[0] = '\0';
    g_codegen_python_path[0] = '\0';
    g_codegen_cmake_path[0] = '\0';
    g_codegen_build_dir[0] = '\0';
    g_codegen_exe_path[0] = '\0';
    g_codegen_helper_path[0] = '\0';
    // Must precede the root search: codegen_is_project_root answers 0 while this is null. Only the
    // pointer is kept, so the caller's config has to outlive these settings.
    g_codegen.config = config;
    // Until the root and script are found this stays 0, and codegen_schedule_rebuild refuses to
    // run.
    g_codegen_tools_usable = 0;
    g_codegen_rebuild_pending = 0;

    text_copy(g_codegen.display, sizeof g_codegen.display, or_default(config->display_name, "Game"));
    g_codegen.root_env_name = or_default(config->root_env_name, "TESSERA_PROJECT_ROOT");
    g_codegen.generator_script = or_default(config->generator_script, "tessera/tessera_cli");
    g_codegen.bank_config = or_default(config->bank_config, "recomp/bank00.cfg");
    text_copy(g_codegen.cfg_dir, sizeof g_codegen.cfg_dir, or_default(config->cfg_dir, "recomp"));
    text_copy(g_codegen.out_dir, sizeof g_codegen.out_dir, or_default(config->out_dir, "src/gen"));
    text_copy(g_codegen.target, sizeof g_codegen.target, config->target);
    text_copy(g_codegen.funcs_header, sizeof g_codegen.funcs_header, or_default(config->funcs_header, "recomp/funcs"));
    // A null header name selects the default and keeps the feature on; an empty string turns it
    // off; other text is used as given.
    g_codegen.use_funcs_header = !config->funcs_header || *config->funcs_header;
    g_codegen.cfg_roots = config->cfg_roots != 0;
    text_copy(g_codegen.expected_crc32, sizeof g_codegen.expected_crc32, config->expected_crc32_text);
    text_copy(g_codegen.expected_sha256, sizeof g_codegen.expected_sha256, config->expected_sha256_text);

    if (!host_exe_relative_path(".", g_codegen_exe_anchor, sizeof g_codegen_exe_anchor)) g_codegen_exe_anchor[0] = '\0';
    if (!codegen_find_project_root(g_codegen_project_root, sizeof g_codegen_project_root)) {
        g_codegen_project_root[0] = '\0';
        return;
    }
    if (!codegen_path_join(g_codegen.script_path, sizeof g_codegen.script_path, g_codegen_project_root,
                           g_codegen.generator_script) ||
        !fits_path(g_codegen.script_path) || !os_is_regular_file(g_codegen.script_path)) {
        return;
    }
    char discovery[512];
    // The result is not tested: the action is offered even when tools are missing, and
    // codegen_schedule_rebuild repeats the discovery when it runs.
    codegen_discover_tools(discovery, sizeof discovery);

    profile->update_check_offered = 1;
    profile->tools_available = codegen_tools_available;
    profile->ensure_toolchain = codegen_ensure_toolchain;
    profile->check_update = codegen_check_update;
    profile->generate = codegen_generate;
    profile->generate_label = "2. Generate C sources & rebuild";
    profile->generate_busy_text = "Generating sources…";
    profile->generate_done_text = "Sources ready — building…";
    profile->toolchain_offered = 1;
    profile->generate_offered = 1;
    g_codegen_tools_usable = 1;

    const char* build_env = std::getenv(or_default(config->build_dir_env_name, "TESSERA_BUILD_DIR"));
    bool build_fits = false;
    if (build_env && *build_env) {
        text_copy(g_codegen_build_dir, sizeof g_codegen_build_dir, build_env);
        // Measured on the variable itself, since the copy's length could not show that the text
        // had been too long.
        build_fits = std::strlen(build_env) < sizeof g_codegen_build_dir;
    } else {
        build_fits = codegen_path_join(g_codegen_build_dir, sizeof g_codegen_build_dir, g_codegen_project_root,
                                       or_default(config->build_dir_name, "build"));
    }
    bool exe_fits = build_fits && codegen_path_join(g_codegen_exe_path, sizeof g_codegen_exe_path,
                                                    g_codegen_build_dir, config->exe_stem);
    // An empty build folder makes codegen_schedule_rebuild refuse, so a cut path does not reach
    // the build.
    if (!build_fits) g_codegen_build_dir[0] = '\0';
    if (build_fits && exe_fits && fits_path(g_codegen_build_dir) && fits_path(g_codegen_exe_path)) {
        profile->codegen_action_label = "Generate & rebuild…";
        profile->rebuild_offered = 1;
        profile->rebuild_flag = 1;
        profile->rebuild_busy_text = "Scheduling rebuild…";
        profile->rebuild_done_text = "Exiting for the rebuild — a helper will finish the build…";
        profile->schedule_rebuild = codegen_schedule_rebuild;
        profile->codegen_action_tooltip =
            or_default(config->rebuild_tooltip,
                       "Regenerates sources with the local tessera SDK, then quits and rebuilds via a helper so the "
                       "running program is not replaced while it runs. You must legally own this ROM.");
    } else {
        g_codegen_exe_path[0] = '\0';
        profile->codegen_action_label = "Generate sources…";
        profile->generate_done_text = "Sources generated. Rebuild manually, then relaunch.";
        profile->codegen_action_tooltip =
            or_default(config->manual_tooltip,
                       "Regenerates sources with the local tessera SDK. CMake/build dir not found — rebuild manually "
                       "with cmake --build, then relaunch.");
    }

    const char* force = std::getenv(or_default(config->force_setup_env_name, "TESSERA_FORCE_SETUP"));
    char marker[kCodegenPackCapacity];
    bool marker_present = codegen_path_join(marker, sizeof marker, g_codegen_project_root,
                                            or_default(config->setup_marker, "src/gen/dispatch_v2")) &&
                          os_is_regular_file(marker);
    // Setup is asked for when the marker is missing or the variable forces it. Only the first
    // character counts: "1" and "yes" force it, "0" and "01" do not.
    if (!marker_present || (force && *force && *force != '0')) {
        profile->setup_required = 1;
        profile->setup_required_2 = 1;
    }
}
