#include "modding/mods_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "modding/mods_commit.h"
#include "modding/mods_zip.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "tests/modding/mods_runtime_fixture.h"
#include "tests/modding/mods_test_files.h"
#include "tests/support/child_process.h"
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

// A ZIP archive of stored entries, as an archiver writes it.
struct ZipFile {
    std::string name;
    std::string data;
};

void put16(std::string& out, uint32_t v) {
    out += (char)(v & 0xFF);
    out += (char)(v >> 8 & 0xFF);
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string stored_zip(const std::vector<ZipFile>& files) {
    std::string local, central;
    for (const ZipFile& f : files) {
        uint32_t crc = crc32_compute(f.data.data(), f.data.size());
        uint32_t offset = (uint32_t)local.size();
        put32(local, 0x04034B50);
        for (uint32_t v : {20u, 0u, 0u, 0u, 0u}) put16(local, v);  // version, flags, method, time, date
        for (uint32_t v : {crc, (uint32_t)f.data.size(), (uint32_t)f.data.size()}) put32(local, v);
        put16(local, (uint32_t)f.name.size());
        put16(local, 0);
        local += f.name + f.data;
        put32(central, 0x02014B50);
        for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0u}) put16(central, v);
        for (uint32_t v : {crc, (uint32_t)f.data.size(), (uint32_t)f.data.size()}) put32(central, v);
        for (uint32_t v : {(uint32_t)f.name.size(), 0u, 0u, 0u, 0u}) put16(central, v);
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += f.name;
    }
    std::string end;
    put32(end, 0x06054B50);
    for (uint32_t v : {0u, 0u, (uint32_t)files.size(), (uint32_t)files.size()}) put16(end, v);
    put32(end, (uint32_t)central.size());
    put32(end, (uint32_t)local.size());
    put16(end, 0);
    return local + central + end;
}

// Each name as the path it is written at; empty: refused.
TEST(ModsZip, EntryNameRule) {
    struct Row {
        std::string name;
        std::string path;
    };
    const Row rows[] = {
        {"manifest.toml", "manifest.toml"},
        {"data/tiles.bin", "data/tiles.bin"},
        {"..data/x..y", "..data/x..y"},
        {".hidden/.x", ".hidden/.x"},
        {std::string(512, 'n'), std::string(512, 'n')},
        {"a/./b", "a/b"},
        {"./manifest.toml", "manifest.toml"},
        {"a/../b", "b"},
        {"a/b/../../c/./d/..", "c"},
        {std::string(513, 'n'), ""},
        {"", ""},
        {"../x", ""},
        {"a/../../b", ""},
        {"a/..", ""},
        {".", ""},
        {"./..", ""},
        {"/x", ""},
        {"a//b", ""},
        {"a/", ""},
        {"\\x", ""},
        {"a\\b", ""},
        {"C:x", ""},
        {"z:/x", ""},
        {"1:x", "1:x"},
        {std::string("a\0b", 3), ""},
        {"a\x1f" "b", ""},
        {"a\x7f" "b", ""},
        {"a\tb", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Row& r : rows) EXPECT_EQ(mods_zip_safe_path(r.name), r.path) << r.name;
}

// What lands on the disk is the normal path, never the stored one: no
// folder of a name that ".." folded away is made.
TEST(ModsZip, EntriesAreWrittenAtTheirNormalPaths) {
    TempDir dir;
    std::string archive = dir.file("dots.snesmod");
    mods_test_write(archive, stored_zip({{"./manifest.toml", mods_test_manifest("dots.pack", "1.0", kModsMusicFeature)},
                                         {"data/./tiles.bin", "tiles"},
                                         {"junk/../top.bin", "top"},
                                         {"deep/a/../b/./", ""}}));
    Installed got = install(dir.file("mods"), archive);
    ASSERT_TRUE(got.ok) << got.error;
    std::string folder = dir.file("mods/packages/dots.pack/1.0");
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(folder.c_str(), &names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "deep", "manifest.toml", "top.bin"}));
    EXPECT_EQ(mods_test_read(folder + "/data/tiles.bin"), "tiles");
    EXPECT_EQ(mods_test_read(folder + "/top.bin"), "top");
    names.clear();
    ASSERT_TRUE(os_list_directory((folder + "/deep").c_str(), &names));
    EXPECT_EQ(names, std::vector<std::string>{"b"});

    // The extractor itself writes normal paths only: an entry handed to it
    // under a name with "." or ".." elements is refused, and nothing of it
    // is made.
    const std::string bytes = stored_zip({{"x/top.bin", "top"}});
    const std::vector<uint8_t> zip(bytes.begin(), bytes.end());
    std::vector<ModZipEntry> entries;
    std::string error;
    ASSERT_TRUE(mods_zip_read_directory(zip, &entries, &error)) << error;
    const std::string staging = dir.file("staging");
    for (const char* name : {"junk/../top.bin", "./top.bin", "x/./top.bin"}) {
        entries[0].name = name;
        error.clear();
        EXPECT_FALSE(mods_zip_extract(zip, entries, staging, &error)) << name;
        EXPECT_EQ(error, std::string("unsafe ZIP path: ") + name);
        names.clear();
        ASSERT_TRUE(os_list_directory(staging.c_str(), &names));
        EXPECT_TRUE(names.empty()) << name << ": " << names.front();
        ASSERT_TRUE(os_remove_tree(staging.c_str()));
    }
}

