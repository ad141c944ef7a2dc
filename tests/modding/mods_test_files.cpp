/*
 * Writes fixture files, reads them back and turns a folder tree into one string, so that tests can
 * compare whole trees as text. The tree walk recurses through folders and hashes what the shared
 * reader returns. The remaining helpers filter captured output, run outside programs and report a
 * missing interpreter or tool as a reason, with an empty string for success.
 */
#include "tests/modding/mods_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/common/hashes.h"
#include "runtime/common/os.h"

void mods_test_write(const std::string& path, const std::string& bytes) {
    std::string error;
    // ASSERT_TRUE returns from this helper only: a failed write marks the test failed, but the
    // caller runs on.
    ASSERT_TRUE(os_write_file_atomic(path.c_str(), bytes.data(), bytes.size(), &error)) << error;
}

std::string mods_test_read(const std::string& path) {
    std::vector<uint8_t> bytes;
    // A failed read gives this marker in place of contents, and a tree digest hashes it like any
    // other text.
    if (!os_read_file(path.c_str(), 256u << 20, &bytes, nullptr)) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

static void tree_walk(const std::string& root, const std::string& relative, std::string* listing) {
    std::vector<std::string> names;
    // Nothing is sorted here, so the listing keeps the order this call delivers.
    os_list_directory((root + relative).c_str(), &names);
    for (const std::string& name : names) {
        // Paths start at "/" below root and leave root itself out, so trees in two different
        // folders can compare equal.
        std::string rel = relative + "/" + name;
        std::string full = root + rel;
        // The folder gets its own line before the descent, so an empty folder still counts.
        if (os_is_directory(full.c_str())) {
            *listing += "D " + rel + "\n";
            tree_walk(root, rel, listing);
        } else {
            std::string bytes = mods_test_read(full);
            uint8_t digest[32];
            // 32 digest bytes make 64 hex digits, plus the terminator.
            char hex[65];
            sha256_digest(bytes.data(), bytes.size(), digest);
            hex_lower(digest, 32, hex);
            *listing += "F " + rel + " " + hex + "\n";
        }
    }
}

std::string mods_test_tree_digest(const std::string& root) {
    std::string listing;
    tree_walk(root, "", &listing);
    return listing;
}

std::string mods_test_messages(const std::string& captured) {
    std::string kept;
    size_t start = 0;
    while (start < captured.size()) {
        size_t end = captured.find('\n', start);
        // A last line without a newline ends at the text's end; otherwise end passes the newline,
        // so the loop always advances.
        end = end == std::string::npos ? captured.size() : end + 1;
        if (captured.compare(start, 6, "mods: ") == 0) kept += captured.substr(start, end - start);
        start = end;
    }
    return kept;
}

std::vector<std::string> mods_test_names_with_prefix(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names, matching;
    os_list_directory(folder.c_str(), &names);
    for (const std::string& n : names) {
        if (n.compare(0, prefix.size(), prefix) == 0) matching.push_back(n);
    }
    return matching;
}

// The folder comes from the build: __FILE__ may be relative to the compiler's
// directory (a compiler cache rewrites it so), not to where tests run.
std::string mods_test_script(const char* name) {
    return (std::filesystem::path(TESSERA_MODDING_TEST_DIR) / name).string();
}

int mods_test_run(const std::vector<std::string>& argv, std::string* out) {
    return os_run_capture(argv, out);
}

std::string mods_test_python_missing() {
    std::string out;
    int code = os_run_capture({TESSERA_PYTHON, "-c", "import tomllib, zlib, zipfile"}, &out);
    return code == 0 ? "" : "python3 with tomllib, zlib and zipfile is not installed";
}

std::string mods_test_tool_missing(const char* program) {
    std::string out;
    int code = os_run_capture({program, "-v"}, &out);
    // 127 is the shell's code for a command not found. Other codes from 0 up count as installed,
    // since a program may reject -v and still exist.
    return code >= 0 && code != 127 ? "" : std::string(program) + " is not installed";
}
