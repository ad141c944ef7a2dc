// The BIOS choice with its verification flow, the FMV optimisation request
// of the system page, and the gate that allows or blocks quick mods.
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "runtime/common/os.h"

static const char kUsingOpenBios[] = "Using OpenBIOS.";
static const char kBiosFailed[] = "BIOS verification failed.";

// The host's message may fill its buffer without a terminator.
static void copy_message(char* out, size_t capacity, const BiosCheckResult& result) {
    snprintf(out, capacity, "%.*s", (int)strnlen(result.message, sizeof result.message), result.message);
}

// run_bios_check calls bios_check without testing it when bios_check_ex is null, so callers ask
// here first.
static bool has_bios_check(const LauncherContext* ctx) {
    return ctx->bios_check_ex || ctx->bios_check;
}

// Runs the host's check on path; false when the check failed.
static bool run_bios_check(const LauncherContext* ctx, const char* path, BiosCheckResult* result) {
    // Zeroed so that a field the host leaves alone reads as "no" and the message as empty.
    memset(result, 0, sizeof *result);
    if (ctx->bios_check_ex) {
        // The extended check also receives the game, and an empty string when none is chosen. Its
        // answer can therefore change with the game, which is why launcher_set_game_file refreshes
        // the BIOS state.
        const char* game = ctx->game_chosen ? ctx->game_path : "";
        return ctx->bios_check_ex(ctx->bios_check_user, path, game, result) != 0;
    }
    return ctx->bios_check(path, result) != 0;
}

// The full path when the system gives one that fits, else the path as
// given; false when neither fits, since a cut path names another file.
static bool full_bios_path(const char* path, char* out, size_t capacity) {
    out[0] = '\0';
    // An empty path is a valid choice, meaning no BIOS file of the player's, and succeeds with an
    // empty result.
    if (!path || !path[0]) return true;
    std::string full = os_full_path(path);
    const char* chosen = !full.empty() && full.size() < capacity ? full.c_str() : path;
    if (strlen(chosen) >= capacity) {
        fprintf(stderr, "launcher: BIOS path too long: %s\n", path);
        return false;
    }
    snprintf(out, capacity, "%s", chosen);
    return true;
}

bool launcher_bios_bundled(const LauncherContext* ctx) { return ctx && !launcher_is_system(ctx, "gba"); }

// Rebuilds the verdict on the current bios_path from nothing. It leaves previous_path,
// pending_path and rebuild_pending alone, so launcher_bios_verify can call it in the middle of a
// swap without losing them.
void launcher_bios_refresh(LauncherContext* ctx) {
    if (!ctx) return;
    LauncherBiosState* state = &ctx->bios_state;
    state->ok = state->check_flag = state->needs_rebuild = 0;
    state->builtin = state->rejected = 0;
    state->status[0] = '\0';
    if (!ctx->bios_offer) {
        // A system that offers no BIOS choice counts as ready.
        state->ok = 1;
        return;
    }
    bool with_path = ctx->bios_path[0] != '\0';
    // Without a file of the player's only a bundled BIOS can run the game.
    const bool bundled = launcher_bios_bundled(ctx);
    // With no host check the verdict rests on whether the file opens; its contents are not judged.
    if (!has_bios_check(ctx)) {
        if (!with_path) {
            state->ok = bundled;
            if (bundled) snprintf(state->status, sizeof state->status, "%s", kUsingOpenBios);
        } else if (launcher_file_opens(ctx->bios_path)) {
            state->ok = 1;
        } else {
            snprintf(state->status, sizeof state->status, "BIOS file not found.");
        }
        return;
    }
    BiosCheckResult result;
    // The check also runs for an empty path, letting the host report a built-in BIOS. On failure
    // ok stays 0 from the reset above.
    if (!run_bios_check(ctx, ctx->bios_path, &result)) {
        snprintf(state->status, sizeof state->status, "%s", kBiosFailed);
        return;
    }
    state->builtin = result.builtin ? 1 : 0;
    state->ok = result.builtin || result.usable ? 1 : 0;
    state->check_flag = result.check_flag;
    // Without a file of the player's there is nothing to build in, so the host's rebuild request
    // is dropped.
    state->needs_rebuild = with_path && result.needs_rebuild ? 1 : 0;
    copy_message(state->status, sizeof state->status, result);
    bool named = ctx->bios_name && ctx->bios_name[0];
    // The host's own message takes precedence. OpenBIOS is named only when no path is set, the
    // result is usable, the context names no other BIOS and the system bundles one.
    if (!with_path && !state->status[0] && state->ok && !named && bundled) {
        snprintf(state->status, sizeof state->status, "%s", kUsingOpenBios);
    }
}

