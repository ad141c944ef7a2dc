// Rewriting a file from its own bytes while others write it too: a write
// that lands between the read and the replacement is read and kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_text(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!os_read_file(path.c_str(), 1u << 20, &bytes, nullptr)) return "(unreadable)";
    return std::string(bytes.begin(), bytes.end());
}

void write_text(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The same text under the name, through a file of its own renamed over it.
void replace_text(const std::string& path, const std::string& text) {
    write_text(path + ".edit", text);
    ASSERT_EQ(rename((path + ".edit").c_str(), path.c_str()), 0);
}

ino_t inode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Appends a line to what the file holds (a missing file counts as empty).
OsRewriteStep add_line(const std::string* before, std::string* after, const std::string& line) {
    *after = (before ? *before : std::string()) + line;
    return OsRewriteStep::kWrite;
}

// What the rewriter is handed, what it does, and what the file then holds.
TEST(OsRewrite, TheRewriterGetsTheFilesBytesAndDecidesWhatIsWritten) {
    struct Case {
        const char* name;
        const char* file;  // null: none
        OsRewriteStep step;
        OsRewriteEnd end;
        const char* after;  // null: none
    };
    const Case cases[] = {
        {"a file rewritten", "a\n", OsRewriteStep::kWrite, OsRewriteEnd::kDone, "a\nmine\n"},
        {"a missing file made", nullptr, OsRewriteStep::kWrite, OsRewriteEnd::kDone, "mine\n"},
        {"a file left as it is", "a\n", OsRewriteStep::kLeave, OsRewriteEnd::kDone, "a\n"},
        {"a refusal", "a\n", OsRewriteStep::kRefuse, OsRewriteEnd::kRefused, "a\n"},
        {"nothing left, nothing made", nullptr, OsRewriteStep::kLeave, OsRewriteEnd::kDone, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("config.ini");
        if (c.file) write_text(path, c.file);
        ino_t before = inode_of(path);
        std::vector<std::string> seen;
        std::string error;
        OsRewriteEnd end = os_rewrite_file(
            path.c_str(), 1024,
            [&](const std::string* bytes, std::string* after, std::string* why) {
                seen.push_back(bytes ? *bytes : "(none)");
                if (c.step == OsRewriteStep::kRefuse) *why = "no, thanks";
                add_line(bytes, after, "mine\n");
                return c.step;
            },
            &error);
        EXPECT_EQ(end, c.end) << error;
        EXPECT_EQ(seen, std::vector<std::string>{c.file ? c.file : "(none)"});
        EXPECT_EQ(os_file_exists(path.c_str()), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(read_text(path), c.after);
        }
        if (c.step != OsRewriteStep::kWrite) {
            EXPECT_EQ(inode_of(path), before) << "the file was replaced";
            EXPECT_EQ(error, c.step == OsRewriteStep::kRefuse ? "no, thanks" : "");
        }
        EXPECT_TRUE(temporaries_of(path).empty());
    }
}

// Another write landing after the file was read (here from inside the
// rewriter, as one would during a slow sync): the file is read again and
// rewritten from what that write left, so both are there.
TEST(OsRewrite, AWriteBetweenTheReadAndTheReplacementIsReadAndKept) {
    struct Case {
        const char* name;
        const char* file;  // null: none
        std::function<void(const std::string&)> meanwhile;
        const char* second_read;  // null: none
        const char* after;
    };
    const Case cases[] = {
        {"an edit in place", "a\n", [](const std::string& p) { write_text(p, "a\nb\n"); }, "a\nb\n", "a\nb\nmine\n"},
        {"an edit in place of the same length", "a\n", [](const std::string& p) { write_text(p, "b\n"); }, "b\n",
         "b\nmine\n"},
        {"a replacement", "a\n", [](const std::string& p) { replace_text(p, "a\nb\n"); }, "a\nb\n", "a\nb\nmine\n"},
        {"a replacement with the same bytes", "a\n", [](const std::string& p) { replace_text(p, "a\n"); }, "a\n",
         "a\nmine\n"},
        {"a removal", "a\n", [](const std::string& p) { unlink(p.c_str()); }, nullptr, "mine\n"},
        {"a file made where none was", nullptr, [](const std::string& p) { write_text(p, "b\n"); }, "b\n",
         "b\nmine\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("config.ini");
        if (c.file) write_text(path, c.file);
        std::vector<std::string> seen;
        std::string error;
        OsRewriteEnd end = os_rewrite_file(
            path.c_str(), 1024,
            [&](const std::string* bytes, std::string* after, std::string*) {
                seen.push_back(bytes ? *bytes : "(none)");
                if (seen.size() == 1) c.meanwhile(path);
                return add_line(bytes, after, "mine\n");
            },
            &error);
        EXPECT_EQ(end, OsRewriteEnd::kDone) << error;
        EXPECT_EQ(seen, (std::vector<std::string>{c.file ? c.file : "(none)", c.second_read ? c.second_read : "(none)"}));
        EXPECT_EQ(read_text(path), c.after);
        EXPECT_TRUE(temporaries_of(path).empty());
    }
}

// A file that another writer changes at every try: the rewrite gives up
// after a bounded number of them, says so, and leaves that writer's file.
TEST(OsRewrite, AFileThatNeverHoldsStillEndsTheRewriteWithTheOthersFile) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    write_text(path, "0\n");
    int tries = 0;
    std::string error;
    OsRewriteEnd end = os_rewrite_file(
        path.c_str(), 1024,
        [&](const std::string* bytes, std::string* after, std::string*) {
            replace_text(path, std::to_string(++tries) + "\n");
            return add_line(bytes, after, "mine\n");
        },
        &error);
    EXPECT_EQ(end, OsRewriteEnd::kNotPublished);
    EXPECT_NE(error.find("was changed by another write"), std::string::npos) << error;
    EXPECT_GT(tries, 1);
    EXPECT_LE(tries, 1000);
    EXPECT_EQ(read_text(path), std::to_string(tries) + "\n");
    EXPECT_TRUE(temporaries_of(path).empty());
}

// A link stays one: the file it leads to is rewritten in its own folder,
// also when it is not made yet.
TEST(OsRewrite, ALinkStaysALink) {
    for (bool made : {true, false}) {
        SCOPED_TRACE(made ? "a made file" : "a file not made yet");
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("synced").c_str(), 0755), 0);
        const std::string link = dir.file("config.ini"), target = dir.file("synced/config.ini");
        if (made) write_text(target, "a\n");
        ASSERT_EQ(symlink("synced/config.ini", link.c_str()), 0);
        std::string error;
        EXPECT_EQ(os_rewrite_file(
                      link.c_str(), 1024,
                      [](const std::string* bytes, std::string* after, std::string*) {
                          return add_line(bytes, after, "mine\n");
                      },
                      &error),
                  OsRewriteEnd::kDone)
            << error;
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
        EXPECT_EQ(read_text(target), made ? "a\nmine\n" : "mine\n");
        EXPECT_TRUE(temporaries_of(target).empty());
    }
}

// What cannot be read is never replaced: a folder of that name, a file
// larger than the rewrite takes.
TEST(OsRewrite, WhatCannotBeReadIsLeftAlone) {
    TempDir dir;
    const std::string folder = dir.file("folder.ini"), large = dir.file("large.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    write_text(large, std::string(2000, 'x'));
    for (const std::string& path : {folder, large}) {
        SCOPED_TRACE(path);
        bool called = false;
        std::string error;
        EXPECT_EQ(os_rewrite_file(
                      path.c_str(), 1024,
                      [&](const std::string*, std::string*, std::string*) {
                          called = true;
                          return OsRewriteStep::kWrite;
                      },
                      &error),
                  OsRewriteEnd::kUnreadable);
        EXPECT_FALSE(called);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(temporaries_of(path).empty());
    }
    EXPECT_TRUE(os_is_directory(folder.c_str()));
    EXPECT_EQ(read_text(large), std::string(2000, 'x'));
}

}  // namespace
