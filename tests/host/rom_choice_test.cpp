/*
 * Checks how a ROM file gets from the disk, the command line or a file dialog to an accepted path,
 * with the result code, the exact message and the remembered path at each stage. A candidate is
 * read and compared with the expected digest, then taken, warned about or refused, and an accepted
 * path is written to the cfg file that the next start reads first. The later tests cover the
 * title's own digests and the search by file name. Several tests change state of the whole
 * process, namely the title and dump globals, PATH and the working directory, and put it back
 * before they end.
 */
#include "host/exe_dir.h"
#include "host/rom_choice.h"
#include "host/title_identity.h"
#include "runtime/common/os.h"
#include "tests/host/rom_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Has the length of a SHA-256 text, but no image built here hashes to it, so a check against it
// gets as far as the mismatch messages.
const std::string kExpected(64, 'e');

// Takes the digest from rom_identify itself, with no table, no expected digest and no text buffer,
// so it is the same figure that the verification later compares. The verdict is of no interest
// here.
std::string sha256_of(const std::vector<uint8_t>& image) {
    RomIdentity id;
    rom_identify(image.data(), image.size(), nullptr, 0, nullptr, nullptr, nullptr, &id, nullptr, 0);
    return id.sha256_hex;
}

// "command -v" is a shell builtin, hence the sh. The name is pasted into the command as it stands,
// so it has to be a plain word. Both a zero exit and some output are needed to count as installed.
bool have_tool(const char* name) {
    std::string out;
    return os_run_capture({"sh", "-c", std::string("command -v ") + name}, &out) == 0 && !out.empty();
}

}  // namespace

// The return codes met here are 0 for accepted, 2 for a file that is no known dump and 4 for one
// that could not be read or is empty. With a game name the message is a full sentence, without one
// it is the short form.
TEST(RomVerifyFile, ReadsIdentifiesAndRefuses) {
    TempDir dir;
    std::vector<uint8_t> rom = make_lorom(0x8000, "FILE GAME", 1, 0);
    write_bytes(dir.file("game.sfc"), rom);
    write_bytes(dir.file("empty.sfc"), {});
    std::string sha = sha256_of(rom);
    char text[256];
    RomIdentity id;
    // The expected digest is the file's own, so this is the plain success that the refusals below
    // are measured against.
    EXPECT_EQ(rom_read_file_for_verify(dir.file("game.sfc").c_str(), nullptr, 0, sha.c_str(), nullptr, nullptr, &id,
                                       text, sizeof(text)),
              0);
    EXPECT_EQ(rom_read_file_for_verify(dir.file("missing.sfc").c_str(), nullptr, 0, kExpected.c_str(), "Game",
                                       nullptr, nullptr, text, sizeof(text)),
              4);
    EXPECT_STREQ(text, "This file could not be read. It may have been moved or deleted.");
    // The same missing file without a game name: the code stays 4 and only the wording changes.
    EXPECT_EQ(rom_read_file_for_verify(dir.file("missing.sfc").c_str(), nullptr, 0, kExpected.c_str(), nullptr,
                                       nullptr, nullptr, text, sizeof(text)),
              4);
    EXPECT_STREQ(text, "Cannot read this file.");
    // A file that is there and still unreadable says why.
    EXPECT_EQ(rom_read_file_for_verify(dir.path.c_str(), nullptr, 0, kExpected.c_str(), nullptr, nullptr, nullptr,
                                       text, sizeof(text)),
              4);
    EXPECT_EQ(std::string(text), "Cannot read this file: not a regular file: " + dir.path + ".");
    std::string fifo = dir.file("pipe.sfc");
    // Opening a FIFO for reading waits until somebody writes to it. Nobody does here, so the test
    // would hang if the kind of file were not found out before a blocking open.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(rom_read_file_for_verify(fifo.c_str(), nullptr, 0, kExpected.c_str(), "Game", nullptr, nullptr, text,
                                       sizeof(text)),
              4);
    EXPECT_EQ(std::string(text), "This file could not be read: not a regular file: " + fifo + ".");
    // An empty file can be opened and read, yet shares code 4 with the unreadable ones; only the
    // text tells them apart.
    EXPECT_EQ(rom_read_file_for_verify(dir.file("empty.sfc").c_str(), nullptr, 0, kExpected.c_str(), "Game", nullptr,
                                       nullptr, text, sizeof(text)),
              4);
    EXPECT_STREQ(text, "This file is empty.");
    // No expected digest: accepted without even opening the file.
    EXPECT_EQ(rom_read_file_for_verify(dir.file("missing.sfc").c_str(), nullptr, 0, "", "Game", nullptr, &id, text,
                                       sizeof(text)),
              0);
    // The identity is filled in even on this early way out, and -1 says that no table row was
    // matched.
    EXPECT_EQ(id.dump_index, -1);
    // Larger than any console image: refused without reading it whole.
    std::string big = dir.file("big.sfc");
    FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Sets the length without writing any data: (64 << 20) + 1 is 67108865 bytes, one more than 64
    // MiB, so the limit itself is what gets tested.
    ASSERT_EQ(ftruncate(fileno(f), (64 << 20) + 1), 0);
    std::fclose(f);
    EXPECT_EQ(rom_read_file_for_verify(big.c_str(), nullptr, 0, kExpected.c_str(), "Game", nullptr, &id, text,
                                       sizeof(text)),
              2);
    EXPECT_NE(std::string(text).find("larger than any console ROM"), std::string::npos) << text;
}

