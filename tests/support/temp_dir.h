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

// Folders made one name of 200 bytes and more at a time below the folder
// open at at (whose path is *path), until *path is longer than total: a
// path longer than the system takes in one call. The last one, open (the
// caller closes it), with *path its whole way.
int deep_folder(int at, size_t total, std::string* path);