// A refusal after the staging folder was made takes away the folders the
// install made for it: a fresh mods root is not left holding an empty
// packages folder.
TEST(ModsZip, AFailedInstallLeavesNoFolderItMade) {
    TempDir dir;
    struct Row {
        const char* name;
        std::vector<ZipFile> files;
    };
    const Row rows[] = {
        {"a manifest that does not parse", {{"manifest.toml", "format_version = \"x\"\n"}}},
        {"a bad checksum after the manifest",
         {{"manifest.toml", mods_test_manifest("p", "1.0", kModsMusicFeature)}, {"a/b", "x"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes = stored_zip(row.files);
        if (row.files.size() > 1) bytes[bytes.find("a/bx") + 3] = 'y';
        std::string archive = dir.file("bad.snesmod");
        mods_test_write(archive, bytes);
        for (const std::string& root : {dir.file("fresh/mods"), dir.file("fresh")}) {
            Installed got = install(root, archive);
            EXPECT_FALSE(got.ok) << root;
            EXPECT_FALSE(os_file_exists(dir.file("fresh").c_str())) << root << ": " << got.error;
        }
        // A root that was there stays, and so does its packages folder.
        ASSERT_TRUE(os_make_directories(dir.file("kept/packages").c_str()));
        EXPECT_FALSE(install(dir.file("kept"), archive).ok);
        EXPECT_TRUE(os_is_directory(dir.file("kept/packages").c_str()));
        ASSERT_TRUE(os_remove_tree(dir.file("kept").c_str()));
    }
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
        if (mods_test_run({TESSERA_PYTHON, mods_test_script("zip_fixtures.py"), fixtures_->path}, &out) != 0) {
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
        // Backslashes are folder dividers, and the name with slashes is checked.
        {"backslash", unsafe + "/x"},
        {"inner-backslash", unsafe + "a/../../x"},
        {"backslash-duplicate", "duplicate ZIP entry: a/b"},
        {"drive", unsafe + "C:x"},
        {"nul", unsafe + "a\\x00b"},
        {"control", unsafe + "a\\x1Fb"},
        {"del", unsafe + "a\\x7Fb"},
        // Two names for one path.
        {"normal-duplicate", "duplicate ZIP entry: a/b"},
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
        {"entries-4097", "ZIP archive has 4097 entries; at most 4096 are taken"},
        {"entries-4096", "ZIP entry record is invalid"},
        {"directory-past-end", "ZIP central directory is invalid"},
        {"entry-record", "ZIP entry record is invalid"},
        {"no-root-manifest", "archive has no root manifest.toml"},
        {"manifest-folder", "archive has no root manifest.toml"},
        {"bad-manifest", "manifest is missing required package fields"},
        {"version-dotdot", "package version '.." + version},
        {"version-slash", "package version '1/2" + version},
        {"version-long", "package version '" + std::string(32, '1') + version},
        // Published, it would stop every later scan.
        {"engine-id", "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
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
    ASSERT_EQ(mods_test_run({TESSERA_PYTHON, mods_test_script("zip_fixtures.py"), fixtures_->path, "large"}, &out), 0);
    std::string archive = fixture("large.snesmod");
    std::string complete = mods_test_tree_digest(fixture("large-tree"));
    TempDir dir;
    std::string packages = dir.path + "/packages";

    ChildProcess child;
    ASSERT_TRUE(child.start_forked([&] {
        std::string error;
        return mods_install_archive(dir.path, archive, nullptr, nullptr, &error, false) ? 0 : 1;
    }));
    // Kill it once a staging folder holds some, but not all, of the files.
    bool extracting = false;
    for (int i = 0; i < 60000 && !extracting; ++i) {
        for (const std::string& name : mods_test_names_with_prefix(packages, ".staging-")) {
            extracting |= files_in(packages + "/" + name + "/data") >= 5;
        }
        if (!extracting) usleep(200);
    }
    child.signal(SIGKILL);
    int code = child.wait();
    ASSERT_TRUE(extracting) << "the child never started extracting";
    ASSERT_EQ(code, 128 + SIGKILL) << "the install finished before it could be killed";

    std::string published = packages + "/large.pack";
    if (os_file_exists(published.c_str())) {
        EXPECT_EQ(mods_test_tree_digest(published + "/1.0.0"), complete);
    }
    Installed next = install(dir.path, archive);
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_EQ(mods_test_tree_digest(published + "/1.0.0"), complete);
    EXPECT_TRUE(staging_left(dir.path).empty());
}

// Archivers on Windows write the folder divider as a backslash: each one
// becomes a slash, and the name with slashes passes the same rule.
TEST(ModsZip, BackslashesInEntryNamesAreFolderDividers) {
    const std::string unsafe = "unsafe ZIP path: ";
    struct Row {
        std::string stored;
        std::string kept;  // empty when refused
        std::string error;
    };
    const Row rows[] = {
        {"data\\tiles.bin", "data/tiles.bin", ""},
        {"data\\", "data/", ""},
        {"deep\\a/b\\c.txt", "deep/a/b/c.txt", ""},
        {"..data\\x..y", "..data/x..y", ""},
        {"\\x", "", unsafe + "/x"},
        {"\\\\server\\share", "", unsafe + "//server/share"},
        {"a\\..\\x", "x", ""},
        {"a\\..\\..\\x", "", unsafe + "a/../../x"},
        {"..\\x", "", unsafe + "../x"},
        {"a\\.\\x", "a/x", ""},
        {"a\\\\b", "", unsafe + "a//b"},
        {"C:\\x", "", unsafe + "C:/x"},
        {"a\\\\", "", unsafe + "a//"},
    };
    for (const Row& row : rows) {
        std::string bytes = stored_zip({{row.stored, "x"}});
        std::vector<ModZipEntry> entries;
        std::string error;
        bool ok = mods_zip_read_directory(std::vector<uint8_t>(bytes.begin(), bytes.end()), &entries, &error);
        EXPECT_EQ(ok, row.error.empty()) << row.stored;
        EXPECT_EQ(error, row.error) << row.stored;
        if (!ok) continue;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, row.kept) << row.stored;
        EXPECT_EQ(entries[0].is_directory, row.kept.back() == '/') << row.stored;
    }

    TempDir dir;
    std::string archive = dir.file("windows.snesmod");
    mods_test_write(archive, stored_zip({{"manifest.toml", mods_test_manifest("win.pack", "1.0", kModsMusicFeature)},
                                         {"data\\", ""},
                                         {"data\\tiles.bin", "tiles"},
                                         {"deep\\a\\c.txt", "deep"}}));
    Installed got = install(dir.file("mods"), archive);
    ASSERT_TRUE(got.ok) << got.error;
    std::string folder = dir.file("mods/packages/win.pack/1.0");
    EXPECT_EQ(mods_test_read(folder + "/data/tiles.bin"), "tiles");
    EXPECT_EQ(mods_test_read(folder + "/deep/a/c.txt"), "deep");
}

// Runs the installer in a child process that replaces the installed
// version and dies by SIGKILL at the given step; its exit code, or 128 +
// the signal that ended it.
int replace_in_child(const std::string& root, const std::string& archive, int step) {
    ChildSpec spec;
    spec.args = {TESSERA_MODS_INSTALL_CHILD, root, archive};
    spec.env = {"TESSERA_MODS_INSTALL_KILL_AT=" + std::to_string(step)};
    spec.err = "/dev/null";
    ChildProcess child;
    std::string why;
    if (!child.start(spec, &why)) {
        ADD_FAILURE() << why;
        return -1;
    }
    return child.wait();
}

// kill -9 at every step of a replacing install: afterwards, once the next
// start or install has run, the package is the old one or the new one,
// whole, and nothing of the install stays behind.
TEST(ModsInstallKill, AReplacingInstallIsWholeOrNotAtAllAtEveryStep) {
    TempDir dir;
    std::string root = dir.file("mods");
    std::string manifest = mods_test_manifest("swap.pack", "1.0", kModsMusicFeature);
    std::vector<ZipFile> old_files = {{"manifest.toml", manifest}};
    std::vector<ZipFile> new_files = {{"manifest.toml", manifest + "# the new one\n"}};
    for (int i = 0; i < 6; i++) old_files.push_back({"old/" + std::to_string(i) + ".bin", std::string(900 + i, 'o')});
    for (int i = 0; i < 16; i++) new_files.push_back({"new/" + std::to_string(i) + ".bin", std::string(700 + i, 'n')});
    std::string old_archive = dir.file("old.snesmod"), new_archive = dir.file("new.snesmod");
    std::string other_archive = dir.file("other.snesmod");
    mods_test_write(old_archive, stored_zip(old_files));
    mods_test_write(new_archive, stored_zip(new_files));
    mods_test_write(other_archive, stored_zip({{"manifest.toml", mods_test_manifest("other.pack", "1.0", kModsMusicFeature)}}));
    std::string folder = root + "/packages/swap.pack/1.0";
    ASSERT_TRUE(install(root, old_archive).ok);
    std::string old_tree = mods_test_tree_digest(folder);
    ASSERT_TRUE(install(root, new_archive, true).ok);
    std::string new_tree = mods_test_tree_digest(folder);
    ASSERT_NE(old_tree, new_tree);

    int killed = 0;
    for (int step = 1;; step++) {
        ASSERT_LT(step, 100) << "the install never finished";
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_TRUE(os_remove_tree(root.c_str()));
        ASSERT_TRUE(install(root, old_archive).ok);
        int code = replace_in_child(root, new_archive, step);
        if (code == 0) {
            EXPECT_EQ(mods_test_tree_digest(folder), new_tree);
            break;
        }
        ASSERT_EQ(code, 128 + SIGKILL);
        killed++;
        testing::internal::CaptureStderr();
        if (step % 2) {
            Installed next = install(root, other_archive);
            ASSERT_TRUE(next.ok) << next.error;
            EXPECT_TRUE(staging_left(root).empty());
        } else {
            std::string error;
            ASSERT_TRUE(mods_initialize(root, kModsTestGame, kModsTestTarget, &error)) << error;
            EXPECT_NE(mods_runtime().active_package("swap.pack"), nullptr);
        }
        testing::internal::GetCapturedStderr();
        std::string tree = mods_test_tree_digest(folder);
        EXPECT_TRUE(tree == old_tree || tree == new_tree) << tree;
        EXPECT_TRUE(mods_test_names_with_prefix(root + "/packages", ".aside-").empty());
    }
    EXPECT_GE(killed, 20);
}

}  // namespace
