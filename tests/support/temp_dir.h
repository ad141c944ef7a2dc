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
// Every temporary of any file in the folder: the names that end in ".tmp".
std::vector<std::string> temporaries_in(const std::string& folder);

// The name this version gives a temporary of the file called file (a name
// in its folder) with those random letters; a save's two share them.
std::string temporary_name_of(const std::string& file, const char* letters = "Q1w2E3r4T5y6");
