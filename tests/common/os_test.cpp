#include "runtime/common/os.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <climits>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/common/text.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_all(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(os_read_file(path.c_str(), 256u << 20, &bytes, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

TEST(Os, ClockIsMonotonicAndSleepWaits) {
    uint64_t a = os_monotonic_ns();
    uint64_t ms = os_monotonic_ms();
    os_sleep_ms(20);
    uint64_t b = os_monotonic_ns();
    EXPECT_GE(b - a, 20000000u);
    EXPECT_GE(os_monotonic_ms() - ms, 19u);
}

// Each block, of huge pages or small ones, is zeroed and wholly writable
// (the trimming of the mapping around it must never cut into it), and
// blocks side by side never overlap.
TEST(Os, MappedBlocksAreZeroedWritableAndApart) {
    const size_t sizes[] = {1, 4096, (2u << 20) - 1, 2u << 20, (3u << 20) + 5, 20u << 20};
    for (bool huge : {true, false}) {
        SCOPED_TRACE(huge);
        EXPECT_EQ(os_map_zeroed(0, huge), nullptr);
        std::vector<std::pair<uint8_t*, size_t>> blocks;
        for (size_t size : sizes) {
            uint8_t* block = static_cast<uint8_t*>(os_map_zeroed(size, huge));
            ASSERT_NE(block, nullptr) << size;
            EXPECT_EQ(block[0], 0) << size;
            EXPECT_EQ(block[size - 1], 0) << size;
            memset(block, (int)(blocks.size() + 1), size);
            blocks.push_back({block, size});
        }
        for (size_t i = 0; i < blocks.size(); i++) {
            const auto& [block, size] = blocks[i];
            EXPECT_EQ(block[0], i + 1) << size;
            EXPECT_EQ(block[size - 1], i + 1) << size;
            os_unmap(block, size);
        }
    }
}

TEST(Os, AtomicWriteReplacesAndLeavesNoTemporary) {
    TempDir dir;
    std::string path = dir.file("save.srm");
    std::string error;
    ASSERT_TRUE(os_write_file_atomic(path.c_str(), "old", 3, &error)) << error;
    ASSERT_TRUE(os_write_file_atomic(path.c_str(), "newer", 5, &error)) << error;
    EXPECT_EQ(read_all(path), "newer");
    EXPECT_FALSE(os_file_exists((path + ".tmp").c_str()));
    EXPECT_EQ(os_file_size(path.c_str()), 5);
}

