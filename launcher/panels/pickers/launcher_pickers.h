// How every launcher page asks for a file, a file name to save or a folder:
// a request goes to the desktop's dialog, or to the launcher's own browser
// when no dialog can be shown. A chosen file outside the request's patterns
// is refused with a warning before the page sees it. Paths are data here:
// never handed to a shell, never interpreted.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LauncherContext;

// A picker's completion: the chosen path, or none when the player cancelled.
// The path lives only during the call; a completion that keeps it copies it.
typedef std::function<void(const char* path)> LauncherPickerDone;

enum LauncherPickerKind : int32_t { kLauncherPickOpen = 0, kLauncherPickSave = 1, kLauncherPickFolder = 2 };

struct LauncherPickerRequest {
    int32_t picker_kind = kLauncherPickOpen;
    std::string dialog_title;           // empty: the kind's default title
    std::vector<std::string> patterns;  // "*.cue", "*" or "*.*"; may be empty
    std::string filter_label;           // one description of the whole list
    std::string default_path;           // used by the folder dialog and the browser
    int32_t browser_option = 0;
    LauncherPickerDone on_done;
};

// The one buffer every native dialog answers into.
extern char g_launcher_picker_result[PATH_MAX];
// Set once a native dialog could not be used; nothing clears it.
extern bool g_launcher_native_dialog_failed;

// Whether the desktop's dialogs can be shown at all (a dialog tool and a display).
bool launcher_native_dialogs_available();

// Request builders: kind 0, 1 and 2, without a default path.
void launcher_picker_open_file(LauncherContext* ctx, const char* title, std::vector<std::string> patterns,
                               const char* filter_label, LauncherPickerDone done);
void launcher_picker_save_file(LauncherContext* ctx, const char* title, std::vector<std::string> patterns,
                               const char* filter_label, LauncherPickerDone done);
void launcher_picker_select_folder(LauncherContext* ctx, const char* title, LauncherPickerDone done);

// Shows the native dialog and calls the completion (none for a cancel); when
// no dialog can be shown, arms the in-launcher browser with the request.
void launcher_open_picker(LauncherContext* ctx, LauncherPickerRequest request);

// Native dialog wrappers: 1 chosen (the path in buf), 0 cancelled or refused
// (buf empty), -1 no usable buffer or no dialog could be shown.
int launcher_dialog_open_file(const char* title, const char* const* patterns, int pattern_count,
                              const char* filter_label, char* buf, size_t size);
int launcher_dialog_save_file(const char* title, const char* const* patterns, int pattern_count,
                              const char* filter_label, char* buf, size_t size);
int launcher_dialog_select_folder(const char* title, const char* default_path, char* buf, size_t size);

// True when the file name of path matches one of the patterns (letter case
// ignored, only the part after the file name's last dot counts). No
// patterns accept everything; an empty path matches nothing.
bool launcher_path_matches_patterns(const char* path, const char* const* patterns, int pattern_count);
// 0 accepted; 1 refused: the warning box was shown and path emptied.
int launcher_pick_file_filtered(const char* title, const char* const* patterns, int pattern_count, char* path);

// Arms g_launcher_browser from the request; launcher_file_browser_frame draws it.
void launcher_file_browser(LauncherContext* ctx, LauncherPickerRequest request);

// Where the in-launcher browser starts: the start text, the game file, the
// folder of RECOMP_APPIMAGE_PATH, HOME, then the current directory.
std::string launcher_dialog_start_dir(const LauncherContext* ctx, const char* start);

// An absolute path for a path given relative to the executable's folder,
// with every '\' turned into '/'.
std::string launcher_path_from_base(const char* path);
// The same rule against a given base folder.
std::string launcher_path_on_base(const char* base, const char* path);

// The pickers of the launcher's pages, each with its title, patterns and
// the state-model setter its completion hands the path to. A cancel
// changes nothing; a path too long for the context is refused with a box.
void launcher_pick_hd_pack_folder(LauncherContext* ctx);
void launcher_pick_msu1_folder(LauncherContext* ctx);
void launcher_pick_shader_preset(LauncherContext* ctx);  // stored as chosen
// The completion rule of those pickers: store runs only for a chosen path
// that fits the context's path fields; title heads the refusal box.
LauncherPickerDone launcher_picker_when_chosen(const char* title, std::function<void(const char*)> store);

// Completions for a mod feature's resources. The resource completion stores
// a chosen path through the mod provider the context holds now, leaves
// "%s verified. Changes apply on PLAY." or the provider's failure in the
// context's mod status, then answers next (when set) with the outcome; a
// cancel writes nothing and answers (false, none).
typedef std::function<void(bool stored, const char* path)> LauncherModResourceNext;
LauncherPickerDone launcher_mod_resource_done(LauncherContext* ctx, const char* package_id, const char* feature_id,
                                              const char* resource_id, const char* label,
                                              LauncherModResourceNext next);
// The quick-mod walk's step after one resource: a stored path asks for the
// next missing resource from index + 1 through ask; a cancel leaves "%s not
// selected. Select it under Files before PLAY."; a refused path stops (the
// failure is already shown).
typedef void (*LauncherModResourceWalk)(LauncherContext* ctx, const char* package_id, const char* feature_id,
                                        int first);
LauncherModResourceNext launcher_mod_operation_next(LauncherContext* ctx, const char* package_id,
                                                    const char* feature_id, int index, const char* label,
                                                    LauncherModResourceWalk ask);
