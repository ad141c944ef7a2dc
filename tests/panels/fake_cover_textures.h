// Stand-in cover textures for tests without a graphics context: a cover
// file's text is "W H" (or anything else for one that does not decode);
// every load and release is counted. One at a time, for one test's scope.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "launcher/panels/launcher_game_page.h"
#include "tests/panels/panels_fixture.h"

struct FakeTextures {
    static inline std::map<uint32_t, bool> live;
    static inline int loads = 0;
    static inline uint32_t next = 100;
    static LauncherTexture load(const char* path) {
        loads++;
        int w = 0, h = 0;
        if (std::sscanf(file_text(path).c_str(), "%d %d", &w, &h) != 2) return {0, 0, 0};
        live[next] = true;
        return {next++, w, h};
    }
    static void release(LauncherTexture* t) {
        ASSERT_TRUE(live.count(t->texture)) << "released twice or never loaded: " << t->texture;
        live.erase(t->texture);
        t->texture = 0;
    }
    FakeTextures() {
        live.clear();
        loads = 0;
        g_launcher_cover_load = load;
        g_launcher_cover_release = release;
        launcher_cover_cache_reset();
    }
    ~FakeTextures() {
        launcher_cover_cache_reset();
        g_launcher_cover_load = launcher_texture_load;
        g_launcher_cover_release = launcher_texture_release;
    }
};

// The disc check's serial, as the host's probe leaves it.
inline void choose_serial(LauncherContext* ctx, const char* serial) {
    std::memset(ctx->disc_check.serial, 0, sizeof ctx->disc_check.serial);
    std::memcpy(ctx->disc_check.serial, serial, std::strlen(serial));
}
