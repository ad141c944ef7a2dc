// The save, system, solar sensor and Transfer Pak pages: the pictures the
// driver supplies for them, the BIOS page the system panel shows for a named
// BIOS, and the style they fall back on without one from the driver.
#pragma once

#include "launcher/launcher_image.h"
#include "launcher/panels/platform_descriptor.h"

struct LauncherContext;

// Loaded by the driver; a texture of 0 draws an empty area of the same size.
extern LauncherTexture g_launcher_memcard_image;  // a memory card
extern LauncherTexture g_launcher_cart_image;     // a Game Boy cartridge
constexpr int kLauncherPakIcons = 5;
extern LauncherTexture g_launcher_pak_icons[kLauncherPakIcons];  // 0 none, 1 to 4 a PakInfo icon kind

// The BIOS rows for a system whose BIOS has a name (the system page draws it).
void launcher_page_bios(LauncherContext* ctx, const LauncherStyle* style);

// The driver's style, or one made of Dear ImGui's own colours and spacing.
const LauncherStyle& launcher_page_style(const LauncherStyle* style);
