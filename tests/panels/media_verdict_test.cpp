// The verdict line of the chosen game file and the details the player can
// copy to the clipboard.
#include <gtest/gtest.h>

#include <string>

#include "launcher/panels/media/launcher_media.h"
#include "tests/panels/panels_fixture.h"

namespace {

// The buffer is filled with '#' first, so a call that wrote nothing would come back as a row of
// '#' and could not pass for an empty text. Returning through c_str drops the filler that stands
// after the terminator.
std::string verdict_text(const LauncherContext* ctx, size_t capacity = 64) {
    std::string out(capacity, '#');
    launcher_file_verdict_text(ctx, out.data(), capacity);
    return out.c_str();
}

// A null and an empty noun both read as ROM, while a given noun is used as written, so disc stays
// in lower case. Verdicts 0 and 9 share the words for an unrecognized file when one is chosen;
// verdict 0 with no file chosen reads No disc loaded instead.
TEST(MediaVerdict, EachVerdictNamesTheMedium) {
    struct Case {
        int verdict;
        const char* noun;
        bool chosen;
        const char* text;
    } cases[] = {
        {1, nullptr, true, "ROM verified"},
        {2, "", true, "ROM not verified"},
        {3, "disc image", true, "Wrong disc image"},
        {4, nullptr, true, "ROM not recognized"},
        {5, "ROM", true, "Archive, not a ROM"},
        {6, "cartridge", true, "cartridge unreadable"},
        {0, nullptr, true, "ROM not recognized"},
        {9, "disc", true, "disc not recognized"},
        {0, "disc", false, "No disc loaded"},
        {-1, nullptr, false, "No ROM loaded"},
    };
    auto ctx = make_context();
    for (const Case& c : cases) {
        ctx->game_verdict = c.verdict;
        ctx->media_noun = c.noun;
        ctx->game_chosen = c.chosen;
        EXPECT_EQ(verdict_text(ctx.get()), c.text) << c.verdict;
        EXPECT_EQ(launcher_game_verified(ctx.get()), c.verdict == 1 && c.chosen);
    }
    // No row above pairs verdict 1 with an unchosen file, so that case is set up here: a passing
    // verdict alone does not make the game verified.
    ctx->game_chosen = 0;
    ctx->game_verdict = 1;
    EXPECT_FALSE(launcher_game_verified(ctx.get()));
    EXPECT_FALSE(launcher_game_verified(nullptr));
    EXPECT_EQ(verdict_text(nullptr), "");
    ctx->media_noun = "a very long name for the medium";
    // Capacity 8 leaves seven characters and the terminator. The context still holds verdict 1
    // with no chosen file, yet the line starts with the noun and not with No.
    EXPECT_EQ(verdict_text(ctx.get(), 8), "a very ");
}

// Fills the fields that the details text prints. The noun is not set here, so verdict 3 reads
// Wrong ROM; %064d and %040d pad 7 and 8 with zeros to the full 64 and 40 digits of the checksums.
std::unique_ptr<LauncherContext> identified_context() {
    auto ctx = make_context();
    ctx->display_name = "Tessera Quest";
    ctx->game_chosen = 1;
    ctx->game_verdict = 3;
    snprintf(ctx->game_path, sizeof ctx->game_path, "/games/quest (Rev 1).sfc");
    snprintf(ctx->game_sha256, sizeof ctx->game_sha256, "%064d", 7);
    snprintf(ctx->game_sha1, sizeof ctx->game_sha1, "%040d", 8);
    snprintf(ctx->game_crc32, sizeof ctx->game_crc32, "1A2B3C4D");
    snprintf(ctx->game_identified_as, sizeof ctx->game_identified_as, "Tessera Quest (Rev 1)");
    snprintf(ctx->game_verdict_note, sizeof ctx->game_verdict_note, "This is Tessera Quest (Rev 1).");
    return ctx;
}

TEST(MediaVerdict, DetailsListTheFileItsChecksumsAndWhatItIs) {
    auto ctx = identified_context();
    char out[2048];
    int length = launcher_file_verdict_details(ctx.get(), out, sizeof out);
    const std::string expected = "Tessera Quest: Wrong ROM\n"
                                 "File: /games/quest (Rev 1).sfc\n"
                                 "SHA-256: " + std::string(63, '0') + "7\n"
                                 "SHA-1: " + std::string(39, '0') + "8\n"
                                 "CRC32: 1A2B3C4D\n"
                                 "Identified as: Tessera Quest (Rev 1)\n"
                                 "This is Tessera Quest (Rev 1).\n";
    EXPECT_EQ(out, expected);
    // The returned length leaves out the terminator.
    EXPECT_EQ(length, (int)expected.size());
}

TEST(MediaVerdict, DetailsLeaveOutWhatIsNotKnown) {
    auto ctx = make_context();
    char out[256];
    launcher_file_verdict_details(ctx.get(), out, sizeof out);
    // Without a display name the text starts with This game, and an empty path is shown as (none);
    // the checksum and identification lines are dropped whole.
    EXPECT_STREQ(out, "This game: No ROM loaded\nFile: (none)\n");

    // An unreadable file has a path but no checksums.
    ctx->display_name = "Quest";
    ctx->game_chosen = 1;
    ctx->game_verdict = 6;
    snprintf(ctx->game_path, sizeof ctx->game_path, "/games/gone.sfc");
    snprintf(ctx->game_verdict_note, sizeof ctx->game_verdict_note, "This file could not be read.");
    launcher_file_verdict_details(ctx.get(), out, sizeof out);
    EXPECT_STREQ(out, "Quest: ROM unreadable\nFile: /games/gone.sfc\nThis file could not be read.\n");
}

TEST(MediaVerdict, DetailsAreCutToTheBufferAndAlwaysTerminated) {
    auto ctx = identified_context();
    char full[2048];
    launcher_file_verdict_details(ctx.get(), full, sizeof full);
    for (size_t capacity : {1, 2, 30, 100, 200}) {
        // The eight extra '#' bytes lie past the capacity the call is told about, so a write
        // beyond the end shows up in the last check. Capacity 1 has room for the terminator alone,
        // which makes the length 0.
        std::string out(capacity + 8, '#');
        int length = launcher_file_verdict_details(ctx.get(), out.data(), capacity);
        EXPECT_LT(length, (int)capacity);
        EXPECT_EQ(out[length], '\0');
        EXPECT_EQ(std::string(full).compare(0, length, out.c_str()), 0) << capacity;
        EXPECT_EQ(out.substr(capacity), std::string(8, '#'));
    }
    EXPECT_EQ(launcher_file_verdict_details(ctx.get(), nullptr, 10), 0);
    char none[4] = "xyz";
    // Without a context the buffer must still be emptied, or the caller would go on to copy the
    // old xyz.
    EXPECT_EQ(launcher_file_verdict_details(nullptr, none, sizeof none), 0);
    EXPECT_STREQ(none, "");
}

}  // namespace
