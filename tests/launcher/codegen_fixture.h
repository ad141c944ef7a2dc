// Shared pieces of the code-generation tests: an environment the test
// owns (restored afterwards), small files, and stored-entry ZIP archives.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "launcher/codegen.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "tests/support/temp_dir.h"

// Creates the parent folders first, so tests can write deep paths into an empty folder:
// "a/b/c.txt" makes "a/b". A path without a slash goes to the working directory.
inline void write_text(const std::string& path, const std::string& text, bool executable = false) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) os_make_directories(path.substr(0, slash).c_str());
    // The temporary stream closes at the end of this statement, so the content is on file before
    // chmod and before anyone runs it.
    std::ofstream(path, std::ios::binary) << text;
    if (executable) chmod(path.c_str(), 0755);
}

// Reads at most 256 MiB. A file that cannot be read gives the same empty string as an empty file.
inline std::string read_text(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!os_read_file(path.c_str(), 256u << 20, &bytes, nullptr)) return "";
    return std::string(bytes.begin(), bytes.end());
}

inline std::string sha256_hex(const std::string& bytes) {
    uint8_t digest[32];
    sha256_digest(bytes.data(), bytes.size(), digest);
    // 32 bytes make 64 hex digits, plus the ending null.
    char hex[65];
    hex_lower(digest, 32, hex);
    return hex;
}

// A ZIP archive of stored entries (names ending in "/" are folders).
inline std::string make_zip(const std::vector<std::pair<std::string, std::string>>& files) {
    // Entries go to out while their directory records gather in central, because the directory has
    // to follow all the entries and name each one's offset.
    std::string out, central;
    // ZIP numbers are little-endian: 0x04034b50 becomes the bytes 50 4b 03 04.
    auto u16 = [](std::string& s, uint32_t v) { s += (char)(v & 0xFF), s += (char)((v >> 8) & 0xFF); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    for (const auto& [name, data] : files) {
        uint32_t crc = crc32_compute(data.data(), data.size());
        // Taken before the header is appended, so it points at the entry's start; the first entry
        // has 0.
        uint32_t offset = (uint32_t)out.size();
        // Method 0 means stored, so both size fields hold the same number. Time and date are zero,
        // which makes equal input give equal bytes and lets tests compute a digest twice.
        u32(out, 0x04034b50), u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0);
        u32(out, crc), u32(out, (uint32_t)data.size()), u32(out, (uint32_t)data.size());
        u16(out, (uint32_t)name.size()), u16(out, 0);
        out += name + data;
        // Repeats the entry's CRC, sizes and name and adds its offset. The attributes are zero, so
        // no Unix permissions are recorded.
        u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0);
        u16(central, 0), u16(central, 0), u32(central, crc), u32(central, (uint32_t)data.size());
        u32(central, (uint32_t)data.size()), u16(central, (uint32_t)name.size()), u16(central, 0);
        u16(central, 0), u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
        central += name;
    }
    // Must be read before central is appended, since it is where the directory starts.
    uint32_t central_offset = (uint32_t)out.size();
    out += central;
    // The end record: the entry count twice, the directory's size and offset, and no comment.
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, (uint32_t)files.size());
    u16(out, (uint32_t)files.size()), u32(out, (uint32_t)central.size()), u32(out, central_offset), u16(out, 0);
    return out;
}

// Every variable the action reads or sets is cleared for the test and put
// back afterwards; PATH keeps the system folders only. No rebuild is
// scheduled before or after a test.
class CodegenEnvTest : public ::testing::Test {
protected:
    TempDir temp;

    void SetUp() override {
        // Only variables that were set are saved, so TearDown can tell an unset one from an empty
        // one. The value is copied before unsetenv, after which the pointer may no longer be
        // valid.
        for (const char* name : kVariables) {
            const char* v = std::getenv(name);
            if (v) saved_[name] = v;
            unsetenv(name);
        }
        // Must follow the loop, which clears PATH too.
        setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        // These globals outlive a test within one process, so they are emptied before and after
        // each one.
        g_codegen_exe_anchor[0] = '\0';
        g_codegen_project_root[0] = '\0';
        g_codegen_rebuild_pending = 0;
        codegen_set_release_endpoints(nullptr);
        codegen_reset_log();
    }
    void TearDown() override {
        codegen_reset_log();
        codegen_set_release_endpoints(nullptr);
        g_codegen_exe_anchor[0] = '\0';
        g_codegen_project_root[0] = '\0';
        g_codegen_rebuild_pending = 0;
        for (const char* name : kVariables) {
            // No saved entry means the variable was unset before the test, so it is unset again
            // and not left empty.
            auto it = saved_.find(name);
            if (it == saved_.end()) unsetenv(name);
            else setenv(name, it->second.c_str(), 1);
        }
    }

    // A pack folder with bin/cmake (recording its arguments into
    // <pack>/cmake.args) and, when asked, clang and a Python.
    std::string make_pack(const std::string& dir, bool with_clang = true, bool with_python = false) {
        // Writes one argument per line and appends, so several runs collect in the same file.
        write_text(dir + "/bin/cmake", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>\"" + dir +
                                           "/cmake.args\"\n",
                   true);
        if (with_clang) write_text(dir + "/bin/clang", "#!/bin/sh\nexit 0\n", true);
        // Passes everything to the python3 that env finds on PATH at run time.
        if (with_python) write_text(dir + "/python/bin/python3", "#!/bin/sh\nexec /usr/bin/env python3 \"$@\"\n", true);
        return dir;
    }

private:
    // A variable the action reads or a test sets belongs here; otherwise its value would carry
    // over into later tests.
    static constexpr const char* kVariables[] = {
        "QUILLET_TOOLCHAIN_DIR", "QUILLET_TOOLCHAIN_CACHE", "QUILLET_DATA_HOME", "XDG_DATA_HOME", "HOME",
        "CMAKE", "PYTHON", "PATH", "CC", "CXX", "SDL3_DIR", "ZLIB_ROOT", "PYTHONNOUSERSITE",
        "TESSERA_PROJECT_ROOT", "TESSERA_BUILD_DIR", "TESSERA_FORCE_SETUP"};
    std::map<std::string, std::string> saved_;
};
