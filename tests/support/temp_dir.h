// A fresh directory for one test, removed with everything in it afterwards.
#pragma once
#include <string>
#include <vector>

struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // path + "/" + name
    std::string file(const char* name) const;
};

// The temporaries of writes of path in its folder: the file's name, a dot,
// anything (or nothing) and "tmp".
std::vector<std::string> temporaries_of(const std::string& path);
