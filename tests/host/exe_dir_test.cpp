/*
 * Checks the executable's folder and name, the paths built from them, and the step that makes a
 * folder the working directory. The first two tests compare returned strings and try buffers that
 * are too small. The last one changes the working directory of the whole process, so it remembers
 * where it began and goes back.
 */
#include "host/exe_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? buf : "";
}

// Counts entries other than "." and ".."; -1 for a folder that cannot be opened keeps that apart
// from an empty one, 0.
int entries_in(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    while (dirent* e = readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(d);
    return n;
}

}  // namespace

TEST(ExeDir, DirectoryNamesAndRelativePaths) {
    char dir[1024], rel[1024], base[256], module[1024];
    host_exe_dir(dir, sizeof(dir));
    ASSERT_TRUE(host_module_path(module, sizeof(module)));
    std::string m = module;
    EXPECT_EQ(m.substr(0, std::string(dir).size()), dir);
    // The closing slash lets a name be appended directly, as the checks below do.
    EXPECT_EQ(dir[std::string(dir).size() - 1], '/');
    ASSERT_TRUE(host_exe_base_name(base, sizeof(base)));
    EXPECT_EQ(std::string(dir) + base, m);
    ASSERT_TRUE(host_exe_relative_path("rom.cfg", rel, sizeof(rel)));
    EXPECT_EQ(std::string(rel), std::string(dir) + "rom.cfg");
    // "rom.cfg" alone needs 8 bytes with its terminator, so 4 cannot hold any folder plus the
    // name.
    EXPECT_FALSE(host_exe_relative_path("rom.cfg", rel, 4));
    EXPECT_FALSE(host_exe_base_name(base, 2));
}

TEST(ExeDir, FullPathFoldsDotsAndRefusesWhatDoesNotFit) {
    char out[1024];
    ASSERT_TRUE(host_full_path("a/./b/../c.sfc", out, sizeof(out)));
    // "." vanishes and ".." cancels "b", leaving a/c.sfc under the working directory.
    EXPECT_EQ(std::string(out), cwd() + "/a/c.sfc");
    EXPECT_FALSE(host_full_path("", out, sizeof(out)));
    EXPECT_FALSE(host_full_path("abc", out, 3));
}

TEST(ExeDir, AnchoringInWritableAndUnwritableFolders) {
    std::string before = cwd();
    {
        TempDir tmp;
        std::string dir = tmp.path + "/";
        testing::internal::CaptureStderr();
        EXPECT_TRUE(host_anchor_to_dir(dir.c_str()));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(cwd(), tmp.path);
        EXPECT_EQ(err, "[Launcher] Config/saves anchored to '" + dir + "'.\n");
        EXPECT_EQ(entries_in(tmp.path), 0) << "the probe file must not remain";
        // Without this return the refusal below would not start from the folder it is compared
        // with.
        ASSERT_EQ(chdir(before.c_str()), 0);
    }
    // Root writes through permission bits, so a folder no one can create
    // files in is used instead: the top of /proc.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host_anchor_to_dir("/proc/"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cwd(), before);
    EXPECT_EQ(err,
              "[Launcher] Executable directory '/proc/' is not writable; config and saves stay in the current "
              "directory.\n");
    // An unknown executable directory declines silently.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host_anchor_to_dir("./"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
