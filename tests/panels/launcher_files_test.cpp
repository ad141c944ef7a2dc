/*
 * Exercises the launcher's file helpers on real files in temporary folders: whole-file reads and
 * copies, small path files, a blank memory card and a stored password. The path helpers build on
 * each other: launcher_remember_paths takes the choices in the context, leaves them as path files
 * in the working, program and game folders, and reports them to the host through a callback. The
 * password cases go through the context too, which selects either a record inside a save file or a
 * plain text file. Throughout, a refused operation has to leave existing files as they were.
 */
#include "launcher/panels/media/launcher_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/media/dump_identify.h"
#include "runtime/common/os.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/cwd_guard.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;


}  // namespace

TEST(LauncherFiles, WholeFileReadsAndCopies) {
    TempDir dir;
    const Bytes data = plain_bytes(20000, 1);
    put_file(dir.file("a.bin"), data);
    put_file(dir.file("empty.bin"), {});
    // Starts with a byte in it, so the read has to replace the contents and not append to them.
    // The limit is inclusive: 20000 bytes pass with a limit of 20000 and fail with 19999.
    Bytes out = {1};
    EXPECT_TRUE(launcher_read_whole_file(dir.file("a.bin").c_str(), &out, data.size()));
    EXPECT_EQ(out, data);
    EXPECT_TRUE(launcher_read_whole_file(dir.file("empty.bin").c_str(), &out, 0));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(launcher_read_whole_file(dir.file("a.bin").c_str(), &out, data.size() - 1));  // past the limit
    // A file over the limit yields no bytes at all, not a first part of it.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(launcher_read_whole_file(dir.file("none").c_str(), &out, 1 << 20));
    EXPECT_FALSE(launcher_read_whole_file(dir.path.c_str(), &out, 1 << 20));
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(launcher_read_whole_file(dir.file("pipe").c_str(), &out, 1 << 20));  // refused, not waited on

    // A copy replaces the destination whole; a failed one leaves it as it was.
    put_text(dir.file("b.bin"), "old");
    EXPECT_TRUE(launcher_copy_file(dir.file("a.bin").c_str(), dir.file("b.bin").c_str()));
    EXPECT_EQ(file_bytes(dir.file("b.bin")), data);
    put_text(dir.file("c.bin"), "keep");
    // The three refusals are a missing source, a directory as source and a destination folder that
    // does not exist.
    EXPECT_FALSE(launcher_copy_file(dir.file("none").c_str(), dir.file("c.bin").c_str()));
    EXPECT_FALSE(launcher_copy_file(dir.path.c_str(), dir.file("c.bin").c_str()));
    EXPECT_FALSE(launcher_copy_file(dir.file("a.bin").c_str(), dir.file("no/such/c.bin").c_str()));
    EXPECT_EQ(file_text(dir.file("c.bin")), "keep");
    EXPECT_TRUE(temporaries_of(dir.file("c.bin")).empty());

    char exe[1024];
    ASSERT_EQ(launcher_exe_dir(exe, sizeof exe), 1);
    EXPECT_EQ(std::string(exe), os_executable_dir());
    // Room for three characters and the terminator. A folder that does not fit is reported as 0
    // instead of being cut short.
    char tiny[4];
    EXPECT_EQ(launcher_exe_dir(tiny, sizeof tiny), 0);
}

