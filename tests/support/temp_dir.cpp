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