// Packs a valid ROM with whichever tools are installed and expects code 3 with the kind of archive
// named. The output is called out.sfc each time, so the kind has to come from the content and not
// from the extension.
TEST(RomVerifyFile, RealArchivesAreRefused) {
    TempDir dir;
    std::vector<uint8_t> payload = make_lorom(0x8000, "INSIDE", 1, 0);
    write_bytes(dir.file("payload.sfc"), payload);
    struct Case {
        const char* tool;
        std::vector<std::string> argv;  // writes dir/out.sfc, or stdout when capture is set
        bool capture;
        const char* kind;
    };
    const Case cases[] = {
        {"zip", {"zip", "-q", "-j", dir.file("out.sfc"), dir.file("payload.sfc")}, false, "ZIP"},
        {"gzip", {"gzip", "-c", dir.file("payload.sfc")}, true, "gzip"},
        {"7z", {"7z", "a", "-t7z", "-bd", "-bso0", dir.file("out.sfc"), dir.file("payload.sfc")}, false, "7-Zip"},
    };
    int ran = 0;
    for (const Case& c : cases) {
        if (!have_tool(c.tool)) {
            // A message and not GTEST_SKIP, which would return from the test and drop the
            // remaining cases too.
            std::printf("skipping the %s case: %s is not installed\n", c.kind, c.tool);
            continue;
        }
        // zip and 7z add to an archive that already exists, so the output of the case before must
        // be gone first.
        std::remove(dir.file("out.sfc").c_str());
        std::string out;
        ASSERT_EQ(os_run_capture(c.argv, &out), 0) << c.tool;
        // gzip -c writes to its standard output. The bytes are copied by iterator because
        // compressed data may contain zeros, at which a C string would end.
        if (c.capture) write_bytes(dir.file("out.sfc"), std::vector<uint8_t>(out.begin(), out.end()));
        RomIdentity id;
        char text[256];
        EXPECT_EQ(rom_read_file_for_verify(dir.file("out.sfc").c_str(), nullptr, 0, kExpected.c_str(), nullptr,
                                           nullptr, &id, text, sizeof(text)),
                  3)
            << c.tool;
        EXPECT_STREQ(id.archive_kind, c.kind);
        EXPECT_EQ(std::string(text), std::string("This is a ") + c.kind + " archive: extract the ROM from it first.");
        ran++;
    }
    // The test counts as skipped only when not a single tool was there; one case that ran is
    // enough for a result.
    if (ran == 0) GTEST_SKIP() << "none of zip, gzip and 7z is installed";
}

// The file holds the path on one line ended by a newline. Reading takes the first line without its
// line end, and a first line that is then empty counts as no path.
TEST(RomCfg, RoundTripBesideTheExecutable) {
    RomCfgGuard guard;
    char out[512];
    EXPECT_FALSE(rom_cfg_read(out, sizeof(out)));
    ASSERT_TRUE(rom_cfg_write("/games/My Game.sfc"));
    std::vector<uint8_t> raw = read_bytes(guard.path());
    EXPECT_EQ(std::string(raw.begin(), raw.end()), "/games/My Game.sfc\n");
    ASSERT_TRUE(rom_cfg_read(out, sizeof(out)));
    EXPECT_STREQ(out, "/games/My Game.sfc");
    // A file with a Windows line end and a second line: the carriage return must not end up in the
    // path, and the "x" is ignored.
    write_bytes(guard.path(), {'a', '.', 's', 'f', 'c', '\r', '\n', 'x', '\n'});
    ASSERT_TRUE(rom_cfg_read(out, sizeof(out)));
    EXPECT_STREQ(out, "a.sfc");
    write_bytes(guard.path(), {'\r', '\n'});
    EXPECT_FALSE(rom_cfg_read(out, sizeof(out)));
}

