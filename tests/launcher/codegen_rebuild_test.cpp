// The rebuild after exit: scheduling it, the helper script run by a
// process that ends (real CMake and Ninja on a tiny project, and a fake
// pack's CMake that records its arguments), and the plain relaunch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/codegen.h"
#include "launcher/launcher.h"
#include "tests/launcher/codegen_fixture.h"

namespace {

// Drives the rebuild and the relaunch as real child processes against a tiny C project laid out in
// a temporary folder. The fixture builds that project and its environment; schedule_and_exit then
// schedules a rebuild, records the returned script as the relaunch path and leaves a child process
// through codegen_relaunch_at_exit. The helper goes on after that child has ended, so those tests
// poll for the files it leaves, while the file date test starts the helper itself and waits for
// its exit code. Names with spaces, quotes and shell syntax show whether a value is split or
// evaluated on the way.
const char kTinyCMake[] = "cmake_minimum_required(VERSION 3.16)\nproject(tiny C)\nadd_executable(tiny main.c)\n";
// Writes the arguments it was started with beside it in the project.
const char kTinyMain[] = R"C(#include <stdio.h>
int main(int argc, char** argv) {
    FILE* f = fopen("relaunched.tmp", "w");
    for (int i = 1; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
    fclose(f);
    return rename("relaunched.tmp", "relaunched.txt");
}
)C";

// Looks ten times a second, so 30 seconds means 300 looks. The programs waited for here write
// under a temporary name and rename the file when it is complete, so a file that exists can be
// read at once.
bool wait_for_file(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (os_is_regular_file(path.c_str())) return true;
        usleep(100000);
    }
    return false;
}

// The profile and config are members because codegen_install is given their addresses, which have
// to stay valid for the whole test.
class CodegenRebuild : public CodegenEnvTest {
protected:
    std::string project;
    CodegenConfig config{};
    LauncherProfile profile{};

    void SetUp() override {
        // Has to come first: the project path below is made from the base fixture's temporary
        // folder.
        CodegenEnvTest::SetUp();
        project = temp.file("project");
        write_text(project + "/tessera/tessera_cli", "");
        write_text(project + "/recomp/bank00.cfg", "");
        write_text(project + "/src/gen/dispatch_v2", "");
        write_text(project + "/CMakeLists.txt", kTinyCMake);
        write_text(project + "/main.c", kTinyMain);
        // A copy of the real script, put where scheduling is expected to find it, so these tests
        // run the script itself and one of them can delete it.
        write_text(project + "/scripts/deferred_rebuild.sh", read_text(TESSERA_REBUILD_SCRIPT));
        setenv("TESSERA_PROJECT_ROOT", project.c_str(), 1);
        setenv("PYTHON", "/usr/bin/python3", 1);
        setenv("PATH", "/usr/bin:/bin", 1);
        // If a shell evaluated this name, the command substitution would leave a file called
        // pwned, which the build test looks for. The percent sign would matter if the name were
        // ever used as a printf format.
        config.display_name = "Tiny; $(touch pwned) 100%";
        config.target = "tiny";
        config.exe_stem = "tiny";
        // The recorded path outlives a single test within the process, so it is cleared before and
        // after each one.
        launcher_set_relaunch_path("");
    }
    void TearDown() override {
        launcher_set_relaunch_path("");
        CodegenEnvTest::TearDown();
    }

