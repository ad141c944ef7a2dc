// Replacing files through temporaries of their own, and removing the ones
// that writes cut short left.
//
// A write's temporary is the file's name, a dot, six random letters or
// digits and ".tmp", made exclusively beside the file. The writer locks it
// (flock) from the instant it exists until it has taken the file's name or
// been removed. A lock ends with its process, so a temporary whose lock can
// be taken is one a crash or a kill left: only such a one is removed, and a
// stopped writer's never is. Nobody waits on anybody: two writers never
// share a name, a writer that finds its new temporary taken by a cleaner
// makes another, and a cleaner leaves alone what it cannot lock.
#include "runtime/common/os.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "runtime/common/os_error_text.h"

namespace {

constexpr const char kTemporaryEnd[] = ".tmp";
constexpr size_t kTemporaryEndSize = sizeof kTemporaryEnd - 1;
constexpr size_t kUniqueLetters = 6;
constexpr const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A name is tried again only when it was taken (by chance, or by a cleaner
// in the instant before its lock): a few tries are plenty.
constexpr int kCreateTries = 64;

uint64_t random_bits() {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == (ssize_t)sizeof bits) return bits;
    // Before the kernel's pool is ready (early in a boot): the clock, the
    // process and a count, mixed.
    static std::atomic<uint64_t> count{0};
    bits = os_monotonic_ns() ^ ((uint64_t)getpid() << 40) ^ (count.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    return (bits ^ (bits >> 31)) * 0xBF58476D1CE4E5B9ull;
}

// path, a dot, six random letters or digits and ".tmp" into name; false
// when that does not fit in capacity bytes. Nothing here allocates.
bool temporary_name(const char* path, char* name, size_t capacity) {
    size_t n = strlen(path);
    if (n + 1 + kUniqueLetters + kTemporaryEndSize >= capacity) return false;
    memcpy(name, path, n);
    name[n] = '.';
    uint64_t bits = random_bits();
    for (size_t i = 0; i < kUniqueLetters; i++, bits /= sizeof kLetters - 1)
        name[n + 1 + i] = kLetters[bits % (sizeof kLetters - 1)];
    memcpy(name + n + 1 + kUniqueLetters, kTemporaryEnd, kTemporaryEndSize + 1);
    return true;
}

bool ends_with(const std::string& text, const char* end) {
    size_t n = strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool is_letter(char c) { return c && strchr(kLetters, c) != nullptr; }

// Whether name is a temporary of the file called file: file + ".tmp", as
// earlier versions named it, or file, a dot, six letters or digits, ".tmp".
bool is_temporary_of(const std::string& name, const std::string& file) {
    if (file.empty() || name.size() < file.size() + kTemporaryEndSize || name.compare(0, file.size(), file) != 0 ||
        !ends_with(name, kTemporaryEnd))
        return false;
    size_t middle = name.size() - file.size() - kTemporaryEndSize;
    if (middle == 0) return true;
    if (middle != kUniqueLetters + 1 || name[file.size()] != '.') return false;
    for (size_t i = file.size() + 1; i < file.size() + 1 + kUniqueLetters; i++)
        if (!is_letter(name[i])) return false;
    return true;
}

// Whether name is a temporary of some file whose name ends with one of the
// endings (with at least one character before it).
bool is_temporary_of_ending(const std::string& name, const std::vector<std::string>& endings) {
    if (!ends_with(name, kTemporaryEnd)) return false;
    std::string old_file = name.substr(0, name.size() - kTemporaryEndSize);
    std::string file = old_file.size() > kUniqueLetters + 1 ? old_file.substr(0, old_file.size() - kUniqueLetters - 1)
                                                            : std::string();
    for (const std::string& ending : endings)
        for (const std::string& f : {old_file, file})
            if (f.size() > ending.size() && ends_with(f, ending.c_str()) && is_temporary_of(name, f)) return true;
    return false;
}

// A file's folder as the system takes it (dir), as its path spells it (the
// prefix its folder's entries are named with) and its own name.
struct Place {
    std::string dir, prefix, base;
};

Place place_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", "", path};
    return {os_folder_of(path), path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A temporary being written, with its name.
struct Temporary {
    OsTemporary os;
    std::string name;
};

// Whether the name still leads to the file open at fd: a cleaner may have
// removed it in the instant between its making and its lock.
bool still_named(int fd, const char* name) {
    struct stat open_file, named;
    return fstat(fd, &open_file) == 0 && open_file.st_nlink > 0 && lstat(name, &named) == 0 &&
           named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

bool create_temporary(const std::string& path, Temporary* t, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no file name";
        return false;
    }
    std::string name(path.size() + 1 + kUniqueLetters + kTemporaryEndSize + 1, '\0');
    if (!os_temporary_make(path.c_str(), name.data(), name.size(), &t->os)) {
        if (error) *error = os_error_text("cannot create a temporary beside", path.c_str());
        return false;
    }
    name.resize(strlen(name.c_str()));
    t->name = name;
    return true;
}

// The rename survives a power cut only once the folder holding the name is
// flushed too. By then the new file is in place whatever the flush says, so
// its result cannot undo the replacement and is not reported.
void sync_parent(const char* path) { os_sync_folder(os_folder_of(path).c_str()); }

using Publish = bool (*)(const char* tmp, const char* path, std::string* error);

bool publish_replacing(const char* tmp, const char* path, std::string* error) {
    if (rename(tmp, path) != 0) {
        if (error) *error = os_error_text("cannot replace", path);
        return false;
    }
    sync_parent(path);
    return true;
}

// Publishes tmp as path only when path is free.
bool publish_new(const char* tmp, const char* path, std::string* error) {
    if (!os_rename_new(tmp, path)) {
        if (error) *error = os_error_text(errno == EEXIST ? "will not replace" : "cannot create", path);
        return false;
    }
    sync_parent(path);
    return true;
}

// Ends a replacement whose bytes are written (written) or not: the name is
// taken, or the temporary goes, before the lock is let go.
bool end_replacement(Temporary& t, const char* path, bool written, Publish publish, std::string* error) {
    bool ok = written && publish(t.name.c_str(), path, error);
    if (ok) {
        close(t.os.hold);
        t.os.hold = -1;
    } else {
        os_temporary_discard(&t.os, t.name.c_str());
    }
    return ok;
}

bool write_all(int fd, const uint8_t* data, size_t size) {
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

bool write_then_publish(const std::string& path, const void* data, size_t size, Publish publish,
                        std::string* error) {
    Temporary t;
    if (!create_temporary(path, &t, error)) return false;
    int fd = t.os.fd;
    t.os.fd = -1;
    bool ok = write_all(fd, (const uint8_t*)data, size) && fsync(fd) == 0;
    if (!ok && error) *error = os_error_text("cannot write", t.name.c_str());
    // The close reports a late write error before anything is published.
    if (close(fd) != 0 && ok) {
        ok = false;
        if (error) *error = os_error_text("cannot write", t.name.c_str());
    }
    return end_replacement(t, path.c_str(), ok, publish, error);
}

// The streams of replacements begun, with what their commit needs.
struct StreamedReplacement {
    FILE* stream;
    Temporary temporary;
    std::string target;
};
std::mutex g_streamed_lock;
std::vector<StreamedReplacement> g_streamed;

bool take_streamed(FILE* stream, StreamedReplacement* out) {
    std::lock_guard<std::mutex> lock(g_streamed_lock);
    for (size_t i = 0; i < g_streamed.size(); i++) {
        if (g_streamed[i].stream != stream) continue;
        *out = g_streamed[i];
        g_streamed.erase(g_streamed.begin() + (long)i);
        return true;
    }
    return false;
}

// Removes dir_fd/name when its writer is gone: a regular file whose lock
// can be had, and which the name still leads to once it is held (its
// writer may have renamed it over the file in the meantime).
bool remove_if_abandoned(int dir_fd, const char* name) {
    int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat open_file, named;
    bool removed = fstat(fd, &open_file) == 0 && S_ISREG(open_file.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                   fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == open_file.st_dev &&
                   named.st_ino == open_file.st_ino && unlinkat(dir_fd, name, 0) == 0;
    close(fd);
    return removed;
}

template <typename IsTemporary>
bool remove_abandoned_in(const Place& place, IsTemporary is_temporary, std::vector<std::string>* removed) {
    std::vector<std::string> names;
    if (!os_list_directory(place.dir.c_str(), &names)) return false;
    int dir_fd = open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return false;
    bool any = false;
    for (const std::string& name : names) {
        if (!is_temporary(name) || !remove_if_abandoned(dir_fd, name.c_str())) continue;
        any = true;
        if (removed) removed->push_back(place.prefix + name);
    }
    close(dir_fd);
    return any;
}

}  // namespace

void os_sync_folder(const char* dir) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool os_temporary_make(const char* path, char* name, size_t capacity, OsTemporary* t) {
    if (!path || !*path) {
        errno = EINVAL;
        return false;
    }
    for (int tries = 0; tries < kCreateTries; tries++) {
        if (!temporary_name(path, name, capacity)) {
            errno = ENAMETOOLONG;
            return false;
        }
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        // A file system without locks has cleaners that cannot take one
        // either: the write goes ahead unlocked there.
        bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        bool taken = !locked && (errno == EWOULDBLOCK || errno == EINTR);
        if (taken || !still_named(fd, name)) {
            // A cleaner holds it or removed it; nothing of it is written.
            close(fd);
            continue;
        }
        int hold = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (hold < 0) {
            int saved = errno;
            unlink(name);
            close(fd);
            errno = saved;
            return false;
        }
        t->fd = fd;
        t->hold = hold;
        return true;
    }
    errno = EEXIST;  // every name tried was taken
    return false;
}

bool os_temporary_publish(OsTemporary* t, const char* name, const char* path) {
    if (rename(name, path) != 0) {
        int saved = errno;
        os_temporary_discard(t, name);
        errno = saved;
        return false;
    }
    close(t->hold);
    t->hold = -1;
    return true;
}

void os_temporary_discard(OsTemporary* t, const char* name) {
    int saved = errno;
    unlink(name);
    if (t->fd >= 0) close(t->fd);
    if (t->hold >= 0) close(t->hold);
    t->fd = t->hold = -1;
    errno = saved;
}

bool os_write_file_atomic(const char* path, const void* data, size_t size, std::string* error) {
    std::string target;
    if (!os_resolve_links(path, &target, error)) return false;
    return write_then_publish(target, data, size, publish_replacing, error);
}

bool os_write_file_new(const char* path, const void* data, size_t size, std::string* error) {
    if (path && os_file_exists(path)) {
        if (error) *error = std::string("will not replace ") + path + ": it exists";
        return false;
    }
    return write_then_publish(path ? path : "", data, size, publish_new, error);
}

FILE* os_atomic_begin(const char* path, std::string* error) {
    std::string target;
    if (!os_resolve_links(path, &target, error)) return nullptr;
    Temporary t;
    if (!create_temporary(target, &t, error)) return nullptr;
    FILE* stream = fdopen(t.os.fd, "w");
    if (!stream) {
        if (error) *error = os_error_text("cannot write", t.name.c_str());
        os_temporary_discard(&t.os, t.name.c_str());
        return nullptr;
    }
    t.os.fd = -1;  // the stream's now
    std::lock_guard<std::mutex> lock(g_streamed_lock);
    g_streamed.push_back({stream, t, target});
    return stream;
}

bool os_atomic_commit(FILE* stream, std::string* error) {
    StreamedReplacement r;
    if (!take_streamed(stream, &r)) {
        if (stream) fclose(stream);
        if (error) *error = "no replacement was begun with this stream";
        return false;
    }
    Temporary& t = r.temporary;
    // The stream's error flag stays set after any failed write.
    bool ok = fflush(stream) == 0 && !ferror(stream) && fsync(fileno(stream)) == 0;
    if (!ok && error) *error = os_error_text("cannot write", t.name.c_str());
    if (fclose(stream) != 0 && ok) {
        ok = false;
        if (error) *error = os_error_text("cannot write", t.name.c_str());
    }
    return end_replacement(t, r.target.c_str(), ok, publish_replacing, error);
}

void os_atomic_abandon(FILE* stream) {
    StreamedReplacement r;
    if (!take_streamed(stream, &r)) {
        if (stream) fclose(stream);
        return;
    }
    fclose(stream);
    end_replacement(r.temporary, r.target.c_str(), false, publish_replacing, nullptr);
}

bool os_remove_stale_temporaries(const char* path, std::vector<std::string>* removed) {
    std::string target;
    if (!os_resolve_links(path, &target, nullptr)) return false;
    Place place = place_of(target);
    return remove_abandoned_in(
        place, [&](const std::string& name) { return is_temporary_of(name, place.base); }, removed);
}

void os_remove_stale_temporaries_in(const char* dir, const std::vector<std::string>& endings,
                                    std::vector<std::string>* removed) {
    if (!dir || !*dir) return;
    // The working directory's entries are named bare, as its files are.
    Place place = {dir, strcmp(dir, ".") == 0 ? std::string() : std::string(dir) + "/", ""};
    remove_abandoned_in(
        place, [&](const std::string& name) { return is_temporary_of_ending(name, endings); }, removed);
}
