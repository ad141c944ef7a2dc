// Stand-in cover textures for tests without a graphics context: a cover
// file's text is "W H" (or anything else for one that does not decode);
// every load and release is counted. One at a time, for one test's scope.
// Also the folders of cover files those tests read.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>

#include "launcher/panels/pages/launcher_game_page.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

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

// A disc's artwork folder under root holding files of the given texts.
inline void put_covers(const TempDir& root, const char* key,
                       std::initializer_list<std::pair<const char*, const char*>> files) {
    ASSERT_EQ(mkdir(root.file(key).c_str(), 0755), 0) << key;
    for (const auto& [name, text] : files) put_text(root.file(key) + "/" + name, text);
}

// The disc check's serial, as the host's probe leaves it.
inline void choose_serial(LauncherContext* ctx, const char* serial) {
    std::memset(ctx->disc_check.serial, 0, sizeof ctx->disc_check.serial);
    std::memcpy(ctx->disc_check.serial, serial, std::strlen(serial));
}
