// The game-file picker: its request and the completion that hands the
// chosen file to the game-file selection.
#include <cstdlib>
#include <utility>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_game_page.h"

// Turns the caller's title, patterns and label into an open-file request and hands it to the
// picker together with a completion. launcher_pick_game_native drives the sequence: fill the
// request, build the completion from the finished request, then open the picker. The completion
// captures the context pointer, so the context has to live until the picker is done.
LauncherPickerRequest* launcher_pick_game_file(LauncherPickerRequest* out, const LauncherContext* ctx,
                                               const char* title, const char* const* patterns, int count,
                                               const char* label, int option) {
    if (!out) return out;
    *out = LauncherPickerRequest{};
    out->picker_kind = kLauncherPickOpen;
    out->dialog_title = title && title[0] ? title : "Select game file";
    // A null list or a null entry adds nothing, so count may cover gaps.
    for (int i = 0; patterns && i < count; i++) {
        if (patterns[i]) out->patterns.emplace_back(patterns[i]);
    }
    out->filter_label = label ? label : "";
    const char* hint = std::getenv("RECOMP_DISC_HINT");
    // A game file that no longer opens falls through to the hint; if neither opens, default_path
    // stays empty.
    if (ctx && ctx->game_path[0] && launcher_file_opens(ctx->game_path)) out->default_path = ctx->game_path;
    else if (hint && hint[0] && launcher_file_opens(hint)) out->default_path = hint;
    out->browser_option = option;
    return out;
}

LauncherPickerDone launcher_game_file_done(LauncherContext* ctx, const char* title) {
    return launcher_picker_when_chosen(title && title[0] ? title : "Select game file", [ctx](const char* path) {
        // An empty path leaves the current game file alone.
        if (path[0]) launcher_set_game_file(ctx, path);
    });
}

void launcher_pick_game_native(LauncherContext* ctx, const char* title, const char* const* patterns, int count,
                               const char* label, int option) {
    LauncherPickerRequest request;
    launcher_pick_game_file(&request, ctx, title, patterns, count, label, option);
    // The title is read back after the fallback was applied, and before the move below gives the
    // request away.
    request.on_done = launcher_game_file_done(ctx, request.dialog_title.c_str());
    launcher_open_picker(ctx, std::move(request));
}