// Commits a path as the player's choice: any swap or rebuild still open is forgotten, the state is
// judged afresh and the path is remembered. A path too long for the buffer changes nothing.
void launcher_set_bios_path(LauncherContext* ctx, const char* path) {
    char full[kLauncherPathBytes];
    if (!ctx || !full_bios_path(path, full, sizeof full)) return;
    snprintf(ctx->bios_path, sizeof ctx->bios_path, "%s", full);
    LauncherBiosState* state = &ctx->bios_state;
    state->previous_kept = 0;
    state->previous_path[0] = '\0';
    state->rebuild_pending = 0;
    state->pending_path[0] = '\0';
    launcher_bios_refresh(ctx);
    launcher_remember_paths(ctx);
}

// Tries a candidate before committing to it. A usable one, or an empty path, goes to
// launcher_set_bios_path; an unusable one is rejected and the current path stays; one that needs a
// rebuild is held in pending_path and, where live swapping is on, also becomes the current path.
void launcher_bios_verify(LauncherContext* ctx, const char* path) {
    char candidate[kLauncherPathBytes];
    if (!ctx || !full_bios_path(path, candidate, sizeof candidate)) return;
    // Exact: on a case-sensitive file system "BIOS.bin" is another file.
    if (strcmp(candidate, ctx->bios_path) == 0) return;
    if (!has_bios_check(ctx)) {
        launcher_set_bios_path(ctx, candidate);
        return;
    }
    BiosCheckResult result;
    if (!run_bios_check(ctx, candidate, &result)) {
        // The failed check may have filled part of the result, so it is wiped first. Setting
        // needs_rebuild then sends a named file down the rebuild path, with the failure text as
        // its notice, instead of rejecting it.
        memset(&result, 0, sizeof result);
        snprintf(result.message, sizeof result.message, "%s", kBiosFailed);
        result.needs_rebuild = candidate[0] ? 1 : 0;
    }
    LauncherBiosState* state = &ctx->bios_state;
    // The empty path is accepted whatever the check said, so the player can always drop a chosen
    // file.
    if (!candidate[0] || (result.usable && !result.needs_rebuild)) {
        launcher_set_bios_path(ctx, candidate);
        return;
    }
    if (!result.needs_rebuild) {
        copy_message(state->status, sizeof state->status, result);
        if (!state->status[0]) snprintf(state->status, sizeof state->status, "That file is not a usable BIOS.");
        // bios_path and ok are untouched: the BIOS in use before the attempt remains in use.
        state->rejected = 1;
        return;
    }
    snprintf(state->pending_path, sizeof state->pending_path, "%s", candidate);
    char notice[sizeof state->status];
    copy_message(notice, sizeof notice, result);
    if (!notice[0]) {
        snprintf(notice, sizeof notice,
                 "This retail BIOS is not compiled into the current build. Generate & rebuild to add it%s",
                 launcher_bios_bundled(ctx) ? " (or Use OpenBIOS)." : ".");
    }
    snprintf(state->status, sizeof state->status, "%s", notice);
    // Without live swapping the current BIOS stays selected and the candidate waits in
    // pending_path.
    if (!ctx->bios_swap_live) {
        state->rebuild_pending = 1;
        return;
    }
    // Kept once per series of swaps. Starting from A, trying B and then C leaves A in
    // previous_path, not B. launcher_set_bios_path ends the series.
    if (!state->previous_kept) {
        snprintf(state->previous_path, sizeof state->previous_path, "%s", ctx->bios_path);
        state->previous_kept = 1;
    }
    // Assigned directly, not through launcher_set_bios_path, which would erase previous_path and
    // pending_path and write the unconfirmed choice to disk.
    snprintf(ctx->bios_path, sizeof ctx->bios_path, "%s", candidate);
    launcher_bios_refresh(ctx);
    // The refresh cleared the status, so the notice is put back unless the refresh produced a text
    // of its own.
    if (!state->status[0]) snprintf(state->status, sizeof state->status, "%s", notice);
}

bool launcher_bios_page_visible(const LauncherContext* ctx) {
    return ctx && ctx->bios_offer && !ctx->bios_state.builtin;
}

bool launcher_bios_missing(const LauncherContext* ctx) {
    return launcher_bios_page_visible(ctx) && !ctx->bios_state.ok;
}

// Only raises a flag. A request made while the launcher is busy, or without a job to run, is
// dropped and not queued.
void launcher_request_fmv_optimize(LauncherContext* ctx) {
    if (ctx && !ctx->busy && ctx->pgo_job) ctx->pgo_requested = 1;
}

// On a disc system mods also need a chosen game whose probe left disc_state at 1. Other systems
// need no game at all.
bool launcher_mods_editable(const LauncherContext* ctx) {
    if (!ctx || ctx->mods_frozen || ctx->busy) return false;
    if (!ctx->descriptor || ctx->descriptor->disc_media != 1) return true;
    return ctx->game_chosen && ctx->game_path[0] && ctx->disc_check.disc_state == 1;
}
