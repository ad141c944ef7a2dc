// Helpers of the mods tests: files, folder digests and the python3 oracles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The feature table of a package with one feature, "music".
inline constexpr char kModsMusicFeature[] = "[[feature]]\nid = \"music\"\nname = \"Music\"\n";

void mods_test_write(const std::string& path, const std::string& bytes);
std::string mods_test_read(const std::string& path);

// Every path below root with the bytes of its files, in name order: equal
// digests mean an equal tree.
std::string mods_test_tree_digest(const std::string& root);
// Names in a folder that begin with prefix.
std::vector<std::string> mods_test_names_with_prefix(const std::string& folder, const std::string& prefix);

// The lines of captured standard error that say something to the player
// ("mods: ..."), without the host log's timestamped lines.
std::string mods_test_messages(const std::string& captured);

// A script that lives beside the tests.
std::string mods_test_script(const char* name);
// Empty when python3 with tomllib, zlib and zipfile can run; else why not.
std::string mods_test_python_missing();
// Empty when the program answers on PATH; else why not.
std::string mods_test_tool_missing(const char* program);
// Runs argv and returns its exit code, standard output in *out.
int mods_test_run(const std::vector<std::string>& argv, std::string* out);
