// Regenerating the title's sources: the generator script runs on the ROM
// with the project root as its working directory, its JSON progress lines
// reach the launcher, everything it prints goes to the build log, and a
// failure becomes a short report with the lines that look like errors.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/codegen.h"
#include "launcher/codegen_run.h"
#include "runtime/common/os.h"

namespace {

// Runs the generator script on a ROM and sorts what it prints into launcher progress, the build
// log and a short failure report. Output arrives as raw chunks, is joined into lines by
// codegen_read_output, and goes through codegen_handle_progress_line, which tells JSON events from
// plain text. Logged lines are also scanned for error marks and for one known build problem. The
// log handle, the kept error lines and the hint are shared by these steps; codegen_generate clears
// the lines and the hint before each run, and codegen_reset_log also closes the log.
constexpr int kErrorLines = 6;
constexpr size_t kErrorLineCapacity = 200;

FILE* g_build_log = nullptr;
// Set only after the log has been opened, so a report does not name a log that could not be
// created.
char g_build_log_path[kCodegenCacheCapacity] = "";
// Oldest first; g_error_count says how many are in use.
char g_error_lines[kErrorLines][kErrorLineCapacity];
int g_error_count = 0;
char g_hint[240] = "";

const char kStep[] = "tessera generate";
const char kTag[] = "tessera-codegen: ";

// Writes after the text already in out, which must be terminated. Text that does not fit is cut,
// and a full buffer is left alone.
void append(char* out, size_t size, const char* format, ...) {
    size_t used = std::strlen(out);
    if (used + 1 >= size) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(out + used, size - used, format, args);
    va_end(args);
}

// Opens the log once and keeps it open across runs. Append mode keeps the output of earlier runs;
// with no build folder set there is no log.
void open_build_log() {
    if (g_build_log || !*g_codegen_build_dir) return;
    char path[kCodegenCacheCapacity];
    if (!codegen_path_join(path, sizeof path, g_codegen_build_dir, "tessera_rebuild.log")) return;
    codegen_mkdir_p(g_codegen_build_dir);
    g_build_log = std::fopen(path, "a");
    if (g_build_log) std::snprintf(g_build_log_path, sizeof g_build_log_path, "%s", path);
}

void log_header(const char* step) {
    open_build_log();
    if (g_build_log) {
        std::fprintf(g_build_log, "\n==== %s ====\n", step);
        std::fflush(g_build_log);
    }
    std::fprintf(stderr, "%s==== %s ====\n", kTag, step);
}

void keep_error_line(const char* line) {
    // Plain, case-sensitive substrings: a line such as "0 errors" is kept too.
    static const char* const kMarks[] = {"error", "Error", "ERROR", "FAILED", "undefined reference",
                                         "fatal", "No such file", "ninja: build stopped"};
    bool marked = false;
    for (const char* mark : kMarks) marked = marked || std::strstr(line, mark);
    if (!marked) return;
    if (g_error_count == kErrorLines) {
        // When all six slots are taken, the last five move down over the oldest, freeing the end
        // for the new line.
        std::memmove(g_error_lines[0], g_error_lines[1], sizeof g_error_lines[0] * (kErrorLines - 1));
        --g_error_count;
    }
    std::snprintf(g_error_lines[g_error_count++], kErrorLineCapacity, "%s", line);
}

// Fits codegen_read_output to the callback of os_run_reading; user must be the CodegenLineReader.
void handle_line(void* user, const char* bytes, size_t count) {
    codegen_read_output(static_cast<CodegenLineReader*>(user), bytes, count);
}

}  // namespace


void codegen_reset_log() {
    if (g_build_log) std::fclose(g_build_log);
    g_build_log = nullptr;
    g_build_log_path[0] = '\0';
    g_error_count = 0;
    g_hint[0] = '\0';
}

// Does not open the log itself: before log_header has done so, lines reach only stderr.
void codegen_log_line(const char* line) {
    if (!line) return;
    std::fprintf(stderr, "  %s\n", line);
    if (g_build_log) {
        std::fprintf(g_build_log, "%s\n", line);
        // Flushed line by line, so the log is up to date even if the program ends abruptly.
        std::fflush(g_build_log);
    }
    // ninja prints this when its build files never become newer than their inputs. The first match
    // sets the hint, and later ones leave it alone.
    if (!*g_hint && std::strstr(line, "still dirty after 100 tries")) {
        std::snprintf(g_hint, sizeof g_hint, "%s",
                      "Files in this folder are dated in the future (zip from another time zone). In this folder "
                      "run: find . -exec touch {} +");
    }
    keep_error_line(line);
}

void codegen_handle_progress_line(const char* line, LauncherProgress progress, void* user) {
    if (!line || !*line) return;
    if (line[0] != '{') {
        codegen_log_line(line);
        return;
    }
    char event[64];
    // A line that starts with "{" but has no event is dropped, not logged.
    if (!codegen_json_string_value(line, "event", event, sizeof event)) return;
    // The buffer starts zeroed, so a missing message reads as empty.
    std::vector<char> message(4096);
    codegen_json_string_value(line, "message", message.data(), message.size());
    if (std::strcmp(event, "phase") == 0) {
        char phase[64];
        codegen_json_string_value(line, "phase", phase, sizeof phase);
        // A phase without a message shows its name instead.
        if (!message[0] && phase[0]) std::snprintf(message.data(), message.size(), "%s", phase);
        if (progress) progress(user, (float)codegen_json_pct(line), message[0] ? message.data() : nullptr);
    } else if ((std::strcmp(event, "log") == 0 || std::strcmp(event, "error") == 0) && message[0]) {
        // Logged with or without a callback: the build log keeps everything.
        codegen_log_line(message.data());
        // -1 is also what codegen_json_pct gives for a line without a number, so this passes on
        // text with no percentage.
        if (progress) progress(user, -1.0f, message.data());
    }
}

