/*
 * Draws the audio and hotkeys pages as titled placeholders that ignore their arguments.
 */
#include "launcher/panels/launcher_pages.h"

void launcher_page_audio(LauncherContext*, const LauncherStyle*) { launcher_page_placeholder("AUDIO"); }

void launcher_page_hotkeys(LauncherContext*, const LauncherStyle*) { launcher_page_placeholder("HOTKEYS"); }
