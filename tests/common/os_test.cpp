#include "runtime/common/os.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/common/os_replace_seam.h"
#include "runtime/common/text.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_all(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(os_read_file(path.c_str(), 256u << 20, &bytes, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

// What a folder holds: a write leaves no temporary behind, whatever its name.
std::vector<std::string> names_in(const TempDir& dir) {
    std::vector<std::string> names;
    EXPECT_TRUE(os_list_directory(dir.path.c_str(), &names));
    return names;
}

using Names = std::vector<std::string>;

void write_all(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// A child's streamed write of text to path that stops itself (as Ctrl+Z
// would) once its bytes are all written, and commits when it goes on.
int write_and_stop(const std::string& path, const std::string& text) {
    FILE* f = os_atomic_begin(path.c_str(), nullptr);
    if (!f) return 2;
    fputs(text.c_str(), f);
    fflush(f);
    raise(SIGSTOP);
    return os_atomic_commit(f, nullptr) ? 0 : 1;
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
    EXPECT_EQ(names_in(dir), Names{"save.srm"});
    EXPECT_EQ(os_file_size(path.c_str()), 5);
}

TEST(Os, StreamedAtomicWriteReplacesOnlyWhenWhole) {
    TempDir dir;
    std::string path = dir.file("checkpoint.json");
    std::string error;
    FILE* f = os_atomic_begin(path.c_str(), &error);
    ASSERT_NE(f, nullptr) << error;
    fputs("first", f);
    ASSERT_TRUE(os_atomic_commit(f, &error)) << error;
    EXPECT_EQ(read_all(path), "first");
    EXPECT_EQ(names_in(dir), Names{"checkpoint.json"});

    // Nothing is visible before the commit.
    f = os_atomic_begin(path.c_str(), &error);
    ASSERT_NE(f, nullptr);
    fputs("second, longer", f);
    fflush(f);
    EXPECT_EQ(read_all(path), "first");
    ASSERT_TRUE(os_atomic_commit(f, &error));
    EXPECT_EQ(read_all(path), "second, longer");

    // A write that failed on the stream keeps the old file and the folder clean.
    f = os_atomic_begin(path.c_str(), &error);
    ASSERT_NE(f, nullptr);
    fputs("half", f);
    fgetc(f);  // reading a write-only stream sets its error flag
    ASSERT_TRUE(ferror(f));
    error.clear();
    EXPECT_FALSE(os_atomic_commit(f, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_all(path), "second, longer");
    EXPECT_EQ(names_in(dir), Names{"checkpoint.json"});

    // A target that is a folder: the rename fails, the temporary goes.
    std::string occupied = dir.file("occupied");
    ASSERT_TRUE(os_make_directory(occupied.c_str()));
    f = os_atomic_begin(occupied.c_str(), &error);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(os_atomic_commit(f, &error));
    EXPECT_TRUE(os_is_directory(occupied.c_str()));
    EXPECT_EQ(names_in(dir), (Names{"checkpoint.json", "occupied"}));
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
    os_atomic_abandon(f);
    EXPECT_EQ(read_all(path), "old");
    EXPECT_EQ(names_in(dir), Names{"backup.srm"});
}

TEST(Os, NewFileWriteNeverReplaces) {
    TempDir dir;
    std::string path = dir.file("card.mcd");
    std::string error;
    ASSERT_TRUE(os_write_file_new(path.c_str(), "blank", 5, &error)) << error;
    EXPECT_EQ(read_all(path), "blank");
    EXPECT_EQ(names_in(dir), Names{"card.mcd"});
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
    EXPECT_EQ(names_in(dir), Names{"occupied"});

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

// A leftover goes only once its writer is gone: writes in progress (one
// begun here, one in a child that is stopped) keep their temporaries, a
// killed writer's goes, and so does the plain ".tmp" earlier versions
// left. Folders, links and pipes of those names stay, and so does every
// name that is no temporary of this file: a player's own names among
// them, and the six letters of the last version's temporaries, which no
// name can tell from a word.
TEST(Os, StaleTemporariesGoOnlyOnceTheirWriterIsGone) {
    TempDir dir;
    const std::string file = dir.file("config.ini");
    ASSERT_TRUE(os_write_file_atomic(file.c_str(), "whole", 5, nullptr));
    ASSERT_TRUE(os_write_file_atomic(dir.file("elsewhere").c_str(), "keep", 4, nullptr));
    std::string error;
    FILE* here = os_atomic_begin(file.c_str(), &error);
    ASSERT_NE(here, nullptr) << error;
    fputs("begun here", here);
    fflush(here);
    ChildProcess stopped, killed;
    ASSERT_TRUE(stopped.start_forked([&] { return write_and_stop(file, "stopped"); }));
    ASSERT_TRUE(stopped.wait_stopped(60));
    Names in_progress = names_in(dir);
    ASSERT_TRUE(killed.start_forked([&] {
        FILE* f = os_atomic_begin(file.c_str(), nullptr);
        fputs("cut short", f);
        fflush(f);
        raise(SIGKILL);
        return 1;
    }));
    EXPECT_EQ(killed.wait(60), 128 + SIGKILL);
    std::string killed_temporary;
    for (const std::string& name : names_in(dir))
        if (std::find(in_progress.begin(), in_progress.end(), name) == in_progress.end()) killed_temporary = name;
    ASSERT_FALSE(killed_temporary.empty()) << "the killed write left no temporary";

    write_all(dir.file("config.ini.tmp"), "an earlier version's");
    const Names kept = {"config.ini.backup.tmp", "config.ini.SAVEME.tmp", "config.ini.Ab12Cd.tmp",
                        "config.ini.bak.tmp", "xconfig.ini.tmp", "config.ini.tessera-Ab12Cd.tmp",
                        "config.ini.tessera-Ab12Cd34Ef5-.tmp", "config.ini.tessera-Ab12Cd34Ef56.tmp.old",
                        "xconfig.ini.tessera-Ab12Cd34Ef56.tmp", "config.ini.TESSERA-Ab12Cd34Ef56.tmp"};
    for (const std::string& name : kept) write_all(dir.file(name.c_str()), "not a temporary of config.ini");
    ASSERT_EQ(mkdir(dir.file(temporary_name_of("config.ini", "FolderFolder").c_str()).c_str(), 0700), 0);
    const std::string link = dir.file(temporary_name_of("config.ini", "LinkLinkLink").c_str());
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file(temporary_name_of("config.ini", "PipePipePipe").c_str()).c_str(), 0600), 0);
    Names before = names_in(dir);

    Names removed;
    EXPECT_TRUE(os_remove_stale_temporaries(file.c_str(), &removed));
    Names gone = {dir.file("config.ini.tmp"), dir.file(killed_temporary.c_str())};
    std::sort(removed.begin(), removed.end());
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(removed, gone);
    Names after = before;
    after.erase(std::remove(after.begin(), after.end(), "config.ini.tmp"), after.end());
    after.erase(std::remove(after.begin(), after.end(), killed_temporary), after.end());
    EXPECT_EQ(names_in(dir), after);
    EXPECT_FALSE(os_remove_stale_temporaries(file.c_str(), &removed)) << "nothing more is a leftover";
    EXPECT_EQ(read_all(dir.file("elsewhere")), "keep");

    // Both writes in progress still end whole.
    ASSERT_TRUE(os_atomic_commit(here, &error)) << error;
    EXPECT_EQ(read_all(file), "begun here");
    ASSERT_TRUE(stopped.signal(SIGCONT));
    EXPECT_EQ(stopped.wait(60), 0);
    EXPECT_EQ(read_all(file), "stopped");
}

// The folder-wide cleaner takes the leftovers of the files whose names the
// folder's writer calls its own, in this version's form or the plain
// ".tmp" of earlier ones, and nothing else: never by a name's ending.
TEST(Os, StaleTemporariesOfAFolderGoOnlyByTheProgramsOwnNames) {
    TempDir dir;
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {temporary_name_of("save0.sav"), true},
        {temporary_name_of("save3.sav.thumb"), true},
        {"save0.sav.tmp", true},
        {"save3.sav.thumb.tmp", true},
        {"save0.sav.x1Y2z3.tmp", false},
        {"save0.sav.before.tmp", false},
        {temporary_name_of("notes.sav"), false},
        {"notes.sav.tmp", false},
        {temporary_name_of("save0.sav.bak"), false},
        {".sav.tmp", false},
        {"save0.sav", false},
        {"save0.sav.tessera-x1Y2z3.tmp", false},
        {temporary_name_of("save0.sav") + ".old", false},
    };
    Names removed_names, kept_names;
    for (const auto& c : cases) {
        write_all(dir.file(c.name.c_str()), "x");
        (c.removed ? removed_names : kept_names).push_back(c.name);
    }
    Names removed;
    os_remove_stale_temporaries_in(
        dir.path.c_str(), [](const std::string& name) { return name == "save0.sav" || name == "save3.sav.thumb"; },
        &removed);
    std::sort(removed.begin(), removed.end());
    Names expected;
    for (const std::string& name : removed_names) expected.push_back(dir.path + "/" + name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    std::sort(kept_names.begin(), kept_names.end());
    EXPECT_EQ(names_in(dir), kept_names);
}

// A file's bytes through its folder: a path of any length.
std::string read_at(int dir, const std::string& name) {
    int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    char chunk[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, (size_t)n);
    if (fd >= 0) close(fd);
    return text;
}

// Files reached through two links to a path longer than the system takes
// in one call, and names up to the system's limit (some of several bytes a
// character): each is replaced whole, through the links, with nothing left
// beside it; a write killed there leaves a temporary that its file's
// cleaner knows, and no other, however alike two long names begin.
TEST(Os, LongPathsAndNamesAreReplacedThroughTheirFolders) {
    std::string long_utf8;
    while (long_utf8.size() + 3 <= NAME_MAX) long_utf8 += "\xE2\x82\xAC";  // the euro sign, 3 bytes
    const struct {
        const char* what;
        std::string name;
        bool far;  // through two links to a path of over 4,096 characters
    } cases[] = {
        {"a name of 252 bytes", std::string(252, 'n'), false},
        {"a name of the system's limit", std::string(NAME_MAX, 'n'), false},
        {"a name of three-byte characters", long_utf8, false},
        {"a path of over 4,096 characters", "save.srm", true},
        {"a long name at the end of a long path", std::string(252, 'n'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string link = dir.file("file");
        int top = open(dir.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        int folder = fcntl(top, F_DUPFD_CLOEXEC, 0);
        if (c.far) {
            // file leads to .../hop (3,000 characters), which leads on 2,000 more.
            std::string hop_path = dir.path;
            int hop_folder = deep_folder(top, 3000, &hop_path);
            std::string far_path = hop_path;
            close(folder);
            folder = deep_folder(hop_folder, hop_path.size() + 2000, &far_path);
            ASSERT_GT(far_path.size() + c.name.size(), 4200u);
            ASSERT_EQ(symlinkat((far_path.substr(hop_path.size() + 1) + "/" + c.name).c_str(), hop_folder, "hop"), 0);
            ASSERT_EQ(symlink((hop_path + "/hop").c_str(), link.c_str()), 0);
            close(hop_folder);
        } else {
            ASSERT_EQ(symlink(c.name.c_str(), link.c_str()), 0);
        }
        close(top);
        std::string error;
        ASSERT_TRUE(os_write_file_atomic(link.c_str(), "first", 5, &error)) << error;
        ASSERT_TRUE(os_write_file_atomic(link.c_str(), "second", 6, &error)) << error;
        EXPECT_EQ(read_at(folder, c.name), "second");
        Names before;
        EXPECT_TRUE(os_list_directory_at(folder, &before));
        EXPECT_EQ(before.size(), (size_t)(c.far ? 1 : 2)) << "a temporary was left";

        ChildProcess killed;
        ASSERT_TRUE(killed.start_forked([&] {
            FILE* f = os_atomic_begin(link.c_str(), nullptr);
            if (!f) return 2;
            fputs("cut short", f);
            fflush(f);
            raise(SIGKILL);
            return 1;
        }));
        EXPECT_EQ(killed.wait(60), 128 + SIGKILL);
        Names left;
        ASSERT_TRUE(os_list_directory_at(folder, &left));
        ASSERT_EQ(left.size(), before.size() + 1) << "the killed write left no temporary";
        if (!c.far && c.name.size() > 240) {
            const std::string alike = dir.file((c.name.substr(0, c.name.size() - 1) + "x").c_str());
            EXPECT_FALSE(os_remove_stale_temporaries(alike.c_str(), nullptr)) << "another file's leftover was taken";
        }
        EXPECT_TRUE(os_remove_stale_temporaries(link.c_str(), nullptr));
        ASSERT_TRUE(os_list_directory_at(folder, &left));
        EXPECT_EQ(left, before);
        EXPECT_EQ(read_at(folder, c.name), "second");
        close(folder);
    }
}

// A cleaner at another copy's start can remove a new temporary in the
// instant between its making and its writer's lock: the writer finds its
// temporary no longer its own and makes another, and the write lands whole.
TEST(Os, AWriterWhoseNewTemporaryIsTakenBeforeItsLockMakesAnother) {
    TempDir dir;
    const std::string target = dir.file("keybinds.ini");
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), "old", 3, nullptr));
    static std::string cleaned;
    static int taken;
    cleaned = target;
    taken = 0;
    g_os_before_temporary_lock = [](int, const char*) {
        if (taken++ == 0) os_remove_stale_temporaries(cleaned.c_str(), nullptr);
    };
    std::string error;
    bool written = os_write_file_atomic(target.c_str(), "new", 3, &error);
    g_os_before_temporary_lock = nullptr;
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(taken, 2) << "the cleaner did not take the first temporary";
    EXPECT_EQ(read_all(target), "new");
    EXPECT_EQ(names_in(dir), Names{"keybinds.ini"});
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
    std::string target = dir.file("config.ini"), leftover = target + ".tmp";
    // A pipe of an earlier version's temporary name would block a plain
    // open for writing.
    ASSERT_EQ(mkfifo(leftover.c_str(), 0600), 0);
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), "one", 3, nullptr));
    EXPECT_EQ(read_all(target), "one");
    // A link of that name must not carry the bytes elsewhere.
    std::string elsewhere = dir.file("elsewhere");
    ASSERT_TRUE(os_write_file_atomic(elsewhere.c_str(), "keep", 4, nullptr));
    ASSERT_EQ(unlink(leftover.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), leftover.c_str()), 0);
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), "two", 3, nullptr));
    EXPECT_EQ(read_all(target), "two");
    EXPECT_EQ(read_all(elsewhere), "keep");
    // Nor is a plain file left by a write cut short added to or published.
    ASSERT_EQ(unlink(leftover.c_str()), 0);
    write_all(leftover, "half-written");
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), "six", 3, nullptr));
    EXPECT_EQ(read_all(target), "six");
    EXPECT_EQ(read_all(leftover), "half-written");
    EXPECT_EQ(names_in(dir), (Names{"config.ini", "config.ini.tmp", "elsewhere"}));
}

