// A fresh folder for the files a fuzz target writes, removed at exit.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/common/os.h"

// In memory where the machine has such a folder: the code under test
// flushes each file it keeps to disk, and on a disk that is one wait per
// write, which let a target explore a handful of inputs a second.
inline std::string fuzz_work_base() {
    if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    const char* base = getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

struct FuzzWorkFolder {
    std::string path;
    FuzzWorkFolder() {
        path = fuzz_work_base() + "/tessera-fuzz-XXXXXX";
        if (!mkdtemp(path.data())) abort();
    }
    ~FuzzWorkFolder() { os_remove_tree(path.c_str()); }
};

// The working directory is the folder while it lives, and is given back
// after every input: libFuzzer opens its corpus and artifacts by paths
// relative to where it started.
struct FuzzInsideFolder {
    int back;
    explicit FuzzInsideFolder(const std::string& path) : back(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (back < 0 || chdir(path.c_str()) != 0) abort();
    }
    ~FuzzInsideFolder() {
        if (fchdir(back) != 0) abort();
        close(back);
    }
};

// Writes a file the input is made into: plainly, since the target's own
// writes are what is under test and a flush to disk per file slows the run.
// A new file each time: ext4 flushes a file truncated and written again at
// its close, which would cost most of the run.
// Without a stream, whose buffer would be one more allocation per input.
inline void fuzz_put_file(const std::string& path, const void* data, size_t size) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, data, size) != (ssize_t)size || close(fd) != 0) abort();
}

// A file's bytes as text; empty when it cannot be read.
inline std::string fuzz_get_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!os_read_file(path.c_str(), 256u << 20, &bytes, nullptr)) return "";
    return std::string(bytes.begin(), bytes.end());
}
