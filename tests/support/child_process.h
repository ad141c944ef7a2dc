// A process a test starts, owned by the test: neither it nor any process it
// starts outlives the test process, however that ends (a failed ASSERT, a
// kill, a time-out of the test runner), and the owner ends them all and
// reaps the child when it goes out of scope. A keeper process stands
// between the test and the child (tests/support/child_keeper.h).
//
// The child gets its death signal when the thread that started it ends
// (not only the process): start a child on the thread that waits for it,
// never on a helper thread that ends before it.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ChildSpec {
    // args[0] is a path, or a name looked up on the child's PATH.
    std::vector<std::string> args;
    // Changes to this process's environment: "NAME=value" sets, a bare
    // "NAME" removes.
    std::vector<std::string> env;
    std::string dir;  // working folder; empty: this process's
    // Files for standard output and error (created, emptied; a relative
    // name is taken in dir); empty keeps this process's stream.
    std::string out;
    std::string err;
    // Standard error goes where standard output goes (err is not used).
    bool err_to_out = false;
    // Descriptors opened close-on-exec that the child keeps open.
    std::vector<int> keep;
    // What ends the child when the thread that started it ends.
    int death_signal = SIGKILL;
};

// For a child made some other way (forkpty): the same death signal, set
// first thing in the child with the parent's pid as it was before the
// fork. False when the parent has ended already: the child then ends at once.
bool child_dies_with_parent(pid_t parent, int death_signal = SIGKILL);
// For such a child too, before it execs: every signal at its default, none
// ignored or blocked, whatever the test was run from (nohup ignores SIGHUP,
// a start in the background SIGINT and SIGQUIT, some wrappers block some).
void child_signals_at_their_defaults();

// ChildProcess::wait's answer for a child still running at the limit.
constexpr int kChildTimedOut = -2;
// A wait given no limit of its own: a hung child then fails the test with
// where its threads were, instead of holding the test to its time-out.
constexpr int kChildWaitLimitSeconds = 300;

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess() { stop(); }

    // Runs the program, its signals at their defaults (none ignored or
    // blocked); false with the reason when it could not be started (no such
    // program among them). Once it returns the child has its death signal.
    bool start(const ChildSpec& spec, std::string* why = nullptr);
    // Runs body in a forked copy of this process, which then ends with
    // body's result as its exit code.
    bool start_forked(const std::function<int()>& body, int death_signal = SIGKILL);

    // -1 before a start.
    pid_t pid() const { return pid_; }
    // Started and not yet ended.
    bool running();
    // Sends the signal while the child is there to take it.
    bool signal(int number);
    // Whether the child comes to stop (SIGSTOP, as Ctrl+Z does) within the
    // limit in seconds; SIGCONT lets it go on.
    bool wait_stopped(int limit_seconds);
    // Its exit code, or 128 + the signal that ended it; -1 when it never
    // started. kChildTimedOut when it still runs at the limit in seconds
    // (it is then ended); without one, at kChildWaitLimitSeconds, which
    // also fails the test.
    int wait(int limit_seconds = 0);
    // Ends it and all it started: first_signal to the child, then SIGKILL
    // to what still runs after grace_seconds; and reaps it. When the child
    // has ended already, what it started and left running is ended.
    void stop(int first_signal = SIGKILL, int grace_seconds = 0);

private:
    // Takes the keeper's notes that have come, waiting up to wait_ms (-1:
    // without a limit) for the first.
    void take_notes(int wait_ms);
    // Takes notes until the child has ended when block; whether it has.
    bool reap(bool block);
    pid_t pid_ = -1;
    pid_t keeper_ = -1;
    int channel_ = -1;  // the keeper's notes come here; the order goes there
    bool ended_ = false;
    bool stop_noted_ = false;  // a stop not yet taken by wait_stopped
    int status_ = 0;
};