// A ROM named by the user is used even when its digest is not the expected one: the mismatch goes
// to stderr as a warning, the path goes to stdout and the choice is remembered.
TEST(RomChoice, CommandLineRomIsVerifiedAndForced) {
    RomCfgGuard guard;
    TempDir dir;
    write_bytes(dir.file("other.sfc"), make_lorom(0x8000, "OTHER", 1, 0));
    std::string path = dir.file("other.sfc");
    // The option before the path must be passed over. The pointers refer to the string above,
    // which therefore has to outlive the call.
    std::vector<char*> values = {(char*)"game", (char*)"-x", path.data()};
    RomVerifyContext ctx = {kExpected.c_str(), nullptr, 0, "Game", nullptr, nullptr};
    char out[1024];
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(host_choose_rom_verified(3, values.data(), out, sizeof(out), &ctx));
    std::string std_out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(out, path.c_str());
    // rfind with position 0 tests for a prefix. The second line is checked only up to its tag,
    // because the reason after it contains the digest of the image.
    EXPECT_EQ(err.rfind("[Launcher] ROM not recognized: '" + path + "'\n[Launcher] ", 0), 0u) << err;
    EXPECT_NE(err.find("[Launcher] Warning: continuing anyway with an unverified ROM\n"), std::string::npos);
    EXPECT_EQ(std_out, "[Launcher] ROM: " + path + "\n");
    char cached[1024];
    // The forced ROM is written to the cfg file as well, so a later start finds it there.
    ASSERT_TRUE(rom_cfg_read(cached, sizeof(cached)));
    EXPECT_STREQ(cached, path.c_str());
}

// A file named on the command line that is no ROM to play is refused even
// forced, in one line naming it and the reason, before any dump is named.
TEST(RomChoice, CommandLineRomThatCannotBePlayedIsRefusedEvenForced) {
    RomCfgGuard guard;
    TempDir dir;
    write_bytes(dir.file("empty.sfc"), {});
    write_bytes(dir.file("one.sfc"), {0});
    // One byte below the minimum of 32 KiB, which is 32768 bytes.
    write_bytes(dir.file("short.sfc"), std::vector<uint8_t>(32767, 0));
    // Of a ROM's size, which the loader alone would take: text, and bytes
    // without any header candidate.
    std::string text;
    while (text.size() < 0x10000) text += "Chapter one: press Start on the title screen.\r\n\tThen\fturn the page.\n";
    write_bytes(dir.file("notes.sfc"), std::vector<uint8_t>(text.begin(), text.end()));
    // Exactly the minimum size, so the refusal has to come from the missing header and not from
    // the length.
    write_bytes(dir.file("blank.sfc"), std::vector<uint8_t>(0x8000, 0));
    ASSERT_EQ(mkfifo(dir.file("pipe.sfc").c_str(), 0600), 0);
    std::string big = dir.file("big.sfc");
    write_bytes(big, {});
    // truncate does not create a file, so the empty one is written first. The size is one byte
    // above the limit, and the message gives it in whole MiB, hence "64 MiB" as the size of a file
    // that is too large.
    ASSERT_EQ(truncate(big.c_str(), (64 << 20) + 1), 0);
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {dir.file("empty.sfc"), "the file is empty"},
        {dir.file("one.sfc"), "ROM too small (1 bytes; a console ROM holds 32 KiB at least)"},
        {dir.file("short.sfc"), "ROM too small (32767 bytes; a console ROM holds 32 KiB at least)"},
        {dir.file("notes.sfc"), "it is a text file, not a ROM"},
        {dir.file("blank.sfc"), "it has no Super Nintendo ROM header"},
        {dir.file("absent.sfc"), "there is no such file"},
        {dir.file("absent/game.sfc"), "there is no such file"},
        {dir.file("pipe.sfc"), "it is not a regular file"},
        {dir.path, "it is a folder, not a file"},
        {big, "ROM too large (64 MiB; no console ROM holds more than 64 MiB)"},
    };
    RomVerifyContext ctx = {kExpected.c_str(), nullptr, 0, "Game", nullptr, nullptr};
    for (const auto& c : cases) {
        std::vector<char*> values = {(char*)"game", const_cast<char*>(c.path.c_str())};
        char out[1024];
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(host_choose_rom_verified(2, values.data(), out, sizeof(out), &ctx)) << c.path;
        // The line with the chosen ROM belongs to an accepted file, so a refusal must leave stdout
        // empty.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot play " + c.path + ": " + c.why + "\n");
        std::string why;
        // The check is also called on its own, to show that the reason printed after "Cannot play"
        // is the very text it returns.
        EXPECT_NE(rom_file_refusal(c.path.c_str(), &why), kRomPlayable) << c.path;
        EXPECT_EQ(why, c.why);
    }
    EXPECT_FALSE(os_file_exists(guard.path().c_str())) << "a refused file is remembered";
    // The smallest ROM goes on, unverified.
    std::string least = dir.file("least.sfc");
    // 0x8000 is 32768 bytes, one more than short.sfc, and this image has a header. Its digest is
    // still wrong, so it takes the way of the warning and not that of the refusal.
    write_bytes(least, make_lorom(0x8000, "LEAST", 1, 0));
    std::vector<char*> values = {(char*)"game", least.data()};
    char out[1024];
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(host_choose_rom_verified(2, values.data(), out, sizeof(out), &ctx));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("continuing anyway with an unverified ROM"),
              std::string::npos);
}

