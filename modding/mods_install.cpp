// The archive installer: read, check, stage, parse, publish.
#include "modding/mods_install.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "modding/mods_manifest.h"
#include "modding/mods_runtime.h"
#include "modding/mods_zip.h"
#include "runtime/common/os.h"

std::string mods_errno_text() { return strerror(errno); }

namespace {

// Folders of this prefix inside packages are work in progress; one left
// by a killed install is removed by the next.
const char kStagingPrefix[] = ".staging-";
// An installed version moved aside while its replacement is published;
// one left by a killed install goes back when nothing took its place.
const char kAsidePrefix[] = ".aside-";

bool has_prefix(const std::string& name, const char* prefix) { return name.compare(0, strlen(prefix), prefix) == 0; }

// A name of the prefix and the monotonic clock in nanoseconds, not yet taken.
std::filesystem::path fresh_path(const std::filesystem::path& packages, const char* prefix) {
    uint64_t ns = os_monotonic_ns();
    for (;;) {
        std::filesystem::path path = packages / (prefix + std::to_string(ns));
        if (!os_file_exists(path.c_str())) return path;
        ++ns;
    }
}

// Renamed to a staging name first, so that a kill during the removal
// leaves a folder the next install removes, never half an aside copy.
void discard(const std::filesystem::path& packages, const std::filesystem::path& folder) {
    std::filesystem::path trash = fresh_path(packages, kStagingPrefix);
    if (rename(folder.c_str(), trash.c_str()) != 0) return;
    mods_install_step();
    os_remove_tree(trash.c_str());
}

// The extracted files reach the disk before the rename makes them visible.
void flush_file_system(const std::filesystem::path& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    syncfs(fd);
    close(fd);
}

bool refuse(std::string* error, const std::string& message) {
    mods_set_error(error, message);
    return false;
}

// The folder and those of its parents that are not there yet, deepest
// first: a failed install takes away the ones it made.
std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = folder; !p.empty() && !os_file_exists(p.c_str()); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    return missing;
}

void remove_empty_folders(const std::vector<std::filesystem::path>& folders) {
    for (const std::filesystem::path& folder : folders) {
        if (rmdir(folder.c_str()) != 0) return;
    }
}

// Steps after extraction; the caller removes the staging folder on failure.
// The old version is moved aside only once the new one is on the disk, so
// that what separates the two is one rename.
bool publish_staged(const std::filesystem::path& packages, const std::filesystem::path& staging,
                    bool replace, std::string* id, std::string* version, std::string* error) {
    ModPackage package;
    if (!mods_parse_manifest(staging / "manifest.toml", package, error)) return false;
    mods_install_step();
    if (!mods_valid_version(package.version)) {
        return refuse(error, "package version '" + package.version + "' cannot be used as a folder name");
    }
    // Published, it would stop every later scan.
    if (package.id == kModsEnginePackageId) {
        return refuse(error, "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.");
    }
    std::filesystem::path id_folder = packages / package.id;
    std::filesystem::path destination = id_folder / package.version;
    bool replacing = os_file_exists(destination.c_str());
    if (replacing && !replace) return refuse(error, package.id + " " + package.version + " is already installed");
    flush_file_system(staging);
    mods_install_step();
    std::filesystem::path aside;
    if (replacing) {
        aside = fresh_path(packages, kAsidePrefix);
        if (rename(destination.c_str(), aside.c_str()) != 0) {
            return refuse(error, "cannot replace the installed package: " + mods_errno_text());
        }
        mods_install_step();
    }
    bool new_id_folder = !os_file_exists(id_folder.c_str());
    if (!os_make_directories(id_folder.c_str()) || rename(staging.c_str(), destination.c_str()) != 0) {
        std::string message = "cannot publish installed package: " + mods_errno_text();
        if (!aside.empty()) rename(aside.c_str(), destination.c_str());
        if (new_id_folder) rmdir(id_folder.c_str());
        return refuse(error, message);
    }
    mods_install_step();
    if (!aside.empty()) discard(packages, aside);
    if (id) *id = package.id;
    if (version) *version = package.version;
    return true;
}

