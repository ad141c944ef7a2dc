// Folders a case mounts over (read-only, or a small tmpfs to fill up),
// unmounted on every way out of the case, failures included. Mounting
// needs root; a case skips itself with the reason given.
#pragma once
#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Unmounts what a test mounted on every way out of it, failures included.
struct Mounts {
    std::vector<std::string> points;
    Mounts() = default;
    Mounts(const Mounts&) = delete;
    Mounts& operator=(const Mounts&) = delete;
    ~Mounts() {
        for (auto point = points.rbegin(); point != points.rend(); ++point) umount2(point->c_str(), MNT_DETACH);
    }
    // Empty when it worked, else why not.
    std::string read_only(const std::string& folder) {
        if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("cannot bind-mount a folder: ") + strerror(errno);
        points.push_back(folder);
        if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("cannot remount a folder read-only: ") + strerror(errno);
        return "";
    }
    std::string tmpfs(const std::string& folder, uint64_t bytes) {
        std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("cannot mount a tmpfs: ") + strerror(errno);
        points.push_back(folder);
        return "";
    }
};