    // Schedules the rebuild and ends a child process through the relaunch,
    // as the host does for action 3.
    void schedule_and_exit(const std::string& rom) {
        // Fills in profile.schedule_rebuild, which is called through the profile below.
        codegen_install(&profile, &config);
        ASSERT_NE(profile.schedule_rebuild, nullptr);
        char result[1024] = "", message[1024] = "";
        ASSERT_EQ(profile.schedule_rebuild(rom.c_str(), result, sizeof result, message, sizeof message, nullptr,
                                           nullptr),
                  1)
            << message;
        // Scheduling hands back the helper script, not the program. Recording that path below is
        // what makes the relaunch start the rebuild.
        EXPECT_EQ(std::string(result), project + "/scripts/deferred_rebuild.sh");
        EXPECT_EQ(g_codegen_rebuild_pending, 1);
        ASSERT_EQ(launcher_set_relaunch_path(result), 1);
        const std::string dir = temp.path;
        // The block runs in a child process, so neither its folder change nor its exit touches the
        // test itself. Code 9 tells a failed chdir from the relaunch's own result, where 0 means
        // that something was started.
        EXPECT_EXIT(
            {
                if (chdir(dir.c_str()) != 0) std::_Exit(9);
                std::_Exit(codegen_relaunch_at_exit(rom.c_str()));
            },
            testing::ExitedWithCode(0), "starting deferred rebuild helper");
    }
};

TEST_F(CodegenRebuild, BuildsWithCMakeAndNinjaThenStartsTheNewProgramOnTheRom) {
    const std::string rom = temp.file("my rom; \"x\".sfc");
    schedule_and_exit(rom);
    // A relative rom.cfg lands in the folder the child changed to. It can be read without polling,
    // because the child has already ended here.
    EXPECT_EQ(read_text(temp.file("rom.cfg")), rom + "\n");
    // The limit covers configuring, compiling, linking and starting the program. On failure the
    // helper's log is printed, as the helper has no other tie to this test.
    ASSERT_TRUE(wait_for_file(project + "/relaunched.txt", 300)) << read_text(project + "/build/tessera_rebuild.log");
    // The tiny program writes one argument to a line, so a ROM path split at its space would show
    // up as an extra line.
    EXPECT_EQ(read_text(project + "/relaunched.txt"), "--rom\n" + rom + "\n");
    EXPECT_TRUE(os_is_regular_file((project + "/build/CMakeCache.txt").c_str()));
    EXPECT_NE(read_text(project + "/build/tessera_rebuild.log").find("Linking C executable tiny"), std::string::npos);
    EXPECT_FALSE(os_file_exists((project + "/pwned").c_str()));
    EXPECT_FALSE(os_file_exists(temp.file("pwned").c_str()));
}

TEST_F(CodegenRebuild, HelperRunsThePacksCMakeWithEveryValueAsOneArgument) {
    std::string pack = make_pack(temp.file("pack"));
    setenv("QUILLET_TOOLCHAIN_DIR", pack.c_str(), 1);
    // The space in the folder name would break the argument lists below if the helper left a value
    // unquoted.
    setenv("TESSERA_BUILD_DIR", temp.file("out dir").c_str(), 1);
    // Files dated tomorrow are dated now before configuring, except in
    // folders named build.
    const time_t tomorrow = time(nullptr) + 86400;
    for (const char* name : {"/src/late.c", "/build/late.c"}) {
        write_text(project + name, "");
        const struct timespec times[2] = {{tomorrow, 0}, {tomorrow, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (project + name).c_str(), times, 0), 0);
    }
    // With an empty ROM path nothing is recorded, so no rom.cfg may appear.
    schedule_and_exit("");
    EXPECT_FALSE(os_file_exists(temp.file("rom.cfg").c_str()));
    const std::string build = temp.file("out dir");
    // Two CMake calls in one record, the configure and then the build, with one argument to a
    // line. The build folder takes a single line each time in spite of its space.
    const std::string expected = "-S\n" + project + "\n-B\n" + build + "\n-G\nNinja\n-DCMAKE_BUILD_TYPE=Release\n" +
                                 "--build\n" + build + "\n--parallel\n--target\ntiny\n";
    // The record already exists after the configure call, so waiting for the file alone could stop
    // too early. The loop waits up to 60 seconds for the whole text.
    for (int i = 0; i < 600 && read_text(pack + "/cmake.args") != expected; ++i) usleep(100000);
    EXPECT_EQ(read_text(pack + "/cmake.args"), expected);
    struct stat st;
    ASSERT_EQ(stat((project + "/src/late.c").c_str(), &st), 0);
    // A file dated now is about 24 hours before tomorrow, so a margin of one hour leaves the test
    // ample time to run.
    EXPECT_LT(st.st_mtime, tomorrow - 3600);
    ASSERT_EQ(stat((project + "/build/late.c").c_str(), &st), 0);
    // The build goes to another folder here, so this file kept its date because of the name of its
    // folder, not because CMake builds there.
    EXPECT_EQ(st.st_mtime, tomorrow);
}

