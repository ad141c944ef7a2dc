// Quit signals that come again before the first is served (a closed
// terminal sends SIGHUP from the terminal and again from the shell; a
// player presses Ctrl+C twice) through the real program: every run still
// ends with a fresh Autosave, battery RAM and run report, whenever the
// signals come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/common/os.h"
#include "tests/host/program_runner.h"
#include "tests/support/runner_signals.h"
#include "tests/support/temp_dir.h"

// Named, not anonymous: the cases of the folder are built as one unit.
namespace quit_signal_runs {

constexpr int kLimitSeconds = 120;
constexpr size_t kTitleSaveSize = 8192;
// Runs at a time: each waits on its program most of the time.
constexpr int kRunsAtOnce = 4;

#ifdef TESSERA_SANITIZED_BUILD
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const char* signal_name(int s) {
    switch (s) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "SIGQUIT";
    }
}

// A folder with a battery file of the game's and Autosave on.
void prepare(const TempDir& dir) {
    os_make_directory(dir.file("saves").c_str());
    write_all(dir.file("saves/save.srm"), battery_image(kTitleSaveSize, 5));
    write_all(dir.file("config.ini"), "[General]\nAutosave = 1\n");
}

// What a run must leave, or why it did not ("" when it did).
std::string check_saves(const TempDir& dir, int code, const std::string& output) {
    std::string why;
    if (code != 0) why += "exit code " + std::to_string(code) + "; ";
    if (read_all(dir.file("saves/autosave.sav")).size() <= 131072u) why += "no Autosave; ";
    // The game counts its boot in its first frame, which a quit may come before.
    std::string battery = read_all(dir.file("saves/save.srm"));
    if (battery != battery_image(kTitleSaveSize, 5) && battery != battery_image(kTitleSaveSize, 6))
        why += "save.srm damaged; ";
    if (read_all(dir.file("saves/save.srm.bak")) != battery_image(kTitleSaveSize, 5))
        why += "the battery RAM was not saved; ";
    if (read_all(dir.file("last_run_report.json")).find("\"reason\": \"atexit\"") == std::string::npos)
        why += "no run report; ";
    if (!why.empty()) why += "\n" + output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
    return why;
}

struct SignalRun {
    const char* phase;  // the log line after which the signals are sent
    bool ends_by_itself;
    std::vector<int> signals;
    int gaps_ms[2];
};

std::string run_with_signals(const SignalRun& r) {
    TempDir dir;
    prepare(dir);
    // A run that ends by itself is signalled during its shutdown writes.
    const char* frames = r.ends_by_itself ? "TESSERA_RUN_FRAMES=30" : "TESSERA_RUN_FRAMES=100000000";
    ChildProcess run = start_program(dir, rom_args(dir), with(kDummyDrivers, {frames}));
    if (!wait_for_text(dir.file("output.txt"), r.phase, kLimitSeconds)) {
        run.signal(SIGKILL);
        run.wait();
        return std::string("never logged ") + r.phase + "\n" + read_all(dir.file("output.txt"));
    }
    for (size_t i = 0; i < r.signals.size(); i++) {
        if (i > 0) usleep(r.gaps_ms[i - 1] * 1000);
        run.signal(r.signals[i]);
    }
    int code = run.wait(kLimitSeconds);
    std::string output = read_all(dir.file("output.txt"));
    // Signals sent at once may be served in either order; those that came
    // after the end of the writes are not there to see.
    bool noted = false;
    for (int s : r.signals) noted = noted || output.find(std::string("quit signal: ") + signal_name(s)) != std::string::npos;
    std::string lost = check_saves(dir, code, output);
    if (lost.empty() && !r.ends_by_itself && !noted) return "the quit signal was not noted\n" + output;
    return lost;
}

// Runs each case on a few threads at once; the failures, by case.
template <typename Case, typename Run>
std::vector<std::string> run_all(const std::vector<Case>& cases, Run run) {
    std::vector<std::string> failures(cases.size());
    std::mutex next_lock;
    size_t next = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kRunsAtOnce; t++)
        threads.emplace_back([&] {
            for (;;) {
                size_t i;
                {
                    std::lock_guard<std::mutex> hold(next_lock);
                    if (next == cases.size()) return;
                    i = next++;
                }
                failures[i] = run(cases[i]);
            }
        });
    for (std::thread& t : threads) t.join();
    return failures;
}

