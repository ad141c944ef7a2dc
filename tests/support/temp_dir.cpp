#include "tests/support/temp_dir.h"

#include "runtime/common/os.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessera-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() { os_remove_tree(path.c_str()); }

std::string TempDir::file(const char* name) const { return path + "/" + name; }

std::vector<std::string> temporaries_of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string stem = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    std::vector<std::string> names, found;
    os_list_directory(folder.c_str(), &names);
    for (const std::string& name : names)
        if (name.size() >= stem.size() + 3 && name.compare(0, stem.size(), stem) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0)
            found.push_back(name);
    return found;
}
