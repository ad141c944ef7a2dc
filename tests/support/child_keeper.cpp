#include "tests/support/child_keeper.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/child_process.h"

// The keeper is a forked copy of a process with threads that never execs:
// everything it does after the fork is a plain system call (no allocation,
// no lock another thread may have held).
namespace {

std::mutex g_child_forks;

// The signal the kernel sends the keeper when the thread that started it
// ends: caught (blocked and read), so that the keeper can end the rest first.
constexpr int kTestEndedSignal = SIGUSR1;
// The most processes one listing of /proc takes in; the next takes the rest.
constexpr int kMostListed = 32768;
// A first signal other than SIGKILL is given this long to end the child.
constexpr int kFirstSignalGraceMs = 10000;

struct Keeper {
    int channel;
    int signals;  // SIGCHLD and kTestEndedSignal, read from here
    pid_t child;
    pid_t test;
    bool child_ended;
};

void tell(const Keeper& k, int kind, int value) {
    KeeperNote note = {kind, value};
    // The test may have gone: nothing to tell then.
    ssize_t ignored = send(k.channel, &note, sizeof note, MSG_NOSIGNAL);
    (void)ignored;
}

// Every descriptor but the channel closes: the keeper holds nothing of the
// test's (a pipe's write end it held would keep its reader waiting).
void close_all_but(int fd) {
    if ((fd > 0 && close_range(0, (unsigned)fd - 1, 0) != 0) || close_range((unsigned)fd + 1, ~0u, 0) != 0) {
        for (int other = 0; other < 65536; other++)
            if (other != fd) close(other);
    }
}

uint64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

// The parent of the process, from /proc/PID/stat ("pid (name) state ppid");
// 0 when it is gone.
pid_t parent_of(const char* pid) {
    char path[64] = "/proc/";
    size_t at = 6;
    for (const char* c = pid; *c && at < sizeof path - 6; c++) path[at++] = *c;
    for (const char* c = "/stat"; *c; c++) path[at++] = *c;
    path[at] = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[512];
    ssize_t got = read(fd, text, sizeof text);
    close(fd);
    // The name may hold spaces and parentheses: the last ")" ends it.
    ssize_t end = got - 1;
    while (end > 0 && text[end] != ')') end--;
    if (end <= 0 || end + 4 >= got) return 0;
    pid_t parent = 0;
    for (ssize_t i = end + 4; i < got && text[i] >= '0' && text[i] <= '9'; i++) parent = parent * 10 + (text[i] - '0');
    return parent;
}

struct Listed {
    pid_t pid;
    pid_t parent;
};
// The keeper's own copies (it has one thread): too large for its stack.
Listed g_listed[kMostListed];
pid_t g_below[kMostListed + 1];

// Every process /proc lists, with its parent; how many.
int list_processes() {
    int count = 0;
    int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    char entries[8192];
    long got;
    while ((got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0) {
        for (long at = 0; at < got && count < kMostListed;) {
            const dirent64* e = reinterpret_cast<const dirent64*>(entries + at);
            at += e->d_reclen;
            pid_t pid = 0;
            const char* c = e->d_name;
            for (; *c >= '0' && *c <= '9'; c++) pid = pid * 10 + (*c - '0');
            if (pid <= 0 || *c) continue;
            pid_t parent = parent_of(e->d_name);
            if (parent > 0) g_listed[count++] = {pid, parent};
        }
    }
    close(dir);
    return count;
}

bool among(const pid_t* pids, int count, pid_t pid) {
    for (int i = 0; i < count; i++)
        if (pids[i] == pid) return true;
    return false;
}

// Kills every process below the keeper, found by their parents in one
// listing; one started meanwhile is found by the next.
void kill_descendants() {
    const int listed = list_processes();
    g_below[0] = getpid();
    int below = 1;
    for (bool more = true; more;) {
        more = false;
        for (int i = 0; i < listed; i++) {
            const Listed& p = g_listed[i];
            if (!among(g_below, below, p.parent) || among(g_below, below, p.pid)) continue;
            kill(p.pid, SIGKILL);
            g_below[below++] = p.pid;
            more = true;
        }
    }
}

void note_wait(Keeper* k, pid_t pid, int status) {
    if (pid != k->child || k->child_ended) return;
    if (WIFSTOPPED(status)) {
        tell(*k, kNoteStopped, 0);
    } else if (WIFCONTINUED(status)) {
        tell(*k, kNoteContinued, 0);
    } else {
        k->child_ended = true;
        tell(*k, kNoteEnded, status);
    }
}

// Reaps what has ended (the child, or a descendant handed on to the keeper);
// false when the keeper has no children left.
bool reap_ended(Keeper* k) {
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG | WUNTRACED | WCONTINUED);
        if (pid > 0) {
            note_wait(k, pid, status);
            continue;
        }
        if (pid < 0 && errno == EINTR) continue;
        return !(pid < 0 && errno == ECHILD);
    }
}