// Follows one run through all its stations: the remembered file is gone, the dialog opens, the
// wrong file brings a warning box, the dialog opens again and the right file ends the loop.
TEST(RomChoice, DialogLoopShowsBoxesAndEndsOnCancel) {
    RomCfgGuard guard;
    FakeDialog dialog;
    TempDir dir;
    std::vector<uint8_t> right = make_lorom(0x8000, "RIGHT", 1, 0);
    write_bytes(dir.file("right.sfc"), right);
    write_bytes(dir.file("wrong.sfc"), make_lorom(0x8000, "WRONG", 1, 0));
    std::string sha = sha256_of(right);
    RomVerifyContext ctx = {sha.c_str(), nullptr, 0, "Game", nullptr, nullptr};
    std::vector<char*> values = {(char*)"game"};
    ASSERT_TRUE(rom_cfg_write(dir.file("deleted.sfc").c_str()));
    // One answer per line, handed out in this order, so the second dialog is reached only if the
    // first file is turned down.
    dialog.queue(dir.file("wrong.sfc") + "\n" + dir.file("right.sfc") + "\n");
    char out[1024];
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(host_choose_rom_verified(1, values.data(), out, sizeof(out), &ctx));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(out, dir.file("right.sfc").c_str());
    // The vanished cached file shows no box; the wrong one does.
    EXPECT_EQ(dialog.log(), "--file-selection\n--warning\n--file-selection\n");
    char cached[1024];
    ASSERT_TRUE(rom_cfg_read(cached, sizeof(cached)));
    EXPECT_STREQ(cached, dir.file("right.sfc").c_str());

    // The run above remembered right.sfc, which would now be accepted without a dialog. With the
    // cfg file removed and both answers used up, the dialog comes back empty, which counts as a
    // cancel.
    std::remove(guard.path().c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host_choose_rom_verified(1, values.data(), out, sizeof(out), &ctx));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Launcher] No ROM selected - exiting.\n");
    // The buffer still held the path of the first run, so a cancel has to clear it.
    EXPECT_STREQ(out, "");
}

TEST(RomChoice, NoDialogToolCountsAsCancel) {
    RomCfgGuard guard;
    TempDir empty;
    // Copied into a string, since the pointer from getenv need not survive the setenv below.
    std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    // With an empty folder as the whole PATH no dialog program can be found.
    setenv("PATH", empty.path.c_str(), 1);
    char out[256];
    EXPECT_FALSE(rom_open_file_dialog(out, sizeof(out)));
    setenv("PATH", old.c_str(), 1);
    EXPECT_STREQ(out, "");
}

