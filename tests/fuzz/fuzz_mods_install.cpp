// The whole archive installer on an archive held in memory, installed into
// a fresh mods root: whatever the bytes, nothing lands outside the mods
// root, no staging or aside folder stays behind, a refusal leaves no
// package nor a folder made for it, and a success (or a replacement of
// it) exactly the one it names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "modding/mods_install.h"
#include "runtime/common/os.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    os_list_directory(folder.c_str(), &names);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    // A published install flushes its file system first.
    static const FuzzWorkFolder work;
    static const std::string archive = work.path + "/input.snesmod";
    static const std::string root = work.path + "/mods";
    static const std::string packages = root + "/packages";
    // Written without stdio: every buffer counts at this rate.
    int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data, size) != (ssize_t)size || close(fd) != 0) abort();
    std::string id, version, error;
    bool ok = mods_install_archive(root, archive, &id, &version, &error, false);
    // Archives of odd size are installed again over themselves (a comment
    // byte sets the size without moving an entry).
    if (ok && (size & 1)) {
        std::string again_id, again_version, again_error;
        if (!mods_install_archive(root, archive, &again_id, &again_version, &again_error, true)) abort();
        if (again_id != id || again_version != version) abort();
    }

    // A refusal leaves no folder of its own behind, not even an empty one.
    std::vector<std::string> top = names_in(work.path);
    if (top.size() != (ok ? 2u : 1u) || top[0] != "input.snesmod" || (ok && top[1] != "mods")) abort();
    std::vector<std::string> in_root = names_in(root);
    if (in_root.size() > 1 || (in_root.size() == 1 && in_root[0] != "packages")) abort();
    std::vector<std::string> in_packages = names_in(packages);
    if (ok) {
        if (id.empty() || version.empty() || in_packages.size() != 1 || in_packages[0] != id) abort();
        std::vector<std::string> versions = names_in(packages + "/" + id);
        if (versions.size() != 1 || versions[0] != version) abort();
        if (!os_is_regular_file((packages + "/" + id + "/" + version + "/manifest.toml").c_str())) abort();
    } else if (error.empty() || !id.empty() || !version.empty() || !in_packages.empty()) {
        abort();
    }
    if (!os_remove_tree(root.c_str())) abort();
    return 0;
}
