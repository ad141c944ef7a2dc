/*
 * Follows a path through launcher_set_game_file into the context: its label, size text, verdict
 * and note, the state of the disc list, and the offer of a patched MSU-1 copy. The helpers build
 * system descriptors, sparse files and small IPS patches, and the callbacks stand in for the host.
 * The first test mostly takes a fresh context for each case, whereas the disc, SBI and MSU-1 tests
 * keep one context through many selections. Their steps therefore depend on what earlier ones left
 * behind and cannot be reordered freely.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/media/dump_identify.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

PlatformDescriptor cartridge_system(uint64_t limit = 0) {
    PlatformDescriptor d = {};
    d.id = "snes";
    d.game_file_limit = limit;
    return d;
}

// With disc_media set a selection is measured but not hashed, and the disc checks come into play.
PlatformDescriptor disc_system() {
    PlatformDescriptor d = {};
    d.id = "psx";
    d.disc_media = 1;
    return d;
}

// The file is created empty and then grown by truncate(), so even the 700 MiB image below is made
// without writing its contents.
void make_sparse(const std::string& path, off_t size) {
    put_file(path, {});
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

// Builds an IPS patch with one record: "PATCH", a three-byte offset and a two-byte length, both
// high byte first, the data and "EOF". Offset 0x10000 with four bytes of data gives 01 00 00 00 04
// before the data. The offset must fit 24 bits and the data 65535 bytes, and the data must not be
// empty, since IPS reads a length of 0 as a run-length record.
Bytes ips_patch_writing(uint32_t offset, const Bytes& data) {
    Bytes p = {'P', 'A', 'T', 'C', 'H', (uint8_t)(offset >> 16), (uint8_t)(offset >> 8), (uint8_t)offset,
               (uint8_t)(data.size() >> 8), (uint8_t)data.size()};
    p.insert(p.end(), data.begin(), data.end());
    p.insert(p.end(), {'E', 'O', 'F'});
    return p;
}

}  // namespace

TEST(GameFile, MeasuresAndRefusesFilesItCannotJudge) {
    TempDir dir;
    put_file(dir.file("empty.sfc"), {});
    put_file(dir.file("one.sfc"), plain_bytes(1049088, 1));
    // 5000 bytes exceed the limit of 4096 set below. The size is still reported, but 5000 /
    // 1048576 rounds to 0.00 MB.
    make_sparse(dir.file("big.sfc"), 5000);
    const PlatformDescriptor small_limit = cartridge_system(4096);
    struct Case {
        const char* name;
        std::string path;
        const PlatformDescriptor* descriptor;
        const char* label;
        const char* size_text;
        int32_t verdict;
        const char* note;
    };
    const Case cases[] = {
        {"empty", dir.file("empty.sfc"), nullptr, "empty.sfc", "--", kVerdictUnreadable, "This file is empty."},
        {"missing", dir.file("gone.sfc"), nullptr, "gone.sfc", "--", kVerdictUnreadable,
         "This file could not be opened. It may have been moved or deleted."},
        {"a folder", dir.path, nullptr, launcher_file_name_part(dir.path.c_str()), "--", kVerdictUnreadable,
         "This file could not be opened. It may have been moved or deleted."},
        {"1 MiB and a header", dir.file("one.sfc"), nullptr, "one.sfc", "1.00 MB (8 Mbit)", kVerdictNotVerified,
         ""},
        {"past the system's limit", dir.file("big.sfc"), &small_limit, "big.sfc", "0.00 MB (0 Mbit)",
         kVerdictUnreadable, "This file could not be read: it is larger than any game file of this system."},
        {"none", "", nullptr, "(none)", "--", kVerdictNone, ""},
    };
    for (const Case& c : cases) {
        auto ctx = make_context();
        ctx->descriptor = c.descriptor;
        // A previous selection's results never survive the next one.
        std::strcpy(ctx->game_sha256, "stale");
        std::strcpy(ctx->game_identified_as, "stale");
        ctx->sha256_match = 1;
        // The empty path in the table stands for no selection and is passed as null.
        launcher_set_game_file(ctx.get(), c.path.empty() ? nullptr : c.path.c_str());
        // A file that is missing or empty still counts as chosen; only the verdict tells that it
        // cannot be used.
        EXPECT_EQ(ctx->game_chosen, !c.path.empty()) << c.name;
        EXPECT_STREQ(ctx->game_file_label, c.label) << c.name;
        EXPECT_STREQ(ctx->game_size_text, c.size_text) << c.name;
        EXPECT_EQ(ctx->game_verdict, c.verdict) << c.name;
        EXPECT_STREQ(ctx->game_verdict_note, c.note) << c.name;
        EXPECT_STREQ(ctx->game_identified_as, "") << c.name;
        EXPECT_EQ(ctx->sha256_match, 0) << c.name;
        // Only the case that was really hashed may hold a digest. In the others the planted
        // "stale" must have been cleared.
        if (c.verdict != kVerdictNotVerified) {
            EXPECT_STREQ(ctx->game_sha256, "") << c.name;
        }
    }
    // A label is the last component whichever separator comes last.
    auto ctx = make_context();
    // No such file exists here, yet the label is set, as it comes from the path text alone.
    launcher_set_game_file(ctx.get(), "C:\\games/sub\\Game (USA).sfc");
    EXPECT_STREQ(ctx->game_file_label, "Game (USA).sfc");
}

TEST(GameFile, DiscSystemsAreMeasuredNotHashedAndKeepTheDiscListInStep) {
    TempDir dir;
    // 700 MiB are 700 x 8 = 5600 Mbit, the size text expected below.
    make_sparse(dir.file("Disc2.BIN"), 700ll << 20);
    make_sparse(dir.file("other.cue"), 1);
    const PlatformDescriptor psx = disc_system();
    // The first entry has number 0 and is reported as disc 1 further down, while a number such as
    // 7 is passed on unchanged.
    const LauncherDisc discs[] = {{0, "One", "/discs/disc1.bin"}, {7, nullptr, "/elsewhere/disc2.bin"}};
    auto ctx = make_context();
    ctx->descriptor = &psx;
    ctx->disc_list = discs;
    ctx->disc_count = 2;
    ctx->disc_chosen = 5;  // out of range: falls back to the first
    launcher_set_game_file(ctx.get(), dir.file("Disc2.BIN").c_str());
    EXPECT_STREQ(ctx->game_size_text, "700.00 MB (5600 Mbit)");
    EXPECT_EQ(ctx->game_verdict, kVerdictNone);
    EXPECT_STREQ(ctx->game_sha256, "");
    EXPECT_EQ(ctx->disc_chosen, 1);  // the same file name in another letter case
    EXPECT_EQ(ctx->chosen_disc_number, 7);
    // The file was matched to the entry by name, although its folder differs from the listed one,
    // so no override path is stored.
    EXPECT_STREQ(ctx->disc_path_override[1], "");
    // Without a host check: the build's own defaults.
    EXPECT_STREQ(ctx->disc_check.region, "NTSC-U");
    EXPECT_EQ(ctx->disc_check.disc_state, 1);
    EXPECT_EQ(ctx->disc_check.iso_header_ok, 1);

    // A file no disc names becomes the chosen disc's path.
    ctx->disc_chosen = 0;
    // The region field keeps seven characters of this text, so "PAL-EUROPE" is stored as
    // "PAL-EUR".
    ctx->region_text = "PAL-EUROPE";
    launcher_set_game_file(ctx.get(), dir.file("other.cue").c_str());
    EXPECT_EQ(ctx->disc_chosen, 0);
    EXPECT_EQ(ctx->chosen_disc_number, 1);
    // The override is stored at the index of the chosen disc, so it replaces the path of disc 0
    // and leaves the list itself unchanged.
    EXPECT_EQ(std::string(ctx->disc_path_override[0]), dir.file("other.cue"));
    EXPECT_STREQ(ctx->disc_check.region, "PAL-EUR");

    // The host's check, when it answers, is copied in with its limits.
    ctx->host_disc_check = [](const char*, DiscCheckResult* out) {
        std::memset(out->serial, 'S', sizeof out->serial);  // not terminated
        std::strcpy(out->region, "NTSC-J");
        out->iso_header_ok = 5;
        out->disc_state = 2;
        out->track_count = 3;
        out->freeze_mods = 1;
        return 1;
    };
    launcher_set_game_file(ctx.get(), dir.file("other.cue").c_str());
    EXPECT_EQ(std::string(ctx->disc_check.serial), std::string(15, 'S'));
    EXPECT_STREQ(ctx->disc_check.region, "NTSC-J");
    EXPECT_EQ(ctx->disc_check.iso_header_ok, 1);
    EXPECT_EQ(ctx->disc_check.disc_state, 2);
    EXPECT_EQ(ctx->disc_check.track_count, 3);
    // The host's freeze_mods answer is handed on to the context's own flag.
    EXPECT_EQ(ctx->mods_frozen, 1);

    // Nothing chosen: the verification is cleared.
    ctx->host_disc_check = nullptr;
    launcher_set_game_file(ctx.get(), nullptr);
    EXPECT_EQ(ctx->disc_check.disc_state, 0);
    EXPECT_STREQ(ctx->disc_check.region, "");

    // Without discs there is no chosen disc.
    ctx->disc_list = nullptr;
    // Called directly, because only the list has changed and no new file is selected; -1 stands
    // for no disc.
    launcher_sync_disc_choice(ctx.get());
    EXPECT_EQ(ctx->disc_chosen, -1);
}

TEST(GameFile, SbiCompanionsAndTheDiscLock) {
    TempDir dir;
    put_file(dir.file("disc.bin"), plain_bytes(100, 1));
    put_file(dir.file("disc2.bin"), plain_bytes(100, 2));
    const PlatformDescriptor psx = disc_system();
    auto ctx = make_context();
    ctx->descriptor = &psx;
    // An SBI file is known by its extension in any letter case and belongs to a disc. With none
    // chosen it only leaves a notice and does not become the game.
    launcher_set_game_file(ctx.get(), "/x/disc.SBI");
    EXPECT_EQ(ctx->game_chosen, 0);
    EXPECT_STREQ(ctx->game_notice, "Select a supported disc first, then select its matching SBI file.");

    launcher_set_game_file(ctx.get(), dir.file("disc.bin").c_str());
    // The callback has no captures, so it can reach this path only because the string is static.
    // It is assigned on a line of its own because a static initializer runs just once per process,
    // while the temporary folder is new whenever the test is repeated.
    static std::string attached;
    attached = dir.file("disc2.bin");
    ctx->sbi_attach = [](const char* game, const char* sbi, char* out, size_t cap, char* notice, size_t ncap) {
        std::snprintf(notice, ncap, "attached %s to %s", launcher_file_name_part(sbi), launcher_file_name_part(game));
        std::snprintf(out, cap, "%s", attached.c_str());
        return 1;
    };
    launcher_set_game_file(ctx.get(), "/x/disc.sbi");
    EXPECT_STREQ(ctx->game_notice, "attached disc.sbi to disc.bin");
    // The path the callback wrote to its output becomes the selection, in place of the disc it was
    // attached to.
    EXPECT_EQ(std::string(ctx->game_path), attached);

    // A running disc keeps its path; the same path is still accepted.
    ctx->disc_locked = 1;
    // While the disc is locked, neither another file nor a null selection may change the path.
    launcher_set_game_file(ctx.get(), dir.file("disc.bin").c_str());
    launcher_set_game_file(ctx.get(), nullptr);
    EXPECT_EQ(std::string(ctx->game_path), attached);
    EXPECT_EQ(ctx->game_chosen, 1);
    // Blanking the size text makes the next check meaningful: it can be filled again only if the
    // selection really ran.
    ctx->game_size_text[0] = 0;
    // The argument is the context's own buffer, so the selection must not clear or overwrite
    // game_path before it has finished reading it.
    launcher_set_game_file(ctx.get(), ctx->game_path);  // its own text, re-selected
    EXPECT_EQ(std::string(ctx->game_path), attached);
    EXPECT_STREQ(ctx->game_size_text, "0.00 MB (0 Mbit)");
}

// Only the last path component counts, after either kind of separator and without regard to letter
// case. An empty name equals nothing, not even another empty name, so two folder paths ending in a
// slash do not match.
TEST(GameFile, SameFileNameRules) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"/a/Game.BIN", "/b/game.bin", true}, {"C:\\x\\GAME.bin", "/y/game.BIN", true},
        {"same", "same", true},               {"/a/game.bin", "/a/game.cue", false},
        {"/a/", "/b/", false},                {"", "", false},
        {nullptr, "x", false},                {"x", nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher_same_file_name(c.a, c.b), c.same) << (c.a ? c.a : "(none)") << " " << (c.b ? c.b : "");
    // Only the first 127 characters of a name count.
    const std::string a = "/a/" + std::string(127, 'n') + "1", b = "/b/" + std::string(127, 'N') + "2";
    // The names first differ in their 128th character, so they still count as the same.
    EXPECT_TRUE(launcher_same_file_name(a.c_str(), b.c_str()));
}

TEST(GameFile, Msu1PatchCopyLeavesTheDumpAndSelectsTheCopy) {
    TempDir dir;
    const Bytes rom = plain_bytes(64 * 1024, 3);
    // The copier header makes the file 65536 + 512 bytes, while the expected CRC below is taken
    // from the ROM without it.
    Bytes headered(512, 0xEE);
    headered.insert(headered.end(), rom.begin(), rom.end());
    const std::string game = dir.file("game.smc"), patch = dir.file("msu1.ips");
    put_file(game, headered);
    // Offset 0x10000 is 65536, the exact length of the ROM, so the patch appends four bytes.
    // Applied with the header still in place, it would instead overwrite bytes 512 before the end.
    put_file(patch, ips_patch_writing(0x10000, {1, 2, 3, 4}));
    auto ctx = make_context();
    ctx->msu1_offer = 1;
    ctx->msu1_patch_path = nullptr;
    ctx->expected_crc32 = crc32_compute(rom.data(), rom.size());
    ctx->expected_crc32_set = 1;
    launcher_set_game_file(ctx.get(), game.c_str());
    EXPECT_EQ(ctx->game_verdict, kVerdictVerified);
    EXPECT_EQ(ctx->msu1_patch_offer, 0);  // no patch named
    ctx->msu1_patch_path = patch.c_str();
    // The offer is worked out during a selection, so the same file has to be selected again after
    // the patch path is set.
    launcher_set_game_file(ctx.get(), game.c_str());
    ASSERT_EQ(ctx->msu1_patch_offer, 1);

    launcher_msu1_patch_copy(ctx.get());
    const std::string copy = dir.file("game.msu1.smc");
    Bytes want = rom;
    want.insert(want.end(), {1, 2, 3, 4});
    EXPECT_EQ(file_bytes(copy), want);  // patched without the copier header
    EXPECT_EQ(file_bytes(game), headered);
    EXPECT_EQ(std::string(ctx->game_path), copy);
    EXPECT_EQ(ctx->msu1_patch_done, 1);
    EXPECT_EQ(ctx->msu1_patch_offer, 0);
    // Selecting the copy judges it anew, and with four bytes more it no longer has the expected
    // CRC.
    EXPECT_EQ(ctx->crc32_match, 0);

    // A name without an extension gets ".msu1" appended; a bad patch writes nothing.
    const std::string bare = dir.file("game");
    put_file(bare, rom);
    // Cleared by hand, or the check after the broken patch would see the flag left by the first
    // copy.
    ctx->msu1_patch_done = 0;
    launcher_set_game_file(ctx.get(), bare.c_str());
    ASSERT_EQ(ctx->msu1_patch_offer, 1);
    Bytes broken = ips_patch_writing(0, {9, 9});
    // The patch has 5 + 3 + 2 + 2 + 3 = 15 bytes. Cut to 11, it announces two data bytes but holds
    // one, so it must be refused before any output file is created.
    broken.resize(broken.size() - 4);  // "EOF" gone and the record cut short
    put_file(patch, broken);
    launcher_msu1_patch_copy(ctx.get());
    EXPECT_FALSE(os_file_exists(dir.file("game.msu1").c_str()));
    EXPECT_EQ(std::string(ctx->game_path), bare);
    EXPECT_EQ(ctx->msu1_patch_done, 0);
    // The failed attempt left the selection and the offer in place, so a repaired patch works
    // without selecting the file again.
    put_file(patch, ips_patch_writing(0, {9}));
    launcher_msu1_patch_copy(ctx.get());
    // at() throws on an empty result, where plain indexing would read past its end.
    EXPECT_EQ(file_bytes(dir.file("game.msu1")).at(0), 9);
}
