// Files and directories.
#include "runtime/common/os.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool os_file_exists(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
}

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
    return errno == EEXIST && os_is_directory(path);
}

bool os_make_directories(const char* path) {
    if (!path || !*path) return false;
    std::string p(path);
    // Create each prefix that ends before a slash, then the whole path.
    for (size_t i = 1; i < p.size(); ++i) {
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

static std::string os_error_text(const char* what, const char* path) {
    std::string text = what;
    text += " ";
    text += path ? path : "(null)";
    text += ": ";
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
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        if (error) *error = std::string("not a regular file: ") + path;
        close(fd);
        return nullptr;
    }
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

uint64_t os_read_measured(FILE* f, const char* path, uint8_t* out, uint64_t size, std::string* error) {
    uint64_t got = fread(out, 1, (size_t)size, f);
    if (ferror(f)) {
        if (error) *error = os_error_text("cannot read", path);
        return UINT64_MAX;
    }
    // A file that grew since it was measured is still held to its limit.
    uint8_t more;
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
    out->resize((size_t)size);
    uint64_t got = os_read_measured(f, path, out->data(), size, error);
    fclose(f);
    if (got == UINT64_MAX) {
        out->clear();
        return false;
    }
    out->resize((size_t)got);
    return true;
}

static bool os_write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// The rename survives a power cut only once the folder holding the name is
// flushed too. By then the new file is in place whatever the flush says, so
// its result cannot undo the replacement and is not reported.
static int os_open_parent(const char* path) {
    std::string dir(path);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

static void os_sync_parent(const char* path) {
    int fd = os_open_parent(path);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Copies of the program that share a folder (the one beside the program
// holds keybinds.ini and rom.cfg for every copy) take turns at its
// replacements: a path + ".tmp" there is then never another copy's write
// in progress when one is made afresh or removed as a leftover. The lock
// ends with the process; -1 (and no turns) where the folder takes none.
// A turn is a few milliseconds: one held longer is a copy stopped in the
// middle of its write (a terminal's Ctrl+Z), which must not stop this one,
// so the wait is bounded and the write then goes ahead as without turns.
static const uint64_t kFolderTurnWaitMs = 2000;

static int os_lock_parent(const char* path) {
    int fd = os_open_parent(path);
    if (fd < 0) return -1;
    const uint64_t deadline = os_monotonic_ms() + kFolderTurnWaitMs;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || os_monotonic_ms() >= deadline) {
            close(fd);
            return -1;
        }
        os_sleep_ms(1);
    }
    return fd;
}

static void os_unlock_parent(int fd) {
    if (fd >= 0) close(fd);
}

static bool os_publish(const char* tmp, const char* path, std::string* error) {
    if (rename(tmp, path) != 0) {
        if (error) *error = os_error_text("cannot replace", path);
        return false;
    }
    os_sync_parent(path);
    return true;
}

static std::string os_temp_name(const char* path) { return std::string(path) + ".tmp"; }

bool os_resolve_links(const char* path, std::string* target, std::string* error) {
    if (!path || !*path) {
        if (error) *error = "no file name";
        return false;
    }
    std::string at = path;
    // As many hops as the kernel itself follows.
    for (int hops = 0; hops <= 40; hops++) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return true;
        }
        char link[4096];
        ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0 || (size_t)n >= sizeof link - 1) {
            if (error) *error = n < 0 ? os_error_text("cannot read the link", at.c_str()) : "link too long: " + at;
            return false;
        }
        link[n] = 0;
        size_t slash = at.rfind('/');
        at = link[0] == '/' || slash == std::string::npos ? std::string(link) : at.substr(0, slash + 1) + link;
    }
    if (error) *error = std::string("too many levels of links: ") + path;
    return false;
}

static int os_create_temp(const char* path, std::string* error) {
    if (!path || !*path) {
        if (error) *error = "no file name";
        return -1;
    }
    std::string tmp = os_temp_name(path);
    // A new file each time: a leftover link or pipe of that name is never
    // written through or waited on, but removed and the file made anew.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && unlink(tmp.c_str()) == 0)
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && error) *error = os_error_text("cannot create", tmp.c_str());
    return fd;
}