// One walk of the packages folder: aside copies go back or away, and with
// `staging` set, what killed installs left half-written is removed.
void tidy_packages(const std::filesystem::path& packages, bool staging) {
    std::vector<std::string> names;
    if (!os_list_directory(packages.c_str(), &names)) return;
    for (const std::string& name : names) {
        if (staging && has_prefix(name, kStagingPrefix)) {
            os_remove_tree((packages / name).c_str());
            continue;
        }
        if (!has_prefix(name, kAsidePrefix)) continue;
        std::filesystem::path aside = packages / name;
        std::filesystem::path manifest = aside / "manifest.toml";
        ModPackage package;
        // Only a copy that says where it belongs is put back.
        if (!os_is_regular_file(manifest.c_str()) || !mods_parse_manifest(manifest, package, nullptr) ||
            !mods_valid_id(package.id) || !mods_valid_version(package.version))
            continue;
        std::filesystem::path id_folder = packages / package.id;
        std::filesystem::path destination = id_folder / package.version;
        if (os_file_exists(destination.c_str())) {
            discard(packages, aside);
        } else if (os_make_directories(id_folder.c_str()) && rename(aside.c_str(), destination.c_str()) == 0) {
            fprintf(stderr, "mods: restored %s %s, whose replacement was interrupted\n", package.id.c_str(),
                    package.version.c_str());
        }
    }
}

}  // namespace

void mods_install_step() {
    static const long kill_at = [] {
        const char* text = getenv("TESSERA_MODS_INSTALL_KILL_AT");
        return text ? strtol(text, nullptr, 10) : 0L;
    }();
    static long steps = 0;
    if (kill_at > 0 && ++steps == kill_at) raise(SIGKILL);
}

void mods_recover_interrupted_installs(const std::filesystem::path& packages) { tidy_packages(packages, false); }

void mods_remove_install_leftovers(const std::filesystem::path& packages) {
    std::vector<std::string> names;
    if (!os_list_directory(packages.c_str(), &names)) return;
    for (const std::string& name : names) {
        if (!has_prefix(name, kStagingPrefix)) continue;
        std::filesystem::path staging = packages / name;
        if (os_remove_tree(staging.c_str()))
            fprintf(stderr, "mods: removed %s, left by an interrupted install\n", staging.c_str());
    }
}

bool mods_read_file_limited(const std::filesystem::path& path, std::vector<uint8_t>* out,
                            std::string* error) {
    out->clear();
    int64_t size = os_file_size(path.c_str());
    if (size < 0) return refuse(error, "cannot open " + path.string());
    if ((uint64_t)size > kModsArchiveLimit) return refuse(error, "archive is too large");
    if (!os_read_file(path.c_str(), kModsArchiveLimit, out, nullptr))
        return refuse(error, "cannot read " + path.string());
    return true;
}

bool mods_install_archive(const std::filesystem::path& mods_root, const std::filesystem::path& archive,
                          std::string* installed_id, std::string* installed_version,
                          std::string* error, bool replace) {
    if (archive.extension() != ".snesmod") {
        return refuse(error, "SNES mod archives must use the .snesmod extension");
    }
    std::vector<uint8_t> bytes;
    if (!mods_read_file_limited(archive, &bytes, error)) return false;
    std::vector<ModZipEntry> entries;
    if (!mods_zip_read_directory(bytes, &entries, error)) return false;
    bool has_manifest = false;
    for (const ModZipEntry& entry : entries) has_manifest |= entry.name == "manifest.toml";
    if (!has_manifest) return refuse(error, "archive has no root manifest.toml");

    std::filesystem::path packages = mods_root / "packages";
    std::vector<std::filesystem::path> made = missing_folders(packages);
    if (!os_make_directories(packages.c_str())) {
        std::string message = "cannot create staging directory: " + mods_errno_text();
        remove_empty_folders(made);
        return refuse(error, message);
    }
    tidy_packages(packages, true);
    mods_install_step();
    std::filesystem::path staging = fresh_path(packages, kStagingPrefix);
    bool ok = mods_zip_extract(bytes, entries, staging, error) &&
              publish_staged(packages, staging, replace, installed_id, installed_version, error);
    if (!ok) {
        os_remove_tree(staging.c_str());
        remove_empty_folders(made);
    }
    return ok;
}
