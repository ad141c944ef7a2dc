// Child processes, always started with an argument vector.
#include "runtime/common/os.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The pointers lead into argv's own strings, so argv must stay alive and unchanged while they are
// used. The closing null is what exec needs to find the end.
static std::vector<char*> os_argv_pointers(const std::vector<std::string>& argv) {
    std::vector<char*> ptrs;
    ptrs.reserve(argv.size() + 1);
    for (const std::string& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
    ptrs.push_back(nullptr);
    return ptrs;
}

// Returns the child's pid, which the caller must reap, or -1 when nothing was started.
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
    // The actions run in the child alone, so this program's own working directory and stdin stay
    // as they are.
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
    // With a null out the output is still read and dropped, so the child cannot stall on a full
    // pipe.
    return os_run_reading(argv, nullptr, os_append_output, out);
}

// Hands the child's output on as it comes until it closes its end, then
// reaps it. A stop_fd (-1: none) that turns readable first ends the child:
// it then counts as killed.
static int os_read_and_reap(int pid, int out_fd, int stop_fd,
                            void (*on_output)(void* user, const char* bytes, size_t count), void* user) {
    char chunk[4096];
    bool stopped = false;
    for (;;) {
        struct pollfd watch[2] = {{out_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(watch, stop_fd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Looked at before the output, so a stop wins even while bytes are waiting. Without a
        // stop_fd this entry is not polled and its revents stays 0.
        if (watch[1].revents) {
            kill(pid, SIGKILL);
            stopped = true;
            break;
        }
        ssize_t n = read(out_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that the last copy of the write end is closed, including any that the child's
        // own children inherited.
        if (n <= 0) break;
        if (on_output) on_output(user, chunk, (size_t)n);
    }
    // Closed before the wait: after a poll or read error a child still writing would otherwise
    // block on a full pipe and never exit.
    close(out_fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // An exit with code 3 gives 3; a child ended by a signal or stopped here gives -1.
    return !stopped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int os_run_reading(const std::vector<std::string>& argv, const char* dir,
                   void (*on_output)(void* user, const char* bytes, size_t count), void* user) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return kOsNotStarted;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (dir && *dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
    // The copy made by dup2 does not carry close-on-exec, so the child keeps only descriptor 1 of
    // this pipe.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    int pid = os_spawn_with(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // As long as this process held the write end, the read loop would never see the end of the
    // output.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return kOsNotStarted;
    }
    return os_read_and_reap(pid, fds[0], -1, on_output, user);
}

std::string os_find_program(const std::string& name) {
    // A name with a slash is returned as it is, without a look at the file.
    if (name.empty() || name.find('/') != std::string::npos) return name;
    const char* path = getenv("PATH");
    if (!path) return std::string();
    for (const char* p = path;;) {
        const char* colon = strchr(p, ':');
        size_t n = colon ? (size_t)(colon - p) : strlen(p);
        // An empty entry stands for the working directory: with PATH "/bin::/usr/bin", "ls" is
        // tried as "/bin/ls", "./ls" and "/usr/bin/ls".
        std::string candidate = (n ? std::string(p, n) : std::string(".")) + "/" + name;
        // Directories can pass X_OK too, hence the second test.
        if (access(candidate.c_str(), X_OK) == 0 && os_is_regular_file(candidate.c_str())) return candidate;
        if (!colon) return std::string();
        p = colon + 1;
    }
}

void os_signals_to_defaults() {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; number++) {
        struct sigaction now;
        // Ignored signals stay ignored, as they would across exec; only handlers and defaults are
        // set. For signals that cannot be changed, the second call merely fails.
        if (sigaction(number, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaction(number, &standard, nullptr);
    }
}

bool os_fd_readable(int fd) {
    struct pollfd watch = {fd, POLLIN, 0};
    // The zero timeout makes this a look without waiting. A hang-up or error on fd counts as
    // readable too.
    return fd >= 0 && poll(&watch, 1, 0) > 0;
}

int os_run_tied(const std::vector<std::string>& argv, std::string* out, int stop_fd) {
    if (out) out->clear();
    // A stop already asked for gives the same -1 as a killed child, without starting one.
    if (os_fd_readable(stop_fd)) return -1;
    // Everything the child needs is made before the fork: after it, in a
    // process with threads, the child may only make calls safe there. No
    // signal comes to it before this program's handlers are put aside.
    const std::string program = argv.empty() ? std::string() : os_find_program(argv[0]);
    if (program.empty()) return kOsNotStarted;
    std::vector<char*> ptrs = os_argv_pointers(argv);
    int output[2], started[2];
    if (pipe2(output, O_CLOEXEC) != 0) return kOsNotStarted;
    if (pipe2(started, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return kOsNotStarted;
    }
    // Taken before the fork so that the child can tell whether it has already been handed to
    // another parent.
    const pid_t parent = getpid();
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pid_t pid = fork();
    if (pid == 0) {
        os_signals_to_defaults();
        // The mask outlives exec, so the program must get the caller's back; by now no handler of
        // this process can run in the child.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        // A parent gone before the death signal was set would never send it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent && dup2(output[1], 1) == 1)
            execv(program.c_str(), ptrs.data());
        int error = errno;
        ssize_t said = write(started[1], &error, sizeof error);
        (void)said;
        // _exit leaves out the exit handlers and the flushing of stdio buffers copied from the
        // parent.
        _exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // Both write ends must go here, or the reads below would never reach their end.
    close(output[1]);
    close(started[1]);
    if (pid < 0) {
        close(output[0]);
        close(started[0]);
        return kOsNotStarted;
    }
    // The start pipe closes on exec; an error comes on it otherwise.
    int error = 0;
    ssize_t got;
    do {
        got = read(started[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(started[0]);
    // Any bytes mean that the program never ran; their value is not used. The child is on its way
    // out and is reaped here so that no zombie stays.
    if (got > 0) {
        close(output[0]);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return kOsNotStarted;
    }
    return os_read_and_reap(pid, output[0], stop_fd, os_append_output, out);
}
