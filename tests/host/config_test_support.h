// A fresh working directory for configuration tests, with the reader's
// process-wide state reset.
#pragma once
#include "host/host_config.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

// Both SetUp and TearDown reset the reader, so a test neither starts from nor leaves behind
// another test's settings.
class ConfigDirTest : public testing::Test {
protected:
    TempDir dir;
    std::string old_cwd;
    void SetUp() override {
        char buf[4096];
        // If getcwd fails, "/" stands in, so TearDown still has a folder to go back to.
        old_cwd = getcwd(buf, sizeof(buf)) ? buf : "/";
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        config_reset_reader_state();
        config_set_title_default_text(nullptr);
    }
    void TearDown() override {
        // Leaves the folder while `dir` still exists: members are destroyed only after TearDown
        // has run.
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        config_reset_reader_state();
        config_set_title_default_text(nullptr);
    }
    // ASSERT_NE returns only from this helper, so after a failed open the caller carries on with
    // the failure recorded.
    static void write(const char* name, const std::string& text) {
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const char* name) {
        std::string out;
        FILE* f = std::fopen(name, "rb");
        if (!f) return out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
        std::fclose(f);
        return out;
    }
    // Reads config.ini with the given text; returns what the reader printed.
    static std::string read_config(const std::string& text) {
        write("config.ini", text);
        testing::internal::CaptureStderr();
        config_read(nullptr);
        return testing::internal::GetCapturedStderr();
    }
};
