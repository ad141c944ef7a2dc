// Finding the toolchain pack and the tools: the cache folders and their
// order, the places a pack may be, the environment it gets, and discovery
// without a pack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "launcher/codegen.h"
#include "tests/launcher/codegen_fixture.h"

using CodegenToolchain = CodegenEnvTest;

// Checks how the launcher settles on a toolchain pack and on the tools it will run. The search
// goes from environment variables and two global folder paths to a list of places, then to a pack
// within one place, and last to the single tools, with PATH as the fallback. The tests build packs
// in temporary folders and compare the exact paths that come back. Environment, globals and
// current folder belong to the whole process, so the tests set what they depend on.
TEST_F(CodegenToolchain, CacheFoldersFollowTheVariablesThatAreSetAndNotEmpty) {
    struct Case {
        const char* cache;
        const char* data_home;
        const char* xdg;
        const char* home;
        std::vector<std::string> expected;
    };
    // The first variable is used as it stands; the other three get a fixed subfolder added. "/d/"
    // must not lead to a double slash. An empty variable is skipped just like an unset one.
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
        // A null in the table means unset and an empty string means set but empty, so the two are
        // tried separately.
        for (auto [name, value] : vars) value ? setenv(name, value, 1) : unsetenv(name);
        char cells[kCodegenMaxCacheCandidates][kCodegenCacheCapacity];
        int n = codegen_toolchain_cache_dir(cells, kCodegenMaxCacheCandidates);
        std::vector<std::string> got(cells, cells + n);
        EXPECT_EQ(got, c.expected);
        // With room for one cell the count stops at 1, although up to four folders are known.
        EXPECT_EQ(codegen_toolchain_cache_dir(cells, 1), c.expected.empty() ? 0 : 1);
    }
}

TEST_F(CodegenToolchain, EnsureCacheDirCreatesTheFirstCandidate) {
    // The empty variable has to be passed over, which makes the data folder the first candidate.
    setenv("QUILLET_TOOLCHAIN_CACHE", "", 1);
    setenv("QUILLET_DATA_HOME", temp.path.c_str(), 1);
    char out[kCodegenCacheCapacity];
    ASSERT_EQ(codegen_ensure_cache_dir(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), temp.path + "/toolchains/cmake-clang-v1");
    EXPECT_TRUE(os_is_directory(out));
    unsetenv("QUILLET_DATA_HOME");
    // With that variable gone too, no folder is left to create and the call returns 0.
    EXPECT_EQ(codegen_ensure_cache_dir(out, sizeof out), 0);
}