// The title's digests are accepted in either letter case. While its SHA-256 is well formed it
// alone decides whether a row is the title's ROM; otherwise the list of SHA-1 texts does.
TEST(TitleIdentity, DigestsAndTitleRows) {
    const char* sha1s[] = {"ABCDEF"};
    HostTitleIdentity title = {};
    title.expected_sha256 = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    title.expected_crc32 = "89abCDEF";
    title.known_dump_rows = sha1s;
    title.known_dump_count = 1;
    // The global points at a local variable, so it must be set back to null before the test
    // returns.
    g_host_title = &title;
    uint8_t raw[32];
    uint32_t crc = 0;
    ASSERT_TRUE(host_parse_expected_digests(raw, &crc));
    EXPECT_EQ(raw[0], 0x00);
    EXPECT_EQ(raw[1], 0x11);
    EXPECT_EQ(raw[31], 0xFF);
    EXPECT_EQ(crc, 0x89ABCDEFu);
    KnownDump row = {"r", "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff", "abcdef", nullptr, nullptr};
    EXPECT_TRUE(host_match_title_rom(&row));
    // The row's SHA-1 still matches the title's list, yet the answer is no: the SHA-256 takes
    // precedence.
    row.sha256 = "ff";
    EXPECT_FALSE(host_match_title_rom(&row));
    title.expected_sha256 = "short";  // then the accepted SHA-1 texts decide
    EXPECT_TRUE(host_match_title_rom(&row));
    EXPECT_FALSE(host_parse_expected_digests(raw, &crc));
    // This one has the right length of 64, but its last character, "g", is not a hexadecimal
    // digit.
    title.expected_sha256 = "0011223344556677889900aabbccddeeff00112233445566778899aabbccddeg";
    EXPECT_FALSE(host_parse_expected_digests(raw, &crc));
    g_host_title = nullptr;
}

// The same image is checked twice: first as the expected dump, then as a known dump that is not
// the one wanted. The table row points into the local digest string, so both have to live until
// the globals are cleared.
TEST(TitleIdentity, VerifyImageAgainstTheCatalogue) {
    std::vector<uint8_t> rom = make_lorom(0x8000, "CATALOGUE", 1, 0);
    std::string sha = sha256_of(rom);
    const KnownDump table[] = {{"Catalogue Game (USA)", sha.c_str(), nullptr, nullptr, nullptr}};
    HostTitleIdentity title = {};
    title.display_name = "Catalogue Game";
    title.expected_sha256 = sha.c_str();
    g_host_title = &title;
    g_known_dumps = table;
    g_known_dump_count = 1;
    char text[1024];
    EXPECT_EQ(rom_verify_image(rom.data(), rom.size(), text, sizeof(text)), 0);
    // A match has a text too, describing the header, whereas rom_identify leaves its text empty
    // for one.
    EXPECT_STREQ(text, "Its header reads \"CATALOGUE\" v1.0 (North America).");
    // Only the expectation changes. The image still matches its catalogue row, so the verdict
    // becomes 1, another known dump, and the text names the dump found before the one needed.
    title.expected_sha256 = kExpected.c_str();
    EXPECT_EQ(host_launcher_verify_callback(nullptr, rom.data(), rom.size(), text, sizeof(text)), 1);
    EXPECT_EQ(std::string(text).rfind("This is Catalogue Game (USA). Catalogue Game needs the original ROM", 0), 0u)
        << text;
    EXPECT_NE(std::string(text).find(" Its header reads \"CATALOGUE\" v1.0 (North America)."), std::string::npos);
    g_host_title = nullptr;
    g_known_dumps = nullptr;
    g_known_dump_count = 0;
}

// Starts from an empty "work" folder, so whatever is found lies outside the working directory:
// first in the roms folder beside it, then in the folder above.
TEST(RomFind, SearchesBesideTheWorkingDirectory) {
    TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(mkdir(dir.file("work").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("roms").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.file("work").c_str()), 0);
    HostTitleIdentity title = {};
    title.rom_file_name = "My Game.sfc";
    g_host_title = &title;
    char out[1024];
    EXPECT_FALSE(host_find_rom(out, sizeof(out)));
    // The title asks for .sfc, so this file is found only because other extensions are tried as
    // well.
    write_bytes(dir.file("roms/My Game.smc"), {1, 2, 3});
    ASSERT_TRUE(host_find_rom(out, sizeof(out)));
    EXPECT_STREQ(out, dir.file("roms/My Game.smc").c_str());
    write_bytes(dir.file("My Game.sfc"), {1});
    ASSERT_TRUE(host_find_rom(out, sizeof(out)));
    EXPECT_STREQ(out, dir.file("My Game.sfc").c_str()) << "the exact name comes before other extensions";
    // Both files are still there, but without a file name there is nothing to search for.
    title.rom_file_name = nullptr;
    EXPECT_FALSE(host_find_rom(out, sizeof(out)));
    g_host_title = nullptr;
    // The working directory lies inside the temporary folder, so it is left before that folder
    // goes and before later tests use relative paths.
    ASSERT_EQ(chdir(old), 0);
}
