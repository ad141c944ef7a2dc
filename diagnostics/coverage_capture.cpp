// The identity of a capture (ROM, program module, build, generation,
// mapper) and its set-up: the capture id and the checkpoint and journal
// paths.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "diagnostics/coverage.h"
#include "diagnostics/coverage_state.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/hooks.h"

char g_coverage_capture_id[160];
char g_coverage_export_path[1024];
char g_coverage_journal_path[1024];

static constexpr int kPathLimit = 1023;
static constexpr int64_t kLargestExecutable = 268435456;

void coverage_copy_sanitised(char* out, uint32_t capacity, const char* text, uint32_t limit) {
    uint32_t n = 0;
    for (; text && text[n] && n < limit && n + 1 < capacity; n++) {
        unsigned char ch = (unsigned char)text[n];
        out[n] = ch < 0x20 || ch >= 0x80 || ch == '"' || ch == '\\' ? '_' : (char)ch;
    }
    out[n] = 0;
}

int32_t coverage_has_identity() { return g_coverage.identity.rom_sha256[0] != 0; }

// A checkpoint at a fixed TESSERA_TIER2_MANIFEST path would be overwritten by
// the next capture: it is kept under the old capture's id.
static void archive_prior_checkpoint() {
    if (!coverage_has_identity() || !g_coverage.paths.prepared || !g_coverage_export_path[0]) return;
    CoverageSwitches& env = g_runtime_options.coverage;
    runtime_options_read_coverage(&env);
    if (env.manifest.empty()) return;
    // Only a file is moved aside; testing by opening it would wait on a pipe.
    if (!os_is_regular_file(g_coverage_export_path)) return;
    char archived[1024];
    int n = snprintf(archived, sizeof archived, "%s.%s.previous.json", g_coverage_export_path, g_coverage_capture_id);
    if (n < 0 || n > kPathLimit || rename(g_coverage_export_path, archived) != 0) {
        fprintf(stderr, "[coverage] could not archive prior checkpoint: %s\n", g_coverage_export_path);
        g_coverage.paths.archive_failed = true;
    }
}

void coverage_set_identity(const char* rom_sha256, const char* module_id, const char* program_digest,
                           const char* mapper) {
    coverage_close_journal();
    archive_prior_checkpoint();
    g_coverage.paths.prepared = false;
    g_coverage_export_path[0] = 0;
    g_coverage_journal_path[0] = 0;
    CoverageTables& t = g_coverage.tables;
    free(t.costs);
    t.costs = nullptr;
    t.dropped_costs = 0;
    CoverageIdentity& id = g_coverage.identity;
    coverage_copy_sanitised(id.rom_sha256, sizeof id.rom_sha256, rom_sha256, 64);
    coverage_copy_sanitised(id.module_id, sizeof id.module_id, module_id ? module_id : "main", 127);
    coverage_copy_sanitised(id.program_digest, sizeof id.program_digest, program_digest, 64);
    coverage_copy_sanitised(id.mapper, sizeof id.mapper, mapper, 31);
}

void coverage_set_generation_digest(const char* digest) {
    CoverageIdentity& id = g_coverage.identity;
    coverage_copy_sanitised(id.generation_digest, sizeof id.generation_digest, digest, 64);
}

// SHA-256 of the running executable; left empty (and tried again at the next
// set-up) when it cannot be read.
static void compute_build_digest() {
    std::string exe = os_executable_path();
    if (exe.empty() || exe.size() > kPathLimit) return;
    int64_t size = os_file_size(exe.c_str());
    if (size < 1 || size > kLargestExecutable) return;
    std::vector<uint8_t> bytes;
    if (!os_read_file(exe.c_str(), kLargestExecutable, &bytes, nullptr) || bytes.empty()) return;
    uint8_t digest[32];
    sha256_digest(bytes.data(), bytes.size(), digest);
    hex_lower(digest, 32, g_coverage.identity.build_digest);
}

// A number at the end of text, after the given mark ("_p1234"): cut off.
static bool cut_number(std::string* text, const char* mark) {
    size_t digits = text->size();
    while (digits > 0 && (*text)[digits - 1] >= '0' && (*text)[digits - 1] <= '9') digits--;
    size_t n = strlen(mark);
    if (digits == text->size() || digits < n || text->compare(digits - n, n, mark) != 0) return false;
    text->resize(digits - n);
    return true;
}