// Runs the rebuild helper as the relaunch does, with a CMake that fails (the
// helper then stops before it would start anything) and standard input at
// its end, as when the program is gone; its exit code.
static int run_rebuild_helper(const std::string& project, const std::string& cmake) {
    int null = open("/dev/null", O_RDONLY);
    // After the script come the CMake to run, the build folder, the program to start, the project
    // root, the target and the display name, in the order the script reads them.
    int pid = os_spawn_in({"/bin/sh", project + "/scripts/deferred_rebuild.sh", cmake, project + "/build",
                           project + "/tiny", project, "tiny", "Tiny"},
                          project.c_str(), null);
    close(null);
    int status = 0;
    // The checks run left to right, so waitpid is not given a negative pid, which would make it
    // wait for other children. The result -1 stands for a failed start or an end by signal and
    // cannot be confused with an exit code, which is 0 to 255.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Files dated in the future (a zip from another time zone) would keep the
// build dirty for ever: before the first configure the helper dates them
// now, everywhere below the project root but in folders named build. Once
// the build folder is configured, a rebuild leaves every date alone.
TEST_F(CodegenRebuild, AFirstConfigureDatesFilesFromTheFutureNow) {
    const std::string cmake = temp.file("cmake");
    // It keeps its first argument: -S for a configure, --build for a build.
    write_text(cmake, "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"" + temp.file("cmake.runs") + "\"\nexit 1\n", true);
    const time_t tomorrow = time(nullptr) + 86400, yesterday = time(nullptr) - 86400;
    struct Case {
        const char* path;
        time_t dated;
        bool dated_now;
    };
    // The name with a line break would be missed by a helper that read its list of files line by
    // line. The file dated yesterday shows that only dates in the future are changed.
    const Case cases[] = {
        {"late.txt", tomorrow, true},
        {"src/late.c", tomorrow, true},
        {"src/a name with spaces\nand a line break.c", tomorrow, true},
        {"src/build", tomorrow, true},  // a file, not a folder, named build
        {"build/late.c", tomorrow, false},
        {"tools/build/deep/late.c", tomorrow, false},
        {"src/old.c", yesterday, false},
    };
    // Sets both the access and the modification time. It is used again before the second run,
    // because the first one has changed some of the dates.
    auto date = [&](const Case& c) {
        const struct timespec times[2] = {{c.dated, 0}, {c.dated, 0}};
        return utimensat(AT_FDCWD, (project + "/" + c.path).c_str(), times, 0) == 0;
    };
    for (const Case& c : cases) {
        write_text(project + "/" + c.path, "");
        ASSERT_TRUE(date(c)) << c.path;
    }
    // The two clock readings enclose the run, so a file dated now must fall between them, both
    // ends included.
    const time_t before = time(nullptr);
    EXPECT_EQ(run_rebuild_helper(project, cmake), 1);
    const time_t after = time(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        struct stat st;
        ASSERT_EQ(stat((project + "/" + c.path).c_str(), &st), 0);
        if (c.dated_now) {
            EXPECT_GE(st.st_mtime, before);
            EXPECT_LE(st.st_mtime, after);
        } else {
            EXPECT_EQ(st.st_mtime, c.dated);
        }
    }
    // A failed configure ends the helper: there is no line for a build.
    EXPECT_EQ(read_text(temp.file("cmake.runs")), "-S\n");

    // An empty cache file is enough for the folder to count as configured.
    write_text(project + "/build/CMakeCache.txt", "");
    for (const Case& c : cases) ASSERT_TRUE(date(c)) << c.path;
    EXPECT_EQ(run_rebuild_helper(project, cmake), 1);
    // The fake CMake appends, so the first line is still from the first run. The second run added
    // a build and no configure.
    EXPECT_EQ(read_text(temp.file("cmake.runs")), "-S\n--build\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        struct stat st;
        ASSERT_EQ(stat((project + "/" + c.path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, c.dated);
    }
}

TEST_F(CodegenRebuild, ScheduleNeedsAProjectAndCMakeAndNeverDownloads) {
    char message[512] = "";
    // This test has not called codegen_install yet, so there is no project to rebuild. The null
    // result buffer of size 0 is accepted as well.
    g_codegen_tools_usable = 0;
    EXPECT_EQ(codegen_schedule_rebuild("", nullptr, 0, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_STREQ(message, "Project tree is not available.");

    codegen_install(&profile, &config);
    // PATH names a folder that does not exist and the cache folder holds no pack, so no CMake can
    // be found. The call has to report that and fail instead of fetching a pack.
    setenv("PATH", temp.file("nothing").c_str(), 1);
    setenv("QUILLET_TOOLCHAIN_CACHE", temp.file("cache").c_str(), 1);
    EXPECT_EQ(codegen_schedule_rebuild("", nullptr, 0, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_NE(std::string(message).find("No portable toolchain found."), std::string::npos) << message;
    EXPECT_EQ(g_codegen_rebuild_pending, 0);

    setenv("PATH", "/usr/bin:/bin", 1);
    // CMake can be found again at this point, so the missing script is the one reason left to
    // refuse. The message gives its full path.
    std::remove((project + "/scripts/deferred_rebuild.sh").c_str());
    EXPECT_EQ(codegen_schedule_rebuild("", nullptr, 0, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(message), "Rebuild helper not found: " + project + "/scripts/deferred_rebuild.sh");
    // A refused schedule leaves the flag at 0; schedule_and_exit sees it become 1 after a
    // successful one.
    EXPECT_EQ(g_codegen_rebuild_pending, 0);
}

TEST_F(CodegenRebuild, PlainRelaunchStartsTheRecordedProgramInTheProjectRoot) {
    codegen_install(&profile, &config);
    const std::string program = temp.file("bin dir/program");
    // Records the working folder and then the arguments, one to a line. The move at the end keeps
    // the waiting test from reading a half-written file.
    write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > started.tmp && mv started.tmp started.txt\n",
               true);
    ASSERT_EQ(launcher_set_relaunch_path(program.c_str()), 1);
    const std::string dir = temp.path;
    // The child starts in the temporary folder, so started.txt can turn up in the project only if
    // the relaunch changes folder first.
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0) std::_Exit(9);
            std::_Exit(codegen_relaunch_at_exit(""));
        },
        testing::ExitedWithCode(0), "relaunching");
    ASSERT_TRUE(wait_for_file(project + "/started.txt", 30));
    // With no ROM to open, the single argument is --launcher.
    EXPECT_EQ(read_text(project + "/started.txt"), project + "\n--launcher\n");
}

TEST_F(CodegenRebuild, RelaunchRefusesAMissingOrOverLongPath) {
    struct Case {
        std::string path;
        int recorded;
    };
    // The path of 601 characters is recorded but still refused at exit, while the one of 5001 is
    // not recorded at all. Both end with the same message as an empty path.
    const Case cases[] = {{"", 1}, {"/" + std::string(600, 'p'), 1}, {"/" + std::string(5000, 'p'), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_set_relaunch_path(c.path.c_str()), c.recorded);
        testing::internal::CaptureStderr();
        EXPECT_EQ(codegen_relaunch_at_exit(""), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("relaunch requested but no path"), std::string::npos);
    }
    // This path is short enough to use but names no file, so the relaunch gets as far as the start
    // and reports that instead. It returns 1 in both situations.
    ASSERT_EQ(launcher_set_relaunch_path(temp.file("no such program").c_str()), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(codegen_relaunch_at_exit(""), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not start"), std::string::npos);
}

}  // namespace
