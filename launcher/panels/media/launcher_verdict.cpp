// The verdict line of the chosen game file and the details the player can
// copy: checksums, what the file was identified as and the dump required.
#include <cstdio>
#include <cstring>

#include "host/rom_identify.h"
#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_media.h"

// Turns the numeric verdict and the facts stored beside it into text, in a caller's buffer that is
// emptied first so an early return leaves an empty string. The short verdict line also opens the
// details, which then add the path and, where there are any, the checksums, the identity, the
// required dump and a note. The verified test reads the same verdict number directly, without
// going through the text.
void launcher_file_verdict_text(const LauncherContext* ctx, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    out[0] = '\0';
    if (!ctx) return;
    const char* noun = ctx->media_noun && ctx->media_noun[0] ? ctx->media_noun : "ROM";
    switch (ctx->game_verdict) {
    case 1: snprintf(out, capacity, "%s verified", noun); break;
    case 2: snprintf(out, capacity, "%s not verified", noun); break;
    case 3: snprintf(out, capacity, "Wrong %s", noun); break;
    case 4: snprintf(out, capacity, "%s not recognized", noun); break;
    case 5: snprintf(out, capacity, "Archive, not a %s", noun); break;
    case 6: snprintf(out, capacity, "%s unreadable", noun); break;
    // Covers 0 and unlisted numbers: a chosen file reads as not recognized, otherwise nothing is
    // loaded.
    default: snprintf(out, capacity, ctx->game_chosen ? "%s not recognized" : "No %s loaded", noun); break;
    }
}

int launcher_file_verdict_details(const LauncherContext* ctx, char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = '\0';
    if (!ctx) return 0;
    char verdict[64];
    launcher_file_verdict_text(ctx, verdict, sizeof verdict);
    const char* name = ctx->display_name && ctx->display_name[0] ? ctx->display_name : "This game";
    host_buf_appendf(out, capacity, "%s: %s\n", name, verdict);
    host_buf_appendf(out, capacity, "File: %s\n", ctx->game_chosen && ctx->game_path[0] ? ctx->game_path : "(none)");
    // The SHA-256 text stands for all three: without it no checksum line is written.
    if (ctx->game_sha256[0]) {
        host_buf_appendf(out, capacity, "SHA-256: %s\n", ctx->game_sha256);
        host_buf_appendf(out, capacity, "SHA-1: %s\n", ctx->game_sha1);
        host_buf_appendf(out, capacity, "CRC32: %s\n", ctx->game_crc32);
    }
    if (ctx->game_identified_as[0]) host_buf_appendf(out, capacity, "Identified as: %s\n", ctx->game_identified_as);
    char required[640] = "";
    launcher_required_dump_text(ctx, required, sizeof required);
    if (required[0]) host_buf_appendf(out, capacity, "Required: %s\n", required);
    if (ctx->game_verdict_note[0]) host_buf_appendf(out, capacity, "%s\n", ctx->game_verdict_note);
    // Measured from the buffer, so text cut to fit counts only as far as it was kept.
    return (int)strlen(out);
}

// A verdict of 1 alone is not enough; a file must also be chosen.
bool launcher_game_verified(const LauncherContext* ctx) {
    return ctx && ctx->game_chosen && ctx->game_verdict == 1;
}