TEST(LauncherFiles, PathFilesHoldOneValueAndRemoveOnlyTheirOwnKind) {
    TempDir dir;
    launcher_write_path_file(dir.path.c_str(), "rom.cfg", "/games/a.sfc");
    EXPECT_EQ(file_text(dir.file("rom.cfg")), "/games/a.sfc\n");
    // A folder with or without a trailing slash leads to the same file, and a second write
    // replaces the first value.
    launcher_write_path_file((dir.path + "/").c_str(), "rom.cfg", "/games/b.sfc");
    EXPECT_EQ(file_text(dir.file("rom.cfg")), "/games/b.sfc\n");
    // A line break inside the value is written as it stands, with one more added at the end. The
    // disc list relies on this to hold one path per line.
    launcher_write_path_file((dir.path + "/").c_str(), "disc.cfg", "one\ntwo");
    EXPECT_EQ(file_text(dir.file("disc.cfg")), "one\ntwo\n");
    // An empty file still counts as one that may be removed, just like those holding a path.
    put_text(dir.file("bios.cfg"), "");
    // An empty or null value removes the file instead of writing a blank line.
    launcher_write_path_file(dir.path.c_str(), "rom.cfg", "");
    launcher_write_path_file(dir.path.c_str(), "disc.cfg", nullptr);
    launcher_write_path_file(dir.path.c_str(), "bios.cfg", "");
    for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg"})
        EXPECT_FALSE(os_file_exists(dir.file(name).c_str())) << name;

    // Files of that name that this writer did not make are kept.
    Bytes binary = plain_bytes(100, 2);
    // The zero byte makes sure that this content cannot pass for a line of text, whatever
    // plain_bytes returned.
    binary[50] = 0;
    put_file(dir.file("bios.cfg"), binary);
    put_text(dir.file("big.cfg"), std::string(5000, 'x'));
    ASSERT_EQ(mkdir(dir.file("dir.cfg").c_str(), 0700), 0);
    // The target holds exactly what the writer would produce, so it is the link itself that has to
    // stop the removal.
    put_text(dir.file("target"), "/a\n");
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link.cfg").c_str()), 0);
    for (const char* name : {"bios.cfg", "big.cfg", "dir.cfg", "link.cfg"}) {
        launcher_write_path_file(dir.path.c_str(), name, "");
        EXPECT_TRUE(os_file_exists(dir.file(name).c_str())) << name;
    }
    EXPECT_EQ(file_bytes(dir.file("bios.cfg")), binary);
    EXPECT_EQ(file_text(dir.file("target")), "/a\n");

    // A path that would not fit is left alone.
    const std::string deep = dir.path + "/" + std::string(1100, 'd');
    launcher_write_path_file(deep.c_str(), "rom.cfg", "/x");
    EXPECT_FALSE(os_file_exists((deep + "/rom.cfg").c_str()));
}

