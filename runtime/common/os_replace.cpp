// Replacing files through temporaries of their own, and removing the ones
// that writes cut short left.
//
// A write's temporary is the file's name, the program's mark ".tessera-",
// twelve random letters or digits and ".tmp", made exclusively in the
// file's folder. The writer locks it (flock) from the instant it exists
// until it has taken the file's name or been removed. No person and no
// other program names a file so, and any program can lock a file: the name
// says whose a leftover is, the lock only whether its writer is still at
// work. A lock ends with its process, so a leftover whose lock can be had
// is one a crash or a kill left: only such a one is removed, and a stopped
// writer's never is. Nobody waits on anybody: two writers never share a
// name, a writer that finds its new temporary taken by a cleaner makes
// another, and a cleaner leaves alone what it cannot lock.
#include "runtime/common/os.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "runtime/common/hashes.h"
#include "runtime/common/os_error_text.h"
#include "runtime/common/os_replace_seam.h"
#include "runtime/common/text.h"

void (*g_os_before_temporary_lock)(int dir, const char* name) = nullptr;

namespace {

constexpr const char kMark[] = ".tessera-";
constexpr size_t kMarkSize = sizeof kMark - 1;
constexpr const char kTemporaryEnd[] = ".tmp";
constexpr size_t kTemporaryEndSize = sizeof kTemporaryEnd - 1;
// What a temporary's name adds to the file's.
constexpr size_t kFormSize = kMarkSize + kOsTemporaryLetters + kTemporaryEndSize;
// The system's limit of one name, and the longest file name a temporary's
// name carries whole; a longer one gives way to its start and a digest.
constexpr size_t kNameLimit = NAME_MAX;
constexpr size_t kWholeNameLimit = kNameLimit - kFormSize;
constexpr size_t kDigestSize = 1 + 8;  // "~" and the CRC-32 in hex
constexpr const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kLetterCount = sizeof kLetters - 1;
// A name is tried again only when it was taken (by chance, or by a cleaner
// in the instant before its lock): a few tries are plenty.
constexpr int kCreateTries = 64;

uint64_t fallback_bits() {
    // Before the kernel's pool is ready (early in a boot): the clock, the
    // process and a count, mixed.
    static std::atomic<uint64_t> count{0};
    uint64_t bits = os_monotonic_ns() ^ ((uint64_t)getpid() << 40) ^ (count.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    bits = (bits ^ (bits >> 31)) * 0xBF58476D1CE4E5B9ull;
    return bits ^ (bits >> 29);
}

// Twelve random letters or digits; nothing here allocates.
void random_letters(char* out) {
    uint64_t bits[2];
    if (getrandom(bits, sizeof bits, GRND_NONBLOCK) != (ssize_t)sizeof bits) {
        bits[0] = fallback_bits();
        bits[1] = fallback_bits();
    }
    // Six letters take less than 36 of a word's 64 bits.
    for (size_t i = 0; i < kOsTemporaryLetters; i++) {
        uint64_t& word = bits[i / 6];
        out[i] = kLetters[word % kLetterCount];
        word /= kLetterCount;
    }
}

bool is_letter(char c) { return c && strchr(kLetters, c) != nullptr; }

// The part of a temporary's name taken from the file's name, into out
// (kWholeNameLimit + 1 bytes); its length. Nothing here allocates.
size_t file_part(const char* file, char* out) {
    size_t n = strlen(file);
    if (n <= kWholeNameLimit) {
        memcpy(out, file, n + 1);
        return n;
    }
    size_t keep = text_utf8_cut(file, kWholeNameLimit - kDigestSize);
    memcpy(out, file, keep);
    uint32_t digest = crc32_compute(file, n);
    out[keep] = '~';
    for (int i = 0; i < 8; i++) out[keep + 1 + i] = "0123456789abcdef"[(digest >> (28 - 4 * i)) & 15];
    out[keep + kDigestSize] = 0;
    return keep + kDigestSize;
}

std::string file_part(const std::string& file) {
    char part[kWholeNameLimit + 1];
    size_t n = file_part(file.c_str(), part);
    return std::string(part, n);
}

// prefix (prefix_size bytes), the file's part, the mark, the letters and
// ".tmp" into name; false when that does not fit in capacity bytes.
bool temporary_name(const char* prefix, size_t prefix_size, const char* file, const char* letters, char* name,
                    size_t capacity) {
    char part[kWholeNameLimit + 1];
    size_t n = file_part(file, part);
    if (prefix_size + n + kFormSize >= capacity) return false;
    char* at = name;
    memcpy(at, prefix, prefix_size);
    at += prefix_size;
    memcpy(at, part, n);
    at += n;
    memcpy(at, kMark, kMarkSize);
    at += kMarkSize;
    memcpy(at, letters, kOsTemporaryLetters);
    at += kOsTemporaryLetters;
    memcpy(at, kTemporaryEnd, kTemporaryEndSize + 1);
    return true;
}

bool ends_with(const std::string& text, const char* end) {
    size_t n = strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Whether name is part, the mark, twelve letters or digits and ".tmp"; the
// letters into *letters (when given).
bool is_form_of(const std::string& name, const std::string& part, std::string* letters) {
    if (part.empty() || name.size() != part.size() + kFormSize || name.compare(0, part.size(), part) != 0 ||
        name.compare(part.size(), kMarkSize, kMark) != 0 || !ends_with(name, kTemporaryEnd))
        return false;
    size_t from = part.size() + kMarkSize;
    for (size_t i = from; i < from + kOsTemporaryLetters; i++)
        if (!is_letter(name[i])) return false;
    if (letters) *letters = name.substr(from, kOsTemporaryLetters);
    return true;
}

// The file (its name, or the part of a long one a temporary carries) that
// a temporary of this version's form was made for; empty for any other name.
std::string file_of_temporary(const std::string& name) {
    if (name.size() <= kFormSize) return std::string();
    std::string part = name.substr(0, name.size() - kFormSize);
    return is_form_of(name, part, nullptr) ? part : std::string();
}

// A name in a folder spelled "./NAME" for a rename (os_rename_at).
struct InFolder {
    char text[kNameLimit + 3];
};
const char* in_folder(int dir, const char* name, InFolder* out) {
    size_t n = strlen(name);
    if (dir == AT_FDCWD || strchr(name, '/') || n > kNameLimit) return name;
    out->text[0] = '.';
    out->text[1] = '/';
    memcpy(out->text + 2, name, n + 1);
    return out->text;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name still leads to the file open at fd: a cleaner may have
// removed it in the instant between its making and its lock.
bool still_named(int dir, int fd, const char* name) {
    struct stat open_file, named;
    return fstat(fd, &open_file) == 0 && open_file.st_nlink > 0 &&
           fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, open_file);
}

bool make_temporary(int dir, const char* prefix, size_t prefix_size, const char* file, const char* letters,
                    char* name, size_t capacity, OsTemporary* t) {
    if (capacity) name[0] = 0;
    if (!file || !*file || dir == -1) {
        errno = dir == -1 ? EBADF : EINVAL;
        return false;
    }
    for (int tries = 0; tries < kCreateTries; tries++) {
        char fresh[kOsTemporaryLetters];
        if (!letters) random_letters(fresh);
        if (!temporary_name(prefix, prefix_size, file, letters ? letters : fresh, name, capacity)) {
            errno = ENAMETOOLONG;
            return false;
        }
        int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST && !letters) continue;
        if (fd < 0) return false;
        if (g_os_before_temporary_lock) g_os_before_temporary_lock(dir, name);
        // A file system without locks has cleaners that cannot take one
        // either: the write goes ahead unlocked there.
        bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        bool taken = !locked && (errno == EWOULDBLOCK || errno == EINTR);
        if (taken || !still_named(dir, fd, name)) {
            // A cleaner holds it or removed it; nothing of it is written.
            close(fd);
            continue;
        }
        int hold = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (hold < 0) {
            int saved = errno;
            unlinkat(dir, name, 0);
            close(fd);
            errno = saved;
            return false;
        }
        t->fd = fd;
        t->hold = hold;
        t->dir = dir;
        return true;
    }
    errno = EEXIST;  // every name tried was taken
    return false;
}

// What a path spells before its file's name ("saves/" of "saves/save0.sav").
std::string folder_prefix(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A temporary being written, with its name in its folder.
struct Temporary {
    OsTemporary os;
    std::string name;
};

bool create_temporary(const OsPlace& place, Temporary* t, std::string* error) {
    char name[kNameLimit + 1];
    if (place.dir < 0) errno = place.dir_error;
    if (place.dir < 0 || !os_temporary_make_at(place.dir, place.name.c_str(), nullptr, name, sizeof name, &t->os)) {
        if (error) *error = os_error_text("cannot create a temporary beside", place.path.c_str());
        return false;
    }
    t->name = name;
    return true;
}

// The temporary as a path, for what is said.
std::string shown(const OsPlace& place, const Temporary& t) { return folder_prefix(place.path) + t.name; }

using Publish = bool (*)(const OsPlace& place, const char* tmp, std::string* error);

// The rename survives a power cut only once the folder holding the name is
// flushed too. By then the new file is in place whatever the flush says, so
// its result cannot undo the replacement and is not reported.
bool publish_replacing(const OsPlace& place, const char* tmp, std::string* error) {
    if (os_rename_at(place.dir, tmp, place.dir, place.name.c_str()) != 0) {
        if (error) *error = os_error_text("cannot replace", place.path.c_str());
        return false;
    }
    os_sync_folder_at(place.dir);
    return true;
}

// Publishes tmp under the place's name only when that is free.
bool publish_new(const OsPlace& place, const char* tmp, std::string* error) {
    if (!os_rename_new_at(place.dir, tmp, place.dir, place.name.c_str())) {
        if (error) *error = os_error_text(errno == EEXIST ? "will not replace" : "cannot create", place.path.c_str());
        return false;
    }
    os_sync_folder_at(place.dir);
    return true;
}

// Ends a replacement whose bytes are written (written) or not: the name is
// taken, or the temporary goes, before the lock is let go.
bool end_replacement(Temporary& t, const OsPlace& place, bool written, Publish publish, std::string* error) {
    bool ok = written && publish(place, t.name.c_str(), error);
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

bool write_then_publish(const OsPlace& place, const void* data, size_t size, Publish publish, std::string* error) {
    Temporary t;
    if (!create_temporary(place, &t, error)) return false;
    int fd = t.os.fd;
    t.os.fd = -1;
    bool ok = write_all(fd, (const uint8_t*)data, size) && fsync(fd) == 0;
    if (!ok && error) *error = os_error_text("cannot write", shown(place, t).c_str());
    // The close reports a late write error before anything is published.
    if (close(fd) != 0 && ok) {
        ok = false;
        if (error) *error = os_error_text("cannot write", shown(place, t).c_str());
    }
    return end_replacement(t, place, ok, publish, error);
}

// The streams of replacements begun, with what their commit needs.
struct StreamedReplacement {
    FILE* stream;
    Temporary temporary;
    OsPlace place;
};
std::mutex g_streamed_lock;
std::vector<StreamedReplacement> g_streamed;

bool take_streamed(FILE* stream, StreamedReplacement* out) {
    std::lock_guard<std::mutex> lock(g_streamed_lock);
    for (size_t i = 0; i < g_streamed.size(); i++) {
        if (g_streamed[i].stream != stream) continue;
        *out = std::move(g_streamed[i]);
        g_streamed.erase(g_streamed.begin() + (long)i);
        return true;
    }
    return false;
}

// Removes dir/name when its writer is gone (os_take_leftover).
bool remove_if_abandoned(int dir, const char* name) {
    int fd = os_take_leftover(dir, name);
    if (fd < 0) return false;
    bool removed = unlinkat(dir, name, 0) == 0;
    close(fd);
    return removed;
}

template <typename IsLeftover>
bool remove_abandoned_in(int dir, const std::string& prefix, IsLeftover is_leftover,
                         std::vector<std::string>* removed) {
    std::vector<std::string> names;
    if (!os_list_directory_at(dir, &names)) return false;
    bool any = false;
    for (const std::string& name : names) {
        if (!is_leftover(name) || !remove_if_abandoned(dir, name.c_str())) continue;
        any = true;
        if (removed) removed->push_back(prefix + name);
    }
    return any;
}

}  // namespace

void os_sync_folder(const char* dir) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void os_sync_folder_at(int dir) {
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool os_temporary_make(const char* path, char* name, size_t capacity, OsTemporary* t) {
    if (!path) return make_temporary(AT_FDCWD, "", 0, nullptr, nullptr, name, capacity, t);
    const char* slash = strrchr(path, '/');
    size_t prefix = slash ? (size_t)(slash - path) + 1 : 0;
    return make_temporary(AT_FDCWD, path, prefix, path + prefix, nullptr, name, capacity, t);
}

bool os_temporary_make_at(int dir, const char* file, const char* letters, char* name, size_t capacity,
                          OsTemporary* t) {
    return make_temporary(dir, "", 0, file, letters, name, capacity, t);
}

const char* os_temporary_letters(const char* name) {
    size_t n = strlen(name);
    return n >= kOsTemporaryLetters + kTemporaryEndSize ? name + n - kTemporaryEndSize - kOsTemporaryLetters : name;
}

bool os_temporary_name(const char* file, const char* letters, char* name, size_t capacity) {
    return file && *file && letters && temporary_name("", 0, file, letters, name, capacity);
}

int os_rename_at(int from_dir, const char* from, int to_dir, const char* to) {
    InFolder spelled;
    return renameat(from_dir, from, to_dir, in_folder(to_dir, to, &spelled));
}

bool os_rename_new_at(int from_dir, const char* from, int to_dir, const char* to) {
    InFolder spelled;
    const char* name = in_folder(to_dir, to, &spelled);
    if (renameat2(from_dir, from, to_dir, name, RENAME_NOREPLACE) == 0) return true;
    if ((errno != EINVAL && errno != ENOSYS) || linkat(from_dir, from, to_dir, name, 0) != 0) return false;
    unlinkat(from_dir, from, 0);
    return true;
}

bool os_temporary_publish(OsTemporary* t, const char* name, const char* path) {
    if (os_rename_at(t->dir, name, t->dir, path) != 0) {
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
    unlinkat(t->dir, name, 0);
    if (t->fd >= 0) close(t->fd);
    if (t->hold >= 0) close(t->hold);
    t->fd = t->hold = -1;
    errno = saved;
}

bool os_write_file_atomic(const char* path, const void* data, size_t size, std::string* error) {
    OsPlace place;
    if (!os_place_of(path, true, &place, error)) return false;
    return write_then_publish(place, data, size, publish_replacing, error);
}

bool os_write_file_new(const char* path, const void* data, size_t size, std::string* error) {
    if (path && os_file_exists(path)) {
        if (error) *error = std::string("will not replace ") + path + ": it exists";
        return false;
    }
    OsPlace place;
    if (!os_place_of(path, false, &place, error)) return false;
    return write_then_publish(place, data, size, publish_new, error);
}

FILE* os_atomic_begin(const char* path, std::string* error) {
    OsPlace place;
    if (!os_place_of(path, true, &place, error)) return nullptr;
    Temporary t;
    if (!create_temporary(place, &t, error)) return nullptr;
    FILE* stream = fdopen(t.os.fd, "w");
    if (!stream) {
        if (error) *error = os_error_text("cannot write", shown(place, t).c_str());
        os_temporary_discard(&t.os, t.name.c_str());
        return nullptr;
    }
    t.os.fd = -1;  // the stream's now
    std::lock_guard<std::mutex> lock(g_streamed_lock);
    g_streamed.push_back({stream, t, std::move(place)});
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
    if (!ok && error) *error = os_error_text("cannot write", shown(r.place, t).c_str());
    if (fclose(stream) != 0 && ok) {
        ok = false;
        if (error) *error = os_error_text("cannot write", shown(r.place, t).c_str());
    }
    return end_replacement(t, r.place, ok, publish_replacing, error);
}

void os_atomic_abandon(FILE* stream) {
    StreamedReplacement r;
    if (!take_streamed(stream, &r)) {
        if (stream) fclose(stream);
        return;
    }
    fclose(stream);
    end_replacement(r.temporary, r.place, false, publish_replacing, nullptr);
}

int os_take_leftover(int dir, const char* name) {
    struct stat named;
    if (fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return -1;
    const int how = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Where flock is carried out with fcntl locks (NFS, CIFS), an exclusive
    // lock needs a file open for writing.
    int fd = openat(dir, name, O_WRONLY | how);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) fd = openat(dir, name, O_RDONLY | how);
    if (fd < 0) return -1;
    // Held, the name must still lead to it: its writer may have renamed it
    // over the file in the meantime.
    struct stat open_file, still;
    if (fstat(fd, &open_file) == 0 && S_ISREG(open_file.st_mode) && same_file(open_file, named) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir, name, &still, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(still, open_file))
        return fd;
    close(fd);
    return -1;
}

bool os_is_temporary_of(const std::string& name, const std::string& file, std::string* letters) {
    return !file.empty() && is_form_of(name, file_part(file), letters);
}

bool os_remove_stale_temporaries(const char* path, std::vector<std::string>* removed) {
    bool any = false;
    OsPlace target;
    if (os_place_of(path, true, &target, nullptr) && target.dir >= 0) {
        const std::string part = file_part(target.name);
        any = remove_abandoned_in(
            target.dir, folder_prefix(target.path),
            [&](const std::string& name) { return is_form_of(name, part, nullptr); }, removed);
    }
    // An earlier version's temporary, beside the path as the program names it.
    OsPlace own;
    if (os_place_of(path, false, &own, nullptr) && own.dir >= 0 &&
        remove_if_abandoned(own.dir, (own.name + kTemporaryEnd).c_str())) {
        any = true;
        if (removed) removed->push_back(std::string(path) + kTemporaryEnd);
    }
    return any;
}

void os_remove_stale_temporaries_in(const char* dir, const std::function<bool(const std::string&)>& is_own,
                                    std::vector<std::string>* removed) {
    if (!dir || !*dir || !is_own) return;
    int fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The working directory's entries are named bare, as its files are.
    const std::string prefix = strcmp(dir, ".") == 0 ? std::string() : std::string(dir) + "/";
    remove_abandoned_in(
        fd, prefix,
        [&](const std::string& name) {
            std::string file = file_of_temporary(name);
            if (!file.empty()) return is_own(file);
            return name.size() > kTemporaryEndSize && ends_with(name, kTemporaryEnd) &&
                   is_own(name.substr(0, name.size() - kTemporaryEndSize));
        },
        removed);
    close(fd);
}
