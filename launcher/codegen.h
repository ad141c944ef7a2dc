// The code-generation action of the start-up launcher: the portable
// toolchain (find, fetch, update, put on the environment), the generator
// run with its progress lines, and the rebuild after the program exits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/launcher_contract.h"

// Process-wide values shared by the toolchain and the generator.
constexpr size_t kCodegenPackCapacity = 1100;
constexpr size_t kCodegenToolCapacity = 512;
constexpr size_t kCodegenCacheCapacity = 1400;
constexpr size_t kCodegenRootCapacity = 1024;
constexpr int kCodegenMaxCacheCandidates = 6;

extern char g_codegen_pack_dir[kCodegenPackCapacity];
extern char g_codegen_cmake_path[kCodegenToolCapacity];
extern char g_codegen_python_path[kCodegenToolCapacity];
extern char g_codegen_exe_anchor[kCodegenPackCapacity];
extern char g_codegen_project_root[kCodegenRootCapacity];

// Where the pack archive and the release information come from, and the
// archive's SHA-256 (hex). Any of them empty: no download, no update check.
struct CodegenReleaseEndpoints {
    const char* archive_url;   // ends in "/releases/latest/download/" + kCodegenArchiveName
    const char* archive_sha256;
    const char* release_info_url;  // ends in "/releases/latest"
};
extern const char kCodegenArchiveName[];
void codegen_set_release_endpoints(const CodegenReleaseEndpoints* endpoints);

// Text helpers.
int codegen_path_join(char* out, size_t size, const char* base, const char* part);
void codegen_mkdir_p(const char* path);
int codegen_json_string_value(const char* json, const char* key, char* out, size_t size);
// 1 when latest names a newer version than installed (an optional leading
// "v", dot-separated numbers; reading stops at any other character).
int codegen_version_newer(const char* installed, const char* latest);
// The number after "pct": in a progress line, -1 when there is none.
double codegen_json_pct(const char* json);

// Toolchain.
int codegen_toolchain_dir(char* out, size_t size);
int codegen_toolchain_cache_dir(char (*cells)[kCodegenCacheCapacity], int max_count);
int codegen_ensure_cache_dir(char* out, size_t size);
int codegen_find_pack_in(const char* dir, char* out, size_t size);
// The work folders an unpack keeps beside its destination ("latest" or
// "offline") while it runs, a half-unpacked and an outgoing pack, end in
// these; a run cut short leaves them.
extern const char kCodegenStagingSuffix[];
extern const char kCodegenOldSuffix[];
bool codegen_pack_has_cmake(const char* dir);
bool codegen_pack_tool_path(const char* pack, const char* tool, char* out, size_t size);
void codegen_path_prepend(const char* dir);
void codegen_apply_toolchain_env();
int codegen_discover_tools(char* message, size_t size);
int32_t codegen_tools_available();
int32_t codegen_ensure_toolchain(int32_t mode, const char* archive, char* message, size_t message_size,
                                 LauncherProgress progress, void* user);
int32_t codegen_check_update(char* installed, size_t installed_size, char* latest, size_t latest_size);
int codegen_download(const char* url, const char* dest, char* message, size_t size);
// Unpacks the archive into a staging folder beside dest and puts it in
// place of dest only when a pack was found in it.
int codegen_extract_zip(const char* archive, const char* dest, char* message, size_t size);

// Source generation and rebuild.
struct CodegenConfig {
    const char* display_name;
    const char* root_env_name;
    const char* build_dir_env_name;
    const char* force_setup_env_name;
    const char* generator_script;
    const char* bank_config;
    const char* cfg_dir;
    const char* out_dir;
    const char* funcs_header;
    const char* setup_marker;
    const char* build_dir_name;
    const char* target;
    const char* exe_stem;
    const char* expected_crc32_text;
    const char* expected_sha256_text;
    int32_t cfg_roots;
    const char* rebuild_tooltip;
    const char* manual_tooltip;
};

extern char g_codegen_build_dir[kCodegenPackCapacity];
extern char g_codegen_exe_path[kCodegenPackCapacity];
extern char g_codegen_helper_path[kCodegenPackCapacity];
extern int32_t g_codegen_tools_usable;
extern int32_t g_codegen_rebuild_pending;

void codegen_attach_to_launcher(LauncherProfile* profile, const char* display_name);
void codegen_install(LauncherProfile* profile, const CodegenConfig* config);
int codegen_find_project_root(char* out, size_t size);
int codegen_is_project_root(const char* dir);
int32_t codegen_generate(const char* rom, char* result, size_t result_size, char* message, size_t message_size,
                         LauncherProgress progress, void* user);
int codegen_run_generator(const char* rom, LauncherProgress progress, void* user, char* message, size_t size);
void codegen_handle_progress_line(const char* line, LauncherProgress progress, void* user);
void codegen_log_line(const char* line);
void codegen_report_failure(char* message, size_t size, const char* step, int code);
int32_t codegen_schedule_rebuild(const char* rom, char* result, size_t result_size, char* message,
                                 size_t message_size, LauncherProgress progress, void* user);
int codegen_write_rebuild_helper(char* message, size_t size);
int codegen_relaunch_at_exit(const char* rom_path);

// Closes the build log and forgets the kept error lines and hint.
void codegen_reset_log();
