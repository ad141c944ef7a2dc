/*
 * Draws the quick mods page as a titled placeholder, ignoring the context.
 */
#include "launcher/panels/launcher_pages.h"

void launcher_page_quick_mods(LauncherContext*) { launcher_page_placeholder("QUICK MODS"); }