// The bytes into a new temporary file beside path, flushed to the disk, then
// published by the given step; a failure removes the temporary file.
static bool os_write_then_publish(const char* path, const void* data, size_t size, std::string* error,
                                  bool (*publish)(const char*, const char*, std::string*)) {
    int folder = os_lock_parent(path);
    int fd = os_create_temp(path, error);
    if (fd < 0) {
        os_unlock_parent(folder);
        return false;
    }
    std::string tmp = os_temp_name(path);
    bool ok = os_write_all(fd, (const uint8_t*)data, size) && fsync(fd) == 0;
    if (!ok && error) *error = os_error_text("cannot write", tmp.c_str());
    if (close(fd) != 0 && ok) {
        ok = false;
        if (error) *error = os_error_text("cannot write", tmp.c_str());
    }
    if (ok) ok = publish(tmp.c_str(), path, error);
    if (!ok) unlink(tmp.c_str());
    os_unlock_parent(folder);
    return ok;
}

bool os_write_file_atomic(const char* path, const void* data, size_t size, std::string* error) {
    std::string target;
    if (!os_resolve_links(path, &target, error)) return false;
    return os_write_then_publish(target.c_str(), data, size, error, os_publish);
}

bool os_remove_stale_temporary(const char* path) {
    std::string target;
    if (!os_resolve_links(path, &target, nullptr)) return false;
    std::string tmp = os_temp_name(target.c_str());
    int folder = os_lock_parent(target.c_str());
    struct stat st;
    bool removed = lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(tmp.c_str()) == 0;
    os_unlock_parent(folder);
    return removed;
}

FILE* os_atomic_begin(const char* link, std::string* error) {
    std::string target;
    if (!os_resolve_links(link, &target, error)) return nullptr;
    const char* path = target.c_str();
    int fd = os_create_temp(path, error);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, "w");
    if (!stream) {
        if (error) *error = os_error_text("cannot write", os_temp_name(path).c_str());
        close(fd);
        unlink(os_temp_name(path).c_str());
    }
    return stream;
}

bool os_atomic_commit(FILE* stream, const char* link, std::string* error) {
    std::string target;
    if (!os_resolve_links(link, &target, error)) {
        fclose(stream);
        return false;
    }
    const char* path = target.c_str();
    std::string tmp = os_temp_name(path);
    // The stream's error flag stays set after any failed write.
    bool ok = fflush(stream) == 0 && !ferror(stream) && fsync(fileno(stream)) == 0;
    if (!ok && error) *error = os_error_text("cannot write", tmp.c_str());
    if (fclose(stream) != 0 && ok) {
        ok = false;
        if (error) *error = os_error_text("cannot write", tmp.c_str());
    }
    if (ok) ok = os_publish(tmp.c_str(), path, error);
    if (!ok) unlink(tmp.c_str());
    return ok;
}

void os_atomic_abandon(FILE* stream, const char* path) {
    if (stream) fclose(stream);
    std::string target;
    if (os_resolve_links(path, &target, nullptr)) unlink(os_temp_name(target.c_str()).c_str());
}

// Publishes tmp as path only when path is free: a rename that refuses to
// replace, or a hard link on file systems without that rename.
static bool os_publish_new(const char* tmp, const char* path, std::string* error) {
    int done = renameat2(AT_FDCWD, tmp, AT_FDCWD, path, RENAME_NOREPLACE);
    if (done != 0 && (errno == EINVAL || errno == ENOSYS) && link(tmp, path) == 0) {
        unlink(tmp);
        done = 0;
    }
    if (done != 0) {
        if (error) *error = os_error_text(errno == EEXIST ? "will not replace" : "cannot create", path);
        return false;
    }
    os_sync_parent(path);
    return true;
}

bool os_write_file_new(const char* path, const void* data, size_t size, std::string* error) {
    if (path && os_file_exists(path)) {
        if (error) *error = std::string("will not replace ") + path + ": it exists";
        return false;
    }
    return os_write_then_publish(path, data, size, error, os_publish_new);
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

static int os_remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    // Keep going past an entry that cannot go; the result is judged at the end.
    remove(path);
    return 0;
}

bool os_remove_tree(const char* path) {
    if (!path || !*path) return false;
    if (!os_file_exists(path)) return true;
    nftw(path, os_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return !os_file_exists(path);
}
