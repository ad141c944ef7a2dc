// The executable's location and lexical full paths.
#include "runtime/common/os.h"

#include <climits>
#include <unistd.h>

std::string os_executable_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    // readlink adds no terminating zero, so the length has to be given.
    return std::string(buf, (size_t)n);
}

std::string os_executable_dir() {
    std::string exe = os_executable_path();
    return exe.empty() ? std::string() : os_folder_of(exe);
}

std::string os_folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/b" gives "/", where the plain substring would be empty.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A relative path is put after the working directory, and a null one gives that directory itself.
// "/a/./b/../c" becomes "/a/c", and ".." at the root is dropped. Since links are not looked at,
// the result can differ from where the kernel would go when a folder before ".." is a link.
std::string os_full_path(const char* path) {
    std::string joined;
    if (!path || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) joined = cwd;
        joined += '/';
    }
    if (path) joined += path;
    // Fold "." and ".." without touching the file system.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= joined.size()) {
        size_t j = joined.find('/', i);
        if (j == std::string::npos) j = joined.size();
        std::string part = joined.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? std::string("/") : out;
}
