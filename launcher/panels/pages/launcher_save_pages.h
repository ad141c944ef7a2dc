// The pictures the driver supplies for the save, solar sensor and Transfer
// Pak pages.
#pragma once

#include "launcher/launcher_image.h"

// Loaded by the driver; a texture of 0 draws an empty area of the same size.
extern LauncherTexture g_launcher_memcard_image;  // a memory card
extern LauncherTexture g_launcher_cart_image;     // a Game Boy cartridge
constexpr int kLauncherPakIcons = 5;
extern LauncherTexture g_launcher_pak_icons[kLauncherPakIcons];  // 0 none, 1 to 4 a PakInfo icon kind