TEST(LauncherFiles, RememberPathsWritesTheWorkingProgramAndGameFolders) {
    TempDir work, games;
    char exe[1024];
    ASSERT_EQ(launcher_exe_dir(exe, sizeof exe), 1);
    // Only this case writes these files beside the test program.
    struct ExeFiles {
        std::string dir;
        // The program's folder is not temporary, so leftovers of an earlier run are cleared at the
        // start. The destructor clears again at the end, also when a failed ASSERT leaves the case
        // early.
        void clear() {
            for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg"}) std::remove((dir + "/" + name).c_str());
        }
        ~ExeFiles() { clear(); }
    } exe_files{exe};
    exe_files.clear();
    const std::string exe_dir = exe;
    // Declared after work, so it is destroyed before the folder it points to.
    CwdGuard inside(work.path);
    // Both callbacks count into calls, so the total also shows that a round of remembering does
    // not fire both of them.
    struct Heard {
        std::string game, bios;
        std::vector<std::string> discs;
        int calls = 0;
    } heard;
    TempDir disc_dir;
    const std::string one = disc_dir.file("one.cue"), two = disc_dir.file("two.cue");
    put_text(one, "disc 1");
    const LauncherDisc discs[] = {{1, nullptr, one.c_str()}, {2, nullptr, "/d/two.cue"}};
    auto ctx = make_context();
    const std::string game = games.file("game.cue");
    std::snprintf(ctx->game_path, sizeof ctx->game_path, "%s", game.c_str());
    std::snprintf(ctx->bios_path, sizeof ctx->bios_path, "%s", "/bios/scph.bin");
    const std::string folder = games.path + "/";
    ctx->game_folder = folder.c_str();
    const std::vector<std::string> written = {work.path, exe_dir, games.path};
    ctx->paths_user = &heard;
    // The lambdas capture nothing; paths_user is what carries heard into both of them.
    ctx->paths_chosen = [](void* user, const char* g, const char* b) {
        Heard* h = static_cast<Heard*>(user);
        h->game = g, h->bios = b, h->calls++;
    };
    ctx->discs_chosen = [](void* user, const char* const* paths, int count, const char* b) {
        Heard* h = static_cast<Heard*>(user);
        h->discs.assign(paths, paths + count), h->bios = b, h->calls++;
    };

    // One game, BIOS not offered.
    launcher_remember_paths(ctx.get());
    // The BIOS path is set but not offered, so it is neither written nor told to the host. Without
    // a disc list the disc file repeats the game.
    for (const std::string& at : written) {
        EXPECT_EQ(file_text(at + "/rom.cfg"), game + "\n") << at;
        EXPECT_EQ(file_text(at + "/disc.cfg"), game + "\n") << at;
        EXPECT_FALSE(os_file_exists((at + "/bios.cfg").c_str())) << at;
    }
    EXPECT_EQ(heard.game, game);
    EXPECT_EQ(heard.bios, "");

    // Two discs and a BIOS: the disc file lists both, the host hears of both.
    ctx->bios_offer = 1;
    ctx->disc_list = discs;
    ctx->disc_count = 2;
    // Overrides are indexed from 0, so this one replaces "/d/two.cue", the path of the second
    // disc.
    std::snprintf(ctx->disc_path_override[1], kLauncherPathBytes, "%s", "/mine/two.cue");
    launcher_remember_paths(ctx.get());
    for (const std::string& at : written) {
        // Only one.cue was created by this case; one disc that opens is enough for the whole list
        // to be written.
        EXPECT_EQ(file_text(at + "/disc.cfg"), one + "\n/mine/two.cue\n") << at;
        EXPECT_EQ(file_text(at + "/bios.cfg"), "/bios/scph.bin\n") << at;
    }
    EXPECT_EQ(heard.discs, (std::vector<std::string>{one, "/mine/two.cue"}));
    EXPECT_EQ(heard.bios, "/bios/scph.bin");
    // Two rounds, two calls: the first came through paths_chosen and the second through
    // discs_chosen alone.
    EXPECT_EQ(heard.calls, 2);

    // When no disc file opens, the disc file names the game.
    std::remove(one.c_str());
    launcher_remember_paths(ctx.get());
    EXPECT_EQ(file_text(work.file("disc.cfg")), game + "\n");

    // No game and no BIOS: the BIOS file goes, the last game is still remembered.
    ctx->game_path[0] = 0;
    ctx->bios_path[0] = 0;
    ctx->disc_list = nullptr;
    launcher_remember_paths(ctx.get());
    for (const std::string& at : written) {
        EXPECT_EQ(file_text(at + "/rom.cfg"), game + "\n") << at;
        EXPECT_EQ(file_text(at + "/disc.cfg"), game + "\n") << at;
        EXPECT_FALSE(os_file_exists((at + "/bios.cfg").c_str())) << at;
    }
    // A game folder named by a file in it; one whose only separator leads
    // the text names no folder.
    TempDir other;
    // The name after the last separator is dropped, so the files land in the folder of other.
    const std::string in_other = other.file("game.sfc");
    ctx->game_folder = in_other.c_str();
    std::snprintf(ctx->game_path, sizeof ctx->game_path, "%s", in_other.c_str());
    launcher_remember_paths(ctx.get());
    EXPECT_EQ(file_text(other.file("rom.cfg")), in_other + "\n");
    // Cutting this at its separator leaves an empty folder name, and joining that with the file
    // name would give "/rom.cfg" in the root.
    ctx->game_folder = "/game.sfc";
    launcher_remember_paths(ctx.get());
    EXPECT_FALSE(os_file_exists("/rom.cfg"));
    ctx->game_path[0] = 0;
    ctx->game_folder = folder.c_str();
    // Removed so that its absence below shows that nothing was written, not that an old file was
    // cleaned up.
    std::remove(work.file("rom.cfg").c_str());

    // Switched off: nothing is written, the host still hears.
    ctx->path_files_off = 1;
    std::snprintf(ctx->game_path, sizeof ctx->game_path, "%s", "/g.sfc");
    launcher_remember_paths(ctx.get());
    EXPECT_FALSE(os_file_exists(work.file("rom.cfg").c_str()));
    EXPECT_EQ(heard.game, "/g.sfc");
}

