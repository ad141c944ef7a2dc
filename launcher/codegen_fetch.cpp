// Installing and updating the toolchain pack: the download through curl
// (only with an address and a digest configured, only on the player's
// action), the digest check before unpacking, the swap of the unpacked
// folder, and the release check.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "launcher/codegen.h"
#include "launcher/codegen_run.h"
#include "modding/mods_zip.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"

// Installs the toolchain pack from a given zip or a download, and asks whether a newer release
// exists. An install checks the archive's SHA-256, unpacks into a staging folder, swaps that
// folder into place by renaming, and then runs tool discovery again to prove the result usable.
// The release addresses and the digest are shared state, set through codegen_set_release_endpoints
// before an install or update check; without a digest nothing is installed. Failures return 0, and
// the install steps describe most of them in the caller's message buffer.
const char kCodegenArchiveName[] = "cmake-clang-v1-linux-x64.zip";
const char kCodegenStagingSuffix[] = ".staging";
const char kCodegenOldSuffix[] = ".old";

namespace {

// Copies of the configured strings, so the caller's endpoints need not outlive the call. An empty
// one switches off what depends on it.
std::string g_archive_url;
std::string g_archive_sha256;
std::string g_release_info_url;

// Looks only at the start of the address, and the scheme must be in lower case.
bool web_address(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// The archive's SHA-256 against the configured digest (hex, any case).
bool archive_digest_matches(const char* archive, char* message, size_t size) {
    std::vector<uint8_t> bytes;
    std::string error;
    // The whole archive is read into memory, up to kModsArchiveLimit.
    if (!os_read_file(archive, kModsArchiveLimit, &bytes, &error)) {
        codegen_say(message, size, "Toolchain zip cannot be read: %s", error.c_str());
        return false;
    }
    uint8_t digest[32];
    sha256_digest(bytes.data(), bytes.size(), digest);
    // 32 digest bytes make 64 hex digits, plus the terminator.
    char hex[65];
    hex_lower(digest, 32, hex);
    std::string expected = g_archive_sha256;
    // hex_lower writes lower case, so the configured digest is lowered before the two are
    // compared.
    for (char& c : expected) c = (char)std::tolower((unsigned char)c);
    if (expected == hex) return true;
    codegen_say(message, size, "Toolchain zip digest mismatch (SHA-256 %s, expected %s).", hex, expected.c_str());
    return false;
}

// Pack programs lose their mode bits in the ZIP reader; the ones in the
// pack's program folders are made runnable again.
void mark_pack_programs(const char* pack) {
    for (const char* sub : {"bin", "python/bin", "python"}) {
        char dir[kCodegenCacheCapacity];
        std::vector<std::string> names;
        // A pack need not have all of these folders; one that is missing or cannot be listed is
        // skipped.
        if (!codegen_path_join(dir, sizeof dir, pack, sub) || !os_list_directory(dir, &names)) continue;
        for (const std::string& name : names) {
            char file[kCodegenCacheCapacity];
            if (codegen_path_join(file, sizeof file, dir, name.c_str()) && os_is_regular_file(file)) {
                chmod(file, 0755);
            }
        }
    }
}

// A work folder beside dest named ".<dest's name><suffix>": the dot keeps a
// half-unpacked or outgoing pack out of the pack search if a run is cut
// short between the steps.
std::string beside(const char* dest, const char* suffix) {
    // With the suffix ".staging", "/cache/latest" becomes "/cache/.latest.staging". Sharing the
    // parent folder also keeps the renames in codegen_extract_zip within one directory.
    std::string path = dest;
    size_t slash = path.find_last_of('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + "." + path.substr(name) + suffix;
}

// Reads at most limit bytes; a longer file is cut there, not refused. An empty file still counts
// as read.
int read_small_file(const char* path, size_t limit, std::string* out) {
    FILE* f = os_open_regular_file(path, nullptr);
    if (!f) return 0;
    std::vector<char> buf(limit);
    size_t n = std::fread(buf.data(), 1, limit, f);
    std::fclose(f);
    out->assign(buf.data(), n);
    return 1;
}

}  // namespace

// A null pointer, for the whole set or for one field, clears the stored value.
void codegen_set_release_endpoints(const CodegenReleaseEndpoints* endpoints) {
    g_archive_url = (endpoints && endpoints->archive_url) ? endpoints->archive_url : "";
    g_archive_sha256 = (endpoints && endpoints->archive_sha256) ? endpoints->archive_sha256 : "";
    g_release_info_url = (endpoints && endpoints->release_info_url) ? endpoints->release_info_url : "";
}

int codegen_download(const char* url, const char* dest, char* message, size_t size) {
    if (!url || !dest || !web_address(url)) {
        codegen_say(message, size, "Toolchain download address is not an http(s) address.");
        return 0;
    }
    // Works out the parent folder so that it can be created: "/c/dl/a.zip" gives "/c/dl", a bare
    // name gives "." and "/a.zip" gives "/".
    std::string folder(dest);
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos ? "." : folder.substr(0, cut);
    if (folder.empty()) folder = "/";
    if (folder.size() >= kCodegenCacheCapacity) {
        codegen_say(message, size, "Bad download destination.");
        return 0;
    }
    codegen_mkdir_p(folder.c_str());
    // Clears an earlier file, so that the check at the end cannot take a leftover for the new
    // download.
    std::remove(dest);
    // With -f an HTTP error makes curl fail instead of saving the error page as the archive. -L
    // follows redirects, and --proto limits the transfer to http and https.
    int code = os_run_capture({"curl", "-fsSL", "--retry", "3", "--retry-delay", "2", "--proto", "=http,https",
                               "-o", dest, url},
                              nullptr);
    if (code != 0) {
        codegen_say(message, size,
            "Toolchain download failed (curl exit %d). Check your network, or pick a cmake-clang-v1 zip you "
            "downloaded.",
            code < 0 ? 1 : code);
        std::remove(dest);
        return 0;
    }
    // curl can succeed and still leave no regular file; that returns 0 without setting a message,
    // and codegen_ensure_toolchain supplies one.
    return os_is_regular_file(dest) ? 1 : 0;
}

// Returns 1 once the new pack stands at dest. Each failure before the swap removes the staging
// folder and leaves dest as it was.
int codegen_extract_zip(const char* archive, const char* dest, char* message, size_t size) {
    if (!archive || !os_is_regular_file(archive)) {
        codegen_say(message, size, "Toolchain zip not found: %s", archive ? archive : "");
        return 0;
    }
    std::vector<uint8_t> bytes;
    std::vector<ModZipEntry> entries;
    std::string error;
    // An oversized archive is turned down by its file size; the error set here stops the chain
    // below before anything is read.
    if (os_file_size(archive) > (int64_t)kModsArchiveLimit) error = "archive too large";
    std::string staging = beside(dest, kCodegenStagingSuffix);
    // A run cut short may have left this folder, and its files must not mix with the new ones.
    os_remove_tree(staging.c_str());
    bool unpacked = error.empty() && os_read_file(archive, kModsArchiveLimit, &bytes, &error) &&
                    mods_zip_read_directory(bytes, &entries, &error) &&
                    mods_zip_extract(bytes, entries, staging, &error);
    if (!unpacked) {
        os_remove_tree(staging.c_str());
        codegen_say(message, size, "Failed to extract the toolchain zip: %s", error.c_str());
        return 0;
    }
    char pack[kCodegenCacheCapacity];
    if (!codegen_find_pack_in(staging.c_str(), pack, sizeof pack)) {
        os_remove_tree(staging.c_str());
        codegen_say(message, size, "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
        return 0;
    }
    // The old pack goes only once the new one is known to be whole.
    std::string old = beside(dest, kCodegenOldSuffix);
    // A directory cannot be renamed onto one that still has files in it, so a leftover old pack
    // has to go first.
    os_remove_tree(old.c_str());
    // On a first install there is no dest, and the step is skipped.
    if (os_file_exists(dest) && std::rename(dest, old.c_str()) != 0) {
        os_remove_tree(staging.c_str());
        codegen_say(message, size, "Cannot replace the toolchain folder %s.", dest);
        return 0;
    }
    if (std::rename(staging.c_str(), dest) != 0) {
        // Puts the previous pack back under its name, so a failed swap does not cost the player a
        // working toolchain.
        std::rename(old.c_str(), dest);
        os_remove_tree(staging.c_str());
        codegen_say(message, size, "Cannot move the unpacked toolchain to %s.", dest);
        return 0;
    }
    os_remove_tree(old.c_str());
    // The path found earlier lay inside the staging folder, which has since been renamed, so the
    // pack is looked up again under dest.
    if (codegen_find_pack_in(dest, pack, sizeof pack)) mark_pack_programs(pack);
    return 1;
}

// A mode other than 2 returns at once when usable tools are found; 2 skips that test, so an update
// really installs. A given archive is used whatever the mode. Without one, mode 0 refuses and the
// other modes download.
int32_t codegen_ensure_toolchain(int32_t mode, const char* archive, char* message, size_t message_size,
                                 LauncherProgress progress, void* user) {
    char discovery[512] = "";
    if (mode != 2 && codegen_discover_tools(discovery, sizeof discovery)) return 1;
    char cache[kCodegenCacheCapacity];
    if (!codegen_ensure_cache_dir(cache, sizeof cache)) {
        codegen_say(message, message_size, "No writable toolchain cache (set QUILLET_TOOLCHAIN_CACHE).");
        return 0;
    }
    char dest[kCodegenCacheCapacity];
    if (archive && *archive) {
        codegen_progress(progress, user, 0.05f, "Installing toolchain from zip…");
        if (g_archive_sha256.empty()) {
            codegen_say(message, message_size, "No toolchain digest is configured, so the zip cannot be checked.");
            return 0;
        }
        // The digest is checked before any unpacking, so a wrong zip never reaches the staging
        // folder.
        if (!archive_digest_matches(archive, message, message_size)) return 0;
        // A picked zip goes to "offline" and a download to "latest", so neither install replaces
        // the other.
        if (!codegen_path_join(dest, sizeof dest, cache, "offline") ||
            !codegen_extract_zip(archive, dest, message, message_size)) {
            return 0;
        }
    } else if (mode == 0) {
        codegen_say(message, message_size,
            "No portable toolchain found. Enable download, pick a cmake-clang-v1 zip, or set "
            "QUILLET_TOOLCHAIN_DIR. (%s)",
            discovery);
        return 0;
    } else {
        // The address alone is not enough: without a digest the download could not be checked, so
        // it is not started.
        if (g_archive_url.empty() || g_archive_sha256.empty()) {
            codegen_say(message, message_size, "Toolchain download is not configured (no address and digest).");
            return 0;
        }
        codegen_progress(progress, user, 0.05f,
                      mode == 2 ? "Downloading toolchain update…"
                                : "Downloading portable cmake/clang (this is large; one time per machine)…");
        char dl[kCodegenCacheCapacity];
        char file[kCodegenCacheCapacity];
        if (!codegen_path_join(dl, sizeof dl, cache, "dl") ||
            !codegen_path_join(file, sizeof file, dl, kCodegenArchiveName) ||
            !codegen_path_join(dest, sizeof dest, cache, "latest")) {
            codegen_say(message, message_size, "Bad download destination.");
            return 0;
        }
        if (!codegen_download(g_archive_url.c_str(), file, message, message_size)) {
            if (!*message) codegen_say(message, message_size, "Toolchain download left no file.");
            return 0;
        }
        bool good = archive_digest_matches(file, message, message_size);
        if (good) {
            codegen_progress(progress, user, 0.70f, "Unpacking toolchain…");
            good = codegen_extract_zip(file, dest, message, message_size) != 0;
        }
        // The archive is deleted whether or not the install worked; a later try downloads it
        // again.
        std::remove(file);
        if (!good) return 0;
    }
    codegen_progress(progress, user, 0.95f, "Checking toolchain…");
    // Unpacking proves only that a pack is there; discovery decides whether its tools can be used.
    if (!codegen_discover_tools(discovery, sizeof discovery)) {
        codegen_say(message, message_size, "Toolchain installed but unusable: %s", discovery);
        return 0;
    }
    codegen_progress(progress, user, 1.0f, "Toolchain ready");
    return 1;
}

// Returns the result of the version comparison, or 0 when either version cannot be learned. The
// installed version may be filled in even then, as it is read first.
int32_t codegen_check_update(char* installed, size_t installed_size, char* latest, size_t latest_size) {
    if (installed && installed_size) installed[0] = '\0';
    if (latest && latest_size) latest[0] = '\0';
    codegen_apply_toolchain_env();
    // Without a pack in use there is nothing to compare, so no request is made.
    if (!*g_codegen_pack_dir) return 0;
    char path[kCodegenCacheCapacity];
    std::string text;
    if (!codegen_path_join(path, sizeof path, g_codegen_pack_dir, "quillet-toolchain.json") ||
        !read_small_file(path, 4095, &text) ||
        !codegen_json_string_value(text.c_str(), "version", installed, installed_size)) {
        return 0;
    }
    char cache[kCodegenCacheCapacity];
    char dl[kCodegenCacheCapacity];
    char file[kCodegenCacheCapacity];
    if (!web_address(g_release_info_url) || !codegen_ensure_cache_dir(cache, sizeof cache) ||
        !codegen_path_join(dl, sizeof dl, cache, "dl") || !codegen_path_join(file, sizeof file, dl, "latest.json")) {
        return 0;
    }
    codegen_mkdir_p(dl);
    std::remove(file);
    // The time limits keep a dead network from holding the caller much beyond 15 seconds.
    int code = os_run_capture({"curl", "-fsSL", "--connect-timeout", "5", "--max-time", "15", "--proto",
                               "=http,https", "-o", file, g_release_info_url},
                              nullptr);
    // Only the first 8191 bytes are searched, so "tag_name" has to appear within them.
    bool read = code == 0 && read_small_file(file, 8191, &text);
    std::remove(file);
    if (!read || !codegen_json_string_value(text.c_str(), "tag_name", latest, latest_size)) return 0;
    return codegen_version_newer(installed, latest);
}
