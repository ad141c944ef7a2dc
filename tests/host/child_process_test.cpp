// The processes tests start, and the processes those start, never outlive
// the test: not when the test process is killed (a runner's time-out), not
// when a check fails after the start and the test returns early.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "runtime/common/os.h"
#include "tests/host/program_runner.h"
#include "tests/support/child_process.h"
#include "tests/support/runner_signals.h"
#include "tests/support/xvfb_display.h"

namespace {

// Gone, or ended and waiting to be reaped by whoever it was handed on to.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    size_t name_end = line.rfind(')');
    char state = name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : 'X';
    return state == 'Z' || state == 'X';
}

// A shell that starts three children that outlive it if nothing ends them:
// one beside it, one in a session of its own, one its parent handed on by
// ending at once. Their pids, once the shell has written them all.
std::vector<pid_t> start_shell_and_children(const TempDir& dir, ChildProcess* shell) {
    ChildSpec spec;
    spec.args = {"/bin/sh", "-c",
                 "sleep 600 & echo $! > pids.tmp; setsid sleep 600 & echo $! >> pids.tmp; "
                 "(sleep 600 & echo $! >> pids.tmp); mv pids.tmp pids; wait"};
    spec.dir = dir.path;
    std::vector<pid_t> pids;
    // The list is renamed into place whole.
    if (!shell->start(spec) || !wait_until([&] { return !read_all(dir.file("pids")).empty(); }, 60)) return pids;
    std::istringstream said(read_all(dir.file("pids")));
    for (pid_t pid; said >> pid;) pids.push_back(pid);
    return pids;
}

// The kinds of child the tests start, each as its helper starts it; the
// owner keeps it, and the pids of what must end with it are returned
// (none when it did not start).
enum class Kind { kProgram, kXServer, kForkedCopy, kShellChildren };
const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::kProgram: return "the program";
    case Kind::kXServer: return "an X server";
    case Kind::kForkedCopy: return "a forked copy";
    case Kind::kShellChildren: return "the children of a shell";
    }
    return "?";
}

struct Owner {
    ChildProcess child;
    XvfbServer server;
};