// Copies of the program share the folder beside it (keybinds.ini, rom.cfg):
// two processes replacing one file there while a third removes leftovers at
// its start must each see every replacement succeed, and the file is always
// one of them whole. None waits for another, on a slow disk too.
TEST(Os, ProcessesSharingAFolderNeverTakeEachOthersWriteInProgress) {
    TempDir dir;
    const std::string target = dir.file("keybinds.ini");
    const size_t size = 256 << 10;  // long enough that writes overlap
    auto version = [&](char mark) { return std::string(size, mark); };
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), version('a').data(), size, nullptr));
    const int rounds = 100;
    ChildProcess writers[2], cleaner;
    const char marks[] = {'b', 'c'};
    for (int w = 0; w < 2; w++) {
        const char mark = marks[w];
        ASSERT_TRUE(writers[w].start_forked([&] {
            const std::string bytes = version(mark);
            int failed = 0;
            for (int i = 0; i < rounds; i++) failed += !os_write_file_atomic(target.c_str(), bytes.data(), size, nullptr);
            return failed ? 1 : 0;
        }));
    }
    // The cleaner goes on for as long as the writers do: until its pipe closes.
    int writers_running[2];
    ASSERT_EQ(pipe(writers_running), 0);
    ASSERT_TRUE(cleaner.start_forked([&] {
        close(writers_running[1]);
        fcntl(writers_running[0], F_SETFL, O_NONBLOCK);
        char byte;
        while (read(writers_running[0], &byte, 1) < 0 && errno == EAGAIN)
            os_remove_stale_temporaries(target.c_str(), nullptr);
        return 0;
    }));
    close(writers_running[0]);
    int torn = 0;
    for (int i = 0; i < rounds; i++) {
        std::string now = read_all(target);
        bool whole = now.size() == size && now.find_first_not_of(now[0]) == std::string::npos;
        torn += !whole;
    }
    for (ChildProcess& writer : writers) EXPECT_EQ(writer.wait(120), 0) << "a replacement failed in a writer";
    close(writers_running[1]);
    EXPECT_EQ(cleaner.wait(60), 0);
    EXPECT_EQ(torn, 0) << "reads found a file that was no whole version";
    std::string last = read_all(target);
    EXPECT_TRUE(last == version('b') || last == version('c'));
    EXPECT_EQ(names_in(dir), Names{"keybinds.ini"});
}

