// Files and directories.
#include "runtime/common/os.h"
#include "runtime/common/os_error_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// lstat looks at the name itself, so a link whose target is missing still counts as existing;
// os_remove_tree relies on that to notice a link left behind.
bool os_file_exists(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
}

// Follows links, and answers no only when absence is certain: a failure such as EACCES counts as
// existing. A dangling link gives ENOENT, so this says false where os_file_exists says true.
bool os_target_exists(const char* path) {
    struct stat st;
    if (!path) return false;
    return stat(path, &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool os_is_directory(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool os_is_regular_file(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool os_make_directory(const char* path) {
    if (!path || !*path) return false;
    if (mkdir(path, 0777) == 0) return true;
    // EEXIST also comes when a plain file holds the name; only a directory, or a link to one,
    // makes that a success.
    return errno == EEXIST && os_is_directory(path);
}

bool os_make_directories(const char* path) {
    if (!path || !*path) return false;
    std::string p(path);
    // Create each prefix that ends before a slash, then the whole path.
    for (size_t i = 1; i < p.size(); ++i) {
        // Starting at 1 skips the root's slash, and the second test skips doubled ones: "a//b/c"
        // makes "a", then "a//b", and the last call makes "a//b/c". Directories made before a
        // failure stay.
        if (p[i] != '/' || p[i - 1] == '/') continue;
        std::string prefix = p.substr(0, i);
        if (!os_make_directory(prefix.c_str())) return false;
    }
    return os_make_directory(p.c_str());
}

int64_t os_file_size(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return (int64_t)st.st_size;
}

std::string os_error_text(const char* what, const char* path) {
    std::string text = what;
    text += " ";
    text += path ? path : "(null)";
    text += ": ";
    // errno is read here, so a caller must build the text before any cleanup, such as a close,
    // that could change it.
    text += strerror(errno);
    return text;
}

// The regular file's stream, with what fstat says of it in st.
static FILE* os_open_regular_measured(const char* path, struct stat* st, std::string* error) {
    // Without blocking, so that a pipe is refused instead of stalling.
    int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) {
        if (error) *error = os_error_text("cannot open", path);
        return nullptr;
    }
    // The open descriptor is asked, not the path, so what is checked is the very file that will be
    // read. Once it is known to be regular, clearing the status flags takes O_NONBLOCK off again.
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        if (error) *error = std::string("not a regular file: ") + path;
        close(fd);
        return nullptr;
    }
    // From here on a successful stream owns fd, and fclose ends both; when fdopen fails the
    // descriptor is still ours to close.
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        if (error) *error = os_error_text("cannot open", path);
        close(fd);
    }
    return f;
}

FILE* os_open_regular_file(const char* path, std::string* error) {
    struct stat st;
    return os_open_regular_measured(path, &st, error);
}

FILE* os_open_bounded_file(const char* path, uint64_t max_size, uint64_t* size, std::string* error) {
    struct stat st;
    FILE* f = os_open_regular_measured(path, &st, error);
    if (!f) return nullptr;
    // Compared before anything is read or allocated; a file of exactly max_size passes. *size is
    // set only on success.
    if ((uint64_t)st.st_size > max_size) {
        if (error)
            *error = std::string(path) + " is too large (" + std::to_string((long long)st.st_size) +
                     " bytes; at most " + std::to_string((unsigned long long)max_size) + ")";
        fclose(f);
        return nullptr;
    }
    *size = (uint64_t)st.st_size;
    return f;
}

// Returns the bytes read, or UINT64_MAX for a failure. The stream must stand at its start with
// size as measured; a file that shrank meanwhile gives a smaller count and is no error.
uint64_t os_read_measured(FILE* f, const char* path, uint8_t* out, uint64_t size, std::string* error) {
    uint64_t got = fread(out, 1, (size_t)size, f);
    if (ferror(f)) {
        if (error) *error = os_error_text("cannot read", path);
        return UINT64_MAX;
    }
    // A file that grew since it was measured is still held to its limit.
    uint8_t more;
    // The extra read is tried only when the buffer was filled. With 10 bytes measured and 12 there
    // now, got is 10 and the eleventh byte is found, so the read is refused.
    if (got == size && fread(&more, 1, 1, f) == 1) {
        if (error) *error = std::string(path) + " grew while it was read";
        return UINT64_MAX;
    }
    return got;
}

bool os_read_file(const char* path, uint64_t max_size, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    uint64_t size = 0;
    FILE* f = os_open_bounded_file(path, max_size, &size, error);
    if (!f) return false;
    // Read straight into out: a stream buffer would be one more allocation
    // and copy per file.
    setvbuf(f, nullptr, _IONBF, 0);
    // Sized by the measurement, which max_size already bounds; the second resize trims it when
    // fewer bytes came.
    out->resize((size_t)size);
    uint64_t got = os_read_measured(f, path, out->data(), size, error);
    fclose(f);
    if (got == UINT64_MAX) {
        // The buffer may be partly filled by now; a caller must not find half a file in it.
        out->clear();
        return false;
    }
    out->resize((size_t)got);
    return true;
}

bool os_resolve_links(const char* path, std::string* target, std::string* error) {
    if (!path || !*path) {
        if (error) *error = "no file name";
        return false;
    }
    std::string at = path;
    // As many hops as the kernel itself follows.
    for (int hops = 0; hops <= 40; hops++) {
        struct stat st;
        // A failing lstat ends the walk successfully too: a name that does not exist yet is a
        // valid result, as when a link points at a file still to be written.
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return true;
        }
        char link[4096];
        ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        // readlink cuts a long target without saying so, so a full buffer is taken as cut and
        // refused.
        if (n < 0 || (size_t)n >= sizeof link - 1) {
            if (error) *error = n < 0 ? os_error_text("cannot read the link", at.c_str()) : "link too long: " + at;
            return false;
        }
        link[n] = 0;
        size_t slash = at.rfind('/');
        // A relative target counts from the link's own folder: "a/b" linking to "../c" becomes
        // "a/../c". The dots stay, because folding them could lead elsewhere when "a" is itself a
        // link.
        at = link[0] == '/' || slash == std::string::npos ? std::string(link) : at.substr(0, slash + 1) + link;
    }
    if (error) *error = std::string("too many levels of links: ") + path;
    return false;
}

