/*
 * Draws the display page as a titled placeholder that ignores its arguments.
 */
#include "launcher/panels/launcher_pages.h"

void launcher_page_display(LauncherContext*, const LauncherStyle*) { launcher_page_placeholder("DISPLAY"); }