TEST(Os, StreamedAtomicWriteReplacesOnlyWhenWhole) {
    TempDir dir;
    std::string path = dir.file("checkpoint.json");
    std::string error;
    FILE* f = os_atomic_begin(path.c_str(), &error);
    ASSERT_NE(f, nullptr) << error;
    fputs("first", f);
    ASSERT_TRUE(os_atomic_commit(f, path.c_str(), &error)) << error;
    EXPECT_EQ(read_all(path), "first");
    EXPECT_FALSE(os_file_exists((path + ".tmp").c_str()));

    // Nothing is visible before the commit.
    f = os_atomic_begin(path.c_str(), &error);
    ASSERT_NE(f, nullptr);
    fputs("second, longer", f);
    fflush(f);
    EXPECT_EQ(read_all(path), "first");
    ASSERT_TRUE(os_atomic_commit(f, path.c_str(), &error));
    EXPECT_EQ(read_all(path), "second, longer");

    // A write that failed on the stream keeps the old file and the folder clean.
    f = os_atomic_begin(path.c_str(), &error);
    ASSERT_NE(f, nullptr);
    fputs("half", f);
    fgetc(f);  // reading a write-only stream sets its error flag
    ASSERT_TRUE(ferror(f));
    error.clear();
    EXPECT_FALSE(os_atomic_commit(f, path.c_str(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_all(path), "second, longer");
    EXPECT_FALSE(os_file_exists((path + ".tmp").c_str()));

    // A target that is a folder: the rename fails, the temporary goes.
    std::string occupied = dir.file("occupied");
    ASSERT_TRUE(os_make_directory(occupied.c_str()));
    f = os_atomic_begin(occupied.c_str(), &error);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(os_atomic_commit(f, occupied.c_str(), &error));
    EXPECT_TRUE(os_is_directory(occupied.c_str()));
    EXPECT_FALSE(os_file_exists((occupied + ".tmp").c_str()));
    // No folder for the temporary: nothing to begin with.
    error.clear();
    EXPECT_EQ(os_atomic_begin(dir.file("missing/x").c_str(), &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(os_atomic_begin("", &error), nullptr);
}

TEST(Os, AbandonedAtomicWriteLeavesTheOldFile) {
    TempDir dir;
    std::string path = dir.file("backup.srm");
    std::string error;
    ASSERT_TRUE(os_write_file_atomic(path.c_str(), "old", 3, &error)) << error;
    FILE* f = os_atomic_begin(path.c_str(), &error);
    ASSERT_NE(f, nullptr) << error;
    fputs("half a copy", f);
    os_atomic_abandon(f, path.c_str());
    EXPECT_EQ(read_all(path), "old");
    EXPECT_FALSE(os_file_exists((path + ".tmp").c_str()));
}

TEST(Os, NewFileWriteNeverReplaces) {
    TempDir dir;
    std::string path = dir.file("card.mcd");
    std::string error;
    ASSERT_TRUE(os_write_file_new(path.c_str(), "blank", 5, &error)) << error;
    EXPECT_EQ(read_all(path), "blank");
    EXPECT_FALSE(os_file_exists((path + ".tmp").c_str()));
    // Whatever holds the name stays: a file, a folder, a dangling link.
    error.clear();
    EXPECT_FALSE(os_write_file_new(path.c_str(), "other", 5, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_all(path), "blank");
    std::string folder = dir.file("folder");
    ASSERT_TRUE(os_make_directory(folder.c_str()));
    EXPECT_FALSE(os_write_file_new(folder.c_str(), "x", 1, &error));
    EXPECT_TRUE(os_is_directory(folder.c_str()));
    std::string link = dir.file("link");
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), link.c_str()), 0);
    EXPECT_FALSE(os_write_file_new(link.c_str(), "x", 1, &error));
    EXPECT_FALSE(os_file_exists(dir.file("nowhere").c_str()));
    EXPECT_FALSE(os_write_file_new(dir.file("missing/x").c_str(), "x", 1, &error));
    EXPECT_FALSE(os_write_file_new("", "x", 1, &error));
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(dir.path.c_str(), &names));
    EXPECT_EQ(names, (std::vector<std::string>{"card.mcd", "folder", "link"}));
}

TEST(Os, FailedAtomicWriteKeepsWhatWasThere) {
    TempDir dir;
    std::string error;
    // The target is a directory: the rename fails, the directory stays.
    std::string target = dir.file("occupied");
    ASSERT_TRUE(os_make_directory(target.c_str()));
    EXPECT_FALSE(os_write_file_atomic(target.c_str(), "x", 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(os_is_directory(target.c_str()));
    EXPECT_FALSE(os_file_exists((target + ".tmp").c_str()));

    // A missing parent directory: nothing is created.
    error.clear();
    std::string orphan = dir.file("missing/file.bin");
    EXPECT_FALSE(os_write_file_atomic(orphan.c_str(), "x", 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(os_file_exists(orphan.c_str()));
}

TEST(Os, ReadFileRefusesWhatIsNotARegularFile) {
    TempDir dir;
    std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {dir.path, fifo, dir.file("absent"), "/dev/null"};
    for (const std::string& p : paths) {
        std::vector<uint8_t> bytes = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(os_read_file(p.c_str(), 256u << 20, &bytes, &error)) << p;
        EXPECT_FALSE(error.empty()) << p;
        EXPECT_TRUE(bytes.empty()) << p;
        EXPECT_EQ(os_file_size(p.c_str()), -1) << p;
    }
}

// Both whole-file readers take the largest size the file may have: up to
// it the file is read, past it (by one byte or by 64 GiB of a sparse file)
// it is refused before anything is read or reserved.
TEST(Os, WholeFileReadersRefuseFilesPastTheirLimit) {
    TempDir dir;
    struct Case {
        const char* what;
        uint64_t size;
        uint64_t limit;
        bool read;
    } cases[] = {
        {"empty", 0, 0, true},
        {"at the limit", 4096, 4096, true},
        {"one byte past it", 4097, 4096, false},
        {"a 64 GiB sparse file", 64ull << 30, 57356, false},
        {"a 3 GiB sparse file under a large limit", 3ull << 30, 16u << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("file.bin");
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, (off_t)c.size), 0);
        close(fd);
        std::vector<uint8_t> bytes = {1};
        std::string error;
        EXPECT_EQ(os_read_file(path.c_str(), c.limit, &bytes, &error), c.read) << error;
        EXPECT_EQ(bytes.size(), c.read ? c.size : 0u);
        uint64_t length = 99;
        std::string text_error;
        char* text = text_read_file(path.c_str(), c.limit, &length, &text_error);
        EXPECT_EQ(text != nullptr, c.read) << text_error;
        EXPECT_EQ(length, c.read ? c.size : 99u);
        free(text);
        if (!c.read) {
            const std::string said = path + " is too large (" + std::to_string(c.size) + " bytes; at most " +
                                     std::to_string(c.limit) + ")";
            EXPECT_EQ(error, said);
            EXPECT_EQ(text_error, said);
        }
    }
}

TEST(Os, StaleTemporaryIsRemovedOnlyWhenItIsAFile) {
    TempDir dir;
    std::string file = dir.file("config.ini"), folder = dir.file("keybinds.ini");
    ASSERT_TRUE(os_write_file_atomic((file + ".tmp").c_str(), "half", 4, nullptr));
    ASSERT_EQ(mkdir((folder + ".tmp").c_str(), 0700), 0);
    EXPECT_TRUE(os_remove_stale_temporary(file.c_str()));
    EXPECT_FALSE(os_file_exists((file + ".tmp").c_str()));
    EXPECT_FALSE(os_remove_stale_temporary(file.c_str())) << "nothing left to remove";
    EXPECT_FALSE(os_remove_stale_temporary(folder.c_str()));
    EXPECT_TRUE(os_is_directory((folder + ".tmp").c_str()));
}

TEST(Os, OpenRegularFileSaysWhyNot) {
    TempDir dir;
    std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string absent = dir.file("absent");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {absent, "cannot open " + absent + ": No such file or directory"},
        {dir.path, "not a regular file: " + dir.path},
        {fifo, "not a regular file: " + fifo},
        {"/dev/null", "not a regular file: /dev/null"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(os_open_regular_file(c.path.c_str(), &error), nullptr) << c.path;
        EXPECT_EQ(error, c.error);
    }
    std::string file = dir.file("file");
    ASSERT_TRUE(os_write_file_atomic(file.c_str(), "abc", 3, nullptr));
    FILE* f = os_open_regular_file(file.c_str(), nullptr);
    ASSERT_NE(f, nullptr);
    char got[4] = {};
    EXPECT_EQ(fread(got, 1, sizeof got, f), 3u);
    EXPECT_STREQ(got, "abc");
    fclose(f);
}

TEST(Os, AtomicWriteNeverWritesThroughALeftoverTemporary) {
    TempDir dir;
    std::string target = dir.file("config.ini");
    // A pipe of the temporary's name would block a plain open for writing.
    ASSERT_EQ(mkfifo((target + ".tmp").c_str(), 0600), 0);
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), "one", 3, nullptr));
    EXPECT_EQ(read_all(target), "one");
    // A link of that name must not carry the bytes elsewhere.
    std::string elsewhere = dir.file("elsewhere");
    ASSERT_TRUE(os_write_file_atomic(elsewhere.c_str(), "keep", 4, nullptr));
    ASSERT_EQ(symlink(elsewhere.c_str(), (target + ".tmp").c_str()), 0);
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), "two", 3, nullptr));
    EXPECT_EQ(read_all(target), "two");
    EXPECT_EQ(read_all(elsewhere), "keep");
    EXPECT_FALSE(os_file_exists((target + ".tmp").c_str()));
    // Nor is a plain file left by a write cut short added to.
    ASSERT_TRUE(os_write_file_atomic((target + ".tmp").c_str(), "half-written", 12, nullptr));
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), "six", 3, nullptr));
    EXPECT_EQ(read_all(target), "six");
    EXPECT_FALSE(os_file_exists((target + ".tmp").c_str()));
}