TEST(LauncherFiles, BlankMemoryCard) {
    // Filled with a value the blank card is not expected to hold, so bytes that the format call
    // skips show up in the checks below.
    std::vector<uint8_t> card(kMemcardBytes, 0x55);
    launcher_memcard_format(card.data());
    EXPECT_EQ(card[0], 'M');
    EXPECT_EQ(card[1], 'C');
    // Byte 127 of a frame is the XOR of the 127 bytes before it. Here that is 0x4D ^ 0x43 = 0x0E,
    // as the rest of the frame adds nothing.
    EXPECT_EQ(card[127], 0x0E);  // 'M' ^ 'C'
    // Frames are 128 bytes long. In frames 1 to 15 the two 0xFF bytes cancel out, so the checksum
    // equals the first byte: 0xA0 ^ 0xFF ^ 0xFF = 0xA0.
    for (int frame = 1; frame < 16; frame++) {
        const uint8_t* f = &card[frame * 128];
        EXPECT_EQ(f[0], 0xA0) << frame;
        EXPECT_EQ(f[8], 0xFF);
        EXPECT_EQ(f[9], 0xFF);
        EXPECT_EQ(f[127], 0xA0) << frame;
    }
    // Six 0xFF bytes, an even number, cancel out completely, which makes the checksum of these
    // twenty frames 0.
    for (int frame = 16; frame < 36; frame++) {
        const uint8_t* f = &card[frame * 128];
        EXPECT_EQ(std::vector<uint8_t>(f, f + 10), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}));
        EXPECT_EQ(f[127], 0x00) << frame;
    }
    // 4608 is 36 * 128 and 8064 is 63 * 128, so frames 36 to 62 are blank and frame 63 repeats
    // frame 0. ASSERT stops at the first wrong byte instead of reporting thousands.
    for (size_t i = 4608; i < 8064; i++) ASSERT_EQ(card[i], 0) << i;
    EXPECT_TRUE(std::equal(card.begin(), card.begin() + 128, card.begin() + 8064));
    for (size_t i = 8192; i < kMemcardBytes; i++) ASSERT_EQ(card[i], 0xFF) << i;

    TempDir dir;
    const std::string path = dir.file("card1.mcd");
    EXPECT_EQ(launcher_memcard_create(path.c_str()), 0);
    EXPECT_EQ(file_bytes(path), card);
    // An existing file is never replaced.
    put_text(path, "my card");
    EXPECT_EQ(launcher_memcard_create(path.c_str()), -1);
    EXPECT_EQ(file_text(path), "my card");
    EXPECT_EQ(launcher_memcard_create(""), -1);
    EXPECT_EQ(launcher_memcard_create(nullptr), -1);
    EXPECT_EQ(launcher_memcard_create(dir.file("no/card.mcd").c_str()), -1);
    // The listing shows that the refused calls left neither a partial file nor a new "no" folder
    // behind.
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(dir.path.c_str(), &names));
    EXPECT_EQ(names, (std::vector<std::string>{"card1.mcd"}));
}

