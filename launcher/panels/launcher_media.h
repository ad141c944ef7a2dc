// Stand-in until the media state lands: the two operations the panel table
// needs. Revert this file's commit then.
#pragma once
#include "launcher/panels/launcher_context.h"

bool launcher_bios_page_visible(const LauncherContext* ctx);
int launcher_pak_kind(const LauncherContext* ctx, int player);
// Switches the player's Transfer Pak on or off.
void launcher_toggle_pak(LauncherContext* ctx, int player);
