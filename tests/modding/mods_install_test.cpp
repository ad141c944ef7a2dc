#include "modding/mods_install.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "modding/mods_zip.h"
#include "runtime/common/os.h"
#include "tests/modding/mods_test_files.h"
#include "tests/support/temp_dir.h"

namespace {

struct Installed {
    bool ok;
    std::string id;
    std::string version;
    std::string error;
};

Installed install(const std::string& root, const std::string& archive, bool replace = false) {
    Installed r;
    r.ok = mods_install_archive(root, archive, &r.id, &r.version, &r.error, replace);
    return r;
}

std::vector<std::string> staging_left(const std::string& root) {
    return mods_test_names_with_prefix(root + "/packages", ".staging-");
}

// An end record announcing no entries, after `before` and before a
// comment-like tail of `after` bytes.
std::string empty_archive(size_t before, size_t after) {
    std::string end("PK\x05\x06", 4);
    end.append(18, '\0');
    return std::string(before, 'x') + end + std::string(after, 'c');
}

TEST(ModsZip, EntryNameRule) {
    struct Row {
        std::string name;
        bool safe;
    };
    const Row rows[] = {
        {"manifest.toml", true},
        {"data/tiles.bin", true},
        {"..data/x..y", true},
        {".hidden/.x", true},
        {std::string(512, 'n'), true},
        {std::string(513, 'n'), false},
        {"", false},
        {"../x", false},
        {"a/../b", false},
        {"a/..", false},
        {".", false},
        {"a/./b", false},
        {"/x", false},
        {"a//b", false},
        {"a/", false},
        {"\\x", false},
        {"a\\b", false},
        {"C:x", false},
        {"z:/x", false},
        {"1:x", true},
        {std::string("a\0b", 3), false},
        {"a\x1f" "b", false},
        {"a\tb", false},
        {"caf\xC3\xA9", true},
    };
    for (const Row& r : rows) EXPECT_EQ(mods_zip_path_safe(r.name), r.safe) << r.name;
}

TEST(ModsZip, EndRecordSearchAndTheFileReader) {
    TempDir dir;
    std::string root = dir.file("mods");
    struct Row {
        const char* file;
        std::string bytes;
        std::string message;
    };
    const Row rows[] = {
        {"short.snesmod", std::string(21, '\0'), "not a ZIP archive"},
        {"zeros.snesmod", std::string(22, '\0'), "ZIP end record is missing"},
        // The record may sit 65,535 bytes before the end, not one further.
        {"far.snesmod", empty_archive(10, 65536), "ZIP end record is missing"},
        {"comment.snesmod", empty_archive(10, 65535), "archive has no root manifest.toml"},
        {"bare.snesmod", empty_archive(0, 0), "archive has no root manifest.toml"},
    };
    for (const Row& r : rows) {
        mods_test_write(dir.file(r.file), r.bytes);
        Installed got = install(root, dir.file(r.file));
        EXPECT_FALSE(got.ok) << r.file;
        EXPECT_EQ(got.error, r.message) << r.file;
    }
    // Only the lower-case extension; nothing is read before the check.
    EXPECT_EQ(install(root, dir.file("missing.SNESMOD")).error,
              "SNES mod archives must use the .snesmod extension");
    EXPECT_EQ(install(root, dir.file("missing.zip")).error,
              "SNES mod archives must use the .snesmod extension");
    EXPECT_EQ(install(root, dir.file("missing.snesmod")).error, "cannot open " + dir.file("missing.snesmod"));
    ASSERT_TRUE(os_make_directory(dir.file("folder.snesmod").c_str()));
    EXPECT_EQ(install(root, dir.file("folder.snesmod")).error, "cannot open " + dir.file("folder.snesmod"));

    // Sparse files: the limit itself is allowed, one byte more is not.
    std::vector<uint8_t> bytes;
    std::string error;
    for (uint64_t size : {kModsArchiveLimit + 1, kModsArchiveLimit}) {
        std::string path = dir.file("big.snesmod");
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, (off_t)size), 0);
        close(fd);
        bool ok = mods_read_file_limited(path, &bytes, &error);
        EXPECT_EQ(ok, size == kModsArchiveLimit) << size;
        if (ok) {
            EXPECT_EQ(bytes.size(), size);
        } else {
            EXPECT_EQ(error, "archive is too large");
        }
        bytes.clear();
        bytes.shrink_to_fit();
    }
    // All of these fail before anything is written.
    EXPECT_FALSE(os_file_exists(root.c_str()));
}

