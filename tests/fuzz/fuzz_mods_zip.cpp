// The ZIP directory reader and extraction on an archive held in memory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "modding/mods_zip.h"
#include "runtime/common/os.h"
#include "tests/fuzz/fuzz_work_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzWorkFolder work;
    const std::string& folder = work.path;
    std::vector<uint8_t> archive(data, data + size);
    std::vector<ModZipEntry> entries;
    std::string error;
    if (!mods_zip_read_directory(archive, &entries, &error)) {
        if (error.empty() || !entries.empty()) abort();
        return 0;
    }
    uint64_t total = 0;
    for (const ModZipEntry& e : entries) {
        std::string name = e.name;
        if (e.is_directory) name.pop_back();
        // Every kept name is already its normal path: what is written.
        if (mods_zip_safe_path(name) != name) abort();
        // No control byte reaches a file name.
        for (unsigned char c : e.name)
            if (c < 0x20 || c == 0x7F) abort();
        total += e.uncompressed_size;
    }
    if (entries.size() > kModsZipMaxEntries || total > kModsArchiveLimit) abort();
    std::string staging = folder + "/staging";
    error.clear();
    if (!mods_zip_extract(archive, entries, staging, &error) && error.empty()) abort();
    // Nothing is ever written outside the staging folder.
    std::vector<std::string> names;
    if (!os_list_directory(folder.c_str(), &names) || names.size() != 1 || names[0] != "staging") abort();
    if (!os_remove_tree(staging.c_str())) abort();
    return 0;
}