// Chunks may end anywhere: the unfinished line waits in the reader, so "ab" followed by "c\n" is
// handled as "abc".
void codegen_read_output(CodegenLineReader* reader, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char c = bytes[i];
        // Dropping it makes "\r\n" end a line once. A lone "\r" ends nothing, so text redrawn that
        // way runs together.
        if (c == '\r') continue;
        if (c == '\n') {
            reader->line[reader->length] = '\0';
            codegen_handle_progress_line(reader->line, reader->progress, reader->user);
            reader->length = 0;
            continue;
        }
        // Characters past the limit are discarded until the next newline; line needs one more
        // place for the terminator.
        if (reader->length < kCodegenLineLimit) reader->line[reader->length++] = c;
    }
}

// Handles a last line that came without a newline. Call it once the process has ended; a second
// call finds length 0 and does nothing.
void codegen_finish_output(CodegenLineReader* reader) {
    if (reader->length == 0) return;
    reader->line[reader->length] = '\0';
    codegen_handle_progress_line(reader->line, reader->progress, reader->user);
    reader->length = 0;
}

void codegen_report_failure(char* message, size_t size, const char* step, int code) {
    if (!message || size == 0) return;
    codegen_say(message, size, "%s failed (exit %d).", step, code);
    // The hint goes in ahead of the error lines and the log path, so it has first claim on a small
    // buffer.
    if (*g_hint && std::strlen(message) + 8 <= size) append(message, size, "\n%s", g_hint);
    // Takes the newest two lines, newest first: with six kept, indexes 5 and 4. stderr gets all of
    // them, in order.
    for (int i = g_error_count - 1; i >= 0 && i >= g_error_count - 2; --i) {
        if (std::strlen(message) + 8 > size) break;
        append(message, size, "\n%.120s", g_error_lines[i]);
    }
    if (*g_build_log_path && std::strlen(message) + 12 <= size) append(message, size, "\nLog: %s", g_build_log_path);
    std::fprintf(stderr, "%s%s failed (exit %d)\n", kTag, step, code);
    if (*g_hint) std::fprintf(stderr, "%s%s\n", kTag, g_hint);
    for (int i = 0; i < g_error_count; ++i) std::fprintf(stderr, "%s  %s\n", kTag, g_error_lines[i]);
    if (*g_build_log_path) std::fprintf(stderr, "%sfull log: %s\n", kTag, g_build_log_path);
}

int codegen_run_generator(const char* rom, LauncherProgress progress, void* user, char* message, size_t size) {
    // The generator runs in the project root, so a relative ROM path is
    // made absolute first.
    std::vector<std::string> argv = {g_codegen_python_path, g_codegen.script_path, "generate",
                                     "--project-root", g_codegen_project_root, "--rom", os_full_path(rom),
                                     "--cfg-dir", g_codegen.cfg_dir, "--out-dir", g_codegen.out_dir};
    // Optional arguments are passed only when configured, so the script sees no empty values.
    if (g_codegen.use_funcs_header) argv.insert(argv.end(), {"--funcs-h", g_codegen.funcs_header});
    if (g_codegen.cfg_roots) argv.push_back("--cfg-roots");
    if (*g_codegen.expected_crc32) argv.insert(argv.end(), {"--expected-crc32", g_codegen.expected_crc32});
    if (*g_codegen.expected_sha256) argv.insert(argv.end(), {"--expected-sha256", g_codegen.expected_sha256});
    argv.push_back("--json-progress");

    CodegenLineReader reader{};
    reader.progress = progress;
    reader.user = user;
    int code = os_run_reading(argv, g_codegen_project_root, handle_line, &reader);
    // Must come before the exit code is judged, as an unterminated last line may be the error that
    // the report needs.
    codegen_finish_output(&reader);
    if (code == 0) return 1;
    // Exit code 3 gets its own message, without error lines or a log path, because the ROM is at
    // fault and not the build.
    if (code == 3) {
        codegen_say(message, size, "ROM verification failed (wrong dump).");
        return 0;
    }
    if (code == kOsNotStarted) {
        codegen_say(message, size, "Failed to spawn tessera generate.");
        return 0;
    }
    // -1: it was killed.
    codegen_report_failure(message, size, kStep, code);
    return 0;
}

// Returns 1 and writes the ROM path to result only when the generator succeeded; on failure result
// is left untouched.
int32_t codegen_generate(const char* rom, char* result, size_t result_size, char* message, size_t message_size,
                         LauncherProgress progress, void* user) {
    if (message && message_size) message[0] = '\0';
    if (!g_codegen_tools_usable) {
        codegen_say(message, message_size, "Local codegen tools are not available.");
        return 0;
    }
    if (!rom || !*rom) {
        codegen_say(message, message_size, "No ROM selected.");
        return 0;
    }
    if (!codegen_discover_tools(message, message_size)) return 0;
    // Lines and hints from an earlier run would otherwise turn up in this run's report. The log
    // stays open, and log_header marks where the new run begins.
    g_error_count = 0;
    g_hint[0] = '\0';
    log_header(kStep);
    std::fprintf(stderr, "%sproject root: %s\n", kTag, g_codegen_project_root);
    if (g_build_log) {
        std::fprintf(g_build_log, "project root: %s\n", g_codegen_project_root);
        std::fflush(g_build_log);
    }
    if (progress) progress(user, 0.02f, "Starting tessera generate…");
    if (!codegen_run_generator(rom, progress, user, message, message_size)) return 0;
    codegen_say(result, result_size, "%s", rom);
    if (progress) progress(user, 1.0f, "Generate complete");
    return 1;
}
