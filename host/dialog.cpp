#include "host/dialog.h"

#include "runtime/common/os.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum DialogTool { kToolNone, kToolZenity, kToolKdialog };

bool on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (const char* p = path;;) {
        const char* colon = std::strchr(p, ':');
        size_t n = colon ? (size_t)(colon - p) : std::strlen(p);
        std::string candidate = n ? std::string(p, n) : std::string(".");
        candidate += '/';
        candidate += name;
        if (access(candidate.c_str(), X_OK) == 0 && os_is_regular_file(candidate.c_str())) return true;
        if (!colon) return false;
        p = colon + 1;
    }
}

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
    int code = os_run_capture(argv, &chosen);
    if (code < 0) return kDialogUnavailable;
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
    if (tool == kToolZenity &&
        os_run_capture({"zenity", "--warning", "--no-markup", std::string("--title=") + caption,
                        std::string("--text=") + text},
                       &ignored) >= 0)
        return;
    if (tool == kToolKdialog && os_run_capture({"kdialog", "--title", caption, "--sorry", text}, &ignored) >= 0)
        return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr);
}
