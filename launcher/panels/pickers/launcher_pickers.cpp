/*
 * Sends each picker request to a desktop dialog or, when none can be shown, to the in-launcher
 * browser. The short calls fill in a request and pass it to launcher_open_picker, which tries the
 * dialog first. A dialog answers before that call returns, while the browser answers in a later
 * frame, so callers must not count on either timing. In both cases the completion gets a path, or
 * null for no choice.
 */
#include "launcher/panels/pickers/launcher_pickers.h"

#include "host/dialog.h"

#include <cctype>
#include <utility>

// One buffer serves every desktop dialog. A completion that opens another picker may see its path
// overwritten, so it must copy what it still needs first.
char g_launcher_picker_result[PATH_MAX];
// Set whenever a request goes to the in-launcher browser, including when no dialog was available
// to try.
bool g_launcher_native_dialog_failed = false;

namespace {

const char* or_none(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

const char* or_default(const char* title, const char* fallback) { return title && title[0] ? title : fallback; }

// The dialogs compare patterns with letter case; the pattern check does not,
// so "*.cue" is shown to them as "*.[cC][uU][eE]".
std::string any_case_pattern(const char* pattern) {
    std::string out;
    for (const char* p = pattern; *p; p++) {
        // The cast matters: isalpha is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        unsigned char c = (unsigned char)*p;
        if (std::isalpha(c)) {
            out += '[';
            out += (char)std::tolower(c);
            out += (char)std::toupper(c);
            out += ']';
        } else {
            out += (char)c;
        }
    }
    return out;
}

// Returns 1 for a chosen path, 0 for a cancel or refused file, and -1 when no dialog could be
// shown or the buffer is unusable. Only -1 makes the caller fall back.
int file_dialog(bool save, const char* title, const char* const* patterns, int pattern_count,
                const char* filter_label, char* buf, size_t size) {
    if (!buf || size == 0) return -1;
    buf[0] = 0;
    std::string joined, shown;
    for (int i = 0; patterns && i < pattern_count; i++) {
        if (!patterns[i] || !patterns[i][0]) continue;
        // Both lists grow together: "*.gb" and "*.gbc" give "*.gb *.gbc" to show and "*.[gG][bB]
        // *.[gG][bB][cC]" to match.
        if (!joined.empty()) joined += ' ', shown += ' ';
        joined += any_case_pattern(patterns[i]);
        shown += patterns[i];
    }
    // The filter borrows its text from the two local strings, which live until the dialog has
    // returned. Without a label the plain patterns are shown, not the bracketed ones.
    DialogFilter filter = {filter_label && filter_label[0] ? filter_label : shown.c_str(), joined.c_str()};
    int filter_count = joined.empty() ? 0 : 1;
    DialogResult result =
        save ? dialog_save_file(or_default(title, "Save file"), &filter, filter_count, buf, size)
             : dialog_open_file(or_default(title, "Select file"), nullptr, &filter, filter_count, buf, size);
    if (result == kDialogUnavailable) return -1;
    if (result != kDialogChosen) return 0;
    // The dialog may still return a file outside the filter, so an opened file is tested against
    // the original patterns. A save name is not tested.
    if (!save && launcher_pick_file_filtered(title, patterns, pattern_count, buf) != 0) return 0;
    return 1;
}

// Leaves the start path and browser option at their defaults; a caller that needs either builds
// its own request.
void build_and_open(LauncherContext* ctx, int32_t kind, const char* title, std::vector<std::string> patterns,
                    const char* filter_label, LauncherPickerDone done) {
    LauncherPickerRequest request;
    request.picker_kind = kind;
    request.dialog_title = title ? title : "";
    request.patterns = std::move(patterns);
    request.filter_label = filter_label ? filter_label : "";
    request.on_done = std::move(done);
    launcher_open_picker(ctx, std::move(request));
}

}  // namespace

bool launcher_native_dialogs_available() { return dialog_available(); }

int launcher_dialog_open_file(const char* title, const char* const* patterns, int pattern_count,
                              const char* filter_label, char* buf, size_t size) {
    return file_dialog(false, title, patterns, pattern_count, filter_label, buf, size);
}

int launcher_dialog_save_file(const char* title, const char* const* patterns, int pattern_count,
                              const char* filter_label, char* buf, size_t size) {
    return file_dialog(true, title, patterns, pattern_count, filter_label, buf, size);
}

int launcher_dialog_select_folder(const char* title, const char* default_path, char* buf, size_t size) {
    if (!buf || size == 0) return -1;
    buf[0] = 0;
    // default_path goes to the dialog as given and may be null when the request has none.
    DialogResult result = dialog_select_folder(or_default(title, "Select folder"), default_path, buf, size);
    if (result == kDialogUnavailable) return -1;
    return result == kDialogChosen ? 1 : 0;
}

void launcher_open_picker(LauncherContext* ctx, LauncherPickerRequest request) {
    int kind = request.picker_kind;
    if (launcher_native_dialogs_available() && kind >= kLauncherPickOpen && kind <= kLauncherPickFolder) {
        // These pointers borrow from request, so it must stay whole until the dialog has returned.
        std::vector<const char*> patterns;
        for (const std::string& pattern : request.patterns) patterns.push_back(pattern.c_str());
        const char* const* list = patterns.empty() ? nullptr : patterns.data();
        const char* title = or_none(request.dialog_title);
        const char* label = or_none(request.filter_label);
        char* buf = g_launcher_picker_result;
        size_t size = sizeof g_launcher_picker_result;
        int result;
        if (kind == kLauncherPickOpen)
            result = launcher_dialog_open_file(title, list, (int)patterns.size(), label, buf, size);
        else if (kind == kLauncherPickSave)
            result = launcher_dialog_save_file(title, list, (int)patterns.size(), label, buf, size);
        else
            result = launcher_dialog_select_folder(title, or_none(request.default_path), buf, size);
        // A cancel, result 0, is an answer too: the completion gets null and the browser stays
        // shut. Only -1 goes on to the browser.
        if (result >= 0) {
            if (request.on_done) request.on_done(result == 1 ? buf : nullptr);
            return;
        }
    }
    g_launcher_native_dialog_failed = true;
    // The request is moved only here, after the dialog has failed, so its completion has not run
    // and the browser receives it intact.
    launcher_file_browser(ctx, std::move(request));
}

void launcher_picker_open_file(LauncherContext* ctx, const char* title, std::vector<std::string> patterns,
                               const char* filter_label, LauncherPickerDone done) {
    build_and_open(ctx, kLauncherPickOpen, title, std::move(patterns), filter_label, std::move(done));
}

void launcher_picker_save_file(LauncherContext* ctx, const char* title, std::vector<std::string> patterns,
                               const char* filter_label, LauncherPickerDone done) {
    build_and_open(ctx, kLauncherPickSave, title, std::move(patterns), filter_label, std::move(done));
}

void launcher_picker_select_folder(LauncherContext* ctx, const char* title, LauncherPickerDone done) {
    // A folder request carries no patterns or label, as there are no files to filter.
    build_and_open(ctx, kLauncherPickFolder, title, {}, nullptr, std::move(done));
}
