/*
 * Draws the controller configuration page as a titled placeholder, ignoring its arguments.
 */
#include "launcher/panels/launcher_pages.h"

void launcher_page_controller_config(LauncherContext*, const LauncherStyle*) {
    launcher_page_placeholder("CONTROLLER CONFIGURATION");
}
