// The covers of the chosen disc as textures: loaded once per disc serial,
// within a pixel budget, and given back when the serial changes.
#include <cstring>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_game_page.h"
#include "launcher/panels/pickers/launcher_pickers.h"

// Keeps the textures of the current disc's covers in one global cache keyed by serial. An update
// with an unchanged serial returns at once; otherwise it resets the cache, lists the images and
// loads them in list order. Loading and releasing go through two replaceable function pointers,
// and the textures kept are released by the reset.
LauncherCoverCache g_launcher_cover_cache;
LauncherTexture (*g_launcher_cover_load)(const char* path) = launcher_texture_load;
void (*g_launcher_cover_release)(LauncherTexture* texture) = launcher_texture_release;

void launcher_cover_cache_reset() {
    LauncherCoverCache& cache = g_launcher_cover_cache;
    for (LauncherTexture& t : cache.textures) g_launcher_cover_release(&t);
    cache.textures.clear();
    cache.paths.clear();
    cache.key.clear();
    cache.index = 0;
    cache.enlarged = false;
}

namespace {

std::string artwork_root(const LauncherContext* ctx) {
    if (ctx->artwork_root && ctx->artwork_root[0]) return ctx->artwork_root;
    std::string root = launcher_path_from_base("artwork");
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

}  // namespace

void launcher_cover_cache_update(const LauncherContext* ctx) {
    if (!ctx) return;
    // The serial is a fixed field; it need not be terminated.
    const std::string key(ctx->disc_check.serial, strnlen(ctx->disc_check.serial, sizeof ctx->disc_check.serial));
    LauncherCoverCache& cache = g_launcher_cover_cache;
    if (key == cache.key) return;
    launcher_cover_cache_reset();
    // Stored before loading, so a disc without usable covers is not listed again on each call.
    cache.key = key;
    cache.paths = launcher_list_images(artwork_root(ctx).c_str(), key.c_str());
    uint64_t pixels = 0;
    for (const std::string& path : cache.paths) {
        LauncherTexture t = g_launcher_cover_load(path.c_str());
        if (!t.texture) continue;
        // An image that has no size or would pass the budget is released and skipped without
        // ending the loop: a smaller one after it may still fit.
        if (t.width <= 0 || t.height <= 0 || pixels + (uint64_t)t.width * (uint64_t)t.height > kLauncherCoverPixelsMax) {
            g_launcher_cover_release(&t);
            continue;
        }
        pixels += (uint64_t)t.width * (uint64_t)t.height;
        cache.textures.push_back(t);
    }
}
