/*
 * Draws the game page as a titled placeholder, whatever its flag says.
 */
#include "launcher/panels/launcher_pages.h"

void launcher_page_game_files(LauncherContext*, const LauncherStyle*, bool) { launcher_page_placeholder("GAME"); }
