/*
 * Draws the controllers, input and pak row pages as titled placeholders, without reading the
 * context, the style or the row's numbers.
 */
#include "launcher/panels/launcher_pages.h"

void launcher_page_controller(LauncherContext*, const LauncherStyle*) { launcher_page_placeholder("CONTROLLERS"); }

void launcher_page_input(LauncherContext*, const LauncherStyle*) { launcher_page_placeholder("INPUT"); }

void launcher_page_pak_row(LauncherContext*, const LauncherStyle*, int, float) {
    launcher_page_placeholder("CONTROLLER PAK");
}