// The program runs in dir.
std::vector<pid_t> start(Kind kind, const TempDir& dir, Owner* owner) {
    switch (kind) {
    case Kind::kProgram: {
        std::vector<std::string> args = rom_args(dir);
        args.insert(args.end() - 1, "--paused");
        owner->child = start_program(dir, args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=100000000"}));
        if (owner->child.pid() > 0) return {owner->child.pid()};
        break;
    }
    case Kind::kXServer: {
        std::string why;
        if (xvfb_start(&owner->server, "320x240x24", &why)) return {owner->server.process.pid()};
        break;
    }
    case Kind::kForkedCopy:
        if (owner->child.start_forked([] {
                for (;;) pause();
                return 0;
            }))
            return {owner->child.pid()};
        break;
    case Kind::kShellChildren: {
        std::vector<pid_t> pids = start_shell_and_children(dir, &owner->child);
        if (pids.size() == 3) return pids;
        break;
    }
    }
    return {};
}

const Kind kKinds[] = {Kind::kProgram, Kind::kXServer, Kind::kForkedCopy, Kind::kShellChildren};

// The pids the test-side process sends (a count, then each), within 60 s.
std::vector<pid_t> read_pids(int fd) {
    pollfd p = {fd, POLLIN, 0};
    size_t count = 0;
    if (poll(&p, 1, 60000) != 1 || read(fd, &count, sizeof count) != (ssize_t)sizeof count || count > 16) return {};
    std::vector<pid_t> pids(count);
    if (count > 0 && read(fd, pids.data(), count * sizeof(pid_t)) != (ssize_t)(count * sizeof(pid_t))) return {};
    return pids;
}

TEST(ChildProcess, AChildEndsWhenTheTestProcessIsKilled) {
    for (Kind kind : kKinds) {
        SCOPED_TRACE(kind_name(kind));
        if (kind == Kind::kXServer && !tool_on_path("Xvfb")) continue;
        TempDir dir;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // A copy of this test process starts the child and is then killed:
        // nothing of it runs afterwards, no destructor among it.
        ChildProcess test_side;
        ASSERT_TRUE(test_side.start_forked([&] {
            Owner owner;
            std::vector<pid_t> pids = start(kind, dir, &owner);
            const size_t count = pids.size();
            if (write(fds[1], &count, sizeof count) != (ssize_t)sizeof count) return 1;
            if (write(fds[1], pids.data(), count * sizeof(pid_t)) != (ssize_t)(count * sizeof(pid_t))) return 1;
            for (;;) pause();
            return 0;
        }));
        std::vector<pid_t> pids = read_pids(fds[0]);
        close(fds[0]);
        close(fds[1]);
        ASSERT_FALSE(pids.empty()) << "the test-side process started nothing";
        for (pid_t pid : pids) EXPECT_FALSE(ended(pid)) << pid;
        test_side.signal(SIGKILL);
        EXPECT_EQ(test_side.wait(), 128 + SIGKILL);
        for (pid_t pid : pids)
            EXPECT_TRUE(wait_until([&] { return ended(pid); }, 60)) << pid << " outlived the test process";
    }
}

Kind g_kind;
std::vector<pid_t> g_started;

// Starts a child, then fails a check and returns early.
void start_then_fail() {
    TempDir dir;
    Owner owner;
    g_started = start(g_kind, dir, &owner);
    ASSERT_TRUE(g_started.empty()) << "a check that fails after the start";
}

TEST(ChildProcess, AChildEndsWhenItsOwnerGoesOutOfScopeEarly) {
    for (Kind kind : kKinds) {
        SCOPED_TRACE(kind_name(kind));
        if (kind == Kind::kXServer && !tool_on_path("Xvfb")) continue;
        g_kind = kind;
        g_started.clear();
        EXPECT_FATAL_FAILURE(start_then_fail(), "a check that fails after the start");
        ASSERT_FALSE(g_started.empty());
        for (pid_t pid : g_started) EXPECT_TRUE(ended(pid)) << pid << " outlived its owner";
    }
}

// A wait that reaches its limit ends the child and what it started.
TEST(ChildProcess, AWaitPastItsLimitEndsWhatTheChildStarted) {
    TempDir dir;
    ChildProcess shell;
    std::vector<pid_t> pids = start_shell_and_children(dir, &shell);
    ASSERT_EQ(pids.size(), 3u) << read_all(dir.file("pids"));
    EXPECT_EQ(shell.wait(1), kChildTimedOut);
    for (pid_t pid : pids) EXPECT_TRUE(ended(pid)) << pid << " outlived the wait";
}

// Whatever the runner ignores or blocks, a child takes the signals a test
// sends it as a terminal's would.
TEST(ChildProcess, AChildTakesSignalsThisProcessIgnoresOrBlocks) {
    std::vector<int> numbers(std::begin(kRunnerIgnores), std::end(kRunnerIgnores));
    numbers.insert(numbers.end(), std::begin(kRunnerBlocks), std::end(kRunnerBlocks));
    TempDir dir;  // a SIGQUIT's core, if any, lands here
    ChildSpec spec;
    spec.args = {"sleep", "600"};
    spec.dir = dir.path;
    std::vector<ChildProcess> children(numbers.size());
    std::string why;
    bool started = true;
    {
        RunnerSignals runner;
        for (ChildProcess& child : children) started = started && child.start(spec, &why);
    }
    ASSERT_TRUE(started) << why;
    for (size_t i = 0; i < numbers.size(); i++) {
        SCOPED_TRACE(strsignal(numbers[i]));
        children[i].signal(numbers[i]);
        EXPECT_EQ(children[i].wait(60), 128 + numbers[i]);
    }
}

// A child forked on another thread at the moment a start makes its pipe
// never holds that start (it would, keeping the pipe's end for its life).
TEST(ChildProcess, AStartIsNeverHeldByAChildForkedAtTheSameMoment) {
    struct Case {
        const char* what;
        bool forked;
    };
    const Case cases[] = {{"a program", false}, {"a forked copy", true}};
    constexpr int kForked = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> forked_all{false}, starts_over{false}, done{false};
        std::atomic<int> starts{0};
        // Forks copies that live until the starts are over.
        std::thread forker([&] {
            std::vector<ChildProcess> held(kForked);
            for (ChildProcess& child : held)
                child.start_forked([] {
                    for (;;) pause();
                    return 0;
                });
            forked_all = true;
            while (!done) usleep(1000);
        });
        // Starts children one after another for as long as the copies are forked.
        std::thread starter([&] {
            ChildSpec spec;
            spec.args = {"true"};
            do {
                ChildProcess child;
                if (!(c.forked ? child.start_forked([] { return 0; }) : child.start(spec))) break;
                child.wait(60);
                starts++;
            } while (!forked_all);
            starts_over = true;
        });
        EXPECT_TRUE(wait_until([&] { return starts_over.load(); }, 120))
            << "a start waits on a child forked at the same moment, after " << starts << " starts";
        // Ending the forked copies lets a start they hold go on.
        done = true;
        forker.join();
        starter.join();
        EXPECT_GT(starts, 0) << "no start went through";
    }
}

