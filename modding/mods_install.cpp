// The archive installer: read, check, stage, parse, publish.
#include "modding/mods_install.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "modding/mods_manifest.h"
#include "modding/mods_zip.h"
#include "runtime/common/os.h"

namespace {

// Folders of this prefix inside packages are work in progress; one left
// by a killed install is removed by the next.
const char kStagingPrefix[] = ".staging-";

std::string system_message() { return strerror(errno); }

void remove_leftover_staging(const std::filesystem::path& packages) {
    std::vector<std::string> names;
    if (!os_list_directory(packages.c_str(), &names)) return;
    for (const std::string& name : names) {
        if (name.compare(0, sizeof kStagingPrefix - 1, kStagingPrefix) == 0) {
            os_remove_tree((packages / name).c_str());
        }
    }
}

// A name of the prefix and the monotonic clock in nanoseconds, not yet taken.
std::filesystem::path fresh_staging_path(const std::filesystem::path& packages) {
    uint64_t ns = os_monotonic_ns();
    for (;;) {
        std::filesystem::path path = packages / (kStagingPrefix + std::to_string(ns));
        if (!os_file_exists(path.c_str())) return path;
        ++ns;
    }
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

// Steps after extraction; the caller removes the staging folder on failure.
bool publish_staged(const std::filesystem::path& packages, const std::filesystem::path& staging,
                    bool replace, std::string* id, std::string* version, std::string* error) {
    ModPackage package;
    if (!mods_parse_manifest(staging / "manifest.toml", package, error)) return false;
    if (!mods_valid_version(package.version)) {
        return refuse(error, "package version '" + package.version + "' cannot be used as a folder name");
    }
    std::filesystem::path id_folder = packages / package.id;
    std::filesystem::path destination = id_folder / package.version;
    std::filesystem::path aside;
    if (os_file_exists(destination.c_str())) {
        if (!replace) return refuse(error, package.id + " " + package.version + " is already installed");
        // The old version waits under a staging name until the new one is in place.
        aside = fresh_staging_path(packages);
        if (rename(destination.c_str(), aside.c_str()) != 0) {
            return refuse(error, "cannot replace the installed package: " + system_message());
        }
    }
    flush_file_system(staging);
    if (!os_make_directories(id_folder.c_str()) || rename(staging.c_str(), destination.c_str()) != 0) {
        std::string message = "cannot publish installed package: " + system_message();
        if (!aside.empty()) rename(aside.c_str(), destination.c_str());
        return refuse(error, message);
    }
    if (!aside.empty()) os_remove_tree(aside.c_str());
    if (id) *id = package.id;
    if (version) *version = package.version;
    return true;
}

}  // namespace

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
    if (!os_make_directories(packages.c_str())) {
        return refuse(error, "cannot create staging directory: " + system_message());
    }
    remove_leftover_staging(packages);
    std::filesystem::path staging = fresh_staging_path(packages);
    bool ok = mods_zip_extract(bytes, entries, staging, error) &&
              publish_staged(packages, staging, replace, installed_id, installed_version, error);
    if (!ok) os_remove_tree(staging.c_str());
    return ok;
}
