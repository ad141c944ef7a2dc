// Native dialogs through zenity or kdialog, run with an argument vector.
// Without either the dialog is unavailable and callers treat it as a cancel.
#pragma once
#include <cstddef>

enum DialogResult { kDialogChosen, kDialogCancelled, kDialogUnavailable };

struct DialogFilter {
    const char* label;     // "SNES ROMs (*.sfc;*.smc)"
    const char* patterns;  // blank-separated: "*.sfc *.smc"
};

DialogResult dialog_open_file(const char* title, const DialogFilter* filters, int filter_count, char* out,
                              size_t capacity);
// A modal warning; falls back to SDL's message box without a dialog tool.
void dialog_show_warning(const char* caption, const char* text);
