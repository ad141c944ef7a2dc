// The game-file setter: one selection from cleared results to a verdict.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_files.h"
#include "launcher/panels/media/launcher_media.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

namespace {

bool disc_system(const LauncherContext* ctx) { return ctx->descriptor && ctx->descriptor->disc_media == 1; }

// A descriptor limit of 0, or no descriptor at all, falls back to kGameFileDefaultLimit.
uint64_t game_file_limit(const LauncherContext* ctx) {
    return ctx->descriptor && ctx->descriptor->game_file_limit ? ctx->descriptor->game_file_limit
                                                               : kGameFileDefaultLimit;
}

// OR-ing with 0x20 folds A-Z to lower case, so ".SBI" (0x53 becomes 0x73) and ".sbi" both match.
bool is_sbi(const char* path) {
    size_t n = std::strlen(path);
    if (n < 4) return false;
    const char* ext = path + n - 4;
    return ext[0] == '.' && (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'b' && (ext[3] | 0x20) == 'i';
}

// Needs a chosen disc, since the host matches the SBI file against game_path. When the host names
// a disc in return, that disc goes back through launcher_set_game_file. Refusing an SBI path here
// keeps the two functions from calling each other without end.
void attach_sbi(LauncherContext* ctx, const char* sbi_path) {
    ctx->game_notice[0] = 0;
    if (!ctx->game_chosen || !ctx->sbi_attach) {
        std::snprintf(ctx->game_notice, sizeof ctx->game_notice, "%s",
                      "Select a supported disc first, then select its matching SBI file.");
        return;
    }
    char disc[kLauncherPathBytes] = "";
    if (ctx->sbi_attach(ctx->game_path, sbi_path, disc, sizeof disc, ctx->game_notice, sizeof ctx->game_notice)) {
        disc[sizeof disc - 1] = 0;
        ctx->game_notice[sizeof ctx->game_notice - 1] = 0;
        // The attach names a disc, never another SBI file.
        if (disc[0] && !is_sbi(disc)) launcher_set_game_file(ctx, disc);
    }
}

// Runs before the new file is measured, so an early return in measure_and_judge cannot leave the
// previous file's digests or verdict beside the new path.
void clear_results(LauncherContext* ctx) {
    ctx->game_sha1[0] = 0;
    ctx->game_size_text[0] = 0;
    ctx->crc32_match = ctx->sha256_match = ctx->sha1_match = 0;
    ctx->game_verdict = kVerdictNone;
    ctx->game_sha256[0] = 0;
    ctx->game_crc32[0] = 0;
    ctx->game_identified_as[0] = 0;
    ctx->game_verdict_note[0] = 0;
}

void set_note(LauncherContext* ctx, const char* note) {
    ctx->game_verdict = kVerdictUnreadable;
    std::snprintf(ctx->game_verdict_note, sizeof ctx->game_verdict_note, "%s", note);
}

// Measures and, on a cartridge system, reads and judges the chosen file.
void measure_and_judge(LauncherContext* ctx) {
    FILE* f = os_open_regular_file(ctx->game_path, nullptr);
    if (!f) {
        // A disc system gets no note here; launcher_probe_disc still runs for the path afterwards.
        if (!disc_system(ctx)) set_note(ctx, "This file could not be opened. It may have been moved or deleted.");
        return;
    }
    struct stat st;
    uint64_t size = fstat(fileno(f), &st) == 0 ? (uint64_t)st.st_size : 0;
    std::fclose(f);
    // 131072 bytes are one Mbit, and the Mbit figure is rounded down: 4194304 bytes give "4.00 MB
    // (32 Mbit)".
    if (size > 0)
        std::snprintf(ctx->game_size_text, sizeof ctx->game_size_text, "%.2f MB (%llu Mbit)",
                      (double)size / 1048576.0, (unsigned long long)(size / 131072));
    // A disc image stops at its size: it is neither held to the limit nor read into memory.
    if (disc_system(ctx)) return;
    if (size == 0) {
        set_note(ctx, "This file is empty.");
        return;
    }
    if (size > game_file_limit(ctx)) {
        set_note(ctx, "This file could not be read: it is larger than any game file of this system.");
        return;
    }
    std::vector<uint8_t> bytes;
    // The file is opened a second time here and may have changed since it was measured, so the
    // limit is applied again and an empty result is tested again below.
    if (!launcher_read_whole_file(ctx->game_path, &bytes, game_file_limit(ctx))) {
        set_note(ctx, "This file could not be read.");
        return;
    }
    if (bytes.empty()) {
        set_note(ctx, "This file is empty.");
        return;
    }
    launcher_identify_file(ctx, bytes.data(), bytes.size());
}

}  // namespace

void launcher_set_game_file(LauncherContext* ctx, const char* path) {
    if (!ctx) return;
    // While the disc is locked, only selecting the current path again gets through. A null path,
    // another game and an SBI file all leave the context as it was.
    if (ctx->disc_locked && !(path && std::strcmp(path, ctx->game_path) == 0)) return;
    if (path && is_sbi(path)) {
        attach_sbi(ctx, path);
        return;
    }
    // The path may be the context's own text (a page re-selecting it).
    char chosen[kLauncherPathBytes];
    // Clearing or formatting game_path while path points into it would destroy the source, hence
    // the local copy. Null becomes the empty path, which means no game is chosen.
    std::snprintf(chosen, sizeof chosen, "%s", path ? path : "");
    ctx->game_chosen = chosen[0] != 0;
    std::memcpy(ctx->game_path, chosen, sizeof chosen);
    clear_results(ctx);
    text_copy(ctx->game_file_label, sizeof ctx->game_file_label,
                       ctx->game_chosen ? launcher_file_name_part(ctx->game_path) : "(none)");
    if (ctx->game_chosen) measure_and_judge(ctx);
    // Covers no selection, a file that did not open and a size of 0 alike.
    if (!ctx->game_size_text[0]) std::snprintf(ctx->game_size_text, sizeof ctx->game_size_text, "%s", "--");
    launcher_sync_disc_choice(ctx);
    launcher_probe_disc(ctx);
    // Has to follow measure_and_judge, because crc32_match was cleared above and is set again only
    // by judging the new file. The patch is offered just for a file whose CRC-32 matches and while
    // no patched copy has been made.
    ctx->msu1_patch_offer = ctx->msu1_offer && text_given(ctx->msu1_patch_path) && ctx->game_chosen &&
                            ctx->crc32_match && !ctx->msu1_patch_done;
    // The host's extended check judges the BIOS for the chosen game.
    if (ctx->bios_offer && ctx->bios_check_ex) launcher_bios_refresh(ctx);
}
