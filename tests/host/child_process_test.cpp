// The processes tests start never outlive the test: not when the test
// process is killed (a runner's time-out), not when a check fails after
// the start and the test returns early.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "runtime/common/os.h"
#include "tests/host/program_runner.h"
#include "tests/support/child_process.h"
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

// The kinds of child the tests start, each as its helper starts it; the
// owner keeps it, and its pid is returned (-1 when it did not start).
enum class Kind { kProgram, kXServer, kForkedCopy };
const char* kind_name(Kind kind) {
    return kind == Kind::kProgram ? "the program" : kind == Kind::kXServer ? "an X server" : "a forked copy";
}

struct Owner {
    ChildProcess child;
    XvfbServer server;
};

// The program runs in dir.
pid_t start(Kind kind, const TempDir& dir, Owner* owner) {
    switch (kind) {
    case Kind::kProgram: {
        std::vector<std::string> args = rom_args(dir);
        args.insert(args.end() - 1, "--paused");
        owner->child = start_program(dir, args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=100000000"}));
        return owner->child.pid();
    }
    case Kind::kXServer: {
        std::string why;
        return xvfb_start(&owner->server, "320x240x24", &why) ? owner->server.process.pid() : -1;
    }
    case Kind::kForkedCopy: {
        bool started = owner->child.start_forked([] {
            for (;;) pause();
            return 0;
        });
        return started ? owner->child.pid() : -1;
    }
    }
    return -1;
}

const Kind kKinds[] = {Kind::kProgram, Kind::kXServer, Kind::kForkedCopy};

// The pid the test-side process sends, within 60 s.
pid_t read_pid(int fd) {
    pollfd p = {fd, POLLIN, 0};
    pid_t pid = -1;
    if (poll(&p, 1, 60000) != 1 || read(fd, &pid, sizeof pid) != (ssize_t)sizeof pid) return -1;
    return pid;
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
            pid_t pid = start(kind, dir, &owner);
            if (write(fds[1], &pid, sizeof pid) != (ssize_t)sizeof pid) return 1;
            for (;;) pause();
            return 0;
        }));
        pid_t pid = read_pid(fds[0]);
        close(fds[0]);
        close(fds[1]);
        ASSERT_GT(pid, 0) << "the test-side process started nothing";
        EXPECT_FALSE(ended(pid));
        test_side.signal(SIGKILL);
        EXPECT_EQ(test_side.wait(), 128 + SIGKILL);
        EXPECT_TRUE(wait_until([&] { return ended(pid); }, 60)) << "the child outlived the test process";
    }
}

Kind g_kind;
pid_t g_started = -1;

// Starts a child, then fails a check and returns early.
void start_then_fail() {
    TempDir dir;
    Owner owner;
    g_started = start(g_kind, dir, &owner);
    ASSERT_LT(g_started, 0) << "a check that fails after the start";
}

TEST(ChildProcess, AChildEndsWhenItsOwnerGoesOutOfScopeEarly) {
    for (Kind kind : kKinds) {
        SCOPED_TRACE(kind_name(kind));
        if (kind == Kind::kXServer && !tool_on_path("Xvfb")) continue;
        g_kind = kind;
        g_started = -1;
        EXPECT_FATAL_FAILURE(start_then_fail(), "a check that fails after the start");
        ASSERT_GT(g_started, 0);
        EXPECT_TRUE(ended(g_started)) << "the child outlived its owner";
    }
}

// A runner started in the background ignores SIGINT and SIGQUIT: a child
// still takes the signals a test sends it as a terminal's would.
TEST(ChildProcess, AChildTakesSignalsThisProcessIgnoresOrBlocks) {
    struct sigaction ignore = {}, before_int;
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGINT, &ignore, &before_int), 0);
    sigset_t term, mask_before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &mask_before);
    ChildSpec spec;
    spec.args = {"sleep", "600"};
    ChildProcess interrupted, terminated;
    std::string why;
    bool started = interrupted.start(spec, &why) && terminated.start(spec, &why);
    sigaction(SIGINT, &before_int, nullptr);
    pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    ASSERT_TRUE(started) << why;
    interrupted.signal(SIGINT);
    terminated.signal(SIGTERM);
    EXPECT_EQ(interrupted.wait(60), 128 + SIGINT);
    EXPECT_EQ(terminated.wait(60), 128 + SIGTERM);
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
        EXPECT_TRUE(ended(child.pid()));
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
