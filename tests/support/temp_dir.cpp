/*
 * Makes a uniquely named directory under TMPDIR, or under /tmp when that is unset or empty, and
 * removes it on destruction. Removal first works down through directory descriptors, which no path
 * length limits, and then hands the path to os_remove_tree. The free functions find temporaries by
 * the shape of their names and build folder chains of the depth that this removal has to cope
 * with.
 */
#include "tests/support/temp_dir.h"

#include "runtime/common/os.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessera-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

// Everything in the folder open at dir, one folder at a time: a case may
// leave a tree deeper than a path the system takes in one call.
static void remove_inside(int dir) {
    std::vector<std::string> names;
    os_list_directory_at(dir, &names);
    for (const std::string& name : names) {
        struct stat st;
        // Links are not followed: a link to a directory is itself unlinked and its target stays
        // untouched.
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            int inside = openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inside >= 0) {
                remove_inside(inside);
                close(inside);
            }
            // AT_REMOVEDIR takes an empty directory only, so this has to come after the recursion.
            unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dir, name.c_str(), 0);
        }
    }
}

TempDir::~TempDir() {
    int dir = open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        remove_inside(dir);
        close(dir);
    }
    os_remove_tree(path.c_str());
}

std::string TempDir::file(const char* name) const { return path + "/" + name; }

std::vector<std::string> temporaries_of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string stem = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    std::vector<std::string> names, found;
    os_list_directory(folder.c_str(), &names);
    // The stem ends in the dot that may also begin ".tmp", hence + 3: for "a.sav" the stem is
    // "a.sav." and "a.sav.tmp", 9 characters, just qualifies.
    for (const std::string& name : names)
        if (name.size() >= stem.size() + 3 && name.compare(0, stem.size(), stem) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0)
            found.push_back(name);
    return found;
}

std::vector<std::string> temporaries_in(const std::string& folder) {
    std::vector<std::string> names, found;
    os_list_directory(folder.c_str(), &names);
    for (const std::string& name : names)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
    return found;
}

std::string temporary_name_of(const std::string& file, const char* letters) {
    char name[NAME_MAX + 1];
    if (!os_temporary_name(file.c_str(), letters, name, sizeof name)) throw std::runtime_error("no name for " + file);
    return name;
}

int deep_folder(int at, size_t total, std::string* path) {
    // Works on a duplicate, since the loop closes each level's descriptor and the caller's must
    // stay open.
    at = fcntl(at, F_DUPFD_CLOEXEC, 0);
    for (int i = 0; at >= 0 && path->size() < total; i++) {
        const std::string name = std::to_string(i) + std::string(200, 'd');
        int next = -1;
        // If either call fails, next stays -1, which ends the loop and is returned.
        if (mkdirat(at, name.c_str(), 0700) == 0) next = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(at);
        at = next;
        *path += "/" + name;
    }
    return at;
}