OsPlace::OsPlace(OsPlace&& other) noexcept { *this = std::move(other); }

// The place owns its folder descriptor. The old one is closed before the new one is taken, and the
// self-assignment test keeps that close from hitting the descriptor being moved.
OsPlace& OsPlace::operator=(OsPlace&& other) noexcept {
    if (this == &other) return *this;
    if (dir >= 0) close(dir);
    dir = other.dir;
    dir_error = other.dir_error;
    name = std::move(other.name);
    path = std::move(other.path);
    // Without this both destructors would close the same number, which by then might belong to
    // another open file.
    other.dir = -1;
    return *this;
}

OsPlace::~OsPlace() {
    if (dir >= 0) close(dir);
}

namespace {

// The folder part of a path and its last name ("a/b" -> "a", "b"; "b" ->
// "", "b"; "/b" -> "/", "b").
void split_path(const std::string& path, std::string* folder, std::string* name) {
    // A trailing slash leaves an empty name ("a/" -> "a", ""), which os_place_of refuses or treats
    // as a folder.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder->clear();
        *name = path;
        return;
    }
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
}

// The folder named by folder (relative to dir when it is not absolute),
// open for the *at calls; -1 with errno set.
int open_folder(int dir, const std::string& folder) {
    // An O_PATH descriptor needs no read permission on the folder and serves as a base for *at
    // calls, but cannot itself be read or synced.
    return openat(dir, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

// Turns a path into an open folder and a last name, so that later calls keep to that folder even
// if the path is renamed. With follow_last, links at the last name are walked one by one, moving
// the folder along. *place is written only on success.
bool os_place_of(const char* path, bool follow_last, OsPlace* place, std::string* error) {
    OsPlace p;
    std::string folder;
    if (path) split_path(path, &folder, &p.name);
    if (!path || p.name.empty() || p.name == "." || p.name == "..") {
        if (error) *error = path && *path ? std::string("no file name in ") + path : "no file name";
        return false;
    }
    p.path = path;
    p.dir = open_folder(AT_FDCWD, folder.empty() ? "." : folder);
    // Not a failure here: the result is still true, with dir at -1 and the reason in dir_error, so
    // callers must test dir before using it.
    if (p.dir < 0) p.dir_error = errno;
    // As many hops as the kernel itself follows.
    for (int hops = 0; follow_last && p.dir >= 0; hops++) {
        struct stat st;
        // A missing name stops the walk as well as a real file does; it is then the name to be
        // created.
        if (fstatat(p.dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) break;
        // Hops 0 to 39 are followed; a 41st link in a row is refused, which also ends a loop of
        // links.
        if (hops == 40) {
            if (error) *error = std::string("too many levels of links: ") + path;
            return false;
        }
        char link[4097];  // a link holds at most 4,095 bytes
        ssize_t n = readlinkat(p.dir, p.name.c_str(), link, sizeof link - 1);
        if (n < 0 || (size_t)n >= sizeof link - 1) {
            if (error)
                *error = n < 0 ? os_error_text("cannot read the link", p.path.c_str()) : "link too long: " + p.path;
            return false;
        }
        link[n] = 0;
        std::string target = link, target_name;
        // path only spells out where the walk has got to; the descriptor does the finding. "a/l"
        // linking to "../x/f" gives path "a/../x/f", folder "../x" and name "f".
        p.path = link[0] == '/' || p.path.rfind('/') == std::string::npos
                     ? target
                     : p.path.substr(0, p.path.rfind('/') + 1) + target;
        split_path(target, &folder, &target_name);
        if (target_name.empty() || target_name == "." || target_name == "..") {
            // A link to a folder: no file can take its name.
            close(p.dir);
            p.dir = -1;
            p.dir_error = EISDIR;
            break;
        }
        p.name = target_name;
        if (folder.empty()) continue;  // beside the link
        // The next folder may be relative to the present one, so it is opened before that is
        // closed, and errno is kept before close can change it. A failure leaves dir at -1, which
        // ends the loop.
        int next = open_folder(p.dir, folder);
        if (next < 0) p.dir_error = errno;
        close(p.dir);
        p.dir = next;
    }
    *place = std::move(p);
    return true;
}

bool os_list_directory(const char* path, std::vector<std::string>* names) {
    names->clear();
    DIR* dir = path ? opendir(path) : nullptr;
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        names->push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names->begin(), names->end());
    return true;
}

bool os_list_directory_at(int dir, std::vector<std::string>* names) {
    names->clear();
    // Opening "." gives a readable descriptor even when dir is an O_PATH one, with a read position
    // of its own. closedir ends only this one; dir stays the caller's.
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!listing) {
        // fdopendir takes the descriptor over only when it succeeds.
        if (fd >= 0) close(fd);
        return false;
    }
    while (dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        names->push_back(entry->d_name);
    }
    closedir(listing);
    std::sort(names->begin(), names->end());
    return true;
}

// nftw stops at the first nonzero return, hence the constant 0.
static int os_remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    // Keep going past an entry that cannot go; the result is judged at the end.
    remove(path);
    return 0;
}

bool os_remove_tree(const char* path) {
    if (!path || !*path) return false;
    if (!os_file_exists(path)) return true;
    // FTW_DEPTH hands over contents before their directory, since remove takes only empty ones.
    // FTW_PHYS reports links without following them, so nothing outside the tree is removed
    // through a link.
    nftw(path, os_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return !os_file_exists(path);
}