// Ends the child (first_signal, then SIGKILL after the grace) and every
// process below the keeper, reaps them all and leaves.
[[noreturn]] void end_all(Keeper* k, int first_signal) {
    if (!k->child_ended && first_signal != SIGKILL) {
        kill(k->child, first_signal);
        const uint64_t deadline = now_ms() + kFirstSignalGraceMs;
        while (reap_ended(k) && !k->child_ended && now_ms() < deadline) {
            pollfd p = {k->signals, POLLIN, 0};
            poll(&p, 1, 10);
            signalfd_siginfo info;
            while (read(k->signals, &info, sizeof info) == (ssize_t)sizeof info) {
            }
        }
    }
    // With no children left nothing is left below: each descendant's line
    // to the keeper runs through one of them.
    for (;;) {
        kill_descendants();
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) break;
        note_wait(k, pid, status);
        if (!reap_ended(k)) break;
    }
    _exit(0);
}

[[noreturn]] void keep(Keeper* k, int first_signal) {
    close_all_but(k->channel);
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, kTestEndedSignal);
    k->signals = signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (k->signals < 0) end_all(k, SIGKILL);
    for (;;) {
        // The child ended and nothing it started is left: nothing to keep.
        if (!reap_ended(k) && k->child_ended) _exit(0);
        pollfd p[2] = {{k->signals, POLLIN, 0}, {k->channel, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) {
            // The test's order, or its end closed: the test is gone, which
            // the child hears of as from the end of the starting thread.
            char order = 0;
            ssize_t got = recv(k->channel, &order, 1, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            end_all(k, got == 1 && order == kKeeperEndAll ? SIGKILL : first_signal);
        }
        signalfd_siginfo info;
        while (read(k->signals, &info, sizeof info) == (ssize_t)sizeof info) {
            // Only the kernel's signal for the starting thread's end counts
            // (it comes from the test's pid), or a test that is gone.
            if (info.ssi_signo == kTestEndedSignal && ((pid_t)info.ssi_pid == k->test || getppid() != k->test))
                end_all(k, first_signal);
        }
    }
}

}  // namespace

std::unique_lock<std::mutex> hold_child_forks() { return std::unique_lock<std::mutex>(g_child_forks); }

pid_t fork_kept_child(int first_signal, pid_t* keeper, int* channel) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    const pid_t test = getpid();
    const pid_t forked = fork();
    if (forked != 0) {
        close(ends[1]);
        if (forked < 0) {
            close(ends[0]);
            return -1;
        }
        *channel = ends[0];
        return forked;
    }
    // The keeper. Its copy of the lock was held by the thread that forked
    // it, which is this one: let go, the child may start children of its own.
    g_child_forks.unlock();
    close(ends[0]);
    // Every signal waits: a terminal's Ctrl+C or a hangup that ends the test
    // reaches the keeper too, which must outlive it to end the rest.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    struct sigaction standard = {}, child_action;
    standard.sa_handler = SIG_DFL;
    // An ignored SIGCHLD would reap the child before the keeper saw its end.
    sigaction(SIGCHLD, &standard, &child_action);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || !child_dies_with_parent(test, kTestEndedSignal)) _exit(127);
    Keeper k = {ends[1], -1, -1, test, false};
    const pid_t self = getpid();
    k.child = fork();
    if (k.child == 0) {
        close(ends[1]);
        sigaction(SIGCHLD, &child_action, nullptr);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        *keeper = self;
        return 0;
    }
    tell(k, kNoteChildPid, k.child > 0 ? k.child : -errno);
    if (k.child < 0) _exit(127);
    keep(&k, first_signal);
}