// Copies of the program share the folder beside it (keybinds.ini, rom.cfg):
// two processes replacing one file there while a third removes leftovers at
// its start must each see every replacement succeed, and the file is always
// one of them whole.
TEST(Os, ProcessesSharingAFolderNeverTakeEachOthersWriteInProgress) {
    TempDir dir;
    const std::string target = dir.file("keybinds.ini");
    const size_t size = 256 << 10;  // long enough that writes overlap
    auto version = [&](char mark) { return std::string(size, mark); };
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), version('a').data(), size, nullptr));
    const int rounds = 200;
    std::vector<pid_t> children;
    for (char mark : {'b', 'c', '\0'}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string bytes = version(mark);
            int failed = 0;
            for (int i = 0; i < rounds; i++) {
                if (mark) failed += !os_write_file_atomic(target.c_str(), bytes.data(), size, nullptr);
                else os_remove_stale_temporary(target.c_str());
            }
            _exit(failed ? 1 : 0);
        }
        children.push_back(pid);
    }
    int torn = 0;
    for (int i = 0; i < rounds; i++) {
        std::string now = read_all(target);
        bool whole = now.size() == size && now.find_first_not_of(now[0]) == std::string::npos;
        torn += !whole;
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a replacement failed in child " << pid;
    }
    EXPECT_EQ(torn, 0) << "reads found a file that was no whole version";
    std::string last = read_all(target);
    EXPECT_TRUE(last == version('b') || last == version('c'));
    EXPECT_FALSE(os_file_exists((target + ".tmp").c_str()));
}