TEST_F(CodegenToolchain, PackIsTheFolderThenLatestThenOfflineThenAnyOtherVisibleFolder) {
    struct Case {
        std::vector<const char*> packs_at;  // relative to the searched folder
        const char* found;                  // null: not found
    };
    // A pack in the folder itself wins over the ones below it, and the search goes one level down
    // only. Among other names the first in order is taken, so "a" comes before "b". Only the
    // leftovers of latest and offline are ignored: a folder called mine.old is a pack like others.
    const Case cases[] = {
        {{""}, ""},
        {{"latest"}, "latest"},
        {{"offline"}, "offline"},
        {{"other"}, "other"},
        {{".hidden"}, nullptr},
        {{"latest/deeper"}, nullptr},
        {{"", "latest"}, ""},
        {{"offline", "latest"}, "latest"},
        {{"a", "offline"}, "offline"},
        {{"b", "a", ".a"}, "a"},
        // What an unpack cut short in older builds left beside its pack.
        {{"latest.staging", "latest.old"}, nullptr},
        {{"offline.staging", "offline.old"}, nullptr},
        {{"latest.old", "mine"}, "mine"},
        {{"mine.old"}, "mine.old"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no pack from an earlier one can be found.
        TempDir dir;
        // An empty name puts the pack in the searched folder itself, without a trailing slash.
        for (const char* at : c.packs_at) make_pack(*at ? dir.path + "/" + at : dir.path);
        // A plain file whose name sorts before the letters, so a search that took the first entry
        // without checking its kind would trip over it.
        write_text(dir.path + "/0-a-file", "not a folder");
        char out[kCodegenPackCapacity] = "";
        int found = codegen_find_pack_in(dir.path.c_str(), out, sizeof out);
        SCOPED_TRACE(c.packs_at.back());
        if (!c.found) {
            EXPECT_EQ(found, 0);
            continue;
        }
        EXPECT_EQ(found, 1);
        EXPECT_EQ(std::string(out), *c.found ? dir.path + "/" + c.found : dir.path);
    }
    EXPECT_EQ(codegen_find_pack_in(temp.file("missing").c_str(), nullptr, 0), 0);
}

// The places in order: QUILLET_TOOLCHAIN_DIR, "toolchain" beside the
// program, "toolchain" in the project root, then the cache folders.
TEST_F(CodegenToolchain, PackPlacesAreTriedInOrder) {
    struct Place {
        const char* name;
        std::string searched;  // the folder a pack in that place sits in
    };
    // The "/." at the end stays in the result: the pack is expected at exe/./toolchain/latest,
    // joined but not tidied.
    const std::string anchor = temp.file("exe") + "/.";
    const std::string root = temp.file("project");
    const Place places[] = {{"explicit", temp.file("mine")},
                            {"beside the program", anchor + "/toolchain"},
                            {"project root", temp.file("project/toolchain")},
                            {"cache", temp.file("cache")}};
    struct Case {
        std::vector<int> packs;  // places holding a pack (as "latest")
        int found;               // -1: none
    };
    // The packs are listed by their index in places, and the lowest index that holds one has to
    // win.
    const Case cases[] = {
        {{0, 1, 2, 3}, 0}, {{1, 2, 3}, 1}, {{2, 3}, 2}, {{3}, 3}, {{}, -1}, {{0, 3}, 0}, {{1, 3}, 1},
    };
    // The globals are written directly, so this test needs no installed profile or complete
    // project tree.
    std::snprintf(g_codegen_exe_anchor, sizeof g_codegen_exe_anchor, "%s", anchor.c_str());
    std::snprintf(g_codegen_project_root, sizeof g_codegen_project_root, "%s", root.c_str());
    setenv("QUILLET_TOOLCHAIN_DIR", places[0].searched.c_str(), 1);
    setenv("QUILLET_TOOLCHAIN_CACHE", places[3].searched.c_str(), 1);
    for (const Case& c : cases) {
        // All four places are emptied first. Otherwise the packs of the first case, which fills
        // every place, would decide the later ones.
        for (const Place& p : places) os_remove_tree(p.searched.c_str());
        for (int i : c.packs) make_pack(places[i].searched + "/latest");
        SCOPED_TRACE(c.found < 0 ? "none" : places[c.found].name);
        // The old text shows that a failed search empties the buffer.
        char out[kCodegenPackCapacity] = "stale";
        ASSERT_EQ(codegen_toolchain_dir(out, sizeof out), c.found < 0 ? 0 : 1);
        EXPECT_EQ(std::string(out), c.found < 0 ? "" : places[c.found].searched + "/latest");
    }
    // Unset places are skipped, not taken as the current folder.
    g_codegen_exe_anchor[0] = '\0';
    g_codegen_project_root[0] = '\0';
    char old_cwd[4096];
    ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
    // Joining an empty base with "toolchain" gives the bare relative name, which would find the
    // pack made here in the current folder. The search must go on to the cache instead.
    ASSERT_EQ(chdir(temp.path.c_str()), 0);
    make_pack(temp.file("toolchain"));
    make_pack(places[3].searched + "/latest");
    char out[kCodegenPackCapacity];
    EXPECT_EQ(codegen_toolchain_dir(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), places[3].searched + "/latest");
    // The current folder is shared by the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(chdir(old_cwd), 0);
}

TEST_F(CodegenToolchain, PathPrependComparesWholeEntries) {
    struct Case {
        const char* path;  // null: unset
        const char* dir;
        const char* after;
    };
    // A folder already on PATH keeps its position, even at the end. "/opt/x2" and "/a/opt/x/b"
    // merely contain the text and do not count. With PATH empty or unset no colon is added, since
    // an empty entry would mean the current folder.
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
    // The second call must change nothing: the PATH expected below has each pack folder once.
    codegen_apply_toolchain_env();
    // The pack's folders come before the earlier entries, so its tools win over those of the
    // system.
    EXPECT_EQ(std::string(std::getenv("PATH")),
              pack + "/python:" + pack + "/python/bin:" + pack + "/bin:/usr/local/bin:/usr/bin:/bin");
    EXPECT_EQ(std::string(std::getenv("CC")), pack + "/bin/clang");
    EXPECT_EQ(std::string(std::getenv("CXX")), pack + "/bin/clang++");
    EXPECT_EQ(std::string(std::getenv("SDL3_DIR")), pack + "/deps/lib/cmake/SDL3");
    EXPECT_EQ(std::string(std::getenv("ZLIB_ROOT")), pack + "/deps");
    // Keeps Python from loading packages out of the user's own site folder.
    EXPECT_STREQ(std::getenv("PYTHONNOUSERSITE"), "1");
    EXPECT_FALSE(os_file_exists(temp.file("ran").c_str()));

    char message[256] = "";
    // Discovery has to settle on the pack's own CMake and Python, although PATH goes on to the
    // system folders.
    ASSERT_EQ(codegen_discover_tools(message, sizeof message), 1) << message;
    EXPECT_EQ(std::string(g_codegen_cmake_path), pack + "/bin/cmake");
    EXPECT_EQ(std::string(g_codegen_python_path), pack + "/python/bin/python3");
}

TEST_F(CodegenToolchain, DiscoveryWithoutAPackFallsBackToVariablesThenPath) {
    // This pack provides no Python that discovery would use, so the PYTHON variable supplies it.
    std::string pack = make_pack(temp.file("pack"), false, false);
    setenv("QUILLET_TOOLCHAIN_DIR", pack.c_str(), 1);
    write_text(temp.file("tools/my-python"), "", true);
    setenv("PYTHON", temp.file("tools/my-python").c_str(), 1);
    char message[256] = "";
    ASSERT_EQ(codegen_discover_tools(message, sizeof message), 1) << message;
    EXPECT_EQ(std::string(g_codegen_python_path), temp.file("tools/my-python"));

    unsetenv("QUILLET_TOOLCHAIN_DIR");
    setenv("PATH", "/usr/bin:/bin", 1);
    // Both variables name files that do not exist. They are passed over and PATH decides, which
    // needs CMake and Python installed in /usr/bin.
    setenv("PYTHON", temp.file("tools/none").c_str(), 1);
    setenv("CMAKE", temp.file("tools/none").c_str(), 1);
    ASSERT_EQ(codegen_discover_tools(message, sizeof message), 1) << message;
    EXPECT_STREQ(g_codegen_cmake_path, "/usr/bin/cmake");
    EXPECT_STREQ(g_codegen_python_path, "/usr/bin/python3");

    struct Case {
        const char* path;
        const char* message;
    };
    // These folders each lack one more tool. Discovery asks for CMake, then Python, then a C
    // compiler, and its message names the first one missing, so each folder brings out a different
    // message.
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
    // CMake and Python without a compiler are not enough for the tools to count as available.
    EXPECT_EQ(codegen_tools_available(), 0);
}
