// Native dialogs through zenity or kdialog, run with an argument vector.
// Without either, or without a display, the dialog is unavailable and
// callers treat it as a cancel. A dialog's process never outlives the
// program, and a quit signal closes it as a cancel.
#pragma once
#include <cstddef>

enum DialogResult { kDialogChosen, kDialogCancelled, kDialogUnavailable };

struct DialogFilter {
    const char* label;     // "SNES ROMs (*.sfc;*.smc)"
    const char* patterns;  // blank-separated: "*.sfc *.smc"
};

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY).
bool dialog_display_named();
// True when a dialog tool is on PATH and a display is named for it: the
// tools answer a missing display like a cancel.
bool dialog_available();

// A file to open; the dialog starts at start_file when that names an
// existing file, else in the tool's own starting folder.
DialogResult dialog_open_file(const char* title, const char* start_file, const DialogFilter* filters,
                              int filter_count, char* out, size_t capacity);
// A file name to save under; the tool asks before an existing file is chosen.
DialogResult dialog_save_file(const char* title, const DialogFilter* filters, int filter_count, char* out,
                              size_t capacity);
// A folder, starting in start_dir when it is given and non-empty.
DialogResult dialog_select_folder(const char* title, const char* start_dir, char* out, size_t capacity);
// A modal warning; falls back to SDL's message box without a dialog tool,
// and shows nothing without a display.
void dialog_show_warning(const char* caption, const char* text);
// SDL's message box (an error's icon, else a warning's). Like every dialog
// here it ends with the program, and closes, as if cancelled, once a quit
// signal comes; after one it is not shown.
void dialog_show_message_box(bool error, const char* caption, const char* text);
