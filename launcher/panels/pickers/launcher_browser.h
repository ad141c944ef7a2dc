// The launcher's own file browser, for when no desktop dialog can be shown:
// one process-wide state that launcher_file_browser arms and the frame below
// draws with Dear ImGui until the player chooses or cancels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/panels/pickers/launcher_pickers.h"

struct LauncherBrowserEntry {
    std::string name;
    bool folder;
};

struct LauncherBrowserState {
    uint8_t open = 0;
    uint8_t option = 0;
    uint8_t refresh = 0;  // the listing must be read again
    int32_t kind = kLauncherPickOpen;
    char title[96] = "Select file";
    char directory[1024] = {};
    char selected_path[1024] = {};  // the highlighted file, or empty
    char entry_text[256] = {};      // the file name typed for a save
    int32_t entry_index = 0;        // the highlighted row + 1, 0 for none
    std::vector<std::string> patterns;
    std::string filter_label;
    LauncherPickerDone on_done;
    // The listing of directory: folders first, then the files the patterns
    // let through (none for a folder request), each group by name.
    std::vector<LauncherBrowserEntry> entries;
    char note[160] = {};  // why the last confirmation was refused, or why the listing is empty
};

extern LauncherBrowserState g_launcher_browser;

// Reads the listing of g_launcher_browser.directory when refresh is set.
void launcher_browser_list();
// Opens a folder row (shows that folder) or highlights a file row.
void launcher_browser_activate(int row);
// Shows the parent folder.
void launcher_browser_parent();
// Finishes with the highlighted file, the typed name or the shown folder;
// stays open with a note when there is nothing to choose.
void launcher_browser_confirm();
// Finishes with none.
void launcher_browser_cancel();

// Draws the browser while it is open; call once per frame inside a Dear
// ImGui frame.
void launcher_file_browser_frame();
