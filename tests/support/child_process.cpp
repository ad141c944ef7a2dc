/*
 * Starts a test's child through a keeper process, follows it by the keeper's notes and ends it
 * with all it started. A start prepares what it can before the fork, then reads the child's pid
 * from the keeper's first note and waits on a close-on-exec pipe for the child to be ready or to
 * report a failed step. From then on take_notes() turns notes into ended_, stop_noted_ and
 * status_, and the waiting methods loop over it, because the child is the keeper's to reap and not
 * this process's. stop() keeps pid_ and status_, so wait() still answers after it.
 */
#include "tests/support/child_process.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "runtime/common/os.h"
#include "tests/support/child_keeper.h"

extern char** environ;

namespace {

// This process's environment with the changes made, in order.
std::vector<std::string> changed_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) env.push_back(*e);
    for (const std::string& change : changes) {
        // The "=" is part of the compared name, so a change to PATH leaves PATHEXT=x alone. A bare
        // "NAME" has no "=" to find and takes the whole string, which drops the entry and adds
        // none.
        const std::string name = change.substr(0, change.find('=')) + "=";
        std::vector<std::string> kept;
        for (std::string& e : env)
            if (e.compare(0, name.size(), name) != 0) kept.push_back(std::move(e));
        env = std::move(kept);
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

// The file exec runs for args[0]: a name without a slash is looked up on
// the child's PATH, as execvp would, but before the fork (the child may
// only make calls that are safe after a fork in a process with threads).
std::string program_path(const std::string& name, const std::vector<std::string>& env) {
    if (name.find('/') != std::string::npos) return name;
    std::string path = "/usr/bin:/bin";
    for (const std::string& e : env)
        if (e.compare(0, 5, "PATH=") == 0) path = e.substr(5);
    // The bound is <= so that an empty last entry counts, which means the current folder: for
    // "/usr/bin:" (9 characters) the second round starts at 9 and tries "./name".
    for (size_t from = 0; from <= path.size();) {
        size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        std::string dir = path.substr(from, to - from);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    // Not found is no error here: start() leaves it to execve to fail and report, and
    // child_threads_report() checks the result with access().
    return name;
}

bool redirect(const char* path, int fd) {
    int opened = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (opened < 0) return false;
    // open() may return fd itself when fd was closed. dup2 onto itself would leave close-on-exec
    // set and exec would close the stream, so the flag is cleared by hand; a real dup2 copy does
    // not carry the flag.
    bool ok = opened == fd ? fcntl(fd, F_SETFD, 0) == 0 : dup2(opened, fd) == fd;
    if (opened != fd) close(opened);
    return ok;
}

// What a child that could not start tells its parent on the start pipe:
// the step that failed, and errno.
enum StartStep { kStepExec, kStepFolder, kStepOutput, kStepError, kStepKeep, kStepDeathSignal, kStepCount };
// Indexed by StartStep: the two lists must keep the same order.
const char* const kStepSaid[kStepCount] = {"cannot run",
                                           "cannot enter the folder to run",
                                           "cannot open the output file of",
                                           "cannot open the error file of",
                                           "cannot keep a descriptor open for",
                                           "cannot set the death signal of"};
struct StartFailure {
    int step;
    int error;
};

[[noreturn]] void fail_start(int pipe, int step) {
    // errno is read before write() can change it. _exit then skips the exit handlers and stdio
    // buffers copied from the test, which would otherwise run or be written twice.
    StartFailure failure = {step, errno};
    ssize_t ignored = write(pipe, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

// Waits until the child closes its end of the start pipe (by exec, or once
// its death signal is set); what it sent before.
ssize_t read_start_report(int fd, StartFailure* failure) {
    // Returns 0 when the pipe closed without a report, the full size for a whole failure, and
    // something between for a cut one. The end only comes once every copy of the write end is
    // closed, the keeper's included.
    ssize_t got = 0;
    for (;;) {
        ssize_t n = read(fd, reinterpret_cast<char*>(failure) + got, sizeof *failure - (size_t)got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
        if ((size_t)got == sizeof *failure) break;
    }
    return got;
}

// A file that cannot be opened reads as empty, so a thread that ends while it is being reported
// shows blanks and state "?" instead of failing the report.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string first_line(const std::string& path) {
    std::string text = read_file(path);
    return text.substr(0, text.find('\n'));
}

// Each thread of a running process: its name, state and the kernel call it
// waits in, and, where gdb is installed, each one's stack; for the failure
// of a wait that found the child hung.
std::string child_threads_report(pid_t pid) {
    std::string report;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(task.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string at = task + "/" + e->d_name;
            std::string stat = first_line(at + "/stat");
            // The name in parentheses may itself hold ") ", so the last one is taken: "12 (a) b) S
            // 1" gives S.
            const size_t state = stat.rfind(") ");
            report += std::string("  thread ") + e->d_name + " " + first_line(at + "/comm") + " state " +
                      (state == std::string::npos ? "?" : stat.substr(state + 2, 1)) + " in " +
                      first_line(at + "/wchan") + "\n";
        }
        closedir(d);
    }
    // With an empty environment only /usr/bin and /bin are searched.
    const std::string gdb = program_path("gdb", {});
    if (access(gdb.c_str(), X_OK) == 0) {
        ChildSpec spec;
        spec.args = {gdb, "-batch", "-nx", "-p", std::to_string(pid), "-ex", "thread apply all bt"};
        spec.out = "/tmp/child-threads-" + std::to_string(getpid()) + "-" + std::to_string(pid) + ".txt";
        spec.err_to_out = true;
        const std::string& out = spec.out;
        ChildProcess trace;
        if (trace.start(spec)) {
            // The limit is given explicitly: a wait without one would, on a hung gdb, come back to
            // this report for gdb itself.
            trace.wait(60);
            report += read_file(out);
        }
        unlink(out.c_str());
    }
    return report;
}

}  // namespace

// A parent that ended before the signal was set has handed the child on
// already, and the signal would never come: hence the check after it.
bool child_dies_with_parent(pid_t parent, int death_signal) {
    return prctl(PR_SET_PDEATHSIG, death_signal) == 0 && getppid() == parent;
}

// A signal this process ignores or blocks would stay so in the program it
// runs: the child starts as from a terminal.
void child_signals_at_their_defaults() {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    // Only ignored signals need this: exec resets caught ones to their default by itself, but
    // passes on ignored ones and the blocked mask.
    for (int number = 1; number < NSIG; number++) {
        struct sigaction now;
        if (sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) sigaction(number, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The source is left with no keeper, so its destructor's stop() returns at once and the child has
// one owner.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      keeper_(std::exchange(other.keeper_, -1)),
      channel_(std::exchange(other.channel_, -1)),
      ended_(other.ended_),
      stop_noted_(other.stop_noted_),
      status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child owned so far is ended before its keeper's pid and channel are overwritten;
        // afterwards nothing could order or reap that keeper. The self check keeps a self-move
        // from ending its own child.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        keeper_ = std::exchange(other.keeper_, -1);
        channel_ = std::exchange(other.channel_, -1);
        ended_ = other.ended_;
        stop_noted_ = other.stop_noted_;
        status_ = other.status_;
    }
    return *this;
}

// The child's pid, the keeper's first note; -1 with the reason when there
// is no child.
static pid_t take_child_pid(int channel, std::string* why) {
    KeeperNote note = {};
    ssize_t got;
    do {
        // The socket keeps message boundaries, so one recv gives one whole note; 0 means that the
        // keeper closed its end without sending any.
        got = recv(channel, &note, sizeof note, 0);
    } while (got < 0 && errno == EINTR);
    if (got == (ssize_t)sizeof note && note.kind == kNoteChildPid && note.value > 0) return note.value;
    if (why) {
        *why = got == (ssize_t)sizeof note && note.kind == kNoteChildPid
                   ? std::string("cannot fork: ") + strerror(-note.value)
                   : "the keeper of the child ended before it started";
    }
    return -1;
}

bool ChildProcess::start(const ChildSpec& spec, std::string* why) {
    stop();
    pid_ = -1;
    ended_ = false;
    stop_noted_ = false;
    if (spec.args.empty()) {
        if (why) *why = "no program named";
        return false;
    }
    // Everything the child needs is made here, before the fork.
    const std::vector<std::string> env = changed_environment(spec.env);
    const std::string program = program_path(spec.args[0], env);
    // These point into spec.args and env, which must stay unchanged until the fork. Both lists
    // need the closing null that execve looks for.
    std::vector<char*> argv, envp;
    for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int report[2];
    pid_t keeper;
    int fork_error;
    {
        std::unique_lock<std::mutex> hold = hold_child_forks();
        if (pipe2(report, O_CLOEXEC) != 0) {
            if (why) *why = std::string("no pipe: ") + strerror(errno);
            return false;
        }
        pid_t parent = -1;
        keeper = fork_kept_child(spec.death_signal, &parent, &channel_);
        // Saved at once, since the close() and the unlock that follow may change errno before the
        // message is made.
        fork_error = errno;
        if (keeper == 0) {
            close(report[0]);
            // The order matters: the death signal comes first, so the later steps are covered by
            // it; the folder comes before the files, whose relative names are taken in it; output
            // comes before error, so that dup2(1, 2) copies the stream already redirected.
            if (!child_dies_with_parent(parent, spec.death_signal)) fail_start(report[1], kStepDeathSignal);
            if (!spec.dir.empty() && chdir(spec.dir.c_str()) != 0) fail_start(report[1], kStepFolder);
            if (!spec.out.empty() && !redirect(spec.out.c_str(), 1)) fail_start(report[1], kStepOutput);
            if (spec.err_to_out ? dup2(1, 2) != 2 : !spec.err.empty() && !redirect(spec.err.c_str(), 2))
                fail_start(report[1], kStepError);
            // Clearing the descriptor flags removes close-on-exec, in the child's copy only.
            for (int fd : spec.keep)
                if (fcntl(fd, F_SETFD, 0) != 0) fail_start(report[1], kStepKeep);
            child_signals_at_their_defaults();
            execve(program.c_str(), argv.data(), envp.data());
            fail_start(report[1], kStepExec);
        }
        // With this copy left open, read_start_report() would wait for an end of the pipe that
        // never comes.
        close(report[1]);
    }
    if (keeper < 0) {
        close(report[0]);
        if (why) *why = std::string("cannot fork: ") + strerror(fork_error);
        return false;
    }
    keeper_ = keeper;
    pid_ = take_child_pid(channel_, why);
    if (pid_ < 0) {
        close(report[0]);
        // There is no child, but the keeper still has to be reaped and the channel closed.
        stop();
        return false;
    }
    StartFailure failure = {};
    ssize_t got = read_start_report(report[0], &failure);
    close(report[0]);
    // A successful exec closes the pipe without a word, so no bytes means started.
    if (got == 0) return true;
    stop();
    if (why) {
        *why = got == (ssize_t)sizeof failure && failure.step >= 0 && failure.step < kStepCount
                   ? std::string(kStepSaid[failure.step]) + " " + spec.args[0] + ": " + strerror(failure.error)
                   : "the child of " + spec.args[0] + " ended before it started";
    }
    return false;
}

bool ChildProcess::start_forked(const std::function<int()>& body, int death_signal) {
    stop();
    pid_ = -1;
    ended_ = false;
    stop_noted_ = false;
    int ready[2];
    pid_t keeper;
    {
        std::unique_lock<std::mutex> hold = hold_child_forks();
        if (pipe2(ready, O_CLOEXEC) != 0) return false;
        pid_t parent = -1;
        keeper = fork_kept_child(death_signal, &parent, &channel_);
        if (keeper == 0) {
            close(ready[0]);
            if (!child_dies_with_parent(parent, death_signal)) _exit(127);
            // No exec closes the pipe here, so the child does it once its death signal is set;
            // that lets start_forked() return while body runs.
            close(ready[1]);
            // _exit runs no exit handlers and flushes no stdio, so body must flush what it prints.
            _exit(body());
        }
        close(ready[1]);
    }
    if (keeper < 0) {
        close(ready[0]);
        return false;
    }
    keeper_ = keeper;
    pid_ = take_child_pid(channel_, nullptr);
    StartFailure ignored;
    read_start_report(ready[0], &ignored);
    close(ready[0]);
    if (pid_ > 0) return true;
    stop();
    return false;
}

void ChildProcess::take_notes(int wait_ms) {
    // Only the first poll waits; later rounds take what is already there. A poll cut short by a
    // signal also goes on without waiting, so this may return before wait_ms and callers must loop
    // on their own condition.
    for (int wait = wait_ms; channel_ >= 0; wait = 0) {
        pollfd p = {channel_, POLLIN, 0};
        int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        KeeperNote note = {};
        ssize_t got = recv(channel_, &note, sizeof note, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got != (ssize_t)sizeof note) {
            // The keeper is gone; a child it never said the end of has no
            // status to give.
            close(channel_);
            channel_ = -1;
            if (!ended_) status_ = -1;
            ended_ = true;
            return;
        }
        if (ended_) continue;
        // A continuation cancels a stop that wait_stopped() has not taken yet.
        if (note.kind == kNoteStopped) stop_noted_ = true;
        if (note.kind == kNoteContinued) stop_noted_ = false;
        if (note.kind == kNoteEnded) {
            ended_ = true;
            status_ = note.value;
        }
    }
}

bool ChildProcess::reap(bool block) {
    // A child never started counts as ended, so that no caller waits for notes that cannot come.
    if (pid_ <= 0 || ended_) return true;
    take_notes(0);
    while (block && !ended_) take_notes(-1);
    return ended_;
}

bool ChildProcess::running() { return pid_ > 0 && !reap(false); }

// running() takes the waiting notes first: once the keeper has reaped the child, its pid may
// belong to another process.
bool ChildProcess::signal(int number) { return running() && kill(pid_, number) == 0; }

bool ChildProcess::wait_stopped(int limit_seconds) {
    const uint64_t deadline = os_monotonic_ms() + (uint64_t)limit_seconds * 1000;
    while (pid_ > 0) {
        take_notes(0);
        if (stop_noted_) {
            // Each stop is answered once; the next call waits for a new one.
            stop_noted_ = false;
            return true;
        }
        const uint64_t now = os_monotonic_ms();
        if (ended_ || now >= deadline) return false;
        // At most a second at a time, which keeps the cast to int in range; a note that arrives is
        // looked at before the deadline is checked again.
        take_notes((int)std::min<uint64_t>(deadline - now, 1000));
    }
    return false;
}

int ChildProcess::wait(int limit_seconds) {
    if (pid_ <= 0) return -1;
    const bool own_limit = limit_seconds > 0;
    const uint64_t deadline =
        os_monotonic_ms() + (uint64_t)(own_limit ? limit_seconds : kChildWaitLimitSeconds) * 1000;
    while (!reap(false)) {
        const uint64_t now = os_monotonic_ms();
        if (now >= deadline) {
            // A limit chosen by the caller is an expected outcome and only returns kChildTimedOut.
            // The report must come before stop(), while the threads still exist.
            if (!own_limit) {
                ADD_FAILURE() << "child " << pid_ << " still runs after " << kChildWaitLimitSeconds
                              << " s; it is ended. Where its threads were:\n"
                              << child_threads_report(pid_);
            }
            stop();
            return kChildTimedOut;
        }
        take_notes((int)std::min<uint64_t>(deadline - now, 1000));
    }
    // -1 marks a keeper that went without telling the child's end, and must not reach the status
    // macros. Otherwise exit code 3 gives 3, and an end by SIGKILL (9) gives 137.
    if (status_ == -1) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

void ChildProcess::stop(int first_signal, int grace_seconds) {
    // A second stop(), or one before a start, does nothing.
    if (keeper_ <= 0) return;
    if (running()) {
        kill(pid_, first_signal);
        const uint64_t deadline = os_monotonic_ms() + (uint64_t)grace_seconds * 1000;
        // With a grace of 0 the deadline is already reached, so the order to the keeper follows at
        // once.
        for (uint64_t now; !reap(false) && (now = os_monotonic_ms()) < deadline;)
            take_notes((int)std::min<uint64_t>(deadline - now, 1000));
    }
    // The keeper ends what is left, says the child's end and leaves.
    if (channel_ >= 0) {
        ssize_t sent = send(channel_, &kKeeperEndAll, 1, MSG_NOSIGNAL);
        (void)sent;
    }
    while (channel_ >= 0) take_notes(-1);
    // The notes have been read to their end by now, so ended_ and status_ are settled; this only
    // collects the keeper, whose own status is not used.
    while (waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
    }
    keeper_ = -1;
}
