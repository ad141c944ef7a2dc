/*
 * Gives the active player count, which bounds player indexes elsewhere.
 */
#pragma once
struct LauncherContext;
int launcher_active_players(const LauncherContext* ctx);
