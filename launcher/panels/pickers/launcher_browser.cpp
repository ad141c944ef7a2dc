/*
 * Holds the state of the in-launcher picker and carries it from request to answer. Arming resets
 * the global state, takes over the request and settles a start folder; the frame code then has the
 * listing read whenever refresh is set. Row clicks and parent steps only change that state, while
 * confirm and cancel end the request through finish, which hands the completion a path or null.
 * Changing folder merely sets refresh, so entries keep the old listing until the next read.
 */
#include "launcher/panels/pickers/launcher_browser.h"

#include "runtime/common/os.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

LauncherBrowserState g_launcher_browser;

namespace {

// Copies text whole, or leaves dst alone and says no: a cut path would name
// another file.
template <size_t N>
bool copy_whole(char (&dst)[N], const std::string& text) {
    // Text of exactly N bytes is refused as well, because the terminator needs a byte: a 1024-byte
    // field takes at most 1023.
    if (text.size() >= N) return false;
    std::memcpy(dst, text.c_str(), text.size() + 1);
    return true;
}

std::string join(const char* directory, const std::string& name) {
    std::string path = directory;
    // The test keeps the root from doubling its slash: "/" and "a" give "/a", "/a" and "b" give
    // "/a/b".
    if (path.empty() || path.back() != '/') path += '/';
    return path + name;
}

std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    // "/a/b" gives "/a", while "/a" and "/" both give "/", so stepping up from the root stays at
    // the root.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void set_note(const char* text) { std::snprintf(g_launcher_browser.note, sizeof g_launcher_browser.note, "%s", text); }

bool show_directory(const std::string& path) {
    LauncherBrowserState& b = g_launcher_browser;
    // Copied before anything else changes, so a refused folder leaves the current one, its
    // highlight and its listing in place.
    if (!copy_whole(b.directory, path)) {
        set_note("That folder's path is too long.");
        return false;
    }
    b.selected_path[0] = 0;
    b.entry_index = 0;
    b.note[0] = 0;
    b.refresh = 1;
    return true;
}

bool matches(const std::string& path) {
    LauncherBrowserState& b = g_launcher_browser;
    std::vector<const char*> patterns;
    for (const std::string& pattern : b.patterns) patterns.push_back(pattern.c_str());
    return launcher_path_matches_patterns(path.c_str(), patterns.data(), (int)patterns.size());
}

// The completion is taken out and the browser closed before the call, so a
// completion that opens the next picker leaves that one open.
void finish(const char* path) {
    LauncherBrowserState& b = g_launcher_browser;
    LauncherPickerDone done = std::move(b.on_done);
    b.on_done = nullptr;
    b.open = 0;
    // path may point into the browser state, which a completion can re-arm and overwrite, so it
    // gets a copy that lasts for the whole call.
    std::string chosen = path ? path : "";
    if (done) done(path ? chosen.c_str() : nullptr);
}

}  // namespace

void launcher_file_browser(LauncherContext* ctx, LauncherPickerRequest request) {
    LauncherBrowserState& b = g_launcher_browser;
    // A full reset drops the highlight, typed name and note of an earlier request before the new
    // one is filled in.
    b = LauncherBrowserState();
    b.open = 1;
    b.kind = request.picker_kind;
    b.option = (uint8_t)request.browser_option;
    b.patterns = request.patterns;
    b.filter_label = std::move(request.filter_label);
    b.on_done = std::move(request.on_done);
    std::snprintf(b.title, sizeof b.title, "%s", request.dialog_title.c_str());
    std::string start = launcher_dialog_start_dir(ctx, request.default_path.c_str());
    // The start may be a file, such as the context's game: its folder is then shown and, except in
    // a folder request, the file itself is highlighted.
    if (!start.empty() && os_is_regular_file(start.c_str())) {
        std::string file = os_full_path(start.c_str());
        if (b.kind != kLauncherPickFolder) copy_whole(b.selected_path, file);
        start = parent_of(file);
    }
    bool usable = !start.empty() && os_is_directory(start.c_str());
    // An unusable start falls back to the current folder. If the full path does not fit, the root
    // is shown instead and the highlight is dropped, since its file lies elsewhere.
    if (!copy_whole(b.directory, os_full_path(usable ? start.c_str() : "."))) {
        b.selected_path[0] = 0;
        copy_whole(b.directory, std::string("/"));
    }
    b.refresh = 1;
}

