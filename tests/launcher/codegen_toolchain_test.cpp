// Finding the toolchain pack and the tools: the cache folders and their
// order, the places a pack may be, the environment it gets, and discovery
// without a pack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "launcher/codegen.h"
#include "tests/launcher/codegen_fixture.h"

using CodegenToolchain = CodegenEnvTest;

TEST_F(CodegenToolchain, CacheFoldersFollowTheVariablesThatAreSetAndNotEmpty) {
    struct Case {
        const char* cache;
        const char* data_home;
        const char* xdg;
        const char* home;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/c", "/d", "/x", "/h",
         {"/c", "/d/toolchains/cmake-clang-v1", "/x/quillet/toolchains/cmake-clang-v1",
          "/h/.local/share/quillet/toolchains/cmake-clang-v1"}},
        {"", "/d/", nullptr, "", {"/d/toolchains/cmake-clang-v1"}},
        {"", "", "", "/h", {"/h/.local/share/quillet/toolchains/cmake-clang-v1"}},
        {nullptr, nullptr, nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        const std::pair<const char*, const char*> vars[] = {{"QUILLET_TOOLCHAIN_CACHE", c.cache},
                                                            {"QUILLET_DATA_HOME", c.data_home},
                                                            {"XDG_DATA_HOME", c.xdg},
                                                            {"HOME", c.home}};
        for (auto [name, value] : vars) value ? setenv(name, value, 1) : unsetenv(name);
        char cells[kCodegenMaxCacheCandidates][kCodegenCacheCapacity];
        int n = codegen_toolchain_cache_dir(cells, kCodegenMaxCacheCandidates);
        std::vector<std::string> got(cells, cells + n);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(codegen_toolchain_cache_dir(cells, 1), c.expected.empty() ? 0 : 1);
    }
}

TEST_F(CodegenToolchain, EnsureCacheDirCreatesTheFirstCandidate) {
    setenv("QUILLET_TOOLCHAIN_CACHE", "", 1);
    setenv("QUILLET_DATA_HOME", temp.path.c_str(), 1);
    char out[kCodegenCacheCapacity];
    ASSERT_EQ(codegen_ensure_cache_dir(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), temp.path + "/toolchains/cmake-clang-v1");
    EXPECT_TRUE(os_is_directory(out));
    unsetenv("QUILLET_DATA_HOME");
    EXPECT_EQ(codegen_ensure_cache_dir(out, sizeof out), 0);
}

TEST_F(CodegenToolchain, PackIsTheFolderOrItsLatestOrOfflineFolderOnly) {
    struct Case {
        const char* pack_at;  // relative to the searched folder
        const char* found;    // null: not found
    };
    const Case cases[] = {{"", ""}, {"latest", "latest"}, {"offline", "offline"}, {"other", nullptr},
                          {".hidden", nullptr}, {"latest/deeper", nullptr}};
    for (const Case& c : cases) {
        TempDir dir;
        std::string pack = *c.pack_at ? dir.path + "/" + c.pack_at : dir.path;
        make_pack(pack);
        char out[kCodegenPackCapacity] = "";
        int found = codegen_find_pack_in(dir.path.c_str(), out, sizeof out);
        if (!c.found) {
            EXPECT_EQ(found, 0) << c.pack_at;
            continue;
        }
        EXPECT_EQ(found, 1) << c.pack_at;
        EXPECT_EQ(std::string(out), *c.found ? dir.path + "/" + c.found : dir.path);
    }
    EXPECT_EQ(codegen_find_pack_in(temp.file("missing").c_str(), nullptr, 0), 0);
}

TEST_F(CodegenToolchain, ExplicitPackComesBeforeTheCache) {
    std::string mine = make_pack(temp.file("mine"));
    make_pack(temp.file("cache/latest"));
    setenv("QUILLET_TOOLCHAIN_CACHE", temp.file("cache").c_str(), 1);
    char out[kCodegenPackCapacity];
    ASSERT_EQ(codegen_toolchain_dir(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), temp.file("cache/latest"));
    setenv("QUILLET_TOOLCHAIN_DIR", mine.c_str(), 1);
    ASSERT_EQ(codegen_toolchain_dir(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), mine);
    setenv("QUILLET_TOOLCHAIN_DIR", temp.file("nothing-here").c_str(), 1);
    ASSERT_EQ(codegen_toolchain_dir(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), temp.file("cache/latest"));
}