// What the tests read of a child: its exit code, the signal that ended it,
// a time-out (which ends it), the environment it was given and its output.
TEST(ChildProcess, WaitGivesTheEndAndEndsAChildPastItsLimit) {
    struct Case {
        std::vector<std::string> args;
        int limit_seconds;
        int code;
    };
    const Case cases[] = {
        {{"false"}, 0, 1},
        {{"sleep", "600"}, 1, kChildTimedOut},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 60, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ChildSpec spec;
        spec.args = c.args;
        ChildProcess child;
        std::string why;
        ASSERT_TRUE(child.start(spec, &why)) << why;
        EXPECT_EQ(child.wait(c.limit_seconds), c.code);
        EXPECT_FALSE(child.running());
    }
    ChildSpec spec;
    spec.args = {"tessera-no-such-program"};
    ChildProcess missing;
    std::string why;
    EXPECT_FALSE(missing.start(spec, &why));
    EXPECT_EQ(why, "cannot run tessera-no-such-program: No such file or directory");

    TempDir dir;
    setenv("CHILD_PROCESS_TEST_KEPT", "1", 1);
    setenv("CHILD_PROCESS_TEST_GONE", "1", 1);
    spec.args = {"env"};
    spec.env = {"CHILD_PROCESS_TEST_SET=a=b", "CHILD_PROCESS_TEST_GONE"};
    spec.dir = dir.path;
    spec.out = "env.txt";
    ChildProcess env;
    ASSERT_TRUE(env.start(spec, &why)) << why;
    EXPECT_EQ(env.wait(60), 0);
    unsetenv("CHILD_PROCESS_TEST_KEPT");
    unsetenv("CHILD_PROCESS_TEST_GONE");
    std::string said = read_all(dir.file("env.txt"));
    EXPECT_NE(said.find("\nCHILD_PROCESS_TEST_SET=a=b\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("CHILD_PROCESS_TEST_GONE"), std::string::npos) << said;
    EXPECT_NE(said.find("CHILD_PROCESS_TEST_KEPT=1\n"), std::string::npos)
        << "the environment is this process's, changed";
}

TEST(ChildProcess, WaitStoppedSeesAStopAndNotAnEnd) {
    struct Case {
        const char* what;
        int (*body)();
        bool stops;
        int code;  // once let go on
    };
    const Case cases[] = {
        {"stops, then ends", [] { raise(SIGSTOP); return 3; }, true, 3},
        {"ends without stopping", [] { return 4; }, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child;
        ASSERT_TRUE(child.start_forked(c.body));
        EXPECT_EQ(child.wait_stopped(60), c.stops);
        if (c.stops) {
            EXPECT_TRUE(child.running()) << "a stopped child is still there";
            EXPECT_TRUE(child.signal(SIGCONT));
        }
        EXPECT_EQ(child.wait(60), c.code);
        EXPECT_FALSE(child.running());
    }
}

}  // namespace
