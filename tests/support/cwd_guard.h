// The working folder is the one given while the guard lives; the one before
// comes back after.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

class CwdGuard {
public:
    explicit CwdGuard(const std::string& dir) {
        char buf[PATH_MAX];
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
    }
    ~CwdGuard() { EXPECT_EQ(chdir(old_.c_str()), 0); }
    CwdGuard(const CwdGuard&) = delete;
    CwdGuard& operator=(const CwdGuard&) = delete;

private:
    std::string old_;
};
