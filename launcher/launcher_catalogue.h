// The titles the launcher page knows by name: their usual ROM file names
// and the caption under the title, and the controls reference it shows.
#pragma once

// The fixed title and caption for a title the catalogue does not know.
extern const char kLauncherDefaultTitle[];
extern const char kLauncherDefaultCaption[];

// ROM file names to look for, the title's own first, then "rom.sfc" and
// "rom.smc"; count receives their number.
const char* const* launcher_rom_candidates(const char* title, int* count);
const char* launcher_caption_for(const char* title);

struct LauncherControlRow {
    const char* action;
    const char* keyboard;
    const char* gamepad;
};
constexpr int kLauncherControlRows = 8;
extern const LauncherControlRow kLauncherDefaultControls[kLauncherControlRows];