// The archives python (and Info-ZIP zip, when present) made for this test
// program, built once.
class ModsInstallArchives : public testing::Test {
protected:
    static void SetUpTestSuite() {
        missing_ = mods_test_python_missing();
        if (!missing_.empty()) return;
        fixtures_ = new TempDir();
        std::string out;
        if (mods_test_run({"python3", mods_test_script("zip_fixtures.py"), fixtures_->path}, &out) != 0) {
            missing_ = "zip_fixtures.py failed";
        }
    }
    static void TearDownTestSuite() {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    void SetUp() override {
        if (!missing_.empty()) GTEST_SKIP() << missing_;
    }
    static std::string fixture(const std::string& name) { return fixtures_->path + "/" + name; }

    static inline std::string missing_;
    static inline TempDir* fixtures_ = nullptr;
};

TEST_F(ModsInstallArchives, PythonArchivesInstall) {
    std::string tree = mods_test_tree_digest(fixture("tree"));
    for (const char* name : {"python-stored.snesmod", "python-deflated.snesmod"}) {
        TempDir dir;
        Installed got = install(dir.path, fixture(std::string("good/") + name));
        ASSERT_TRUE(got.ok) << name << ": " << got.error;
        EXPECT_EQ(got.id, "fixture.pack");
        EXPECT_EQ(got.version, "1.0.0");
        EXPECT_EQ(mods_test_tree_digest(dir.path + "/packages/fixture.pack/1.0.0"), tree) << name;
        EXPECT_TRUE(staging_left(dir.path).empty()) << name;
    }
}

TEST_F(ModsInstallArchives, InfoZipArchivesInstallAndMatchUnzip) {
    for (const char* tool : {"zip", "unzip"}) {
        std::string why = mods_test_tool_missing(tool);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    const char* files[] = {"manifest.toml", "data/tiles.bin", "data/noise.bin", "data/empty.bin",
                           "deep/a/b/c.txt"};
    std::vector<std::string> names;
    os_list_directory(fixture("good").c_str(), &names);
    int infozip = 0;
    for (const std::string& name : names) {
        std::string archive = fixture("good/" + name);
        TempDir dir;
        Installed got = install(dir.path, archive);
        ASSERT_TRUE(got.ok) << name << ": " << got.error;
        for (const char* file : files) {
            std::string expected;
            ASSERT_EQ(mods_test_run({"unzip", "-p", archive, file}, &expected), 0) << name << " " << file;
            EXPECT_TRUE(mods_test_read(dir.path + "/packages/fixture.pack/1.0.0/" + file) == expected)
                << name << " " << file;
        }
        EXPECT_TRUE(staging_left(dir.path).empty()) << name;
        infozip += name.compare(0, 7, "infozip") == 0;
    }
    EXPECT_EQ(infozip, 12);
}

TEST_F(ModsInstallArchives, HostileArchivesAreRefusedAndChangeNothing) {
    const std::string unsafe = "unsafe ZIP path: ";
    const std::string version = "' cannot be used as a folder name";
    struct Row {
        const char* name;
        std::string message;
    };
    const Row rows[] = {
        {"dotdot", unsafe + "../x"},
        {"inner-dotdot", unsafe + "a/../../x"},
        {"absolute", unsafe + "/x"},
        {"backslash", unsafe + "\\x"},
        {"inner-backslash", unsafe + "a\\..\\x"},
        {"drive", unsafe + "C:x"},
        {"nul", unsafe + "a\\x00b"},
        {"control", unsafe + "a\\x1Fb"},
        {"dot-element", unsafe + "a/./b"},
        {"empty-element", unsafe + "a//b"},
        {"long-name", unsafe + std::string(513, 'n')},
        {"symlink", "ZIP entry is a symbolic link: link"},
        {"duplicate", "duplicate ZIP entry: data/x"},
        {"file-and-folder", "duplicate ZIP entry: data/"},
        {"crc", "ZIP entry checksum failed: textures/a.bin"},
        {"deflated-crc", "ZIP entry checksum failed: d.bin"},
        {"stored-size", "stored ZIP entry has inconsistent size: s.bin"},
        {"inflate-short", "cannot inflate ZIP entry: d.bin"},
        {"inflate-long", "cannot inflate ZIP entry: d.bin"},
        {"declared-limit", "expanded archive exceeds the size limit"},
        // Exactly the limit passes the directory; the entry's data is absent.
        {"declared-exact", "stored ZIP entry has inconsistent size: a.bin"},
        {"declares-1gib", "expanded archive exceeds the size limit"},
        {"encrypted", "encrypted ZIP entries are not supported: e.bin"},
        {"encrypted-method99", "encrypted ZIP entries are not supported: e.bin"},
        {"deflate64", "ZIP compression method is not supported: d64.bin"},
        {"zip64-entry", "ZIP64 archives are not supported: z.bin"},
        {"zip64-end", "ZIP64 archives are not supported"},
        {"local-header", "ZIP local entry is invalid: l.bin"},
        {"payload-outside", "ZIP entry payload is invalid: p.bin"},
        {"entries-4097", "ZIP central directory is invalid"},
        {"entries-4096", "ZIP entry record is invalid"},
        {"directory-past-end", "ZIP central directory is invalid"},
        {"entry-record", "ZIP entry record is invalid"},
        {"no-root-manifest", "archive has no root manifest.toml"},
        {"manifest-folder", "archive has no root manifest.toml"},
        {"bad-manifest", "manifest is missing required package fields"},
        {"version-dotdot", "package version '.." + version},
        {"version-slash", "package version '1/2" + version},
        {"version-long", "package version '" + std::string(32, '1') + version},
    };
    TempDir dir;
    // An installed package that every refusal must leave as it is.
    ASSERT_TRUE(install(dir.path, fixture("good/python-deflated.snesmod")).ok);
    std::string before = mods_test_tree_digest(dir.path);
    std::vector<std::string> names;
    os_list_directory(fixture("hostile").c_str(), &names);
    EXPECT_EQ(names.size(), sizeof rows / sizeof rows[0]);
    for (const Row& r : rows) {
        Installed got = install(dir.path, fixture(std::string("hostile/") + r.name + ".snesmod"));
        EXPECT_FALSE(got.ok) << r.name;
        EXPECT_EQ(got.error, r.message) << r.name;
        EXPECT_EQ(mods_test_tree_digest(dir.path), before) << r.name;
        EXPECT_TRUE(got.id.empty() && got.version.empty()) << r.name;
    }
}

TEST_F(ModsInstallArchives, SecondInstallIsRefusedUnlessReplacing) {
    TempDir dir;
    std::string tree = mods_test_tree_digest(fixture("tree"));
    std::string folder = dir.path + "/packages/fixture.pack/1.0.0";
    ASSERT_TRUE(install(dir.path, fixture("good/python-deflated.snesmod")).ok);
    Installed again = install(dir.path, fixture("replacement.snesmod"));
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "fixture.pack 1.0.0 is already installed");
    EXPECT_EQ(mods_test_tree_digest(folder), tree);
    EXPECT_TRUE(staging_left(dir.path).empty());

    Installed replaced = install(dir.path, fixture("replacement.snesmod"), true);
    ASSERT_TRUE(replaced.ok) << replaced.error;
    EXPECT_EQ(mods_test_tree_digest(folder), mods_test_tree_digest(fixture("replacement-tree")));
    EXPECT_TRUE(staging_left(dir.path).empty());
}

TEST_F(ModsInstallArchives, LeftoverStagingIsRemovedByTheNextInstall) {
    TempDir dir;
    std::string leftover = dir.path + "/packages/.staging-12345";
    ASSERT_TRUE(os_make_directories((leftover + "/data").c_str()));
    mods_test_write(leftover + "/manifest.toml", "half");
    ASSERT_TRUE(install(dir.path, fixture("good/python-stored.snesmod")).ok);
    EXPECT_FALSE(os_file_exists(leftover.c_str()));
    EXPECT_TRUE(staging_left(dir.path).empty());
}

size_t files_in(const std::string& folder) {
    std::vector<std::string> names;
    os_list_directory(folder.c_str(), &names);
    return names.size();
}

TEST_F(ModsInstallArchives, KilledDuringExtractionLeavesNothingHalfInstalled) {
    std::string out;
    ASSERT_EQ(mods_test_run({"python3", mods_test_script("zip_fixtures.py"), fixtures_->path, "large"}, &out), 0);
    std::string archive = fixture("large.snesmod");
    std::string complete = mods_test_tree_digest(fixture("large-tree"));
    TempDir dir;
    std::string packages = dir.path + "/packages";

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        bool ok = mods_install_archive(dir.path, archive, nullptr, nullptr, &error, false);
        _exit(ok ? 0 : 1);
    }
    // Kill it once a staging folder holds some, but not all, of the files.
    bool extracting = false;
    for (int i = 0; i < 60000 && !extracting; ++i) {
        for (const std::string& name : mods_test_names_with_prefix(packages, ".staging-")) {
            extracting |= files_in(packages + "/" + name + "/data") >= 5;
        }
        if (!extracting) usleep(200);
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(extracting) << "the child never started extracting";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the install finished before it could be killed";

    std::string published = packages + "/large.pack";
    if (os_file_exists(published.c_str())) {
        EXPECT_EQ(mods_test_tree_digest(published + "/1.0.0"), complete);
    }
    Installed next = install(dir.path, archive);
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_EQ(mods_test_tree_digest(published + "/1.0.0"), complete);
    EXPECT_TRUE(staging_left(dir.path).empty());
}

}  // namespace
