/*
 * Gives the shared style pointer, null until set, and layout flags their storage.
 */
#include "launcher/panels/common/platform_descriptor.h"

const LauncherStyle* g_launcher_style = nullptr;
bool g_launcher_game_fixed = false;
bool g_launcher_fixed_panels = true;
bool g_launcher_cards_fill = false;