// A checkpoint's name in the capture folder: the capture id
// ("<title>_<time>_p<process>_s<count>") and ".json".
static bool is_checkpoint_file(const std::string& name) {
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0) return false;
    std::string id = name.substr(0, name.size() - 5);
    if (!cut_number(&id, "_s") || !cut_number(&id, "_p") || !cut_number(&id, "_") || id.empty() || id.size() > 79)
        return false;
    for (char ch : id)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
              ch == '_'))
            return false;
    return true;
}

static bool fits(int written) { return written >= 0 && written <= kPathLimit; }

static bool make_export_path(const CoverageSwitches& env, const char* title, bool create) {
    if (!env.manifest.empty()) {
        int n;
        if (g_coverage.paths.archive_failed) {
            n = snprintf(g_coverage_export_path, sizeof g_coverage_export_path, "%s.%s.json", env.manifest.c_str(),
                         g_coverage_capture_id);
            g_coverage.paths.archive_failed = false;
        } else {
            n = snprintf(g_coverage_export_path, sizeof g_coverage_export_path, "%s", env.manifest.c_str());
        }
        // What a run cut short in its checkpoint left beside it.
        if (create && fits(n)) os_remove_stale_temporaries(g_coverage_export_path, nullptr);
        return fits(n);
    }
    std::string base = !env.directory.empty() ? env.directory
                                              : (env.local_app_data.empty() ? "." : env.local_app_data) +
                                                    "/tessera-coverage";
    if ((int)base.size() > kPathLimit) return false;
    // The application-data folder itself may be missing on a fresh account.
    if (create && !os_make_directories(base.c_str())) return false;
    char dir[1024];
    if (!fits(snprintf(dir, sizeof dir, "%s/%s", base.c_str(), title))) return false;
    if (create && !os_make_directory(dir)) return false;
    // Each run's checkpoint has a name of its own: a run cut short in its
    // write left a temporary no later checkpoint replaces.
    if (create) os_remove_stale_temporaries_in(dir, is_checkpoint_file, nullptr);
    return fits(snprintf(g_coverage_export_path, sizeof g_coverage_export_path, "%s/%s.json", dir,
                         g_coverage_capture_id));
}

static bool make_journal_path(const CoverageSwitches& env) {
    std::string path;
    if (!env.journal.empty() && env.journal != "0") {
        path = env.journal;
    } else {
        path = g_coverage_export_path;
        if (path.size() > 4 && path.compare(path.size() - 5, 5, ".json") == 0) path.resize(path.size() - 5);
        path += ".jsonl";
    }
    // Each checkpoint would replace the journal's lines.
    if ((int)path.size() > kPathLimit || path == g_coverage_export_path) return false;
    memcpy(g_coverage_journal_path, path.c_str(), path.size() + 1);
    return true;
}

void coverage_prepare_capture(const char* title) {
    CoveragePathState& p = g_coverage.paths;
    if (p.prepared) return;
    bool enabled = coverage_enabled() != 0;
    p.prepared = true;
    p.prepared_while_off = !enabled;
    CoverageSwitches& env = g_runtime_options.coverage;
    runtime_options_read_coverage(&env);
    if (enabled && !g_coverage.identity.build_digest[0]) compute_build_digest();
    p.failed = false;

    char safe[80];
    const char* name = title ? title : "unknown";
    uint32_t n = 0;
    for (; name[n] && n < 79; n++) {
        char ch = name[n];
        bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-';
        safe[n] = keep ? ch : '_';
    }
    safe[n] = 0;
    p.capture_counter++;
    snprintf(g_coverage_capture_id, sizeof g_coverage_capture_id, "%s_%lld_p%ld_s%u", safe, (long long)time(nullptr),
             (long)getpid(), p.capture_counter);

    if (!make_export_path(env, safe, enabled) || !make_journal_path(env)) {
        g_coverage_export_path[0] = 0;
        g_coverage_journal_path[0] = 0;
        p.failed = true;
        fprintf(stderr, "[coverage] cannot create capture directory/path\n");
        return;
    }
    fprintf(stderr, "[coverage] %s (%s); export: %s\n", enabled ? "enabled" : "disabled", coverage_enable_source(),
            g_coverage_export_path);
}

const char* coverage_export_path(const char* title) {
    coverage_prepare_capture(title);
    return g_coverage_export_path;
}