TEST_F(CodegenToolchain, PathPrependComparesWholeEntries) {
    struct Case {
        const char* path;  // null: unset
        const char* dir;
        const char* after;
    };
    const Case cases[] = {
        {"/opt/x:/bin", "/opt/x", "/opt/x:/bin"},
        {"/bin:/opt/x", "/opt/x", "/bin:/opt/x"},
        {"/opt/x2:/bin", "/opt/x", "/opt/x:/opt/x2:/bin"},
        {"/a/opt/x/b", "/opt/x", "/opt/x:/a/opt/x/b"},
        {"", "/opt/x", "/opt/x"},
        {nullptr, "/opt/x", "/opt/x"},
        {"/bin", "", "/bin"},
    };
    for (const Case& c : cases) {
        c.path ? setenv("PATH", c.path, 1) : unsetenv("PATH");
        codegen_path_prepend(c.dir);
        const char* now = std::getenv("PATH");
        EXPECT_STREQ(now ? now : "", c.after) << (c.path ? c.path : "(unset)") << " + " << c.dir;
    }
}

TEST_F(CodegenToolchain, PackGoesOnTheEnvironmentOnce) {
    std::string pack = make_pack(temp.file("pack"), true, true);
    write_text(pack + "/bin/clang++", "", true);
    write_text(pack + "/deps/include/zlib.h", "");
    os_make_directories((pack + "/deps/lib/cmake/SDL3").c_str());
    // A planted environment script is never run.
    write_text(pack + "/env.sh", "#!/bin/sh\ntouch " + temp.file("ran") + "\n", true);
    setenv("QUILLET_TOOLCHAIN_DIR", pack.c_str(), 1);
    codegen_apply_toolchain_env();
    codegen_apply_toolchain_env();
    EXPECT_EQ(std::string(std::getenv("PATH")),
              pack + "/python:" + pack + "/python/bin:" + pack + "/bin:/usr/local/bin:/usr/bin:/bin");
    EXPECT_EQ(std::string(std::getenv("CC")), pack + "/bin/clang");
    EXPECT_EQ(std::string(std::getenv("CXX")), pack + "/bin/clang++");
    EXPECT_EQ(std::string(std::getenv("SDL3_DIR")), pack + "/deps/lib/cmake/SDL3");
    EXPECT_EQ(std::string(std::getenv("ZLIB_ROOT")), pack + "/deps");
    EXPECT_STREQ(std::getenv("PYTHONNOUSERSITE"), "1");
    EXPECT_FALSE(os_file_exists(temp.file("ran").c_str()));

    char message[256] = "";
    ASSERT_EQ(codegen_discover_tools(message, sizeof message), 1) << message;
    EXPECT_EQ(std::string(g_codegen_cmake_path), pack + "/bin/cmake");
    EXPECT_EQ(std::string(g_codegen_python_path), pack + "/python/bin/python3");
}

TEST_F(CodegenToolchain, DiscoveryWithoutAPackFallsBackToVariablesThenPath) {
    std::string pack = make_pack(temp.file("pack"), false, false);
    setenv("QUILLET_TOOLCHAIN_DIR", pack.c_str(), 1);
    write_text(temp.file("tools/my-python"), "", true);
    setenv("PYTHON", temp.file("tools/my-python").c_str(), 1);
    char message[256] = "";
    ASSERT_EQ(codegen_discover_tools(message, sizeof message), 1) << message;
    EXPECT_EQ(std::string(g_codegen_python_path), temp.file("tools/my-python"));

    unsetenv("QUILLET_TOOLCHAIN_DIR");
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("PYTHON", temp.file("tools/none").c_str(), 1);
    setenv("CMAKE", temp.file("tools/none").c_str(), 1);
    ASSERT_EQ(codegen_discover_tools(message, sizeof message), 1) << message;
    EXPECT_STREQ(g_codegen_cmake_path, "/usr/bin/cmake");
    EXPECT_STREQ(g_codegen_python_path, "/usr/bin/python3");

    struct Case {
        const char* path;
        const char* message;
    };
    write_text(temp.file("only-cmake/cmake"), "", true);
    write_text(temp.file("cmake-python/cmake"), "", true);
    write_text(temp.file("cmake-python/python3"), "", true);
    const Case cases[] = {
        {temp.path.c_str(), "cmake was not found (no toolchain pack, none on PATH)."},
        {"", "cmake was not found (no toolchain pack, none on PATH)."},
    };
    for (const Case& c : cases) {
        setenv("PATH", c.path, 1);
        EXPECT_EQ(codegen_discover_tools(message, sizeof message), 0);
        EXPECT_STREQ(message, c.message);
    }
    setenv("PATH", temp.file("only-cmake").c_str(), 1);
    EXPECT_EQ(codegen_discover_tools(message, sizeof message), 0);
    EXPECT_STREQ(message, "python3 was not found (no toolchain pack, none on PATH).");
    setenv("PATH", temp.file("cmake-python").c_str(), 1);
    EXPECT_EQ(codegen_discover_tools(message, sizeof message), 0);
    EXPECT_STREQ(message, "No C compiler found (toolchain pack incomplete?).");
    EXPECT_EQ(codegen_tools_available(), 0);
}
