// Hard conditions of the disk for cases that run in the test's own process:
// a folder that takes no new names, a file that cannot change, a disk that
// takes only so many bytes of a file.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

// Sets or clears a file's immutable flag; false where the file system or
// the user cannot (it takes root).
bool set_immutable(const std::string& path, bool on);

// Makes a folder take no new names while it lives: read-only for a user,
// immutable for the superuser (whom permissions do not stop). reason is
// what making a file there then says ("Permission denied", "Operation not
// permitted"); empty where neither can be had, and the case then skips.
struct ClosedFolder {
    explicit ClosedFolder(const std::string& path);
    ~ClosedFolder();
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;
    std::string path, reason;
    bool immutable = false;
    unsigned mode = 0;
};

// While it lives, no file of this process grows past the given size, as on
// a disk that is full then: a write past it fails ("File too large"), and
// the signal it would raise is ignored meanwhile. Output the case prints
// past that size of a file (a redirected log) is lost meanwhile.
struct FileSizeLimit {
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set = false;
    struct rlimit before = {};
    void (*handler)(int) = SIG_ERR;
};
