// The title's descriptor and machine-side hook table.
#pragma once

#include "runtime/exec/game_info.h"
#include "runtime/exec/title_descriptor.h"

extern const GameInfo g_title_game_info;
extern const TitleDescriptor g_title;
