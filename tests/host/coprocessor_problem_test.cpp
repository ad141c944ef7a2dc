// The player's side of a coprocessor that could not be started: the
// message, the log line, and a warning dialog unless the run is headless.
#include "host/coprocessor_problem.h"
#include "runtime/common/host_log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

const char* const kMessage =
    "This game needs the SuperFX chip, which could not be started: the cartridge gives it no RAM or no ROM";

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value, 1);
    }
    ~EnvGuard() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

bool log_has(const std::string& text) {
    HostLogSnapshot snapshot;
    host_log_snapshot(&snapshot);
    for (uint32_t i = 0; i < snapshot.count; i++)
        if (std::string(snapshot.events[i].msg).find(text) != std::string::npos) return true;
    return false;
}

TEST(CoprocessorProblem, HeadlessRunsPrintAndLogTheMessage) {
    EnvGuard driver("SDL_VIDEODRIVER", "dummy");
    testing::internal::CaptureStderr();
    host_coprocessor_problem("SuperFX", "the cartridge gives it no RAM or no ROM");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(kMessage), std::string::npos) << err;
    EXPECT_STREQ(host_coprocessor_problem_text(), kMessage);
    EXPECT_TRUE(log_has(std::string("coprocessor: ") + kMessage));
}

TEST(CoprocessorProblem, AWindowedRunShowsTheWarningDialog) {
    TempDir dir;
    // A stand-in for zenity that records the arguments it was given.
    std::string tool = dir.file("zenity");
    {
        std::ofstream script(tool);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir.file("args.txt") << "\"\n";
    }
    chmod(tool.c_str(), 0755);
    EnvGuard path("PATH", dir.path.c_str());
    EnvGuard driver("SDL_VIDEODRIVER", "x11");
    testing::internal::CaptureStderr();
    host_coprocessor_problem("SuperFX", "the cartridge gives it no RAM or no ROM");
    testing::internal::GetCapturedStderr();
    std::ifstream in(dir.file("args.txt"));
    std::stringstream args;
    args << in.rdbuf();
    EXPECT_NE(args.str().find("--warning\n"), std::string::npos) << args.str();
    EXPECT_NE(args.str().find(std::string("--text=") + kMessage), std::string::npos) << args.str();
}

}  // namespace
