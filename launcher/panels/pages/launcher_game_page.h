// The game files page's pieces: the driver's pictures and panel height, the
// cover images of a disc's artwork folder and their cache, the small widgets
// the page draws with, and the game-file picker.
#pragma once
#include <string>
#include <vector>

#include "launcher/launcher_image.h"
#include "launcher/panels/pickers/launcher_pickers.h"

struct LauncherContext;
struct LauncherStyle;

// Filled by the driver; zero (no picture, no height) until it does.
extern LauncherTexture g_launcher_box_art;
// Verified, warnings, failed, none.
extern LauncherTexture g_launcher_disc_icons[4];
extern float g_launcher_panel_height;

// Cover keys name a folder: 1 to 64 of A-Z a-z 0-9 - _ . and no leading ".".
bool launcher_cover_key_valid(const char* key);
// By file name, letter case ignored: 0 "front", 1 "back", 2 "disc", else 3.
int launcher_cover_rank(const std::string& path);
// Rank first, then the full paths bytewise.
bool launcher_cover_before(const std::string& a, const std::string& b);
// The images directly in root/key (regular files of at most 32 MiB with a
// .png, .jpg, .jpeg or .tga name), in cover order; none for a bad key or a
// folder that cannot be read.
std::vector<std::string> launcher_list_images(const char* root, const char* key);

constexpr uint64_t kLauncherCoverFileMax = 32ull << 20;
constexpr uint64_t kLauncherCoverPixelsMax = 33554432;

// The process-wide cover cache: built for one key, kept until the key changes.
struct LauncherCoverCache {
    std::string key;
    std::vector<std::string> paths;
    std::vector<LauncherTexture> textures;
    size_t index = 0;
    bool enlarged = false;
};
extern LauncherCoverCache g_launcher_cover_cache;
// How covers become textures and are given back; the image service's by
// default, replaceable where no graphics context exists.
extern LauncherTexture (*g_launcher_cover_load)(const char* path);
extern void (*g_launcher_cover_release)(LauncherTexture* texture);
// Releases every cover, empties the lists, clears the key, index 0, closed.
void launcher_cover_cache_reset();
// Rebuilds the cache when the disc check's serial is not its key.
void launcher_cover_cache_update(const LauncherContext* ctx);

// Widgets.
void launcher_verdict_mark(bool good, const LauncherStyle* style);
// One row of a three-column table: muted label, value, mark when shown.
void launcher_checklist_row(const char* label, const char* value, const LauncherStyle* style, bool show_mark,
                            bool good);
void launcher_fit_image(const LauncherTexture* texture, float width, float height);
// The texture fitted and centred in width, as an invisible button.
bool launcher_image_button(const LauncherTexture* texture, float width, float height, const char* id);
// The picture fitted and centred with a rounded outline, or without one a
// placeholder cartridge; colours from g_launcher_style.
void launcher_draw_box_art(const LauncherTexture* texture, float height, float width);

// The game-file picker: a request for an existing file, starting at the
// chosen game file or at RECOMP_DISC_HINT when either names a regular file.
LauncherPickerRequest* launcher_pick_game_file(LauncherPickerRequest* out, const LauncherContext* ctx,
                                               const char* title, const char* const* patterns, int count,
                                               const char* label, int option);
// The completion that hands a chosen path to the game-file selection.
LauncherPickerDone launcher_game_file_done(LauncherContext* ctx, const char* title);
void launcher_pick_game_native(LauncherContext* ctx, const char* title, const char* const* patterns, int count,
                               const char* label, int option);

// Parts of the game files page.
void launcher_page_cover_gallery(LauncherContext* ctx, float height, float width);
void launcher_page_disc_selection(LauncherContext* ctx, const LauncherStyle* style, float width);