TEST(LauncherFiles, PasswordRecordInTheSaveFile) {
    TempDir dir;
    const std::string save = dir.file("other.srm");
    auto ctx = make_context();
    ctx->password_save_file = save.c_str();
    ctx->password_save_offset = 100;
    // Spaces, tabs, dashes and line breaks are dropped on input; the twelve digits left are shown
    // again in groups of four.
    launcher_password_write(ctx.get(), " 1234 5678-\t8765\n");
    EXPECT_STREQ(ctx->password_text, "1234-5678-8765");
    Bytes bytes = file_bytes(save);
    ASSERT_EQ(bytes.size(), 2048u);  // created at the default size
    EXPECT_EQ(bytes[108], 1);        // the format byte after the 8-byte marker
    // The digits are stored as the numbers 1 to 8, not as characters. With the record at 100 they
    // fill bytes 109 to 120, and one closing byte at 121 ends it.
    EXPECT_EQ(Bytes(bytes.begin() + 109, bytes.begin() + 121), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5}));
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 100, 0), 100);

    // Texts that are not twelve digits 1 to 8 change nothing.
    for (const char* bad : {"1234-5678-8769", "1234-5678-876", "1234-5678-87654", "", "1234-5678-876a"}) {
        launcher_password_write(ctx.get(), bad);
        EXPECT_EQ(file_bytes(save), bytes) << bad;
    }

    // The rest of an existing save is kept; a longer one is not cut.
    Bytes game_save = plain_bytes(8192, 4);
    put_file(save, game_save);
    launcher_password_write(ctx.get(), "888888888888");
    bytes = file_bytes(save);
    ASSERT_EQ(bytes.size(), 8192u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 100, game_save.begin()));
    // The record takes 22 bytes, 100 to 121, so the game's own data goes on at 122.
    EXPECT_TRUE(std::equal(bytes.begin() + 122, bytes.end(), game_save.begin() + 122));
    EXPECT_STREQ(ctx->password_text, "8888-8888-8888");

    // A damaged record reads back as nothing.
    for (size_t at : {100u, 108u, 110u, 121u}) {
        Bytes damaged = bytes;
        damaged[at] ^= 0x01;
        put_file(save, damaged);
        launcher_password_read(ctx.get());
        EXPECT_STREQ(ctx->password_text, "") << at;
    }
    put_file(save, Bytes(110, 0));  // too short for the record
    launcher_password_read(ctx.get());
    EXPECT_STREQ(ctx->password_text, "");

    // A save that exists but cannot be read is never replaced by a new one.
    ASSERT_EQ(mkdir(dir.file("locked.srm").c_str(), 0700), 0);
    const std::string locked = dir.file("locked.srm");
    ctx->password_save_file = locked.c_str();
    launcher_password_write(ctx.get(), "111111111111");
    EXPECT_TRUE(os_is_directory(locked.c_str()));
}

TEST(LauncherFiles, PasswordAsAPlainTextLine) {
    TempDir dir;
    const std::string text = dir.file("password.txt");
    auto ctx = make_context();
    // Naming a text file, with no save file set, is what selects plain text; the twelve-digit rule
    // does not apply here.
    ctx->password_text_file = text.c_str();
    // The typed text is kept as it stands, whatever it holds.
    struct Case {
        const char* typed;
        const char* file;
        const char* shown;
    };
    const Case cases[] = {
        {"1234 1234 1234", "1234 1234 1234\n", "1234 1234 1234"},
        {"ABCD-9999-xyz!", "ABCD-9999-xyz!\n", "ABCD-9999-xyz!"},
        {"", "\n", ""},
    };
    // An empty text is stored as a lone line break; the file is not removed.
    for (const Case& c : cases) {
        launcher_password_write(ctx.get(), c.typed);
        EXPECT_EQ(file_text(text), c.file) << c.typed;
        EXPECT_STREQ(ctx->password_text, c.shown) << c.typed;
    }
    // Reading stops at the first line end and drops the carriage return with it.
    put_text(text, "written by hand\r\n\r\nsecond line\n");
    launcher_password_read(ctx.get());
    EXPECT_STREQ(ctx->password_text, "written by hand");
    put_text(text, std::string(300, '7'));
    launcher_password_read(ctx.get());
    // A line that is too long is cut at 127 characters, not refused.
    EXPECT_EQ(std::strlen(ctx->password_text), 127u);
}
