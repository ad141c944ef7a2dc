#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <ftw.h>
#include <stdexcept>
#include <unistd.h>

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessera-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

static int temp_dir_remove_entry(const char* p, const struct stat*, int, struct FTW*) {
    remove(p);
    return 0;
}

TempDir::~TempDir() { nftw(path.c_str(), temp_dir_remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::string TempDir::file(const char* name) const { return path + "/" + name; }