// A copy stopped in the middle of its turn (Ctrl+Z in its terminal) holds
// the folder: another's replacement still goes ahead, after a bounded wait.
TEST(Os, AFolderHeldByAStoppedCopyDoesNotStopAReplacement) {
    TempDir dir;
    int held = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string target = dir.file("rom.cfg");
    std::string error;
    EXPECT_TRUE(os_write_file_atomic(target.c_str(), "game.sfc\n", 9, &error)) << error;
    EXPECT_EQ(read_all(target), "game.sfc\n");
    EXPECT_FALSE(os_remove_stale_temporary(target.c_str()));
    close(held);
}

TEST(Os, DirectoriesAndKinds) {
    TempDir dir;
    std::string deep = dir.file("a/b/c");
    EXPECT_TRUE(os_make_directories(deep.c_str()));
    EXPECT_TRUE(os_is_directory(deep.c_str()));
    EXPECT_TRUE(os_make_directories(deep.c_str()));  // already there
    EXPECT_TRUE(os_make_directories((deep + "/").c_str()));
    std::string file = dir.file("a/plain");
    ASSERT_TRUE(os_write_file_atomic(file.c_str(), "", 0, nullptr));
    EXPECT_TRUE(os_is_regular_file(file.c_str()));
    EXPECT_FALSE(os_is_directory(file.c_str()));
    EXPECT_FALSE(os_make_directory(file.c_str()));  // a file is in the way
    EXPECT_FALSE(os_make_directories((file + "/sub").c_str()));
    EXPECT_EQ(os_file_size(file.c_str()), 0);
}

