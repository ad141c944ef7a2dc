/*
 * Decides whether a path's extension fits a picker's patterns, and warns when a chosen file does
 * not. Letter case is ignored.
 */
#include "launcher/panels/pickers/launcher_pickers.h"

#include "host/dialog.h"

#include <cstring>
#include <strings.h>

namespace {

const char kRefusedText[] =
    "That file type is not allowed for this picker.\n"
    "Please choose a file matching the filter (for PlayStation discs, select the .cue sheet).";

}  // namespace

bool launcher_path_matches_patterns(const char* path, const char* const* patterns, int pattern_count) {
    // No patterns means no restriction, so even a null path passes; this test has to come before
    // the path test.
    if (!patterns || pattern_count < 1) return true;
    if (!path || !path[0]) return false;
    const char* name = path;
    // Only the part after the last slash is searched for a dot, so "/games.v1/disc" has no
    // extension.
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* extension = std::strrchr(name, '.');
    for (int i = 0; i < pattern_count; i++) {
        const char* pattern = patterns[i];
        if (!pattern || !pattern[0]) continue;
        // For "*.cue", pattern + 1 is ".cue", which equals ".CUE" here.
        if (std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0) return true;
        // Only the last extension counts: "*.gz" takes "a.tar.gz", "*.tar.gz" never does.
        if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] && extension &&
            strcasecmp(extension, pattern + 1) == 0)
            return true;
    }
    return false;
}

// Returns 0 when accepted and 1 when refused. A refused path is emptied, so the caller's buffer no
// longer names the file.
int launcher_pick_file_filtered(const char* title, const char* const* patterns, int pattern_count, char* path) {
    if (launcher_path_matches_patterns(path, patterns, pattern_count)) return 0;
    dialog_show_warning(title && title[0] ? title : "Select file", kRefusedText);
    if (path) path[0] = 0;
    return 1;
}