void launcher_browser_list() {
    LauncherBrowserState& b = g_launcher_browser;
    // Cleared before the read, so a folder that cannot be read is tried once and not again on
    // every frame.
    b.refresh = 0;
    b.entries.clear();
    b.entry_index = 0;
    std::vector<std::string> names;
    if (!os_list_directory(b.directory, &names)) {
        set_note("This folder cannot be read.");
        return;
    }
    std::vector<LauncherBrowserEntry> files;
    for (const std::string& name : names) {
        // Dot names are skipped, which covers "." and ".." along with hidden files.
        if (name[0] == '.') continue;
        std::string path = join(b.directory, name);
        if (os_is_directory(path.c_str()))
            b.entries.push_back({name, true});
        else if (b.kind != kLauncherPickFolder && os_is_regular_file(path.c_str()) && matches(path))
            files.push_back({name, false});
    }
    // Files were gathered apart so that they land after the folders while both groups keep the
    // order of names.
    b.entries.insert(b.entries.end(), files.begin(), files.end());
    // A new listing renumbers the rows, so the highlight is found again by name: a match at row 2
    // sets entry_index to 3. If the file is not listed, the index stays 0.
    if (b.selected_path[0] && parent_of(b.selected_path) == b.directory) {
        std::string name = std::strrchr(b.selected_path, '/') + 1;
        for (size_t row = 0; row < b.entries.size(); row++)
            if (!b.entries[row].folder && b.entries[row].name == name) b.entry_index = (int32_t)row + 1;
    }
}

void launcher_browser_activate(int row) {
    LauncherBrowserState& b = g_launcher_browser;
    if (row < 0 || row >= (int)b.entries.size()) return;
    const LauncherBrowserEntry& entry = b.entries[row];
    std::string path = join(b.directory, entry.name);
    if (entry.folder) {
        // This only marks the listing stale; entries, and the reference into it, are untouched
        // until the next read.
        show_directory(path);
        return;
    }
    if (!copy_whole(b.selected_path, path)) {
        set_note("That file's path is too long.");
        return;
    }
    b.entry_index = row + 1;
    b.note[0] = 0;
    // Clicking an existing file in a save request puts its name in the text field, and confirm
    // reads that field, not the highlight.
    if (b.kind == kLauncherPickSave) std::snprintf(b.entry_text, sizeof b.entry_text, "%s", entry.name.c_str());
}

void launcher_browser_parent() {
    std::string parent = parent_of(g_launcher_browser.directory);
    if (!parent.empty()) show_directory(parent);
}

void launcher_browser_confirm() {
    LauncherBrowserState& b = g_launcher_browser;
    if (!b.open) return;
    if (b.kind == kLauncherPickFolder) {
        finish(b.directory);
        return;
    }
    if (b.kind == kLauncherPickSave) {
        std::string name = b.entry_text;
        if (name.empty()) {
            set_note("Type a file name.");
        } else if (name.find('/') != std::string::npos || name == "." || name == "..") {
            set_note("A file name cannot contain '/' or be '.' or '..'.");
        } else {
            // The joined path goes straight to finish and not through selected_path, so PATH_MAX
            // is its limit. The name is used as typed: no pattern is checked and no extension
            // added.
            std::string path = join(b.directory, name);
            if (path.size() >= PATH_MAX) set_note("That file's path is too long.");
            else finish(path.c_str());
        }
        return;
    }
    // Checked again on disk, since the file may have gone after it was highlighted.
    if (!b.selected_path[0] || !os_is_regular_file(b.selected_path)) {
        set_note("Choose a file first.");
    } else if (!matches(b.selected_path)) {
        set_note("That file type is not allowed for this picker.");
    } else {
        finish(b.selected_path);
    }
}

void launcher_browser_cancel() {
    if (g_launcher_browser.open) finish(nullptr);
}
