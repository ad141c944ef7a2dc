// Child processes, always started with an argument vector.
#include "runtime/common/os.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static std::vector<char*> os_argv_pointers(const std::vector<std::string>& argv) {
    std::vector<char*> ptrs;
    ptrs.reserve(argv.size() + 1);
    for (const std::string& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
    ptrs.push_back(nullptr);
    return ptrs;
}

static int os_spawn_with(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> ptrs = os_argv_pointers(argv);
    pid_t pid = -1;
    // posix_spawnp searches PATH only for names without a slash.
    if (posix_spawnp(&pid, ptrs[0], actions, nullptr, ptrs.data(), environ) != 0) return -1;
    return (int)pid;
}

int os_spawn(const std::vector<std::string>& argv) { return os_spawn_with(argv, nullptr); }

int os_run_capture(const std::vector<std::string>& argv, std::string* out) {
    if (out) out->clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    int pid = os_spawn_with(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out) out->append(chunk, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
