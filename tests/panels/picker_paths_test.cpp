// Where the in-launcher browser starts, and paths beside the executable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "runtime/common/os.h"
#include "tests/panels/picker_test_support.h"

namespace {

// Checks the string rules that place a path beside a base folder, then the search that decides
// where a file dialog starts. The path tests compare text alone, with the second one using the
// running executable's folder as base. The start folder search looks at the disk, the environment
// and the working folder, so the StartDir fixture builds a small real tree and guards pin the rest
// for each row.
TEST(PickerPaths, RelativePathsGoBesideTheBaseFolder) {
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    // Backslashes become slashes in base and path alike, and a separator goes in only where the
    // base lacks one: "/opt/game" plus "assets" gains a slash, "G:\Games\" plus "assets/shaders"
    // does not. An absolute path drops the base, and an empty base adds no slash, or "assets"
    // would turn into "/assets".
    const Case cases[] = {
        {"G:\\Games\\", "assets/shaders", "G:/Games/assets/shaders"},
        {"G:\\Games\\", "assets\\shaders\\crt.glslp", "G:/Games/assets/shaders/crt.glslp"},
        {"G:\\Games\\", "D:\\presets\\a.glsl", "D:/presets/a.glsl"},
        {"G:\\Games\\", "d:/presets", "d:/presets"},
        {"G:\\Games\\", "\\\\server\\share", "//server/share"},
        {"G:\\Games\\", "", "G:/Games/"},
        {"G:\\Games\\", nullptr, "G:/Games/"},
        {"/opt/game", "assets", "/opt/game/assets"},
        {"/opt/game/", "/etc/presets", "/etc/presets"},
        {"/opt/game", "", "/opt/game"},
        {"", "assets", "assets"},
        {"/opt/game", "1:/x", "/opt/game/1:/x"},  // a digit is no drive letter
        {"/opt/game", "C:", "/opt/game/C:"},      // nor a colon without a slash
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher_path_on_base(c.base, c.path), c.expected) << c.base << " + " << (c.path ? c.path : "(none)");
}

TEST(PickerPaths, TheBaseIsTheExecutablesFolder) {
    std::string dir = os_executable_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(launcher_path_from_base("assets/shaders"), dir + "/assets/shaders");
    // The empty path gives the folder with a trailing slash, where "/opt/game" in the table above
    // stays bare.
    EXPECT_EQ(launcher_path_from_base(""), dir + "/");
    EXPECT_EQ(launcher_path_from_base("/abs/path"), "/abs/path");
}

class StartDir : public testing::Test {
protected:
    TempDir dir;
    LauncherContext ctx = {};
    std::string file, folder, appimage_folder;
    void SetUp() override {
        file = dir.file("start.cue");
        write_text(file, "x");
        folder = dir.file("folder");
        appimage_folder = dir.file("apps");
        ASSERT_TRUE(os_make_directory(folder.c_str()));
        ASSERT_TRUE(os_make_directory(appimage_folder.c_str()));
        write_text(dir.file("game.sfc"), "x");
    }
    // An empty string clears the path left by the previous row, so the rows do not depend on each
    // other.
    void set_game(const std::string& path) { std::snprintf(ctx.game_path, sizeof ctx.game_path, "%s", path.c_str()); }
};

TEST_F(StartDir, FirstMatchWinsFromStartTextToTheCurrentFolder) {
    // The working folder is moved into the test's tree so that the last fallback has a known
    // answer.
    CwdGuard cwd(folder);
    const std::string missing = dir.file("missing/thing");
    const std::string appimage = appimage_folder + "/Game.AppImage";  // the file itself need not exist
    struct Case {
        const char* name;
        std::string start, game, appimage;
        const char* home;
        std::string expected;
    };
    // Going down the table, the earlier sources are emptied or made to point at something missing,
    // so the next one in line has to win. The rows keep the later sources filled where they can,
    // which shows the order and not just that each source works.
    const Case cases[] = {
        {"a start file", file, dir.file("game.sfc"), appimage, "/home/x", file},
        {"a start folder", folder, dir.file("game.sfc"), appimage, "/home/x", folder},
        {"the game file", missing, dir.file("game.sfc"), appimage, "/home/x", dir.file("game.sfc")},
        {"a game path that is a folder is passed over", "", folder, appimage, "/home/x", appimage_folder},
        {"the AppImage's folder", "", missing, appimage, "/home/x", appimage_folder},
        {"an AppImage in a missing folder", "", "", missing, "/home/x", "/home/x"},
        {"HOME is taken unchecked", "", "", "", "/no/such/home", "/no/such/home"},
        {"the current folder", "", "", "", nullptr, folder},
    };
    for (const Case& c : cases) {
        set_game(c.game);
        // An empty cell is passed as null, not as an empty value. Both guards live inside the loop
        // body, so they end before the next row sets its own.
        EnvGuard app("RECOMP_APPIMAGE_PATH", c.appimage.empty() ? nullptr : c.appimage.c_str());
        EnvGuard home("HOME", c.home);
        EXPECT_EQ(launcher_dialog_start_dir(&ctx, c.start.c_str()), c.expected) << c.name;
    }
    EnvGuard app("RECOMP_APPIMAGE_PATH", nullptr);
    EnvGuard home("HOME", nullptr);
    EXPECT_EQ(launcher_dialog_start_dir(nullptr, nullptr), folder) << "no context and no start text";
}

}  // namespace
