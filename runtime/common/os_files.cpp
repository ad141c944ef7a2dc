// Files and directories.
#include "runtime/common/os.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

bool os_file_exists(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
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

FILE* os_open_regular_file(const char* path, std::string* error) {
    // Without blocking, so that a pipe is refused instead of stalling.
    int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) {
        if (error) *error = os_error_text("cannot open", path);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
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

bool os_read_file(const char* path, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    FILE* f = os_open_regular_file(path, error);
    if (!f) return false;
    struct stat st;
    if (fstat(fileno(f), &st) == 0) out->reserve((size_t)st.st_size);
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    bool ok = !ferror(f);
    if (!ok) {
        if (error) *error = os_error_text("cannot read", path);
        out->clear();
    }
    fclose(f);
    return ok;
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

bool os_write_file_atomic(const char* path, const void* data, size_t size, std::string* error) {
    if (!path || !*path) {
        if (error) *error = "no file name";
        return false;
    }
    std::string tmp = std::string(path) + ".tmp";
    // A new file each time: a leftover link or pipe of that name is never
    // written through or waited on.
    unlink(tmp.c_str());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = os_error_text("cannot create", tmp.c_str());
        return false;
    }
    bool ok = os_write_all(fd, (const uint8_t*)data, size) && fsync(fd) == 0;
    if (!ok && error) *error = os_error_text("cannot write", tmp.c_str());
    if (close(fd) != 0 && ok) {
        ok = false;
        if (error) *error = os_error_text("cannot write", tmp.c_str());
    }
    if (ok && rename(tmp.c_str(), path) != 0) {
        ok = false;
        if (error) *error = os_error_text("cannot replace", path);
    }
    if (!ok) unlink(tmp.c_str());
    return ok;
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
