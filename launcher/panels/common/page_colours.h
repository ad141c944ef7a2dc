// A style colour as Dear ImGui takes it.
#pragma once
#include <imgui.h>

#include "launcher/panels/common/platform_descriptor.h"

inline ImVec4 launcher_vec(const LauncherColour& c) { return ImVec4(c.r, c.g, c.b, c.a); }