TEST(Os, ListingIsSortedWithoutDotEntries) {
    TempDir dir;
    for (const char* name : {"b.txt", "A", "a", "c", ".hidden"}) {
        ASSERT_TRUE(os_write_file_atomic(dir.file(name).c_str(), "", 0, nullptr));
    }
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(dir.path.c_str(), &names));
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A", "a", "b.txt", "c"}));
    EXPECT_FALSE(os_list_directory(dir.file("none").c_str(), &names));
    EXPECT_TRUE(names.empty());
}

TEST(Os, RemoveTreeTakesEverythingButWhatLinksPointAt) {
    TempDir dir;
    std::string tree = dir.file("tree");
    std::string outside = dir.file("outside");
    ASSERT_TRUE(os_make_directories((tree + "/a/b").c_str()));
    ASSERT_TRUE(os_make_directory(outside.c_str()));
    ASSERT_TRUE(os_write_file_atomic((tree + "/a/b/f").c_str(), "x", 1, nullptr));
    ASSERT_TRUE(os_write_file_atomic((outside + "/keep").c_str(), "k", 1, nullptr));
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/a/link").c_str()), 0);

    EXPECT_TRUE(os_remove_tree(tree.c_str()));
    EXPECT_FALSE(os_file_exists(tree.c_str()));
    EXPECT_TRUE(os_is_regular_file((outside + "/keep").c_str()));
    // A missing path is already removed; a single file goes too.
    EXPECT_TRUE(os_remove_tree(tree.c_str()));
    EXPECT_TRUE(os_remove_tree((outside + "/keep").c_str()));
    EXPECT_FALSE(os_file_exists((outside + "/keep").c_str()));
}

TEST(Os, FullPathFoldsLexically) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here = cwd;
    struct Case {
        const char* in;
        std::string out;
    };
    const Case cases[] = {
        {"/", "/"},
        {"/a/./b/../c", "/a/c"},
        {"/x/../../y", "/y"},
        {"//a//b/", "/a/b"},
        {"/a/b/..", "/a"},
        {"sub/./f.txt", here == "/" ? "/sub/f.txt" : here + "/sub/f.txt"},
        {".", here},
        {"", here},
    };
    for (const Case& c : cases) EXPECT_EQ(os_full_path(c.in), c.out) << c.in;
}

TEST(Os, ExecutablePath) {
    std::string exe = os_executable_path();
    EXPECT_EQ(exe.front(), '/');
    EXPECT_TRUE(os_is_regular_file(exe.c_str()));
    EXPECT_EQ(os_executable_dir() + "/test_common", exe);
}

TEST(Os, ChildrenGetTheirArgumentsVerbatim) {
    std::string out;
    // Shell metacharacters reach the child untouched.
    EXPECT_EQ(os_run_capture({"printf", "%s|", "a;b", "$HOME", "x y"}, &out), 0);
    EXPECT_EQ(out, "a;b|$HOME|x y|");
    EXPECT_EQ(os_run_capture({"false"}, &out), 1);
    EXPECT_EQ(os_run_capture({"/bin/sh", "-c", "exit 7"}, &out), 7);
    EXPECT_EQ(os_run_capture({"/bin/sh", "-c", "kill -9 $$"}, &out), -1);
    EXPECT_EQ(os_run_capture({"tessera-no-such-program"}, &out), kOsNotStarted);
    EXPECT_EQ(os_run_capture({}, &out), kOsNotStarted);

    int pid = os_spawn({"true"});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(os_spawn({"/no/such/program"}), -1);
}

TEST(Os, CaptureHoldsLargeBinaryOutput) {
    TempDir dir;
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7);
    std::string path = dir.file("blob");
    ASSERT_TRUE(os_write_file_atomic(path.c_str(), data.data(), data.size(), nullptr));
    std::string out;
    ASSERT_EQ(os_run_capture({"cat", path}, &out), 0);
    EXPECT_EQ(out, std::string(data.begin(), data.end()));
}

}  // namespace
