#include "host/crash_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "diagnostics/crash_handlers.h"
#include "host/host_state.h"
#include "host/saves/battery_ram.h"
#include "runtime/common/report_writer.h"

extern char** environ;

namespace {

// No player types it: the crash handler's own way back into the program.
constexpr const char kCrashBoxArgument[] = "--show-crash-box";

char g_title[128];
// Static: the crash runs on the small signal stack.
ReportWriter g_text, g_loss;
char* g_box_argv[5];

// "The program crashed (SIGSEGV, signal 11)." and what the battery save
// could not keep, as the run's last line says it.
void put_box_text(ReportWriter* w, int signal_number) {
    report_put(w, "The program crashed (");
    if (const char* name = sigabbrev_np(signal_number)) {
        report_put(w, "SIG");
        report_put(w, name);
        report_put(w, ", ");
    }
    report_put(w, "signal ");
    report_put_i64(w, signal_number);
    report_put(w, ").");
    crash_box_put_loss(w);
}

// Async-signal-safe: the text in static buffers, then vfork and execve.
void show_crash(int signal_number) {
    report_to_memory(&g_text);
    put_box_text(&g_text, signal_number);
    g_box_argv[0] = const_cast<char*>("tessera");
    g_box_argv[1] = const_cast<char*>(kCrashBoxArgument);
    g_box_argv[2] = g_title;
    g_box_argv[3] = const_cast<char*>(report_text(&g_text));
    g_box_argv[4] = nullptr;
    if (vfork() != 0) return;
    // The box holds none of the crashed run's files (the saves lock among
    // them) and no pipe that a caller reads to its end.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    close_range(3, ~0U, 0);
    execve("/proc/self/exe", g_box_argv, environ);
    _exit(127);
}

}  // namespace

void crash_box_arm() {
    if (!host_screen_to_show_on()) return;
    snprintf(g_title, sizeof g_title, "%s", g_window_title);
    crash_set_notice(show_crash);
}

bool crash_box_run(int argc, char** argv) {
    if (argc != 4 || strcmp(argv[1], kCrashBoxArgument) != 0) return false;
    host_show_error_box(argv[2], argv[3]);
    return true;
}

void crash_box_put_loss(ReportWriter* w) {
    report_to_memory(&g_loss);
    if (!sram_put_crash_loss(&g_loss)) return;
    char* loss = const_cast<char*>(report_text(&g_loss));
    if (loss[0] >= 'a' && loss[0] <= 'z') loss[0] = (char)(loss[0] - 'a' + 'A');
    report_put(w, "\n\n");
    report_put(w, loss);
}
