#include "host/dialog.h"

#include "host/quit_signals.h"
#include "runtime/common/os.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

enum DialogTool { kToolNone, kToolZenity, kToolKdialog };

bool on_path(const char* name) { return !os_find_program(name).empty(); }

// Without a display a tool only warns and answers like a cancel, so there
// is none to run.
DialogTool find_tool() {
    if (!dialog_display_named()) return kToolNone;
    if (on_path("zenity")) return kToolZenity;
    if (on_path("kdialog")) return kToolKdialog;
    return kToolNone;
}

// Runs the tool and takes the one line it prints; a path that would not fit
// is refused rather than cut.
DialogResult run_dialog(const std::vector<std::string>& argv, char* out, size_t capacity) {
    std::string chosen;
    // A dialog ended by a quit signal, or killed, is a cancel.
    int code = os_run_tied(argv, &chosen, host_quit_fd());
    if (code == kOsNotStarted) return kDialogUnavailable;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (code != 0 || chosen.empty() || !out || chosen.size() >= capacity) return kDialogCancelled;
    std::memcpy(out, chosen.c_str(), chosen.size() + 1);
    return kDialogChosen;
}

void add_zenity_filters(std::vector<std::string>* argv, const DialogFilter* filters, int filter_count) {
    for (int i = 0; i < filter_count; i++)
        argv->push_back(std::string("--file-filter=") + filters[i].label + " | " + filters[i].patterns);
}

std::string kdialog_filter(const DialogFilter* filters, int filter_count) {
    std::string text;
    for (int i = 0; i < filter_count; i++) {
        if (i) text += "\n";
        text += std::string(filters[i].patterns) + "|" + filters[i].label;
    }
    return text;
}

DialogResult file_dialog(bool save, const char* title, const char* start_file, const DialogFilter* filters,
                         int filter_count, char* out, size_t capacity) {
    if (out && capacity) out[0] = 0;
    DialogTool tool = find_tool();
    if (tool == kToolNone) return kDialogUnavailable;
    // Absolute, so a file named like an option stays a file.
    std::string start =
        start_file && start_file[0] && os_is_regular_file(start_file) ? os_full_path(start_file) : std::string();
    std::vector<std::string> argv;
    if (tool == kToolZenity) {
        argv = {"zenity", "--file-selection"};
        if (save) {
            argv.push_back("--save");
            argv.push_back("--confirm-overwrite");
        }
        argv.push_back(std::string("--title=") + title);
        if (!start.empty()) argv.push_back("--filename=" + start);
        add_zenity_filters(&argv, filters, filter_count);
    } else {
        argv = {"kdialog", "--title", title, save ? "--getsavefilename" : "--getopenfilename",
                start.empty() ? std::string(".") : start, kdialog_filter(filters, filter_count)};
    }
    return run_dialog(argv, out, capacity);
}

// SDL shows its message box from a fork of this process (a copy that draws
// it on X, zenity on Wayland). The copy would run this program's handlers
// (a quit signal in it starts the end's wait of its own, and the program
// waits for it); it gets the signals' defaults instead, ends with the
// program, and tells its pid, so that a quit signal ends it. Set only while
// SDL shows a box, on the thread that shows it.
volatile bool g_box_forks = false;
pid_t g_box_parent = 0;
int g_box_stop_fd = -1;
int g_box_said_fd = -1;
sigset_t g_box_mask;  // the mask before the fork, while signals are held back for it

void hold_signals_for_box_fork() {
    if (!g_box_forks) return;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &g_box_mask);
}

void release_signals_after_box_fork() {
    if (g_box_forks) pthread_sigmask(SIG_SETMASK, &g_box_mask, nullptr);
}

// In the copy, right after the fork: only calls safe there.
void tie_box_fork() {
    if (!g_box_forks) return;
    os_signals_to_defaults();
    pthread_sigmask(SIG_SETMASK, &g_box_mask, nullptr);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != g_box_parent) _exit(1);
    pid_t self = getpid();
    ssize_t said = write(g_box_said_fd, &self, sizeof self);
    (void)said;
    // One made after the quit came is not shown at all.
    if (os_fd_readable(g_box_stop_fd)) _exit(1);
}