// Copies stopped in the middle of their writes (Ctrl+Z in a terminal), each
// with its bytes written whole, hold nobody up: another copy's write and a
// cleaner at its start go ahead, neither takes their writes, and each
// publishes its own whole once it goes on.
TEST(Os, WritersStoppedInTheirWritesHoldNobodyUpAndLoseNothing) {
    TempDir dir;
    const std::string target = dir.file("rom.cfg");
    ASSERT_TRUE(os_write_file_atomic(target.c_str(), "old.sfc\n", 8, nullptr));
    const std::string lines[] = {"first.sfc\n", "second.sfc\n"};
    ChildProcess writers[2];
    for (int w = 0; w < 2; w++) {
        ASSERT_TRUE(writers[w].start_forked([&] { return write_and_stop(target, lines[w]); }));
        ASSERT_TRUE(writers[w].wait_stopped(60));
    }
    EXPECT_EQ(names_in(dir).size(), 3u) << "each stopped write has a temporary of its own";
    std::string error;
    EXPECT_TRUE(os_write_file_atomic(target.c_str(), "third.sfc\n", 10, &error)) << error;
    EXPECT_FALSE(os_remove_stale_temporaries(target.c_str(), nullptr));
    EXPECT_EQ(read_all(target), "third.sfc\n");
    for (ChildProcess& writer : writers) ASSERT_TRUE(writer.signal(SIGCONT));
    for (ChildProcess& writer : writers) EXPECT_EQ(writer.wait(60), 0);
    std::string last = read_all(target);
    EXPECT_TRUE(last == lines[0] || last == lines[1]) << last;
    EXPECT_EQ(names_in(dir), Names{"rom.cfg"});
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
