/*
 * Holds the player pointer and forwards resets, tolerating a missing player or entry.
 */
#include "runtime/exec/spc_player.h"

SpcPlayer* g_spc_player = nullptr;

void spc_player_reset() {
    if (g_spc_player && g_spc_player->reset) g_spc_player->reset(g_spc_player, -1.0);
}