// Every ordered pair of TERM, INT, HUP and QUIT, 0 to 20 ms apart, a third
// signal in every third run, at start-up, in play and during the shutdown
// writes. The sanitizer build runs every pair once, the phases in turn.
TEST(QuitSignalsProgram, RepeatedQuitSignalsNeverCostTheSaves) {
    const int kinds[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    const SignalRun phases[] = {
        {"saves lock: held", false, {}, {}},
        {"SnesInit: ok", false, {}, {}},
        {"first frame simulated", false, {}, {}},
        {"exit: RUN_FRAMES reached", true, {}, {}},
    };
    std::vector<SignalRun> runs;
    int n = 0;
    for (int first : kinds) {
        for (int second : kinds) {
            for (int p = 0; p < 3; p++) {
                // Start-up alternates between two of its steps.
                int phase = p == 0 ? (n / 3) % 2 : p + 1;
                if (kSanitized && p != n / 3 % 3) continue;
                SignalRun r = phases[phase];
                r.signals = {first, second};
                if (n % 3 == 2) r.signals.push_back(kinds[n % 4]);
                r.gaps_ms[0] = (n * 7) % 21;
                r.gaps_ms[1] = (n * 13) % 21;
                runs.push_back(r);
                n++;
            }
            if (kSanitized) n += 2;
        }
    }
    std::vector<std::string> failures = run_all(runs, run_with_signals);
    int failed = 0;
    for (size_t i = 0; i < runs.size(); i++) {
        if (failures[i].empty()) continue;
        failed++;
        std::string what;
        for (int s : runs[i].signals) what += std::string(signal_name(s)) + " ";
        ADD_FAILURE() << what << "after \"" << runs[i].phase << "\", " << runs[i].gaps_ms[0] << "/"
                      << runs[i].gaps_ms[1] << " ms apart: " << failures[i];
    }
    printf("repeated quit signals: %zu runs, %d lost a save\n", runs.size(), failed);
}

// The holder of the saves lock: the program a shell started.
pid_t lock_holder(const TempDir& dir) {
    int fd = open(dir.file("saves/tessera.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    pid_t pid = fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK ? l.l_pid : 0;
    close(fd);
    return pid;
}

// Reads the terminal until the text shows (it must be read: a full terminal
// would stop the program's writes).
bool read_terminal_until(int master, const std::string& text, std::string* seen) {
    for (uint64_t start = os_monotonic_ms(); os_monotonic_ms() - start < (uint64_t)kLimitSeconds * 1000;) {
        if (seen->find(text) != std::string::npos) return true;
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[4096];
        ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) return false;
        seen->append(chunk, (size_t)got);
    }
    return false;
}

// A program its shell waited for: its exit code is not ours to read.
constexpr int kReapedByTheShell = -3;

// Waits for a process that is ours or becomes ours (the test is the
// subreaper of its orphans); its exit code, or why not.
int wait_adopted(pid_t pid) {
    for (uint64_t start = os_monotonic_ms(); os_monotonic_ms() - start < (uint64_t)kLimitSeconds * 1000;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 && errno != ECHILD) return -1;
        if (done < 0 && kill(pid, 0) != 0 && errno == ESRCH) return kReapedByTheShell;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    return kChildTimedOut;
}

// The program in the foreground of an interactive shell on a terminal that
// is then closed, as a terminal window is.
std::string close_the_terminal(int) {
    TempDir dir;
    prepare(dir);
    std::vector<std::string> env_text = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                         "TESSERA_RUN_FRAMES=100000000", "PATH=/usr/bin:/bin", "TERM=dumb",
                                         "HOME=" + dir.path, "PS1=$ "};
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string command = "'" + std::string(TESSERA_PROGRAM) + "' --config '" + dir.file("config.ini") +
                          "' --no-launcher '" + TESSERA_DEMO_ROM + "'\n";
    int master = -1;
    pid_t shell;
    {
        // No other run's shell may keep this terminal open: its end is
        // closed on exec before the next fork.
        static std::mutex forking;
        std::lock_guard<std::mutex> hold(forking);
        const pid_t test = getpid();
        shell = forkpty(&master, nullptr, nullptr, nullptr);
        if (shell == 0) {
            if (!child_dies_with_parent(test)) _exit(119);
            child_signals_at_their_defaults();
            if (chdir(dir.path.c_str()) != 0) _exit(120);
            execle("/bin/bash", "bash", "--norc", "--noprofile", "-i", (char*)nullptr, env.data());
            _exit(127);
        }
        if (shell > 0) fcntl(master, F_SETFD, FD_CLOEXEC);
    }
    if (shell < 0) return std::string("forkpty: ") + strerror(errno);
    std::string seen;
    bool ready = read_terminal_until(master, "$ ", &seen);
    if (ready && write(master, command.data(), command.size()) != (ssize_t)command.size()) ready = false;
    ready = ready && read_terminal_until(master, "entering main loop", &seen);
    pid_t program = ready ? lock_holder(dir) : 0;
    close(master);
    int shell_code = wait_adopted(shell);
    if (!ready || program <= 0) return "the game did not start on the terminal\n" + seen;
    if (shell_code == kChildTimedOut) return "the shell did not end";
    int code = wait_adopted(program);
    if (code == kReapedByTheShell) code = 0;
    // The terminal is gone: the run's lines went nowhere, its files say it all.
    return check_saves(dir, code, seen);
}

TEST(QuitSignalsProgram, ClosingTheTerminalNeverCostsTheSaves) {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
    const std::vector<int> closes(kSanitized ? 8 : 20);
    // A copy of this process closes the terminals, with signals as the
    // hardest runner hands them on: each shell still starts as from a
    // terminal. The programs outlive their shells: as the subreaper the
    // copy waits for them, and its keeper ends what is left if this
    // process dies first.
    TempDir said;
    ChildProcess runs;
    ASSERT_TRUE(runs.start_forked([&] {
        RunnerSignals runner;
        if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 255;
        std::string text;
        int failed = 0;
        for (const std::string& f : run_all(closes, close_the_terminal)) {
            if (f.empty()) continue;
            failed++;
            text += f + "\n";
        }
        write_all(said.file("failures.txt"), text);
        return failed;
    }));
    // Each round of runs may take its limit on the terminal, the shell and the program.
    const int failed = runs.wait(kLimitSeconds * 3 * ((int)closes.size() / kRunsAtOnce + 1));
    EXPECT_EQ(failed, 0) << read_all(said.file("failures.txt"));
    printf("terminal closes: %zu runs, %d lost a save\n", closes.size(), failed);
}

}  // namespace quit_signal_runs