// Beside SDL's wait: every copy said ends once the quit signal comes, until
// SDL is done (done_fd turns readable).
void end_box_forks_on_quit(int said_fd, int stop_fd, int done_fd) {
    std::vector<pid_t> copies;
    bool quit = false;
    for (;;) {
        struct pollfd watch[3] = {{said_fd, POLLIN, 0}, {done_fd, POLLIN, 0}, {quit ? -1 : stop_fd, POLLIN, 0}};
        if (poll(watch, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watch[1].revents) return;
        if (watch[0].revents) {
            pid_t pid = 0;
            if (read(said_fd, &pid, sizeof pid) == (ssize_t)sizeof pid && pid > 0) copies.push_back(pid);
        }
        if (watch[2].revents) quit = true;
        if (quit) {
            for (pid_t pid : copies) kill(pid, SIGKILL);
            copies.clear();
        }
    }
}

}  // namespace

bool dialog_display_named() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && x11[0]) || (wayland && wayland[0]);
}

bool dialog_available() { return find_tool() != kToolNone; }

DialogResult dialog_open_file(const char* title, const char* start_file, const DialogFilter* filters,
                              int filter_count, char* out, size_t capacity) {
    return file_dialog(false, title, start_file, filters, filter_count, out, capacity);
}

DialogResult dialog_save_file(const char* title, const DialogFilter* filters, int filter_count, char* out,
                              size_t capacity) {
    return file_dialog(true, title, nullptr, filters, filter_count, out, capacity);
}

DialogResult dialog_select_folder(const char* title, const char* start_dir, char* out, size_t capacity) {
    if (out && capacity) out[0] = 0;
    DialogTool tool = find_tool();
    if (tool == kToolNone) return kDialogUnavailable;
    // Absolute, so a folder named like an option stays a folder.
    std::string start = start_dir && start_dir[0] ? os_full_path(start_dir) : std::string();
    std::vector<std::string> argv;
    if (tool == kToolZenity) {
        argv = {"zenity", "--file-selection", "--directory", std::string("--title=") + title};
        if (!start.empty()) argv.push_back("--filename=" + start + (start.back() == '/' ? "" : "/"));
    } else {
        argv = {"kdialog", "--title", title, "--getexistingdirectory", start.empty() ? std::string(".") : start};
    }
    return run_dialog(argv, out, capacity);
}

void dialog_show_warning(const char* caption, const char* text) {
    // Nothing could show it: SDL's own box, without a display, starts zenity too.
    if (!dialog_display_named()) return;
    DialogTool tool = find_tool();
    std::string ignored;
    // A tool that ran is done, however it ended: a box closed by a quit
    // signal is not shown again another way.
    if (tool == kToolZenity &&
        os_run_tied({"zenity", "--warning", "--no-markup", std::string("--title=") + caption,
                     std::string("--text=") + text},
                    &ignored, host_quit_fd()) != kOsNotStarted)
        return;
    if (tool == kToolKdialog &&
        os_run_tied({"kdialog", "--title", caption, "--sorry", text}, &ignored, host_quit_fd()) != kOsNotStarted)
        return;
    dialog_show_message_box(false, caption, text);
}

void dialog_show_message_box(bool error, const char* caption, const char* text) {
    int stop = host_quit_fd();
    if (os_fd_readable(stop)) return;
    static std::once_flag hooked;
    std::call_once(hooked,
                   [] { pthread_atfork(hold_signals_for_box_fork, release_signals_after_box_fork, tie_box_fork); });
    int said[2], done[2];
    if (pipe2(said, O_CLOEXEC) != 0) said[0] = said[1] = -1;
    if (pipe2(done, O_CLOEXEC) != 0) done[0] = done[1] = -1;
    g_box_parent = getpid();
    g_box_stop_fd = stop;
    g_box_said_fd = said[1];
    g_box_forks = true;
    // SDL waits for its copy inside the call, which no signal interrupts:
    // the copy is ended from beside it.
    std::thread watcher;
    if (stop >= 0 && said[0] >= 0 && done[0] >= 0) watcher = std::thread(end_box_forks_on_quit, said[0], stop, done[0]);
    SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING, caption, text, nullptr);
    g_box_forks = false;
    if (done[1] >= 0) {
        ssize_t told = write(done[1], "d", 1);
        (void)told;
        close(done[1]);
    }
    if (watcher.joinable()) watcher.join();
    for (int fd : {said[0], said[1], done[0]})
        if (fd >= 0) close(fd);
    g_box_said_fd = -1;
}
