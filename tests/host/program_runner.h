// Running the real program in a test folder: a child with its own working
// directory and environment, its output in output.txt, and a time limit.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/support/temp_dir.h"

// The file's bytes; empty when it is missing or no regular file.
inline std::string read_all(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!os_read_file(path.c_str(), &bytes, nullptr)) return "";
    return std::string(bytes.begin(), bytes.end());
}

inline void write_all(const std::string& path, const std::string& text) {
    ASSERT_TRUE(os_write_file_atomic(path.c_str(), text.data(), text.size(), nullptr)) << path;
}

// Starts the program in dir with extra environment; output goes to a file.
inline pid_t start_program(const TempDir& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    std::string log = dir.file("output.txt");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(120);
        FILE* out = freopen(log.c_str(), "w", stdout);
        if (!out || dup2(fileno(stdout), 2) < 0) _exit(121);
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(TESSERA_PROGRAM)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TESSERA_PROGRAM, argv.data());
        _exit(122);
    }
    return pid;
}

constexpr int kProgramTimedOut = -2;

// The exit code, 128 + the signal after a signal, or kProgramTimedOut when
// the child ran past the limit (it is killed then).
inline int wait_program(pid_t pid, int limit_seconds = 600) {
    int status = 0;
    for (int waited_ms = 0;; waited_ms += 10) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1;
        if (waited_ms >= limit_seconds * 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return kProgramTimedOut;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const std::vector<std::string> kDummyDrivers = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

inline std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string>& more) {
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

inline int run_program(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                       std::string* output, int limit_seconds = 600) {
    int code = wait_program(start_program(dir, args, env), limit_seconds);
    *output = read_all(dir.file("output.txt"));
    return code;
}
