// A zero-filled launcher context as the driver starts from, and small files
// in a temporary folder for the media operations.
#pragma once
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/panels/launcher_context.h"

inline std::unique_ptr<LauncherContext> blank_context() {
    auto ctx = std::make_unique<LauncherContext>();
    memset(ctx.get(), 0, sizeof *ctx);
    return ctx;
}

inline void put_file(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
