// Process-wide helpers: option lookup, clocks, directories, relaunch, and
// the host's part of a fatal error.
#include <SDL.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/crash_handlers.h"
#include "host/crash_box.h"
#include "host/dialog.h"
#include "host/exe_dir.h"
#include "host/host_state.h"
#include "runtime/common/host_fatal.h"
#include "runtime/common/os.h"
#include "runtime/common/report_writer.h"
#include "runtime/common/text.h"
#include "runtime/exec/title_descriptor.h"

const char* host_option_lookup(const char* name) {
    char key[96];
    snprintf(key, sizeof key, "TESSERA_%s", name);
    const char* v = getenv(key);
    if (v && *v) return v;
    const char* prefix = g_title_descriptor ? g_title_descriptor->env_prefix : nullptr;
    if (prefix && *prefix) {
        snprintf(key, sizeof key, "%s_%s", prefix, name);
        v = getenv(key);
        if (v && *v) return v;
    }
    return nullptr;
}

double host_seconds_now() {
    return (double)(uint64_t)SDL_GetPerformanceCounter() / (double)(uint64_t)SDL_GetPerformanceFrequency();
}

double host_cpu_seconds() {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1.0;
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int host_mkdir(const char* path) { return mkdir(path, 0777); }

bool host_relaunch(int argc, char** argv) {
    char exe[1024];
    if (!host_module_path(exe, sizeof exe)) {
        fprintf(stderr, "[relaunch] cannot determine this executable's path\n");
        return false;
    }
    std::vector<std::string> args{exe};
    for (int i = 0; i < argc; i++) {
        if (!argv[i]) return false;
        args.emplace_back(argv[i]);
    }
    if (os_spawn(args) < 0) {
        fprintf(stderr, "[relaunch] could not start %s\n", exe);
        return false;
    }
    return true;
}

bool host_screen_to_show_on() {
    if (!dialog_display_named()) return false;
    const char* chosen = getenv("SDL_VIDEODRIVER");
    const char* current = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    for (const char* driver : {chosen, current})
        if (driver && (!strcmp(driver, "dummy") || !strcmp(driver, "offscreen"))) return false;
    return true;
}

// A message box is as wide as its longest line: lines longer than this go
// on below, indented under their first words, so that a path or a digest
// does not run off the screen.
constexpr size_t kRefusalLineChars = 80;

static std::string wrapped_for_window(const char* message) {
    std::string out;
    const char* line = message;
    for (;;) {
        const char* end = strchr(line, '\n');
        size_t left = end ? (size_t)(end - line) : strlen(line);
        size_t indent = strspn(line, " ") + 2;
        if (indent > kRefusalLineChars / 2) indent = kRefusalLineChars / 2;
        std::string lead;
        do {
            size_t next = 0, n = text_line_break(line, left, kRefusalLineChars - lead.size(), &next);
            out += lead + std::string(line, n);
            line += next;
            left -= next;
            lead.assign(indent, ' ');
            if (left) out += "\n";
        } while (left);
        if (!end || !end[1]) return out;
        out += "\n";
        line = end + 1;
    }
}

void host_show_error_box(const char* title, const char* message) {
    std::string text = wrapped_for_window(message);
    dialog_show_message_box(true, title, text.c_str());
}

// A fatal error during play keeps the session's battery saves, through
// the one save the crash path also runs: it runs once, and only after the
// file was loaded (a save before that would replace it with blank RAM).
void host_fatal_show(const char* message) {
    crash_run_emergency_save();
    ReportWriter text;
    report_to_memory(&text);
    report_put(&text, message);
    crash_box_put_loss(&text);
    host_show_error_box(g_window_title, report_text(&text));
}

// The game window goes first: it would only close under the message.
void host_show_refusal(const char* message) {
    if (!host_screen_to_show_on()) return;
    if (g_window) SDL_HideWindow(g_window);
    host_show_error_box(g_window_title, message);
}
