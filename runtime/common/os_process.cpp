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

int os_spawn_in(const std::vector<std::string>& argv, const char* dir, int stdin_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (dir && *dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
    if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    int pid = os_spawn_with(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

static void os_append_output(void* user, const char* bytes, size_t count) {
    if (user) static_cast<std::string*>(user)->append(bytes, count);
}

int os_run_capture(const std::vector<std::string>& argv, std::string* out) {
    if (out) out->clear();
    return os_run_reading(argv, nullptr, os_append_output, out);
}

int os_run_reading(const std::vector<std::string>& argv, const char* dir,
                   void (*on_output)(void* user, const char* bytes, size_t count), void* user) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return kOsNotStarted;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (dir && *dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    int pid = os_spawn_with(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return kOsNotStarted;
    }
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (on_output) on_output(user, chunk, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
